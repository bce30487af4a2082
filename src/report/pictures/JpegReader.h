#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tarnwick {

// Decodes a whole JPEG file held in memory with libjpeg: baseline and progressive,
// colour, grayscale and CMYK/YCCK. Damaged data (a cut-off file, bad entropy codes) is
// an error, not a partly grey picture. Pictures beyond the limits in PictureChecks.h
// are refused before their pixels are allocated. On failure returns false, leaves
// *image alone and puts libjpeg's reason in *error.
bool readJpeg(const QByteArray& data, QImage* image, QString* error);

} // namespace tarnwick
