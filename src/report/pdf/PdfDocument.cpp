/*
 * Writes a PDF as pages arrive. begin writes the header and starts the worker threads, and addPage
 * either queues a drawing job or, with no workers, encodes the page in place. Each encoded page is
 * written under m_writeMutex strictly in the order the pages were added. Images and fill forms
 * that pages ask for are deduplicated by key and held as pending objects, then flushed before the
 * next pages are written. All threads draw object numbers from one counter; numbers 1 to 4 are
 * reserved and written by finish, together with fonts, resources, the page tree, info, catalog,
 * cross-reference table and trailer.
 */
#include "report/pdf/PdfDocument.h"

#include "report/pdf/PdfBytes.h"
#include "report/pictures/Picture.h"

#include <QIODevice>
#include <QPainter>

#include <cerrno>
#include <cstring>

namespace tarnwick::pdf {

namespace {
// Fixed object numbers, matching the header's first free number of 5, so pages can refer to
// resources and the page tree before finish writes them.
constexpr int kCatalog = 1, kPageTree = 2, kInfo = 3, kResources = 4;
// Metafiles are drawn into a bitmap at this resolution.
constexpr double kMetafileDpi = 300;
// Pages waiting per worker before addPage waits.
constexpr size_t kQueuedPages = 4;

// smask 0 means no soft mask, and gray picks DeviceGray. data is already encoded with filter, and
// its byte count becomes /Length.
QByteArray imageObject(int object, int smask, int width, int height, bool gray, const QByteArray& data,
                       const char* filter)
{
    PdfBytes b;
    b.integer(object).raw(" 0 obj\n<< /Type /XObject /Subtype /Image /Width ").integer(width);
    b.raw(" /Height ").integer(height).raw(gray ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB");
    b.raw(" /BitsPerComponent 8 /Filter /").raw(filter).raw(" /Length ").integer(data.size());
    if (smask)
        b.raw(" /SMask ").ref(smask);
    b.raw(" >>\nstream\n").raw(data).raw("\nendstream\nendobj\n");
    return b.bytes();
}
} // namespace

PdfDocument::PdfDocument() = default;

PdfDocument::~PdfDocument()
{
    // Joins any workers before the members they use are destroyed. After finish the worker list is
    // already empty, so this only sets flags.
    cancel();
}

int PdfDocument::allocate()
{
    // Workers, fonts, images and forms all allocate concurrently; the mutex keeps numbers unique,
    // and no number is ever handed out twice.
    std::lock_guard lock(m_objectMutex);
    return m_nextObject++;
}

void PdfDocument::begin(QIODevice* device, const Info& info, int workers, int deflateLevel)
{
    m_device = device;
    m_info = info;
    m_level = deflateLevel;
    // Fonts take their object numbers from the same sequence as pages and images.
    m_fonts = std::make_unique<PdfFontRegistry>([this] { return allocate(); });
    m_fallbacks = std::make_unique<PdfFallbacks>(*m_fonts);
    write(QByteArray("%PDF-1.6\n%\xE2\xE3\xCF\xD3\n"));
    for (int i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { work(); });
}

void PdfDocument::addPage(const QSizeF& sizeMm, Draw draw)
{
    Job job{0, sizeMm, std::move(draw)};
    // With no workers the page is drawn and written on the caller's thread with m_ownCache, so the
    // index needs no queue lock.
    if (m_workers.empty()) {
        job.index = m_pagesAdded++;
        encode(job, m_ownCache);
        return;
    }
    {
        std::unique_lock lock(m_queueMutex);
        // For example, with 2 workers the caller blocks while 8 jobs wait; a worker's notify on
        // m_queueSpace after each pop wakes it.
        m_queueSpace.wait(lock, [this] { return m_queue.size() < kQueuedPages * m_workers.size(); });
        // The index is taken under the same lock as the push, so indexes are consecutive and
        // unique, which the in-order writer in encode relies on.
        job.index = m_pagesAdded++;
        m_queue.push_back(std::move(job));
    }
    m_queueWake.notify_one();
}

void PdfDocument::work()
{
    // Each worker has its own cache, and so its own deflater, none shared between threads.
    PdfCanvasCache cache;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueWake.wait(lock, [this] { return !m_queue.empty() || m_closing; });
            // After m_closing the queue is drained first, so finish gets every page; cancel clears
            // the queue, so workers return at once.
            if (m_queue.empty() || m_cancelled)
                return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        m_queueSpace.notify_one();
        encode(job, cache);
    }
}

void PdfDocument::encode(Job& job, PdfCanvasCache& cache)
{
    // Drawing and deflating run outside any lock; only the ordered writing below is serialised.
    Encoded encoded;
    encoded.size = job.size;
    {
        PdfCanvas canvas(*this, job.size, cache);
        job.draw(canvas);
        // The deflater is made lazily, once per cache, at the document's level.
        if (!cache.deflater)
            cache.deflater = std::make_unique<Deflater>(m_level);
        const std::string content = canvas.takeContent();
        encoded.content = cache.deflater->deflate(content.data(), content.size());
    }
    // Frees whatever the callback captured as soon as the page is drawn, before waiting for the
    // write lock.
    job.draw = nullptr;

    std::lock_guard lock(m_writeMutex);
    m_ready.emplace(job.index, std::move(encoded));
    // Objects requested so far by drawing, such as images and forms, are written first, with this
    // batch of pages.
    writePending();
    // Millimetres to points, 72 per 25.4 mm: a 210 mm width becomes about 595.3.
    constexpr double k = 72.0 / 25.4;
    // Pages finished out of order wait in m_ready. If page 1 is ready before page 0, it waits;
    // when page 0 arrives, this call writes both.
    for (auto it = m_ready.find(m_nextToWrite); it != m_ready.end(); it = m_ready.find(m_nextToWrite)) {
        // Numbers are allocated at write time, so m_pageObjects stays in page order.
        const int page = allocate(), content = allocate();
        PdfBytes b;
        b.integer(page).raw(" 0 obj\n<< /Type /Page /Parent ").ref(kPageTree).raw(" /MediaBox [0 0 ");
        b.num(it->second.size.width() * k).num(it->second.size.height() * k).raw("] /Resources ").ref(kResources);
        b.raw(" /Contents ").ref(content).raw(" >>\nendobj\n");
        // Records the offset of the object's first byte for the cross-reference table.
        startObject(page);
        write(b.bytes());
        b.data.clear();
        b.integer(content).raw(" 0 obj\n<< /Filter /FlateDecode /Length ").integer(it->second.content.size());
        b.raw(" >>\nstream\n");
        startObject(content);
        write(b.bytes());
        write(it->second.content);
        write(QByteArray("\nendstream\nendobj\n"));
        m_pageObjects.push_back(page);
        m_ready.erase(it);
        ++m_nextToWrite;
    }
}

void PdfDocument::writePending()
{
    std::vector<std::pair<int, QByteArray>> pending;
    {
        std::lock_guard lock(m_imageMutex);
        pending.swap(m_pendingObjects);
    }
    for (const auto& [object, bytes] : pending) {
        startObject(object);
        write(bytes);
    }
}

int PdfDocument::image(const Picture& picture, const QSizeF& targetMm)
{
    const bool metafile = picture.image().isNull();
    // A bitmap is known by its pixels; a metafile by the player it shares with its copies
    // (kept alive here, so that no other picture takes its place) and the area it fills.
    const QString key = metafile ? QStringLiteral("m%1/%2x%3")
                                       .arg(quintptr(picture.metafileKey()))
                                       .arg(targetMm.width())
                                       .arg(targetMm.height())
                                 : QStringLiteral("b%1").arg(picture.image().cacheKey());
    // Several workers may ask at once. The first caller of a key queues the object, and later
    // callers get the same index.
    std::lock_guard lock(m_imageMutex);
    if (const auto it = m_imageByKey.find(key); it != m_imageByKey.end())
        return it->second;
    m_pictures.push_back(picture);
    // The index is the resource number, named /I<index> in the resources dictionary that finish
    // writes.
    const int index = int(m_imageObjects.size());
    const int object = allocate();
    m_imageObjects.push_back(object);
    m_imageByKey.emplace(key, index);

    // JPEG data is embedded as it is with DCTDecode; one component means grayscale.
    if (!picture.jpegData().isEmpty()) {
        const QSize size = picture.image().size();
        m_pendingObjects.emplace_back(object,
                                      imageObject(object, 0, size.width(), size.height(), picture.jpegComponents() == 1,
                                                  picture.jpegData(), "DCTDecode"));
        return index;
    }
    QImage image = picture.image();
    if (metafile) {
        // For example, a 50.8 mm width at 300 dpi gives 600 pixels, with at least 1 pixel each
        // way.
        const QSize pixels(std::max(1, qRound(targetMm.width() / 25.4 * kMetafileDpi)),
                           std::max(1, qRound(targetMm.height() / 25.4 * kMetafileDpi)));
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        picture.draw(painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    }
    const bool alpha = image.hasAlphaChannel();
    // Format_ARGB32 is not premultiplied, so the colour channels below are stored unscaled by
    // alpha.
    image = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    QByteArray rgb(qsizetype(w) * h * 3, Qt::Uninitialized);
    QByteArray mask;
    if (alpha)
        mask.resize(qsizetype(w) * h);
    bool opaque = true;
    char* out = rgb.data();
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            *out++ = char(qRed(line[x]));
            *out++ = char(qGreen(line[x]));
            *out++ = char(qBlue(line[x]));
            if (alpha) {
                mask[qsizetype(y) * w + x] = char(qAlpha(line[x]));
                opaque = opaque && qAlpha(line[x]) == 255;
            }
        }
    }
    int smask = 0;
    // An alpha channel that is 255 everywhere gets no soft mask object.
    if (alpha && !opaque) {
        smask = allocate();
        m_pendingObjects.emplace_back(smask, imageObject(smask, 0, w, h, true, deflate(mask, m_level), "FlateDecode"));
    }
    m_pendingObjects.emplace_back(object,
                                  imageObject(object, smask, w, h, false, deflate(rgb, m_level), "FlateDecode"));
    return index;
}

