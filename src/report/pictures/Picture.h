#pragma once

#include "report/pictures/WmfPlayer.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace tarnwick {

// A background picture: a bitmap (JPEG, BMP, ICO, PNG and whatever else Qt reads) or a
// Windows metafile, which stays vector and is drawn sharp at any resolution. Cheap to
// copy: copies share the decoded pixels or the metafile's operations.
class Picture {
public:
    Picture() = default;

    bool isNull() const;
    // Size in pixels at the screen resolution `dpi` (for a bitmap its own pixel size, whatever dpi is;
    // for a placeable metafile its bounding box in inches times dpi; for a metafile without the
    // placeable header its window extent in logical units as pixels).
    QSize pixelSize(double dpi = 96.0) const;
    // Draws the whole picture stretched into target (any QPainter: screen, PDF, printer).
    // Transparency: a bitmap's alpha is honoured; for an ICO the mask; WMF draws only what its records draw.
    void draw(QPainter& painter, const QRectF& target) const;
    QString kind() const; // "JPEG", "BMP", "ICO", "WMF", "PNG", ...

    // The decoded pixels of a bitmap (null for a metafile).
    const QImage& image() const { return m_image; }
    // The file's bytes when it is a JPEG whose pixels are exactly what its decoder gives
    // (grayscale or colour, not CMYK): a PDF can carry it unchanged. Empty otherwise.
    const QByteArray& jpegData() const { return m_jpeg; }
    int jpegComponents() const { return m_jpegComponents; } // 1 or 3 with jpegData
    // The same for copies of one loaded metafile (null for a bitmap).
    const void* metafileKey() const { return m_metafile.identity(); }

private:
    friend Picture loadPicture(const QString& path, QString* error);

    QImage m_image;
    WmfPlayer m_metafile;
    QString m_kind;
    QByteArray m_jpeg;
    int m_jpegComponents = 0;
};

// Loads the file. Never ends the program, whatever the file holds. On failure returns a null
// Picture and sets *error to a clear message naming the file, e.g.
// "/x/case.jpg cannot be read as a picture: Premature end of JPEG file" (the underlying reason
// at the end). The format is told by the file's content, never by its name.
Picture loadPicture(const QString& path, QString* error);

} // namespace tarnwick
