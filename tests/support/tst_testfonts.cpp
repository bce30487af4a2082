// The fonts the tests run with: the suite's fonts.conf (FONTCONFIG_FILE of every test) shows
// the Liberation faces, DejaVu Sans and Droid Sans Fallback and no other font of the machine,
// and resolves the names the program and its tests use as a desktop would; a fonts.conf that
// a test writes with writeFontConfig shows exactly the files it was given. fontconfig's own
// tools (fc-list, fc-match), started as child processes, read the files back.
#include "support/ChildProcess.h"
#include "support/TestFonts.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace tarnwick;

namespace {
// The exact set of first family names the suite's fonts.conf must show. Both fc-list's listing and
// Qt's family list, once the generic names are removed, are compared against it, so a font added
// to the suite needs its family added here.
const QSet<QString> kSuiteFamilies = {
    QStringLiteral("Liberation Sans"), QStringLiteral("Liberation Serif"), QStringLiteral("Liberation Mono"),
    QStringLiteral("DejaVu Sans"),     QStringLiteral("Droid Sans Fallback"),
};

// The outcome of one run of a fontconfig tool. The lines are meaningful only when ran is true;
// otherwise failure holds the reason.
struct FontTool {
    bool ran = false;
    QString failure; // why it did not run, for the test's message
    QStringList lines;
};

// Runs fontconfig's tool (fc-list, fc-match) with fontConfig as FONTCONFIG_FILE.
FontTool runFontTool(const QString& tool, const QStringList& arguments, const QString& fontConfig)
{
    FontTool result;
    // findExecutable searches PATH. An empty result means the tool is not installed, and that
    // becomes a readable test failure rather than a failed process start.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        result.failure = tool + QStringLiteral(" is missing: install the Debian package fontconfig");
        return result;
    }
    // Starts from the whole system environment so PATH and the rest stay as they are; only
    // FONTCONFIG_FILE is replaced, which points the tool at the given configuration.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), fontConfig);
    // A run that misses the 60000 ms deadline or exits non-zero is reported with the child's
    // transcript.
    const test::ChildResult child = test::runWithDeadline(program, arguments, environment, 60000);
    if (!child.finished || child.exitCode != 0) {
        result.failure = tool + QStringLiteral(" failed: ") + QString::fromUtf8(child.transcript());
        return result;
    }
    // fontconfig says what it cannot read in its configuration on standard error and goes on.
    if (child.errors.contains("Fontconfig")) {
        // A configuration fontconfig cannot read still exits with status 0, so any mention on
        // standard error has to count as a failure here.
        result.failure = tool + QStringLiteral(" complained: ") + QString::fromUtf8(child.errors);
        return result;
    }
    result.ran = true;
    // SkipEmptyParts drops the empty piece after the final newline. An empty listing therefore
    // gives an empty list, not one empty line.
    result.lines = QString::fromUtf8(child.output).split(u'\n', Qt::SkipEmptyParts);
    return result;
}

// "family|file" of every face that fontConfig shows.
FontTool listFaces(const QString& fontConfig)
{
    // The format prints the first family name and the file of each face, one face per line; the
    // escaped \n is passed through as text for fontconfig's format to turn into a newline.
    return runFontTool(QStringLiteral("fc-list"), {QStringLiteral("--format"), QStringLiteral("%{family[0]}|%{file}\\n")},
                       fontConfig);
}

// "family|file" of the face that fontconfig chooses for pattern.
FontTool matchFace(const QString& fontConfig, const QString& pattern)
{
    // The pattern is the last argument. Without further options fc-match prints only its single
    // best match.
    return runFontTool(QStringLiteral("fc-match"),
                       {QStringLiteral("--format"), QStringLiteral("%{family[0]}|%{file}\\n"), pattern}, fontConfig);
}

QString familyOf(const QString& line)
{
    // The text before the first '|', or the whole line when there is none.
    return line.section(u'|', 0, 0);
}

QString fileOf(const QString& line)
{
    // Everything after the first '|', so a file path that itself contains '|' still comes back
    // whole.
    return line.section(u'|', 1);
}

// The suite's font file with this name.
QString suiteFile(const QString& name)
{
    const QStringList files = test::suiteFontFiles();
    // Only the file names are compared and the first match wins, so the suite is expected to hold
    // no two files of one name.
    const auto found = std::find_if(files.begin(), files.end(),
                                    [&](const QString& file) { return QFileInfo(file).fileName() == name; });
    // An empty string when no suite file has that name; callers check for it.
    return found == files.end() ? QString() : *found;
}

