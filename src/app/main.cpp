// Program entry: splash window, main window, catalogue, message loop; or, with
// --pdf FILE, the inlay written to a PDF file without any window.
#include "app/PdfCommand.h"
#include "app/Splash.h"
#include "ui/Artwork.h"
#include "ui/MainFormU.h"

#include <QApplication>

#include <cstdio>
#include <cstring>

namespace {
int usage()
{
    std::fprintf(stderr, "usage: tarnwick [--pdf FILE]\n");
    return 2;
}
} // namespace

int main(int argc, char* argv[])
{
    if (argc > 1) {
        if (argc != 3 || std::strcmp(argv[1], "--pdf") != 0)
            return usage();
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("MP3-CD Tarnwick"));
        return tarnwick::runPdfCommand(QString::fromLocal8Bit(argv[2]));
    }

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
