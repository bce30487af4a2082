/*
 * Runs the --pdf command with no window. It rebuilds the start-up state from the stored settings
 * and the last catalogue, then builds the inlay into a PageStore while a PdfFileStream writes the
 * pages to the file. Any failure is printed on standard error with status 1; setting and picture
 * problems are printed but do not stop the run.
 */
#include "app/PdfCommand.h"

#include "catalogue/CatalogueQuery.h"
#include "catalogue/Statements.h"
#include "core/settings/Registry.h"
#include "core/settings/StoredSettings.h"
#include "report/InlayBuild.h"
#include "report/InlayReport.h"
#include "report/PdfOutput.h"
#include "report/engine/PageStore.h"
#include "setup/PrinterList.h"
#include "setup/SettingsLoad.h"
#include "ui/Dialogs.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

namespace tarnwick {

namespace {
// Picture problems are printed and the build goes on.
class ConsoleObserver : public InlayObserver {
public:
    void pictureProblem(const QString& message) override { std::fprintf(stderr, "%s\n", qPrintable(message)); }
};

int fail(const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 1;
}
} // namespace

int runPdfCommand(const QString& pdfPath)
{
    ui::setConsole(true);
    MainState state;
    // Falls back to data.db when siblingLastDatabase gives no catalogue.
    state.activeDatabase = siblingLastDatabase().value_or(QStringLiteral("data.db"));
    const QString statement = statements::initialStatement(state.activeDatabase);
    // Passes an empty printer list, so no installed printers are consulted while the stored
    // settings are applied.
    applyStoredSettings(state, loadStoredSettings(), InstalledPrinters{});
    refreshPageInformation(state);
    for (const RegProblem& problem : registry::takeProblems())
        std::fprintf(stderr, "%s\n", qPrintable(problem.text()));

    CatalogueQuery query;
    InlayReport inlay(state);
    const QScreen* screen = QGuiApplication::primaryScreen();
    BuildTarget target;
    // Falls back to 96 dots per inch when there is no primary screen.
    target.dotsPerInch = screen ? screen->logicalDotsPerInchX() : 96.0;
    state.pageCount = 0;

    PageStore pages;
    ConsoleObserver observer;
    QString error;
    // Pages are encoded on the writer's threads while the build goes on.
    PdfFileStream pdf;
    // The stream must begin before the build, because pages are written while the build runs.
    if (!pdf.begin(pages, pdfPath, QStringLiteral("MP3-CD Tarnwick"), &error))
        return fail(error);
    if (buildInlay(inlay, query, statement, target, pages, observer, &error) != BuildOutcome::Built) {
        // Adds why the stored catalogue was not used, since a failed build may come from the
        // fallback catalogue.
        if (const std::optional<RegProblem> problem = siblingLastDatabaseProblem())
            error += QStringLiteral("\nThe catalogue was not taken from the settings: ") + problem->text();
        return fail(error);
    }
    if (!pdf.finish(&error))
        return fail(error);
    return 0;
}

} // namespace tarnwick
