#include "report/pictures/Picture.h"

#include "report/pictures/JpegReader.h"
#include "report/pictures/PictureChecks.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace tarnwick {

namespace {

// A JPEG starts with its start-of-image marker (FF D8), normally followed by the next
// marker's FF. Anything with that start goes to libjpeg, damaged or not, so that Qt's
// own JPEG reader never sees it.
bool isJpeg(const QByteArray& data)
{
    return data.size() >= 2 && quint8(data[0]) == 0xFF && quint8(data[1]) == 0xD8;
}

bool isEmf(const QByteArray& data)
{
    return data.size() >= 44 && pictures::readU32(data.constData()) == 1 && data.mid(40, 4) == " EMF";
}

// Icons without an alpha channel of their own (fewer than 32 bits a pixel, or 32 bits
// with every alpha 0) are transparent where their AND mask has a bit set. Qt 6.4 reads
// the mask but loses it on the way (it takes the mask's alpha, which is opaque), so it is
// applied here, from the file's bytes.
void applyIconMask(const QByteArray& data, int index, QImage* image)
{
    using pictures::readU16;
    using pictures::readU32;
    const char* d = data.constData();
    const qint64 entry = 6 + 16 * qint64(index);
    if (entry + 16 > data.size())
        return;
    const qint64 offset = readU32(d + entry + 12);
    if (offset + 40 > data.size() || data.mid(offset, 4) == "\x89PNG")
        return;
    const qint64 headerSize = readU32(d + offset);
    const int bits = readU16(d + offset + 14);
    const quint32 coloursUsed = readU32(d + offset + 32);
    if (headerSize < 40 || headerSize > 124 || bits < 1 || bits > 32 || coloursUsed > 256)
        return;
    const int width = image->width(), height = image->height();
    const qint64 colours = bits <= 8 ? (coloursUsed ? coloursUsed : (1 << bits)) : 0;
    const qint64 maskAt = offset + headerSize + colours * 4 + qint64((width * bits + 31) / 32) * 4 * height;
    const qint64 maskStride = ((width + 31) / 32) * 4;
    if (maskAt + maskStride * height > data.size())
        return;

    QImage masked = image->convertToFormat(QImage::Format_ARGB32);
    if (bits == 32) {
        for (int y = 0; y < height; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(masked.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                if (qAlpha(line[x]) != 0)
                    return; // the icon's own alpha channel
            }
        }
    }
    for (int row = 0; row < height; ++row) { // the mask's rows run bottom up
        const uchar* mask = reinterpret_cast<const uchar*>(d + maskAt + row * maskStride);
        QRgb* line = reinterpret_cast<QRgb*>(masked.scanLine(height - 1 - row));
        for (int x = 0; x < width; ++x)
            line[x] = (mask[x / 8] & (0x80 >> (x % 8))) ? 0 : (line[x] | 0xFF000000);
    }
    *image = masked;
}

// The biggest, then deepest, of the sizes an icon file holds: the one that prints best.
bool readBestIcon(const QByteArray& data, QImageReader& reader, QImage* image, QString* error)
{
    QImage best;
    const int count = qMax(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        QImage candidate;
        if (!reader.jumpToImage(i) && i > 0)
            break;
        if (!reader.read(&candidate)) {
            if (error->isEmpty())
                *error = reader.errorString();
            continue;
        }
        applyIconMask(data, i, &candidate);
        const qint64 area = qint64(candidate.width()) * candidate.height();
        const qint64 bestArea = qint64(best.width()) * best.height();
        if (best.isNull() || area > bestArea || (area == bestArea && candidate.depth() > best.depth()))
            best = candidate;
    }
    if (best.isNull())
        return false;
    *image = best;
    return true;
}

// Everything Qt reads: BMP, ICO, PNG, GIF and the rest, told apart by content.
bool readWithQt(const QByteArray& data, QImage* image, QString* kind, QString* error)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format.isEmpty()) {
        *error = QStringLiteral("its content is in no picture format this program reads "
                                "(JPEG, PNG, BMP, ICO, GIF, WMF and a few others)");
        return false;
    }
    // Qt hands back a cut-off BMP or GIF as a picture with a black or garbled part.
    if (format == "bmp" && !pictures::checkBmpComplete(data, error))
        return false;
    if (format == "gif" && !pictures::checkGifComplete(data, error))
        return false;
    const QSize size = reader.size();
    if (size.isValid() && !pictures::checkDimensions(size.width(), size.height(), error))
        return false;

    QImage decoded;
    bool ok = false;
    if (format == "ico") {
        ok = readBestIcon(data, reader, &decoded, error);
    } else {
        ok = reader.read(&decoded);
        if (!ok)
            *error = reader.errorString();
    }
    if (!ok || decoded.isNull()) {
        if (error->isEmpty())
            *error = QStringLiteral("the picture data cannot be decoded");
        return false;
    }
    // The two formats QPainter draws fastest.
    *image =
        decoded.convertToFormat(decoded.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    *kind = QString::fromLatin1(format).toUpper();
    return true;
}