int PdfDocument::fillForm(double width, double height, QRgb color)
{
    PdfBytes content;
    content.num(qRed(color) / 255.0, 4).num(qGreen(color) / 255.0, 4).num(qBlue(color) / 255.0, 4).raw("rg 0 0 ");
    content.num(width).num(height).raw("re f");
    // The content stream itself, colour to 4 decimals plus the rectangle, is the key, so equal
    // sizes and colours after formatting share one form.
    const QByteArray key = content.bytes();
    std::lock_guard lock(m_imageMutex);
    if (const auto it = m_formByKey.find(key); it != m_formByKey.end())
        return it->second;
    const int index = int(m_formObjects.size());
    const int object = allocate();
    m_formObjects.push_back(object);
    m_formByKey.emplace(key, index);
    // The bounding box leaves a margin, so that it never clips the fill's own edges.
    PdfBytes b;
    b.integer(object).raw(" 0 obj\n<< /Type /XObject /Subtype /Form /BBox [-1 -1 ").num(width + 1).num(height + 1);
    b.raw("] /Length ").integer(key.size()).raw(" >>\nstream\n").raw(key).raw("\nendstream\nendobj\n");
    m_pendingObjects.emplace_back(object, b.bytes());
    return index;
}

void PdfDocument::write(const QByteArray& bytes)
{
    // After the first short write every later write is dropped, so m_position and the offsets stop
    // advancing.
    if (m_failed || !m_device)
        return;
    // Cleared so that a stale value is not taken for this write's cause.
    errno = 0;
    const qint64 written = m_device->write(bytes);
    if (written != bytes.size()) {
        const int systemError = errno;
        m_failed = true;
        m_error = m_device->errorString();
        // A file device that kept no reason of its own: the system's (a full disk).
        if ((m_error.isEmpty() || m_error == QLatin1String("Unknown error")) && systemError != 0)
            m_error = QString::fromLocal8Bit(std::strerror(systemError));
        if (m_error.isEmpty() || m_error == QLatin1String("Unknown error"))
            m_error =
                QStringLiteral("the device took %1 of %2 bytes").arg(std::max<qint64>(0, written)).arg(bytes.size());
        return;
    }
    // m_position is the byte count written so far, the offset that startObject records.
    m_position += written;
}

