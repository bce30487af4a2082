/*
 * Sets up the preview's scroll area: frameless, with a dark, filled viewport.
 */
#include "QRPreview.h"

namespace tarnwick {

QRPreview::QRPreview(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
}

} // namespace tarnwick
