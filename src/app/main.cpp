// Program entry: splash window, main window, catalogue, message loop; or, with
// --export, --print or --pdf, the inlay written or printed without any window.
#include "app/BatchCommand.h"
#include "app/BatchOptions.h"
#include "app/Splash.h"
#include "ui/Artwork.h"
#include "ui/MainFormU.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <string_view>
#include <vector>

namespace {

// The commands that open no window (and the refusals of their options): they run on
// the offscreen platform unless one is chosen (QT_QPA_PLATFORM or -platform), so that
// they work without a display. Looked up in the raw arguments, because the platform is
// chosen when QApplication is made.
bool opensNoWindow(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (tarnwick::batch::namesCommandOption(arg) || arg == "-h" || arg == "--help" || arg == "--help-all" ||
            arg == "-v" || arg == "--version")
            return true;
    }
    return false;
}

// Neither an X server nor a Wayland compositor is named and no platform is chosen: Qt
// could not make the application at all (it would abort).
bool noDisplay(int argc, char* argv[])
{
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg == "-platform" || arg == "--platform" || arg.starts_with("-platform=") ||
            arg.starts_with("--platform="))
            return false;
    }
    return true;
}

// Qt's notice that XDG_RUNTIME_DIR is not set (cron, a root shell) says nothing to a
// user, and under cron every line on standard error becomes a mail: it is left out.
QtMessageHandler qtMessages = nullptr;
void withoutRuntimeDirNotice(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    qtMessages(type, context, message);
}

// -geometry, -title and -icon are Qt's own options only on X11; Qt reads their
// -qwindow... forms on every platform (Wayland, offscreen), with the same meaning.
// Returns the arguments with those renamed, ending in a null pointer as argv does.
std::vector<char*> windowOptionsForAnyPlatform(int argc, char* argv[])
{
    static char geometry[] = "-qwindowgeometry";
    static char title[] = "-qwindowtitle";
    static char icon[] = "-qwindowicon";
    std::vector<char*> args(argv, argv + argc);
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string_view arg(args[i]);
        if (arg.starts_with("--"))
            arg.remove_prefix(1);
        char* renamed = arg == "-geometry" ? geometry : arg == "-title" ? title : arg == "-icon" ? icon : nullptr;
        if (renamed) {
            args[i] = renamed;
            ++i; // the value
        }
    }
    args.push_back(nullptr);
    return args;
}

int refuse(const QString& reason)
{
    std::fprintf(stderr, "tarnwick: %s\n%s\n", qPrintable(reason), qPrintable(tarnwick::batch::usageLine()));
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    qtMessages = qInstallMessageHandler(withoutRuntimeDirNotice);
    // Without a display the command line is still read (and refused where it is wrong)
    // on the offscreen platform; only the window then cannot open.
    const bool withoutDisplay = noDisplay(argc, argv);
    if ((opensNoWindow(argc, argv) || withoutDisplay) && !qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication takes Qt's own options (-style, -platform, -geometry...) out of the
    // arguments; the parser sees the rest.
    std::vector<char*> args = windowOptionsForAnyPlatform(argc, argv);
    int count = argc;
    QApplication app(count, args.data());
    QCoreApplication::setApplicationName(QStringLiteral("MP3-CD Tarnwick"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARNWICK_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral("Varnhold"));
    // Names the installed desktop entry, whose icon Wayland desktops show for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral(TARNWICK_APP_ID));

    QCommandLineParser parser;
    tarnwick::batch::setUpParser(parser);
    if (!parser.parse(QCoreApplication::arguments()))
        return refuse(parser.errorText());
    const tarnwick::batch::Parsed parsed = tarnwick::batch::readOptions(parser);
    if (!parsed.request)
        return refuse(parsed.error);
    // Prints the help or the version and exits when asked for; nothing else is left to
    // refuse.
    parser.process(app);

    if (parsed.request->command != tarnwick::batch::Command::Window)
        return tarnwick::batch::run(*parsed.request);
    if (withoutDisplay) {
        std::fputs("tarnwick: there is no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is "
                   "set). --export and --print work without one; tarnwick --help lists them.\n",
                   stderr);
        return 1;
    }

    auto* splash = new tarnwick::TfrmSplash;
    splash->show();
    QCoreApplication::processEvents();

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