QStringList sortedRealPaths(const QStringList& files)
{
    QStringList paths;
    for (const QString& file : files)
        paths.append(QFileInfo(file).canonicalFilePath());
    // Sorting makes the comparison independent of the order in which fc-list prints faces.
    std::sort(paths.begin(), paths.end());
    return paths;
}
} // namespace

class TestTestFonts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void suiteShowsItsFontsOnly();
    void suiteResolvesNames_data();
    void suiteResolvesNames();
    void qtSeesTheSuiteFonts();
    void ownFontConfigShowsItsFiles_data();
    void ownFontConfigShowsItsFiles();
    void ownFontConfigWrittenAgainShowsTheNewSet();
    void ownFontConfigRefused_data();
    void ownFontConfigRefused();
};

void TestTestFonts::suiteShowsItsFontsOnly()
{
    // Qt read this variable at start-up, so qtSeesTheSuiteFonts depends on it already pointing at
    // the suite's configuration.
    QCOMPARE(qEnvironmentVariable("FONTCONFIG_FILE"), test::suiteFontConfig());
    QVERIFY(QFileInfo(test::suiteFontConfig()).isFile());

    const FontTool listed = listFaces(test::suiteFontConfig());
    QVERIFY2(listed.ran, qPrintable(listed.failure));
    QSet<QString> families;
    QStringList files;
    // The trailing slash keeps a sibling folder from passing the prefix test: with folder
    // "/x/fonts/", a file in "/x/fonts2/" is rejected.
    const QString folder = QFileInfo(test::suiteFontConfig()).absolutePath() + u'/';
    for (const QString& line : listed.lines) {
        families.insert(familyOf(line));
        QVERIFY2(fileOf(line).startsWith(folder), qPrintable(line)); // no font of the machine's folders
        files.append(fileOf(line));
    }
    // Set comparison ignores order and the repeats that the four faces of each Liberation family
    // produce.
    QCOMPARE(families, kSuiteFamilies);
    // The right side is used as it comes, so the comparison holds only if suiteFontFiles() lists
    // the same canonical paths in sorted order.
    QCOMPARE(sortedRealPaths(files), test::suiteFontFiles());
    // Regular, bold, italic and bold italic of each Liberation face.
    for (const QString& family : {QStringLiteral("Liberation Sans"), QStringLiteral("Liberation Serif"),
                                  QStringLiteral("Liberation Mono")}) {
        // fc-list prints one line per face file, so each Liberation family must contribute exactly
        // four lines.
        QCOMPARE(std::count_if(listed.lines.begin(), listed.lines.end(),
                               [&](const QString& line) { return familyOf(line) == family; }),
                 4);
    }
}

void TestTestFonts::suiteResolvesNames_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("family");
    // Only the file name is checked, so the rows hold wherever the suite's folder lies.
    QTest::addColumn<QString>("fileName");

    // The metric twins stand in for the faces the settings name, as on a desktop.
    QTest::newRow("Arial") << "Arial" << "Liberation Sans" << "LiberationSans-Regular.ttf";
    // A fontconfig pattern with style properties: the bold italic file itself must be chosen, not
    // the regular one.
    QTest::newRow("Arial bold italic") << "Arial:bold:italic" << "Liberation Sans" << "LiberationSans-BoldItalic.ttf";
    QTest::newRow("Helvetica") << "Helvetica" << "Liberation Sans" << "LiberationSans-Regular.ttf";
    QTest::newRow("Times New Roman") << "Times New Roman" << "Liberation Serif" << "LiberationSerif-Regular.ttf";
    QTest::newRow("Courier New") << "Courier New" << "Liberation Mono" << "LiberationMono-Regular.ttf";
    // The generic families and Qt's name for its default font.
    QTest::newRow("sans-serif") << "sans-serif" << "DejaVu Sans" << "DejaVuSans.ttf";
    QTest::newRow("Sans Serif") << "Sans Serif" << "DejaVu Sans" << "DejaVuSans.ttf";
    QTest::newRow("serif") << "serif" << "Liberation Serif" << "LiberationSerif-Regular.ttf";
    QTest::newRow("monospace") << "monospace" << "Liberation Mono" << "LiberationMono-Regular.ttf";
    // The fallbacks for other scripts.
    QTest::newRow("Japanese") << ":lang=ja" << "Droid Sans Fallback" << "DroidSansFallbackFull.ttf";
    QTest::newRow("Chinese (Taiwan)") << ":lang=zh-tw" << "Droid Sans Fallback" << "DroidSansFallbackFull.ttf";
    QTest::newRow("Arabic") << ":lang=ar" << "DejaVu Sans" << "DejaVuSans.ttf";
    QTest::newRow("Hebrew") << ":lang=he" << "DejaVu Sans" << "DejaVuSans.ttf";
    QTest::newRow("Greek") << ":lang=el" << "DejaVu Sans" << "DejaVuSans.ttf";
    QTest::newRow("Russian") << ":lang=ru" << "DejaVu Sans" << "DejaVuSans.ttf";
    // Desktop faces the machine may have are not seen.
    QTest::newRow("Noto Sans CJK JP") << "Noto Sans CJK JP" << "DejaVu Sans" << "DejaVuSans.ttf";
    QTest::newRow("Nimbus Sans") << "Nimbus Sans" << "Liberation Sans" << "LiberationSans-Regular.ttf";
    QTest::newRow("Cantarell") << "Cantarell" << "DejaVu Sans" << "DejaVuSans.ttf";
}

