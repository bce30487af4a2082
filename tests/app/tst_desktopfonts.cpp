// The program on a desktop's font set (the system's fontconfig with the fonts a Linux
// desktop installs): `tarnwick --pdf` with each of the font names users pick writes every
// track line of a catalogue in many scripts, in a file poppler draws without a word of
// warning, and `tarnwick --print` with Helvetica and with a CFF face prints every line
// through the CUPS PDF queue.
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "support/PdfReading.h"
#include "support/PrintServerProxy.h"
#include "support/TestFonts.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnwick;

namespace {

QList<test::TrackRow> mixedScripts()
{
    const QStringList tracks = {
        QStringLiteral("AVATAR Yo.|Wolf Tower"),   QStringLiteral("Émilie Château|Façade œuvre"),
        QStringLiteral("Дарья Котова|Зима"),       QStringLiteral("Σταύρος Ξαρχάκος|Ρεμπέτικο"),
        QStringLiteral("坂本龍一|戦場のメリークリスマス"), QStringLiteral("周杰倫|晴天"),
        QStringLiteral("아이유|좋은 날"),            QStringLiteral("עופרה חזה|Galbi"),
        QStringLiteral("Fairuz|حبيبي"),             QStringLiteral("فيروز|Nassam"),
    };
    QList<test::TrackRow> rows;
    for (const QString& track : tracks)
        rows.append({QStringLiteral("Mixed"), QStringLiteral("1"), track.section(u'|', 0, 0), track.section(u'|', 1)});
    return rows;
}

// Without blanks and the direction marks pdftotext puts around right-to-left runs.
QString squeezed(QString text)
{
    static const QRegularExpression ignored(QStringLiteral("[\\x{202A}-\\x{202E}\\s]"));
    return text.remove(ignored);
}

struct Run {
    int exitCode = -1;
    QString errors;
};

} // namespace

class TestDesktopFonts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pdfHoldsEveryLine_data();
    void pdfHoldsEveryLine();
    void printHoldsEveryLine_data();
    void printHoldsEveryLine();
    void linesWithoutAFontAreNamed_data();
    void linesWithoutAFontAreNamed();

private:
    // fontConfig: the fonts the program sees (the system's own, all the desktop's fonts).
    Run runProgram(const QStringList& arguments, const QString& font,
                   const QString& fontConfig = QStringLiteral("/etc/fonts/fonts.conf"));
    // printed: the file a print-to-PDF queue made of the job.
    void verifyEveryLine(const QString& pdf, bool printed = false);

    std::unique_ptr<test::TempSettingsHome> m_home;
    std::unique_ptr<test::TempCatalogue> m_catalogue;
    QTemporaryDir m_out;
    QTemporaryDir m_runtime;
};

void TestDesktopFonts::initTestCase()
{
    // The desktop's fonts, installed by tools/install-deps.sh.
    for (const char* file : {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                             "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
                             "/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf",
                             "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreheros-regular.otf"}) {
        QVERIFY2(QFileInfo::exists(QString::fromLatin1(file)),
                 qPrintable(QStringLiteral("%1 is missing: run tools/install-deps.sh").arg(QLatin1String(file))));
    }
    m_home = std::make_unique<test::TempSettingsHome>();
    m_catalogue = std::make_unique<test::TempCatalogue>(mixedScripts());
    QVERIFY2(m_catalogue->isValid(), qPrintable(m_catalogue->error()));
    QVERIFY(m_out.isValid() && m_runtime.isValid());
}

Run TestDesktopFonts::runProgram(const QStringList& arguments, const QString& font, const QString& fontConfig)
{
    RegKey program(RegRoot::LocalMachine, kProgramKey);
    if (!program.writeString(QStringLiteral("Font"), font))
        return {};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), fontConfig);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->configHome());
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TARNWICK_EXE),
                  QStringList{QStringLiteral("--catalogue"), m_catalogue->path()} + arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

void TestDesktopFonts::verifyEveryLine(const QString& pdf, bool printed)
{
    const QString text = squeezed(test::pdfText(pdf));
    static const QRegularExpression arabic(QStringLiteral("\\p{Arabic}"));
    for (const test::TrackRow& row : mixedScripts()) {
        const QString line = squeezed(row.artist + QStringLiteral(" - ") + row.title);
        // The print filters draw our pages anew; the text they keep of an Arabic word
        // loses letters whose glyph stands for more than one (the page shows them all).
        if (printed && line.contains(arabic))
            continue;
        QVERIFY2(text.contains(line), qPrintable(QStringLiteral("%1 is not in %2").arg(line, text)));
    }
    const test::ChildResult render =
        test::runTool(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")),
                      {QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-png"), pdf,
                       QFileInfo(pdf).absolutePath() + QStringLiteral("/render")});
    QVERIFY2(render.exitCode == 0 && render.errors.trimmed().isEmpty(), render.errors.constData());
}