bool readFile(const QString& path, QByteArray* data, QString* error)
{
    const QFileInfo info(path);
    if (path.isEmpty()) {
        *error = QStringLiteral("no file name was given");
        return false;
    }
    if (!info.exists()) {
        *error = QStringLiteral("the file does not exist");
        return false;
    }
    if (info.isDir()) {
        *error = QStringLiteral("it is a folder, not a file");
        return false;
    }
    if (!info.isFile()) {
        // A device such as /dev/zero never ends, a named pipe waits for a writer.
        *error = QStringLiteral("it is not a plain file (a device, a pipe or a socket)");
        return false;
    }
    if (info.size() > pictures::kMaxFileBytes) {
        *error = QStringLiteral("the file is too large (%1 MB)").arg(info.size() / (1024 * 1024));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the file cannot be opened: %1").arg(file.errorString());
        return false;
    }
    // Never more than the limit, even if the file grows meanwhile; read in pieces of the
    // size the file has (asking for the limit at once would set aside 256 MB each time).
    data->clear();
    while (data->size() <= pictures::kMaxFileBytes) {
        const qint64 left = pictures::kMaxFileBytes + 1 - data->size();
        const qint64 want = std::min<qint64>(std::max<qint64>(info.size(), 4096), left);
        const QByteArray piece = file.read(want);
        if (piece.isEmpty())
            break;
        data->append(piece);
    }
    if (data->size() > pictures::kMaxFileBytes) {
        *error = QStringLiteral("the file is too large (%1 MB)").arg(data->size() / (1024 * 1024));
        data->clear();
        return false;
    }
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("the file cannot be read: %1").arg(file.errorString());
        return false;
    }
    if (data->isEmpty()) {
        *error = QStringLiteral("the file is empty");
        return false;
    }
    return true;
}

} // namespace

bool Picture::isNull() const
{
    return m_image.isNull() && m_metafile.isNull();
}

QSize Picture::pixelSize(double dpi) const
{
    if (!m_image.isNull())
        return m_image.size();
    return m_metafile.pixelSize(dpi);
}

void Picture::draw(QPainter& painter, const QRectF& target) const
{
    if (!m_image.isNull()) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
        painter.restore();
    } else {
        m_metafile.play(painter, target);
    }
}

QString Picture::kind() const
{
    return m_kind;
}

Picture loadPicture(const QString& path, QString* error)
{
    Picture picture;
    QByteArray data;
    QString reason;
    bool ok = readFile(path, &data, &reason);
    if (ok && isJpeg(data)) {
        int components = 0;
        ok = readJpeg(data, &picture.m_image, &reason, &components);
        picture.m_kind = QStringLiteral("JPEG");
        if (ok && (components == 1 || components == 3)) {
            picture.m_jpeg = data;
            picture.m_jpegComponents = components;
        }
    } else if (ok && WmfPlayer::looksLikeWmf(data)) {
        ok = picture.m_metafile.load(data, &reason);
        picture.m_kind = QStringLiteral("WMF");
    } else if (ok && isEmf(data)) {
        reason = QStringLiteral("enhanced metafiles (EMF) are not supported; save the picture as WMF, PNG or JPEG");
        ok = false;
    } else if (ok) {
        ok = readWithQt(data, &picture.m_image, &picture.m_kind, &reason);
    }
    if (!ok) {
        if (error)
            *error = QStringLiteral("%1 cannot be read as a picture: %2").arg(path, reason);
        return Picture();
    }
    return picture;
}

} // namespace tarnwick
