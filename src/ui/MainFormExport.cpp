// Save Report As: the inlay of the last build saved as a text, CSV, HTML, spreadsheet,
// word-processor or PDF file. The statement of that build runs again; every track line
// it lays out goes to the file (the PDF file gets the pages it lays out).
#include "ui/MainFormU.h"

#include "core/OffThread.h"
#include "core/SafeFile.h"
#include "report/InlayExport.h"
#include "report/PdfOutput.h"
#include "report/engine/PageStore.h"
#include "report/export/ExportWriter.h"
#include "ui/BusyScope.h"
#include "ui/Dialogs.h"
#include "ui/MainCaption.h"
#include "ui/Pointer.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QSaveFile>
#include <QScreen>

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace tarnwick {

namespace {
const QString kSaveFilter = QStringLiteral(
    "Textfiles (*.txt)|*.txt|CSV-Files (*.csv)|*.csv|HTML-Files (*.htm, *.html)|*.html;*.htm|Excel-files "
    "(*.xls)|*.xls|Word-files (*.doc)|*.doc|PDF-Files (*.pdf)|*.pdf");
constexpr int kPdfFilterEntry = 6;

struct Written {
    bool ok = false;
    QByteArray document;
    QString error;
    QString notice;
};

// A catalogue value as part of a file name: a volume may be called "AC/DC", and a path
// separator (or NUL) would make the name a path into folders that do not exist.
QString fileNamePart(QString value)
{
    for (QChar& c : value) {
        if (c == u'/' || c == u'\\' || c == QChar(u'\0'))
            c = u'-';
    }
    return value;
}
} // namespace

QString TForm1::proposedExportName() const
{
    if (ComboBox1->currentIndex() <= 0)
        return QStringLiteral("All Volumes");
    const QString volume = QStringLiteral("Volume") + fileNamePart(ComboBox1->currentText());
    if (ComboBox3->currentIndex() > 0)
        return volume + QStringLiteral("Disk") + fileNamePart(ComboBox3->currentText());
    return volume;
}

void TForm1::exportReport(ExportFormat format)
{
    const std::unique_ptr<ExportWriter> writer = makeExportWriter(format);
    saveReport(int(format) + 1, exportExtension(format),
               [&](QFileDevice& file, ui::BusyScope&, QString* error, bool* fileFailed) {
                   const BuildOutcome outcome =
                       exportInlay(*QuickRep1, *Query1, m_lastStatement, *writer, file, *this, error);
                   *fileFailed = outcome == BuildOutcome::Failed && file.error() != QFileDevice::NoError;
                   return outcome;
               });
}

BuildOutcome TForm1::writeReportPdf(QFileDevice& file, ui::BusyScope& scope, QString* error, bool* fileFailed)
{
    // The pages as the preview lays them out.
    BuildTarget target;
    const QScreen* screen = QGuiApplication::primaryScreen();
    target.dotsPerInch = screen ? screen->logicalDotsPerInchX() : 96.0;
    PageStore pages;
    const BuildOutcome outcome = layOutInlayAgain(*QuickRep1, *Query1, m_lastStatement, target, pages, *this, error);
    if (outcome != BuildOutcome::Built)
        return outcome;

    // The document is written on a thread of its own while the window stays live; Esc
    // stops it before its next page.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    PdfJob job;
    job.title = QStringLiteral("MP3-CD Tarnwick");
    OffThread<Written> writing([set = pages.pages(), job, stop] {
        Written w;
        QBuffer buffer(&w.document);
        buffer.open(QIODevice::WriteOnly);
        w.ok = writePdf(set, buffer, job, stop.get(), &w.error, &w.notice);
        return w;
    });
    scope.waitUntil(
        [&] {
            if (scope.cancelRequested())
                stop->store(true);
            return writing.done();
        },
        -1, ui::BusyScope::Wait::ThroughCancel);
    const Written written = writing.result();
    m_saveNotice = written.notice;
    if (!written.ok) {
        if (written.error.isEmpty() && stop->load())
            return BuildOutcome::Cancelled;
        *error = written.error;
        return BuildOutcome::Failed;
    }
    // Straight to the file's descriptor: a document small enough for the device's buffer
    // would meet a refusal only while the file is committed, and the commit does not
    // report a refused flush (the file would be kept cut short).
    const int fd = file.handle();
    for (qsizetype at = 0; at < written.document.size();) {
        const ssize_t n = ::write(fd, written.document.constData() + at, std::size_t(written.document.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = n < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
            *fileFailed = true;
            return BuildOutcome::Failed;
        }
        at += n;
    }
    return BuildOutcome::Built;
}

void TForm1::saveReport(int filterEntry, const QString& extension, const ReportWrite& write)
{
    if (ui::BusyScope::isActive())
        return; // one long step at a time

    ui::SaveFileOptions dialog;
    dialog.title = QStringLiteral("Save Report");
    dialog.filter = kSaveFilter;
    dialog.filterEntry = filterEntry;
    dialog.fileName = proposedExportName();
    dialog.extension = extension; // for a name typed without one
    const QString fileName = ui::getSaveFileName(this, dialog);
    if (fileName.isEmpty())
        return;

    // The whole file or none: an existing file is replaced only once the new one is complete.
    QSaveFile file(fileName);
    QString reason;
    if (!openForReplacing(file, &reason)) {
        ui::showError(this,
                      QStringLiteral("Cannot create the file %1: %2").arg(QDir::toNativeSeparators(fileName), reason));
        return;
    }
    BuildOutcome outcome = BuildOutcome::Failed;
    QString error;
    m_saveNotice.clear();
    bool fileFailed = false;
    m_recordsFound = false;
    {
        const auto scope = beginBusy();
        if (!scope->entered())
            return;
        showBusyNow();
        StaticText5->setText(QStringLiteral("Busy..."));
        ui::busyPointer();
        m_pendingRecord = -1;
        outcome = write(file, *scope, &error, &fileFailed);
        flushBuildStatus(); // the zoom field keeps the artist of the last line written
        MainCaptionBar->setAppNameText(QStringLiteral("CD - Tarnwick"));
        ui::normalPointer();
        ShowReady();
    }
    if (outcome == BuildOutcome::Built && !file.commit()) {
        outcome = BuildOutcome::Failed;
        error = file.errorString();
        fileFailed = true;
    }
    // The temporary file goes before any message: its disk space is free while the user reads it.
    auto discard = [&file] {
        file.cancelWriting();
        file.commit(); // after cancelWriting: closes and removes the temporary file
    };
    switch (outcome) {
    case BuildOutcome::Built: break;
    case BuildOutcome::Failed:
        discard();
        // The file is named only when it was the file that failed; a statement the
        // engine refused (or a result without the fields of a track line) is the
        // statement's matter.
        if (fileFailed)
            ui::showError(
                this,
                QStringLiteral("The file %1 could not be written: %2").arg(QDir::toNativeSeparators(fileName), error));
        else if (!m_recordsFound)
            ui::showError(this, QStringLiteral("The statement could not be run: ") + error);
        else
            ui::showError(this, error);
        return;
    case BuildOutcome::Cancelled:
        discard();
        ui::showMessage(this, QStringLiteral("The export was cancelled; nothing was saved."));
        return;
    }
    if (m_state.beep)
        QApplication::beep();
    QString saved = QStringLiteral("Report saved as ") + QDir::toNativeSeparators(fileName);
    if (!m_saveNotice.isEmpty())
        saved += QStringLiteral("\n\nNote: ") + m_saveNotice;
    ui::showMessage(this, saved);
}

void TForm1::Textfile1Click()
{
    exportReport(ExportFormat::Text);
}

void TForm1::CSVFile1Click()
{
    exportReport(ExportFormat::Csv);
}

void TForm1::HTMLFile1Click()
{
    exportReport(ExportFormat::Html);
}

void TForm1::ExcelFile1Click()
{
    exportReport(ExportFormat::Excel);
}

void TForm1::WordFile1Click()
{
    exportReport(ExportFormat::Word);
}

void TForm1::PDFFile1Click()
{
    saveReport(kPdfFilterEntry, QStringLiteral(".pdf"),
               [this](QFileDevice& file, ui::BusyScope& scope, QString* error, bool* fileFailed) {
                   return writeReportPdf(file, scope, error, fileFailed);
               });
}

} // namespace tarnwick
