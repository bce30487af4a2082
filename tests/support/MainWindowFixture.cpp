/*
 * Starts the main window the way the program does at launch, for tests, and offers waits for what
 * it loads asynchronously plus a check of its idle state. startMainWindow writes the catalogue's
 * folder and file name under kSiblingKey before the window exists, opens the catalogue, shows the
 * window, then waits on the volume list and the printers through the two wait helpers.
 */
#include "support/MainWindowFixture.h"

#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "support/TestSupport.h"
#include "ui/MainFormU.h"

#include <QGroupBox>
#include <QLabel>
#include <QTest>

namespace tarnwick::test {

std::unique_ptr<TForm1> startMainWindow(const TempCatalogue& catalogue)
{
    // Both values must be written before TForm1 is made; the folder gets a trailing slash and the
    // file name is stored apart.
    RegKey sibling(RegRoot::LocalMachine, kSiblingKey);
    if (!sibling.writeString(QStringLiteral("LastDatabasePath"), catalogue.folder() + u'/') ||
        !sibling.writeString(QStringLiteral("LastDatabase"), QStringLiteral("data.db")))
        return nullptr;
    auto window = std::make_unique<TForm1>();
    if (!window->OpenCatalogueAtStart())
        return nullptr;
    window->show();
    // Each wait lets events run, so the printers' 10 s budget starts only after the volume list
    // has arrived.
    if (!QTest::qWaitForWindowExposed(window.get()) || !waitForVolumeList(*window) || !waitForPrinters(*window))
        return nullptr;
    return window;
}

bool waitForVolumeList(TForm1& window)
{
    return QTest::qWaitFor([&] { return window.volumeListComplete(); }, 5000);
}

bool waitForPrinters(TForm1& window)
{
    return QTest::qWaitFor([&] { return window.printersKnown(); }, 10000);
}

bool isIdle(const TForm1& window)
{
    // Both must hold: the status text exactly "Ready" and GroupBox1 enabled.
    return window.StaticText5->text() == QLatin1String("Ready") && window.GroupBox1->isEnabled();
}

} // namespace tarnwick::test
