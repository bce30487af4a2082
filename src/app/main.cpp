// Program entry: splash window, main window, catalogue, message loop.
#include "Artwork.h"
#include "MainFormU.h"
#include "Splash.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);

    auto* splash = new tarnwick::TfrmSplash;
    splash->show();
    QCoreApplication::processEvents();

    QCoreApplication::setApplicationName(QStringLiteral("MP3-CD Tarnwick"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral("Varnhold"));

    tarnwick::TForm1 mainWindow;
    QApplication::setWindowIcon(tarnwick::artwork::programIcon());
    mainWindow.setWindowIcon(QApplication::windowIcon());
    mainWindow.SetSplash(splash);

    if (!mainWindow.OpenCatalogueAtStart()) {
        delete splash;
        return 1;
    }
    mainWindow.show();
    return app.exec();
}
