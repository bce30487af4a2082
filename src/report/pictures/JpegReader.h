#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tarnwick {

// Decodes a whole JPEG file held in memory with libjpeg: baseline and progressive,
// colour, grayscale and CMYK/YCCK. Damaged data (a cut-off file, bad entropy codes) is
// an error, not a partly grey picture. Pictures beyond the limits in PictureChecks.h
// are refused before their pixels are allocated. On failure returns false, leaves
// *image alone and puts libjpeg's reason in *error. *components (when given) is 1 for
// grayscale, 3 for YCbCr or RGB and 0 for CMYK/YCCK, which is converted.
bool readJpeg(const QByteArray& data, QImage* image, QString* error, int* components = nullptr);

} // namespace tarnwick
