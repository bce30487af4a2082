/*
 * Draws a round 16-pixel lamp, red for frame 0 and green for any other frame, shaded with a radial
 * gradient centred towards the upper left. setFrame repaints and emits frameChanged on every call,
 * even when the frame stays the same.
 */
#include "ui/StatusLamp.h"

#include <QPainter>
#include <QRadialGradient>

namespace tarnwick {

StatusLamp::StatusLamp(QWidget* parent) : QWidget(parent)
{
    setFixedSize(16, 16);
}

void StatusLamp::setFrame(int frame)
{
    m_frame = frame;
    // repaint paints before setFrame returns, so the new colour shows without waiting for the
    // event loop.
    repaint();
    Q_EMIT frameChanged(frame);
}

void StatusLamp::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Any frame other than 0 counts as lit green, not only 1.
    const QColor lit = m_frame == 0 ? QColor(220, 40, 30) : QColor(40, 190, 60);
    QRadialGradient g(QPointF(6, 6), 8);
    g.setColorAt(0, lit.lighter(170));
    g.setColorAt(1, lit.darker(130));
    p.setBrush(g);
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
}

} // namespace tarnwick
