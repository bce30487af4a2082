// The public face of the metafile player: loading through the Loader (WmfLoader.h)
// and the picture's size. The replay is in WmfReplay.cpp.
#include "report/pictures/WmfPlayer.h"

#include "report/pictures/WmfLoader.h"

namespace tarnwick {

using namespace wmf;
using pictures::readU16;
using pictures::readU32;

// A placeable key alone is enough. Without it, this check also requires the version word to be
// 0x0100 or 0x0300, which Loader::readHeader does not check.
bool WmfPlayer::looksLikeWmf(const QByteArray& data)
{
    if (data.size() >= 4 && readU32(data.constData()) == kPlaceableKey)
        return true;
    if (data.size() < 6)
        return false;
    const quint16 type = readU16(data.constData()), headerWords = readU16(data.constData() + 2),
                  version = readU16(data.constData() + 4);
    return (type == 1 || type == 2) && headerWords == 9 && (version == 0x0100 || version == 0x0300);
}

bool WmfPlayer::load(const QByteArray& data, QString* error)
{
    // The reset comes first so that a failed load leaves the player null instead of holding the
    // earlier file.
    m_metafile.reset();
    auto metafile = std::make_shared<Metafile>();
    Loader loader(data, metafile.get());
    if (!loader.run()) {
        *error = loader.error();
        return false;
    }
    m_metafile = std::move(metafile);
    return true;
}

QSize WmfPlayer::pixelSize(double dpi) const
{
    if (!m_metafile)
        return {};
    if (!(dpi > 0))
        dpi = 96;
    QSizeF size;
    if (m_metafile->placeable)
        size = m_metafile->boundingBox.size() * (dpi / m_metafile->unitsPerInch);
    else
        size = QSizeF(qAbs(m_metafile->frame.width()), qAbs(m_metafile->frame.height()));
    // For example, a 2880 x 1440 box at 1440 units per inch and 96 dpi gives 192 x 96. Each side
    // is at least 1.
    return QSize(qMax(1, qRound(size.width())), qMax(1, qRound(size.height())));
}

} // namespace tarnwick