void TestDesktopFonts::pdfHoldsEveryLine_data()
{
    QTest::addColumn<QString>("font");
    for (const char* font : {"Arial", "Helvetica", "Nimbus Sans", "TeX Gyre Heros", "Cantarell", "Noto Sans CJK JP",
                             "Times New Roman"})
        QTest::newRow(font) << QString::fromLatin1(font);
}

void TestDesktopFonts::pdfHoldsEveryLine()
{
    QFETCH(QString, font);
    const QString pdf = m_out.filePath(QString(font).replace(u' ', u'-') + QStringLiteral(".pdf"));
    const Run run = runProgram({QStringLiteral("--pdf"), pdf}, font);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    verifyEveryLine(pdf);
}

void TestDesktopFonts::printHoldsEveryLine_data()
{
    QTest::addColumn<QString>("font");
    // Helvetica as fontconfig resolves it for Qt (the Type 1 or the OpenType Nimbus Sans),
    // and a face with CFF outlines whatever fontconfig prefers.
    QTest::newRow("Helvetica") << QStringLiteral("Helvetica");
    QTest::newRow("TeX Gyre Heros") << QStringLiteral("TeX Gyre Heros");
}

void TestDesktopFonts::printHoldsEveryLine()
{
    QFETCH(QString, font);
    if (const QString why = test::printQueueMissing(QStringLiteral("PDF-Second")); !why.isEmpty())
        QSKIP(qPrintable(why));
    const QString spool = QStringLiteral("/var/spool/cups-pdf/SECOND");
    const QStringList before = test::spoolFiles(spool);
    const Run run =
        runProgram({QStringLiteral("--print"), QStringLiteral("--printer"), QStringLiteral("PDF-Second")}, font);
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    const QString printed = test::waitForPrinted(spool, before, QStringLiteral("Wolf Tower"));
    QVERIFY2(!printed.isEmpty(), "nothing came out of the queue PDF-Second");
    verifyEveryLine(printed, true);
}

// On the suite's own fonts no face has Hangul: the one Korean track prints as boxes, as
// the preview shows it, and the program says so, whether it writes a file or prints.
void TestDesktopFonts::linesWithoutAFontAreNamed_data()
{
    QTest::addColumn<bool>("print");
    QTest::newRow("--pdf") << false;
    QTest::newRow("--print") << true;
}

void TestDesktopFonts::linesWithoutAFontAreNamed()
{
    QFETCH(bool, print);
    const QString pdf = m_out.filePath(QStringLiteral("no-hangul.pdf"));
    const QString spool = QStringLiteral("/var/spool/cups-pdf/SECOND");
    QStringList before;
    QStringList arguments{QStringLiteral("--pdf"), pdf};
    if (print) {
        if (const QString why = test::printQueueMissing(QStringLiteral("PDF-Second")); !why.isEmpty())
            QSKIP(qPrintable(why));
        before = test::spoolFiles(spool);
        arguments = {QStringLiteral("--print"), QStringLiteral("--printer"), QStringLiteral("PDF-Second")};
    }
    const Run run = runProgram(arguments, QStringLiteral("Arial"), test::suiteFontConfig());
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    QVERIFY2(run.errors.contains(QStringLiteral("Warning: 1 track line holds characters that no installed font has")),
             qPrintable(run.errors));
    QVERIFY2(run.errors.contains(QStringLiteral("아이유 - 좋은 날")), qPrintable(run.errors));
    if (print) {
        QVERIFY2(!test::waitForPrinted(spool, before, QStringLiteral("Wolf Tower")).isEmpty(),
                 "nothing came out of the queue PDF-Second");
        return;
    }
    // The line's text is still in the file.
    QVERIFY(squeezed(test::pdfText(pdf)).contains(squeezed(QStringLiteral("아이유 - 좋은 날"))));
}

QTEST_GUILESS_MAIN(TestDesktopFonts)
#include "tst_desktopfonts.moc"