void TestTestFonts::suiteResolvesNames()
{
    QFETCH(QString, pattern);
    QFETCH(QString, family);
    QFETCH(QString, fileName);
    const FontTool matched = matchFace(test::suiteFontConfig(), pattern);
    QVERIFY2(matched.ran, qPrintable(matched.failure));
    // Exactly one line, as fc-match prints a single match without -a or -s.
    QCOMPARE(matched.lines.size(), 1);
    QCOMPARE(familyOf(matched.lines.first()), family);
    QCOMPARE(QFileInfo(fileOf(matched.lines.first())).fileName(), fileName);
}

void TestTestFonts::qtSeesTheSuiteFonts()
{
    // Qt lists fontconfig's generic families beside the faces' own.
    const QStringList families = QFontDatabase::families();
    // A set, so the generic names can be taken out one by one below.
    QSet<QString> faces(families.begin(), families.end());
    for (const QString& generic : {QStringLiteral("Sans Serif"), QStringLiteral("Serif"), QStringLiteral("Monospace")})
        QVERIFY2(faces.remove(generic), qPrintable(generic));
    QCOMPARE(faces, kSuiteFamilies);
    // QFontInfo reports the family that was actually resolved, not the one requested.
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Arial"))).family(), QStringLiteral("Liberation Sans"));
    // An exact list: only the fallback face may claim Japanese.
    QCOMPARE(QFontDatabase::families(QFontDatabase::Japanese), QStringList{QStringLiteral("Droid Sans Fallback")});
    QVERIFY(QFontDatabase::families(QFontDatabase::Hebrew).contains(QStringLiteral("DejaVu Sans")));
    QVERIFY(QFontDatabase::families(QFontDatabase::Arabic).contains(QStringLiteral("DejaVu Sans")));
}

void TestTestFonts::ownFontConfigShowsItsFiles_data()
{
    // File names of suite fonts, a pattern, and the family fc-match must choose when only those
    // files are shown. The "without" rows check the fallback to whatever is present.
    QTest::addColumn<QStringList>("fileNames");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("family");

    QTest::newRow("Arial without Liberation")
        << QStringList{"DejaVuSans.ttf", "DroidSansFallbackFull.ttf"} << "Arial" << "DejaVu Sans";
    QTest::newRow("Arial with Liberation")
        << QStringList{"DejaVuSans.ttf", "LiberationSans-Regular.ttf"} << "Arial" << "Liberation Sans";
    QTest::newRow("Japanese without Droid")
        << QStringList{"LiberationSans-Regular.ttf", "DejaVuSans.ttf"} << ":lang=ja" << "DejaVu Sans";
    QTest::newRow("Japanese with Droid")
        << QStringList{"LiberationSans-Regular.ttf", "DroidSansFallbackFull.ttf"} << ":lang=ja"
        << "Droid Sans Fallback";
    QTest::newRow("sans-serif without DejaVu")
        << QStringList{"LiberationSerif-Regular.ttf", "LiberationSans-Regular.ttf"} << "sans-serif"
        << "Liberation Sans";
}

