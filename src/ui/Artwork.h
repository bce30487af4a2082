#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>

namespace tarnwick::artwork {

// The program's own pictures, drawn rather than shipped as files.
QPixmap splashPicture();
// The product picture of the about boxes, 66 x 232: a tall strip with a disc and the
// product's name written upwards.
QPixmap aboutPicture();
// The program icon: a disc drawn at 16, 32, 48 and 64 pixels.
QIcon programIcon();
// The program icon's picture at size x size pixels, on a transparent ground; the desktop
// icon files are made from it.
QPixmap programIconPixmap(int size);
// The zoom pointer of the preview.
QCursor zoomCursor();

// Tool-bar pictures: the desktop icon theme's icon by its standard name, with an
// 18 x 18 picture of our own when the theme has none.
enum class Glyph {
    Arrow,
    Zoom,
    PreviousPage,
    NextPage,
    ZoomIn,
    ZoomOut,
    ZoomToFit,
    Preview,
    Print,
    Setup,
    Close,
    Builder,
    Centre,     // the inlay centred on the page
    AddPrinter, // the desktop's printer tool
    Picture     // choose a picture file
};
QIcon toolIcon(Glyph glyph);

} // namespace tarnwick::artwork
