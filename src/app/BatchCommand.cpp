#include "app/BatchCommand.h"

#include "catalogue/CatalogueChoice.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/Statements.h"
#include "core/MainState.h"
#include "core/SafeFile.h"
#include "core/settings/Registry.h"
#include "core/settings/StoredSettings.h"
#include "report/InlayBuild.h"
#include "report/InlayExport.h"
#include "report/InlayReport.h"
#include "report/PdfOutput.h"
#include "report/PrintRun.h"
#include "report/engine/PageStore.h"
#include "report/export/ExportWriter.h"
#include "setup/PrinterList.h"
#include "setup/SettingsLoad.h"
#include "ui/Dialogs.h"
#include "ui/PrintController.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QSet>

#include <chrono>
#include <cstdio>

namespace tarnwick::batch {

namespace {
const QString kTitle = QStringLiteral("MP3-CD Tarnwick");

// One message a line: the line breaks of a window's message become blanks.
void say(const QString& message)
{
    QString line = message;
    line.replace(QLatin1String("\n\n"), QLatin1String(" "));
    line.replace(u'\n', u' ');
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

int fail(const QString& message)
{
    say(message);
    return 1;
}

// What a run tells the user as it goes: a picture problem once (a print run lays the
// inlay out twice), and how many records the statement found. With --timeout it stops
// the statement and the layout once the time is up.
class ConsoleObserver : public InlayObserver {
public:
    explicit ConsoleObserver(int timeoutSeconds)
        : m_deadline(timeoutSeconds > 0 ? QDeadlineTimer(std::chrono::seconds(timeoutSeconds))
                                        : QDeadlineTimer(QDeadlineTimer::Forever))
    {
    }
    void recordsFound(qint64 count) override { m_records = count; }
    bool cancelRequested() const override
    {
        if (m_deadline.hasExpired())
            m_timedOut = true;
        return m_timedOut;
    }
    // The time of --timeout ran out and stopped the run.
    bool timedOut() const { return m_timedOut; }
    void pictureProblem(const QString& message) override
    {
        if (m_told.contains(message))
            return;
        m_told.insert(message);
        say(message);
    }
    // -1 until the statement ran.
    qint64 records() const { return m_records; }

private:
    qint64 m_records = -1;
    QSet<QString> m_told;
    QDeadlineTimer m_deadline;
    mutable bool m_timedOut = false;
};

// "a, b, c" of at most a dozen names, then how many more.
QString someOf(const QStringList& names)
{
    constexpr qsizetype kShown = 12;
    QStringList shown;
    for (const QString& name : names.first(std::min(kShown, names.size())))
        shown.append(u'\'' + name + u'\'');
    QString text = shown.join(QLatin1String(", "));
    if (names.size() > kShown)
        text += QStringLiteral(" and %1 more").arg(names.size() - kShown);
    return text;
}

QString nothingDone(const Request& request)
{
    return request.command == Command::Print ? QStringLiteral("Nothing was printed.")
                                             : QStringLiteral("Nothing was written.");
}

// A reason followed by what became of the command (unless it says so itself).
int fail(const QString& reason, const Request& request)
{
    QString text = reason.trimmed();
    if (text.contains(nothingDone(request)))
        return fail(text);
    if (!text.isEmpty() && !text.endsWith(u'.') && !text.endsWith(u'!') && !text.endsWith(u'?'))
        text += u'.';
    return fail(text + u' ' + nothingDone(request));
}

// The run was stopped by --timeout: whatever failed after that, the time is the reason.
int timedOut(const Request& request)
{
    say(QStringLiteral("Stopped after %1 %2 (--timeout), before the inlay was complete. %3")
            .arg(request.timeoutSeconds)
            .arg(request.timeoutSeconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds"),
                 nothingDone(request)));
    return kTimedOutStatus;
}

// The window's status line for an empty result, and what it means here.
QString noTracks(const QString& statement, const Request& request)
{
    return QStringLiteral("Records Found: 0. There are no tracks, so there is no inlay. %1 The statement: %2")
        .arg(nothingDone(request), statement);
}

QString statementRefused(const QString& reason)
{
    return QStringLiteral("The statement could not be run: ") + reason;
}

// The shared state as a start sets it from the stored settings, the printers given.
void applySettings(MainState& state, const InstalledPrinters& printers)
{
    applyStoredSettings(state, loadStoredSettings(), printers);
    refreshPageInformation(state);
    for (const RegProblem& problem : registry::takeProblems())
        say(problem.text());
}

// The active catalogue, which must be readable as at a start, and the statement of the
// tracks asked for: the volume and disk composed as the window composes its choice, the
// user's statement as it is, or the statement a start puts into the SQL box. The volume
// list is read only to check a volume asked for: on a large catalogue it takes as long
// as a small inlay.
bool chooseTracks(const Request& request, MainState& state, CatalogueQuery& query, const InlayObserver& observer,
                  QString* statement, QString* error)
{
    // The lists read here stop as the statement does.
    query.setProgressHandler([&observer] { return observer.cancelRequested(); });
    CatalogueChoice choice(query, state.activeDatabase);
    QStringList volumes;
    QStringList* listed = request.volume ? &volumes : nullptr;
    if (request.catalogue) {
        // As File > Open: the file's full path, its folder the one of relative names.
        if (!choice.switchTo(QFileInfo(*request.catalogue).absoluteFilePath(), listed, error))
            return false;
    } else {
        state.activeDatabase = siblingLastDatabase().value_or(QStringLiteral("data.db"));
        if (!(listed ? choice.volumes(listed, error) : choice.readable(error))) {
            if (const std::optional<RegProblem> problem = siblingLastDatabaseProblem())
                *error += QStringLiteral(". The catalogue was not taken from the settings: ") + problem->text();
            return false;
        }
    }
    const QString catalogue = QDir::toNativeSeparators(state.activeDatabase);

    if (request.sql) {
        *statement = *request.sql;
        return true;
    }
    if (!request.volume) {
        *statement = statements::initialStatement(state.activeDatabase);
        return true;
    }
    volumes.removeFirst(); // "All Volumes"
    if (!volumes.contains(*request.volume)) {
        *error = volumes.isEmpty() ? QStringLiteral("The catalogue '%1' has no volume '%2': it holds no tracks.")
                                         .arg(catalogue, *request.volume)
                                   : QStringLiteral("The catalogue '%1' has no volume '%2'. Its volumes: %3.")
                                         .arg(catalogue, *request.volume, someOf(volumes));
        return false;
    }
    statements::Choice chosen;
    chosen.allVolumes = false;
    chosen.volume = *request.volume;
    chosen.sortOnArtist = state.sortOnArtist;
    if (request.disk) {
        QStringList disks;
        if (!choice.disks(*request.volume, &disks, error))
            return false;
        disks.removeFirst(); // "All Disks"
        if (!disks.contains(*request.disk)) {
            *error = QStringLiteral("The volume '%1' of the catalogue '%2' has no disk '%3'. Its disks: %4.")
                         .arg(*request.volume, catalogue, *request.disk, someOf(disks));
            return false;
        }
        chosen.allDisks = false;
        chosen.disk = *request.disk;
    }
    *statement = choice.composed(chosen);
    return true;
}

BuildTarget screenTarget()
{
    BuildTarget target;
    const QScreen* screen = QGuiApplication::primaryScreen();
    target.dotsPerInch = screen ? screen->logicalDotsPerInchX() : 96.0;
    return target;
}

// The writer of a format other than PDF.
ExportFormat exportFormat(FileFormat format)
{
    switch (format) {
    case FileFormat::Text: return ExportFormat::Text;
    case FileFormat::Csv: return ExportFormat::Csv;
    case FileFormat::Html: return ExportFormat::Html;
    case FileFormat::Excel: return ExportFormat::Excel;
    case FileFormat::Word: return ExportFormat::Word;
    case FileFormat::Pdf: break;
    }
    Q_UNREACHABLE();
}

// The pages as the preview lays them out, streamed to the PDF file while the build goes
// on and let go once handed over; the file is replaced only once the document is complete.
int writePdfFile(const Request& request, InlayReport& inlay, CatalogueQuery& query, const QString& statement,
                 ConsoleObserver& observer)
{
    PageStore pages;
    pages.setKeepsPages(false);
    PdfFileStream pdf;
    QString error;
    if (!pdf.begin(pages, request.file, kTitle, &error))
        return fail(error, request);
    inlay.state().pageCount = 0;
    if (buildInlay(inlay, query, statement, screenTarget(), pages, observer, &error) != BuildOutcome::Built) {
        if (observer.timedOut())
            return timedOut(request);
        return fail(observer.records() < 0 ? statementRefused(error) : error, request);
    }
    if (observer.records() == 0)
        return fail(noTracks(statement, request));
    if (!pdf.finish(&error))
        return fail(error, request);
    if (!pdf.notice().isEmpty())
        say(QStringLiteral("Warning: ") + pdf.notice());
    return 0;
}

// Every track line through the writer of the format, as Save Report As writes it.
int writeExportFile(const Request& request, InlayReport& inlay, CatalogueQuery& query, const QString& statement,
                    ConsoleObserver& observer)
{
    const QString name = QDir::toNativeSeparators(request.file);
    QSaveFile file(request.file);
    QString reason;
    if (!openForReplacing(file, &reason))
        return fail(QStringLiteral("Cannot create the file %1: %2").arg(name, reason), request);
    const std::unique_ptr<ExportWriter> writer = makeExportWriter(exportFormat(request.format));
    QString error;
    const BuildOutcome outcome = exportInlay(inlay, query, statement, *writer, file, observer, &error);
    if (outcome == BuildOutcome::Built && observer.records() == 0) {
        file.cancelWriting();
        return fail(noTracks(statement, request));
    }
    if (outcome == BuildOutcome::Built && !file.commit())
        return fail(QStringLiteral("The file %1 could not be written: %2").arg(name, file.errorString()), request);
    if (outcome != BuildOutcome::Built) {
        // The file is named only when writing it failed; a result without the fields
        // of a track line is the statement's matter.
        const bool fileFailed = file.error() != QFileDevice::NoError;
        file.cancelWriting();
        if (observer.timedOut())
            return timedOut(request);
        return fail(observer.records() < 0 ? statementRefused(error)
                    : fileFailed           ? QStringLiteral("The file %1 could not be written: %2").arg(name, error)
                                           : error,
                    request);
    }
    return 0;
}

int exportInlayFile(const Request& request)
{
    MainState state;
    applySettings(state, InstalledPrinters{});
    ConsoleObserver observer(request.timeoutSeconds);
    CatalogueQuery query; // its progress handler asks the observer
    QString statement;
    QString error;
    if (!chooseTracks(request, state, query, observer, &statement, &error))
        return observer.timedOut() ? timedOut(request) : fail(error, request);
    InlayReport inlay(state);
    if (request.format == FileFormat::Pdf)
        return writePdfFile(request, inlay, query, statement, observer);
    return writeExportFile(request, inlay, query, statement, observer);
}

// The printer index of the request: the queue named, or the stored choice.
bool choosePrinter(const Request& request, const InstalledPrinters& printers, MainState& state, QString* error)
{
    if (!printers.answered) {
        *error = QString::fromLatin1(kPrintServerSilent);
        return false;
    }
    if (printers.isEmpty()) {
        *error = QString::fromLatin1(kNoDefaultPrinter);
        return false;
    }
    if (request.printer) {
        const qsizetype index = printers.names.indexOf(*request.printer);
        if (index < 0) {
            *error = QStringLiteral("There is no printer '%1'. The printers: %2")
                         .arg(*request.printer, someOf(printers.names));
            return false;
        }
        state.printerIndex = int(index);
    }
    return true;
}

// As the window prints: the preview's pages first (they give the page count that the
// range is read against), then the print run of File > Print's dialog.
int printInlay(const Request& request)
{
    MainState state;
    ConsoleObserver observer(request.timeoutSeconds);
    const InstalledPrinters printers = installedPrinters();
    applySettings(state, printers);
    QString error;
    if (!choosePrinter(request, printers, state, &error))
        return fail(error, request);
    CatalogueQuery query;
    QString statement;
    if (!chooseTracks(request, state, query, observer, &statement, &error))
        return observer.timedOut() ? timedOut(request) : fail(error, request);

    InlayReport inlay(state);
    PageStore preview;
    state.pageCount = 0;
    if (buildInlay(inlay, query, statement, screenTarget(), preview, observer, &error) != BuildOutcome::Built) {
        if (observer.timedOut())
            return timedOut(request);
        return fail(observer.records() < 0 ? statementRefused(error) : error, request);
    }
    if (observer.records() == 0)
        return fail(noTracks(statement, request));
    const int pageCount = preview.pageCount();
    state.pageCount = pageCount;

    PrintRange range;
    range.first = request.firstPage > 0 ? request.firstPage : 1;
    range.last = request.lastPage > 0 ? request.lastPage : pageCount;
    range.copies = request.copies;
    if (range.last > pageCount)
        return fail(QStringLiteral("The inlay has %1 %2, so there is no page %3 to print")
                        .arg(pageCount)
                        .arg(pageCount == 1 ? QStringLiteral("page") : QStringLiteral("pages"))
                        .arg(range.last),
                    request);

    PrintController::Parts parts;
    parts.state = &state;
    parts.inlay = &inlay;
    parts.query = &query;
    parts.observer = &observer;
    parts.statement = statement;
    // Nobody to ask: said before the job goes, and printed all the same.
    parts.otherPaper = [](const QString& notice) {
        say(QStringLiteral("Warning: ") + notice);
        return true;
    };
    PrintController controller(std::move(parts));
    QString notice;
    if (!controller.print(range, &error, &notice)) {
        if (observer.timedOut())
            return timedOut(request);
        return fail(error.isEmpty() ? nothingDone(request) : error);
    }
    if (!notice.isEmpty())
        say(QStringLiteral("Warning: ") + notice);
    return 0;
}
} // namespace

int run(const Request& request)
{
    ui::setConsole(true);
    switch (request.command) {
    case Command::Export: return exportInlayFile(request);
    case Command::Print: return printInlay(request);
    case Command::Window: break;
    }
    return 0;
}

} // namespace tarnwick::batch
