#pragma once

#include <QByteArray>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>

class QPainter;

namespace tarnwick {

namespace wmf {
struct Metafile;
}

// A Windows metafile (WMF), with or without the placeable header, drawn by our own
// player over QPainter so that it stays vector at any resolution. load() reads and
// checks every record and keeps only checked drawing operations; play() replays them
// and never looks at the file's bytes again. Copies share the loaded operations.
class WmfPlayer {
public:
    // True when data starts like a metafile (the placeable key, or a standard header).
    static bool looksLikeWmf(const QByteArray& data);

    // Reads the whole file. A record that is cut off or runs past the end, a point count
    // beyond its record, an object index outside the object table, SaveDC nested too
    // deep, a zero extent or an empty bounding box refuse the file: false, the reason in
    // *error, and the player stays null.
    bool load(const QByteArray& data, QString* error);

    bool isNull() const { return !m_metafile; }
    // The same for copies of one loaded file, different for different loads.
    const void* identity() const { return m_metafile.get(); }

    // Placeable: the bounding box in inches times dpi. Otherwise the window extent, its
    // logical units taken as pixels.
    QSize pixelSize(double dpi) const;

    // Draws the picture with its window mapped onto target, clipped to target.
    void play(QPainter& painter, const QRectF& target) const;

private:
    std::shared_ptr<const wmf::Metafile> m_metafile;
};

} // namespace tarnwick
