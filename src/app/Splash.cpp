/*
 * Shows a fixed 260 by 90, frameless, always-on-top window centred on the primary screen; its
 * paint handler stretches the one picture over the whole window.
 */
#include "app/Splash.h"

#include "ui/Artwork.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace tarnwick {

TfrmSplash::TfrmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_picture(artwork::splashPicture())
{
    setObjectName(QStringLiteral("frmSplash"));
    // Closing does not delete the window, so its owner must delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(260, 90);
    setCursor(Qt::BusyCursor);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r(QPoint(), size());
        r.moveCenter(screen->geometry().center());
        move(r.topLeft());
    }
}

void TfrmSplash::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(rect(), m_picture);
}

} // namespace tarnwick
