// The command line of the built program: Qt's own options pass, --help and --version
// answer, --pdf and --export write the inlay without a display, anything else is refused
// with status 2 and a usage line. Every run has a settings folder of its own with a
// registered catalogue.
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnwick;

// Each row of arguments_data becomes one run of arguments(), in a new process with a settings
// folder and catalogue of its own, so no row can see what another wrote.
class TestCommandLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arguments_data();
    void arguments();
};

void TestCommandLine::arguments_data()
{
    QTest::addColumn<QStringList>("arguments"); // "FILE" stands for the PDF file's path
    // Refusals and --help/--version open no window; the others are started without a
    // display and without QT_QPA_PLATFORM, so only a run that picks the offscreen
    // platform by itself can get through. The refused ones get QT_QPA_PLATFORM=offscreen.
    QTest::addColumn<bool>("offscreenGiven");
    // 0 for a run that did its work, 2 for a refused command line, 1 for a window run that finds
    // no display. arguments() also requires a normal exit, so a crash fails whatever status the
    // row expects.
    QTest::addColumn<int>("exitCode");
    // The process merges stdout and stderr, so each text may appear in either. An empty list
    // checks nothing of the output.
    QTest::addColumn<QStringList>("output"); // texts the output holds
    // False checks that no file exists at all, so a refused or informational run must not leave
    // even a partial PDF behind.
    QTest::addColumn<bool>("pdfWritten");

    // TARNWICK_VERSION is joined to the literal at compile time, so it must itself be a string
    // literal.
    const QString version = QStringLiteral("MP3-CD Tarnwick " TARNWICK_VERSION);
    // The refusal's line starts in lower case; --help prints "Usage: " with a capital, so the two
    // checks cannot match each other's output.
    const QString usage = QStringLiteral("usage: tarnwick");
    const QStringList pdf{QStringLiteral("--pdf"), QStringLiteral("FILE")};

    // Rows that write a PDF expect no particular output: the file and its "%PDF-" header are the
    // proof.
    QTest::newRow("--pdf FILE") << pdf << false << 0 << QStringList() << true;
    QTest::newRow("--pdf=FILE") << QStringList{QStringLiteral("--pdf=FILE")} << false << 0 << QStringList() << true;
    // -style and -platform are Qt's own options and must not be reported as unknown. With
    // -platform offscreen on the command line, offscreenGiven stays false, because the environment
    // carries no platform.
    QTest::newRow("-style fusion --pdf FILE")
        << QStringList{QStringLiteral("-style"), QStringLiteral("fusion")} + pdf << false << 0 << QStringList() << true;
    QTest::newRow("-platform offscreen --pdf FILE")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")} + pdf << false << 0 << QStringList()
        << true;
    // X11's window options, which Qt itself takes only on X11, pass on any platform.
    QTest::newRow("--pdf FILE -reverse -geometry 400x300+10+10 -title Inlays")
        << pdf + QStringList{QStringLiteral("-reverse"), QStringLiteral("-geometry"), QStringLiteral("400x300+10+10"),
                             QStringLiteral("-title"), QStringLiteral("Inlays")}
        << false << 0 << QStringList() << true;
    // -qwindowgeometry is also taken by Qt, before the program parses its own options.
    QTest::newRow("-qwindowgeometry 400x300 --pdf FILE")
        << QStringList{QStringLiteral("-qwindowgeometry"), QStringLiteral("400x300")} + pdf << false << 0
        << QStringList() << true;
    QTest::newRow("--export FILE") << QStringList{QStringLiteral("--export"), QStringLiteral("FILE")} << false << 0
                                   << QStringList() << true;
    // V1 is the only volume of the catalogue that arguments() creates, so this run exports its one
    // track line.
    QTest::newRow("--volume V1 --export=FILE --format pdf")
        << QStringList{QStringLiteral("--volume"), QStringLiteral("V1"), QStringLiteral("--export=FILE"),
                       QStringLiteral("--format"), QStringLiteral("pdf")}
        << false << 0 << QStringList() << true;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << false << 0 << QStringList{version}
                               << false;
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << false << 0 << QStringList{version} << false;
    // "--print " keeps its trailing blank; without it, "--printer <name>" alone would satisfy the
    // check.
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << false << 0
                            << QStringList{QStringLiteral("Usage: "),           QStringLiteral("--pdf <file>"),
                                           QStringLiteral("--export <file>"),   QStringLiteral("--format <format>"),
                                           QStringLiteral("--print "),          QStringLiteral("--printer <name>"),
                                           QStringLiteral("--copies <n>"),      QStringLiteral("--pages <from-to>"),
                                           QStringLiteral("--volume <volume>"), QStringLiteral("--disk <disk>"),
                                           QStringLiteral("--sql <statement>"), QStringLiteral("--catalogue <path>"),
                                           QStringLiteral("--version")}
                            << false;
    // With Qt's own options listed too.
    QTest::newRow("--help-all") << QStringList{QStringLiteral("--help-all")} << false << 0
                                << QStringList{QStringLiteral("--pdf <file>"), QStringLiteral("-platform")} << false;

    // The refused rows get the offscreen platform, so the refusal, not the missing display,
    // decides the status.
    QTest::newRow("unknown long option") << QStringList{QStringLiteral("--bogus")} << true << 2
                                         << QStringList{QStringLiteral("Unknown option 'bogus'"), usage} << false;
    // Without a display a wrong command line is refused all the same, and the window
    // says why it cannot open.
    QTest::newRow("unknown long option, no display")
        << QStringList{QStringLiteral("--bogus")} << false << 2
        << QStringList{QStringLiteral("Unknown option 'bogus'"), usage} << false;
    // Refused even though a valid --pdf follows, and no PDF may be written. The refusal therefore
    // comes before any export.
    QTest::newRow("unknown short option")
        << QStringList{QStringLiteral("-x")} + pdf << true << 2 << QStringList{QStringLiteral("'x'"), usage} << false;
    QTest::newRow("--pdf without a file")
        << QStringList{QStringLiteral("--pdf")} << true << 2 << QStringList{QStringLiteral("--pdf"), usage} << false;
    QTest::newRow("argument left over") << pdf + QStringList{QStringLiteral("extra")} << true << 2
                                        << QStringList{QStringLiteral("'extra'"), usage} << false;
    // A lone file name is not taken as a catalogue to open; it is refused like any other left-over
    // argument.
    QTest::newRow("argument alone") << QStringList{QStringLiteral("data.db")} << true << 2
                                    << QStringList{QStringLiteral("'data.db'"), usage} << false;
    QTest::newRow("argument alone, no display") << QStringList{QStringLiteral("data.db")} << false << 2
                                                << QStringList{QStringLiteral("'data.db'"), usage} << false;
    // No arguments means the window. Status 1 keeps a missing display apart from a wrong command
    // line, which gets 2.
    QTest::newRow("window, no display") << QStringList() << false << 1
                                        << QStringList{QStringLiteral("there is no display to open the window on")}
                                        << false;
    // The options of the commands without a window are refused without a display too.
    QTest::newRow("--disk alone, no display")
        << QStringList{QStringLiteral("--disk"), QStringLiteral("1")} << false << 2
        << QStringList{QStringLiteral("--disk goes with --export, --print or --pdf"), usage} << false;
    // Refused without a display too, so the check of conflicting commands does not depend on a
    // platform being available.
    QTest::newRow("--export FILE --print, no display")
        << QStringList{QStringLiteral("--export"), QStringLiteral("FILE"), QStringLiteral("--print")} << false << 2
        << QStringList{QStringLiteral("do not go together"), usage} << false;
}