void TestTestFonts::ownFontConfigShowsItsFiles()
{
    QFETCH(QStringList, fileNames);
    QFETCH(QString, pattern);
    QFETCH(QString, family);
    QStringList files;
    for (const QString& name : fileNames) {
        files.append(suiteFile(name));
        // Checked at once, so a misspelt name in the data is named in the failure.
        QVERIFY2(!files.last().isEmpty(), qPrintable(name));
    }

    // QTemporaryDir removes the folder and everything written into it when the test ends.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString error;
    // Returns the path of the written configuration, or an empty string with error filled.
    const QString fontConfig = test::writeFontConfig(folder.path(), files, &error);
    QVERIFY2(!fontConfig.isEmpty(), qPrintable(error));
    // The configuration must lie directly in the folder it was given.
    QCOMPARE(QFileInfo(fontConfig).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());

    const FontTool listed = listFaces(fontConfig);
    QVERIFY2(listed.ran, qPrintable(listed.failure));
    QStringList listedFiles;
    for (const QString& line : listed.lines) {
        // Every face fontconfig lists lies in the test's folder, not at the file's original place.
        QVERIFY2(fileOf(line).startsWith(folder.path() + u'/'), qPrintable(line));
        listedFiles.append(fileOf(line));
    }
    // Canonical paths equal, so each entry in the folder resolves to one of the given files.
    QCOMPARE(sortedRealPaths(listedFiles), sortedRealPaths(files));

    const FontTool matched = matchFace(fontConfig, pattern);
    QVERIFY2(matched.ran, qPrintable(matched.failure));
    // value(0) yields an empty string when nothing matched, so the comparison fails instead of
    // reading past the list.
    QCOMPARE(familyOf(matched.lines.value(0)), family);

    // fontconfig keeps its cache of the folder inside it.
    QVERIFY(!QDir(folder.filePath(QStringLiteral("fontconfig-cache"))).isEmpty(QDir::Files));
}

void TestTestFonts::ownFontConfigWrittenAgainShowsTheNewSet()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Two faces first, then one, written into the same folder.
    const QStringList first = {suiteFile(QStringLiteral("LiberationSans-Regular.ttf")),
                               suiteFile(QStringLiteral("DroidSansFallbackFull.ttf"))};
    const QStringList second = {suiteFile(QStringLiteral("DejaVuSans.ttf"))};
    QString error;
    QVERIFY2(!test::writeFontConfig(folder.path(), first, &error).isEmpty(), qPrintable(error));
    // The folder's fonts.conf path is built by hand, because only the emptiness of the first
    // call's return was checked.
    const FontTool before = listFaces(folder.filePath(QStringLiteral("fonts.conf")));
    QVERIFY2(before.ran, qPrintable(before.failure));
    // One line per given file.
    QCOMPARE(before.lines.size(), 2);

    const QString fontConfig = test::writeFontConfig(folder.path(), second, &error);
    QVERIFY2(!fontConfig.isEmpty(), qPrintable(error));
    const FontTool after = listFaces(fontConfig);
    QVERIFY2(after.ran, qPrintable(after.failure));
    // One line: the faces from the first call must no longer be shown after the rewrite.
    QCOMPARE(after.lines.size(), 1);
    QCOMPARE(familyOf(after.lines.first()), QStringLiteral("DejaVu Sans"));
}

void TestTestFonts::ownFontConfigRefused_data()
{
    QTest::addColumn<QString>("subfolder"); // of the test's folder; empty: the folder itself
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("named"); // in the error

    const QString sans = suiteFile(QStringLiteral("LiberationSans-Regular.ttf"));
    // The suite configuration folder's fonts/ entry with the same file name as sans. The row
    // expects refusal because the two names collide, whatever the paths point to.
    const QString link = QFileInfo(test::suiteFontConfig()).absolutePath() + QStringLiteral("/fonts/LiberationSans-Regular.ttf");
    QTest::newRow("missing font file") << QString() << QStringList{sans, "/nowhere/Missing.ttf"}
                                       << "/nowhere/Missing.ttf";
    QTest::newRow("two files of one name") << QString() << QStringList{sans, link} << "LiberationSans-Regular.ttf";
    // A target folder that does not exist; writeFontConfig must refuse rather than create it.
    QTest::newRow("missing folder") << "not-made" << QStringList{sans} << "not-made";
}

void TestTestFonts::ownFontConfigRefused()
{
    QFETCH(QString, subfolder);
    QFETCH(QStringList, files);
    QFETCH(QString, named);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString target = subfolder.isEmpty() ? folder.path() : folder.filePath(subfolder);

    QString error;
    // Refusal is an empty return, with the reason in error.
    QCOMPARE(test::writeFontConfig(target, files, &error), QString());
    QVERIFY2(error.contains(named), qPrintable(error));
    // Also confirms that a refused call leaves no partial configuration behind and, in the
    // missing-folder row, makes no subfolder.
    QVERIFY(QDir(folder.path()).isEmpty()); // nothing written
}

// QTEST_MAIN creates the application object that QFontDatabase and QFontInfo need.
QTEST_MAIN(TestTestFonts)
#include "tst_testfonts.moc"