void PdfDocument::startObject(int object)
{
    // The table grows on demand; gaps hold -1, which finish writes as free entries.
    if (size_t(object) >= m_offsets.size())
        m_offsets.resize(size_t(object) + 1, -1);
    m_offsets[size_t(object)] = m_position;
}

bool PdfDocument::hasFailed() const
{
    // The mutex is locked from a const method, hence the cast.
    std::lock_guard lock(const_cast<std::mutex&>(m_writeMutex));
    return m_failed;
}

void PdfDocument::stopWorkers()
{
    {
        std::lock_guard lock(m_queueMutex);
        // Set under the queue lock so that a worker between its check and its wait cannot miss the
        // wake.
        m_closing = true;
    }
    m_queueWake.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
    m_workers.clear();
}

void PdfDocument::cancel()
{
    {
        std::lock_guard lock(m_queueMutex);
        m_cancelled = true;
        m_queue.clear();
    }
    stopWorkers();
}

bool PdfDocument::finish(QString* error)
{
    // Joining the workers first means every queued page has been written before the closing
    // objects.
    stopWorkers();
    std::lock_guard lock(m_writeMutex);
    writePending();
    PdfBytes b;
    auto flush = [&] {
        write(b.bytes());
        b.data.clear();
    };
    // Fonts.
    QByteArray fontNames;
    for (const PdfFont* font : m_fonts->fonts()) {
        flush();
        // The font objects come as one block; their offsets are found by their headers.
        QString fontError;
        const QByteArray objects = font->objects([this] { return allocate(); }, m_level, &fontNames, &fontError);
        if (objects.isEmpty() && !fontError.isEmpty() && !m_failed) {
            // The text drawn with this face cannot be shown: the document is no success.
            m_failed = true;
            m_error = fontError;
        }
        // Each object in the block starts with its number before the first space and ends after
        // "endobj\n", which is 7 bytes.
        qsizetype at = 0;
        while (at < objects.size()) {
            const qsizetype space = objects.indexOf(' ', at);
            const int object = objects.mid(at, space - at).toInt();
            const qsizetype end = objects.indexOf("endobj\n", at) + 7;
            startObject(object);
            write(objects.mid(at, end - at));
            at = end;
        }
    }
    // One resources dictionary serves every page: fonts from fontNames, images as /I<n>, forms as
    // /B<n>.
    startObject(kResources);
    b.integer(kResources).raw(" 0 obj\n<< /ProcSet [/PDF /Text /ImageB /ImageC] /Font << ").raw(fontNames);
    b.raw(">> /XObject << ");
    for (size_t i = 0; i < m_imageObjects.size(); ++i)
        b.raw("/I").integer(qint64(i)).ch(' ').ref(m_imageObjects[i]).ch(' ');
    for (size_t i = 0; i < m_formObjects.size(); ++i)
        b.raw("/B").integer(qint64(i)).ch(' ').ref(m_formObjects[i]).ch(i % 8 == 7 ? '\n' : ' ');
    b.raw(">> >>\nendobj\n");
    flush();

    startObject(kPageTree);
    b.integer(kPageTree).raw(" 0 obj\n<< /Type /Pages /Count ").integer(qint64(m_pageObjects.size())).raw(" /Kids [");
    for (size_t i = 0; i < m_pageObjects.size(); ++i) {
        b.ref(m_pageObjects[i]).ch(i % 10 == 9 ? '\n' : ' ');
        // Flushed every 64 KiB so that a long kids list does not build one huge buffer.
        if (b.data.size() > 65536)
            flush();
    }
    b.raw("] >>\nendobj\n");
    flush();

    startObject(kInfo);
    b.integer(kInfo).raw(" 0 obj\n<< /Title ").textString(m_info.title).raw(" /Creator ").textString(m_info.creator);
    b.raw(" /Producer ").textString(m_info.creator).raw(" >>\nendobj\n");
    flush();
    startObject(kCatalog);
    b.integer(kCatalog).raw(" 0 obj\n<< /Type /Catalog /Pages ").ref(kPageTree).raw(" >>\nendobj\n");
    flush();

    const qint64 xref = m_position;
    // The table covers numbers 0 to count-1. A number allocated but never written, with offset -1,
    // is listed as free.
    const int count = m_nextObject;
    m_offsets.resize(size_t(count), -1);
    b.raw("xref\n0 ").integer(count).raw("\n0000000000 65535 f \n");
    char entry[32];
    for (int i = 1; i < count; ++i) {
        const qint64 offset = m_offsets[size_t(i)];
        if (offset < 0)
            std::snprintf(entry, sizeof entry, "%010d 00001 f \n", 0);
        else
            std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offset));
        // Every entry is exactly 20 bytes: 10 digits, space, 5 digits, space, flag, space,
        // newline.
        b.data.append(entry, 20);
    }
    b.raw("trailer\n<< /Size ").integer(count).raw(" /Root ").ref(kCatalog).raw(" /Info ").ref(kInfo);
    b.raw(" >>\nstartxref\n").integer(xref).raw("\n%%EOF\n");
    flush();
    // *error is touched only on failure; the first refused write or font error is reported.
    if (m_failed && error)
        *error = m_error;
    return !m_failed;
}

} // namespace tarnwick::pdf
