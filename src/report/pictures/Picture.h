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

private:
    friend Picture loadPicture(const QString& path, QString* error);

    QImage m_image;
    WmfPlayer m_metafile;
    QString m_kind;
};

// Loads the file. Never ends the program, whatever the file holds. On failure returns a null
// Picture and sets *error to a clear message naming the file, e.g.
// "/x/case.jpg cannot be read as a picture: Premature end of JPEG file" (the underlying reason
// at the end). The format is told by the file's content, never by its name.
Picture loadPicture(const QString& path, QString* error);

} // namespace tarnwick