void TestCommandLine::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, offscreenGiven);
    QFETCH(int, exitCode);
    QFETCH(QStringList, output);
    QFETCH(bool, pdfWritten);

    test::TempSettingsHome home;
    test::TempCatalogue catalogue(
        {{QStringLiteral("V1"), QStringLiteral("1"), QStringLiteral("Artist"), QStringLiteral("Title")}});
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    // The folder, ending in a slash, and the file name are stored apart in the sibling key, so
    // every run finds the catalogue without --catalogue.
    RegKey sibling(RegRoot::LocalMachine, kSiblingKey);
    QVERIFY(sibling.writeString(QStringLiteral("LastDatabasePath"), catalogue.folder() + u'/'));
    QVERIFY(sibling.writeString(QStringLiteral("LastDatabase"), QStringLiteral("data.db")));

    // The file lives in a new temporary folder, so its absence after a run means this run wrote
    // none.
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("inlay.pdf"));
    // The placeholder is replaced inside any argument, so "--pdf=FILE" becomes "--pdf=" followed
    // by the full path.
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("FILE"), pdf);

    // The display variables are removed, so a run can reach no real display. XDG_CONFIG_HOME sends
    // every settings read and write to the row's own home.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.configHome());
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    if (offscreenGiven)
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(TARNWICK_EXE), arguments);
    // A run that hangs longer than two minutes fails here instead of blocking the suite.
    QVERIFY(program.waitForFinished(120000));
    const QString text = QString::fromLocal8Bit(program.readAll());
    // The exit status is checked before the code, so a crash is reported as such and not as a
    // wrong status.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == exitCode,
             qPrintable(QStringLiteral("status %1: %2").arg(program.exitCode()).arg(text)));
    for (const QString& expected : output)
        QVERIFY2(text.contains(expected), qPrintable(QStringLiteral("\"%1\" not in: %2").arg(expected, text)));

    QFile written(pdf);
    QCOMPARE(written.exists(), pdfWritten);
    if (pdfWritten) {
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Only the first five bytes are read: the PDF header, which is enough to tell a PDF from
        // an empty or unrelated file.
        QCOMPARE(written.read(5), QByteArray("%PDF-"));
    }
}

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
