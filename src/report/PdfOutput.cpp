#include "report/PdfOutput.h"

#include "core/SafeFile.h"

#include "report/engine/PageStore.h"
#include "report/pdf/PagePdf.h"
#include "report/pdf/PdfDocument.h"
#include "report/pdf/PdfFonts.h"

#include <QSaveFile>

namespace tarnwick {

namespace {
const QString kCreator = QStringLiteral("MP3-CD Tarnwick");
// Two threads encode pages: while a build runs on the calling thread they share the
// second core with it, and once it ends they take both. Level 5: with one-byte codes the
// files stay smaller than ReportLab's (0.94x at 100,000 Latin tracks, 0.97x at a million
// and in Japanese) for about a tenth less time than level 6 at a million tracks.
constexpr int kWorkers = 2;
constexpr int kDeflateLevel = 5;

QString fileError(const QString& path, const QString& reason)
{
    return QStringLiteral("Cannot write %1: %2").arg(path, reason);
}

// Hands the file's own buffer to the system before the file is committed: the commit
// does not report a refused flush, and would keep the file cut short. A file that took
// part of its buffer says why only when offered the rest.
bool flushFile(QSaveFile& file, QString* reason)
{
    qint64 waiting = file.bytesToWrite();
    while (!file.flush()) {
        if (file.bytesToWrite() >= waiting) {
            *reason = file.errorString();
            return false;
        }
        waiting = file.bytesToWrite();
    }
    return true;
}
QString missingCharactersNotice(const pdf::PdfFontRegistry& fonts)
{
    const int lines = fonts.linesWithMissingCharacters();
    if (lines == 0)
        return {};
    return QStringLiteral("%1 track %2 characters that no installed font has; they are printed as empty boxes, as "
                          "the preview shows them (the first: \"%3\"). A font that has them "
                          "(the fonts-noto packages cover most scripts) prints them.")
        .arg(lines)
        .arg(lines == 1 ? QStringLiteral("line holds") : QStringLiteral("lines hold"))
        .arg(fonts.firstLineWithMissingCharacters());
}
} // namespace

bool writePdf(const PageSet& pages, QIODevice& device, const PdfJob& job, const std::atomic<bool>* stop, QString* error,
              QString* notice)
{
    const int count = pdf::pageCount(pages);
    const int first = std::max(1, job.firstPage);
    const int last = job.lastPage < 0 ? count : std::min(count, job.lastPage);
    pdf::PdfDocument document;
    document.begin(&device, {job.title, kCreator}, kWorkers, kDeflateLevel);
    if (!pdf::addPages(document, pages, first, last, job.copies, stop)) {
        document.cancel();
        if (error)
            error->clear();
        return false;
    }
    QString reason;
    if (!document.finish(&reason)) {
        if (error)
            *error = reason;
        return false;
    }
    if (notice)
        *notice = missingCharactersNotice(document.fonts());
    return true;
}

bool writePdf(const PageStore& store, const QString& path, const QString& title, QString* error)
{
    QSaveFile file(path);
    QString cannotOpen;
    if (!openForReplacing(file, &cannotOpen)) {
        if (error)
            *error = fileError(path, cannotOpen);
        return false;
    }
    PdfJob job;
    job.title = title;
    QString reason;
    if (!writePdf(store.pages(), file, job, nullptr, &reason) || !flushFile(file, &reason) || !file.commit()) {
        if (error)
            *error = fileError(path, reason.isEmpty() ? file.errorString() : reason);
        return false;
    }
    return true;
}

PdfFileStream::PdfFileStream() = default;

PdfFileStream::~PdfFileStream()
{
    if (m_document)
        m_document->cancel();
}

bool PdfFileStream::begin(PageStore& store, const QString& path, const QString& title, QString* error)
{
    m_path = path;
    m_file = std::make_unique<QSaveFile>(path);
    QString cannotOpen;
    if (!openForReplacing(*m_file, &cannotOpen)) {
        if (error)
            *error = fileError(path, cannotOpen);
        return false;
    }
    m_store = &store;
    m_document = std::make_unique<pdf::PdfDocument>();
    m_document->begin(m_file.get(), {title, kCreator}, kWorkers, kDeflateLevel);
    // The page is copied here, on the building thread, before the store changes again.
    QObject::connect(&store, &PageStore::pageAdded, m_file.get(), [this](int pageCount) {
        for (; m_handedOver < pageCount; ++m_handedOver)
            pdf::addPage(*m_document, m_store->pages(), m_handedOver);
    });
    return true;
}

bool PdfFileStream::finish(QString* error)
{
    if (!m_document)
        return false;
    QObject::disconnect(m_store, nullptr, m_file.get(), nullptr);
    for (const int count = pdf::pageCount(m_store->pages()); m_handedOver < count; ++m_handedOver)
        pdf::addPage(*m_document, m_store->pages(), m_handedOver);
    if (m_handedOver == 0)
        pdf::addBlankPage(*m_document, m_store->pages());
    QString reason;
    const bool written = m_document->finish(&reason);
    m_notice = missingCharactersNotice(m_document->fonts());
    m_document.reset();
    if (!written || !flushFile(*m_file, &reason) || !m_file->commit()) {
        if (error)
            *error = fileError(m_path, reason.isEmpty() ? m_file->errorString() : reason);
        return false;
    }
    return true;
}

} // namespace tarnwick
