/*
 * A framed widget that paints itself in one colour and emits clicked() on a left-button release or
 * the space bar.
 */
#pragma once

#include <QColor>
#include <QFrame>

namespace tarnwick {

// A clickable colour swatch.
class ColorSwatch : public QFrame {
    Q_OBJECT
public:
    explicit ColorSwatch(QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // White until setColor() is called.
    QColor m_color = Qt::white;
};

} // namespace tarnwick
