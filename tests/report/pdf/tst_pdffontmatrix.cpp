// The PDF writer on every kind of font face a Linux desktop has: TrueType, OpenType with
// CFF outlines, a face inside a collection that is not its first, Type 1, and the desktop's
// whole font set. Each row writes the same page of track lines in every script, once by
// our writer and once by Qt's own PDF engine, in a child process that sees only that row's
// fonts (its own fontconfig file). The file must pass qpdf, poppler and MuPDF must draw it
// without a word of warning, pdftotext must give every line back, and the page must look
// like Qt's own within anti-aliasing.
#include "report/PdfOutput.h"
#include "report/engine/PageStore.h"
#include "support/PdfReading.h"
#include "support/QtPdf.h"
#include "support/TestFonts.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarnwick;

namespace {

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

// The track lines of the page: every script the inlay meets, a line that changes script
// in the middle (Arabic after Latin), and a line far longer than anything a Tj operand
// was cut at before.
QStringList trackLines()
{
    return {
        QStringLiteral("001 AVATAR Yo. - Wolf Tower, Type LTA"),
        QStringLiteral("002 Émilie Château - Façade œuvre"),
        QStringLiteral("003 Дарья Котова - Зима"),
        QStringLiteral("004 Σταύρος Ξαρχάκος - Ρεμπέτικο"),
        QStringLiteral("005 坂本龍一 - 戦場のメリークリスマス"),
        QStringLiteral("006 周杰倫 - 晴天"),
        QStringLiteral("007 아이유 - 좋은 날"),
        QStringLiteral("008 עופרה חזה - Galbi"),
        QStringLiteral("009 Fairuz - حبيبي"),
        QStringLiteral("010 فيروز - Nassam"),
        QStringLiteral("011 ") + QString(300, QLatin1Char('i')) + QStringLiteral(" - end"),
    };
}

// Child: writes the page in family with our writer and with Qt's engine.
int writePages(const QString& family, const QString& ours, const QString& qts)
{
    QFont font(family);
    font.setPointSizeF(7);
    PageSet pages;
    pages.fonts = {font};
    pages.paperSize = QSizeF(297, 210);
    Page page;
    const QStringList lines = trackLines();
    for (int i = 0; i < lines.size(); ++i) {
        // The long line gets a column that cannot hold it: it is clipped as Qt clips it.
        const QRectF box(10, 10 + i * 4.0, i == lines.size() - 1 ? 270 : 120, 4.0);
        page.addFill(box, kWhite);
        page.addText(box, box.top() + 3.0, 0, kBlack, lines.at(i));
    }
    pages.pages.append(page);
    QFile file(ours);
    if (!file.open(QIODevice::WriteOnly))
        return 2;
    PdfJob job;
    job.title = QStringLiteral("Fonts");
    QString error;
    if (!writePdf(pages, file, job, nullptr, &error)) {
        fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    file.close();
    return test::writeQtPdf(pages, qts) ? 0 : 3;
}

QString tool(const QString& name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        qFatal("%s is not installed (tools/install-deps.sh installs it)", qPrintable(name));
    return path;
}

// The font files of a row: missing ones name their Debian package.
struct FontFile {
    const char* path;
    const char* package;
};

const FontFile kLiberation{"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf", "fonts-liberation"};
const FontFile kDejaVu{"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "fonts-dejavu-core"};
const FontFile kDroid{"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", "fonts-droid-fallback"};
const FontFile kNotoCjk{"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", "fonts-noto-cjk"};
const FontFile kNimbusOtf{"/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf", "fonts-urw-base35"};
const FontFile kNimbusT1{"/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1", "fonts-urw-base35"};
const FontFile kHeros{"/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyreheros-regular.otf", "fonts-texgyre"};
const FontFile kCantarell{"/usr/share/fonts/opentype/cantarell/Cantarell-Regular.otf", "fonts-cantarell"};
const FontFile kInterVariable{"/usr/share/fonts/truetype/inter-vf/Inter-roman.var.ttf", "fonts-inter-variable"};
const FontFile kLatinModern{"/usr/share/texmf/fonts/opentype/public/lm/lmroman10-regular.otf", "fonts-lmodern"};

} // namespace

Q_DECLARE_METATYPE(QList<FontFile>)

class TestPdfFontMatrix : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyFaceClassPrints_data();
    void everyFaceClassPrints();

private:
    // Writes a fontconfig file for files (all of them when empty: the desktop's own set).
    QString fontConfig(const QString& name, const QList<FontFile>& files);
    int differentPixels(const QString& ours, const QString& qts);

    QTemporaryDir m_dir;
};

void TestPdfFontMatrix::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString TestPdfFontMatrix::fontConfig(const QString& name, const QList<FontFile>& files)
{
    if (files.isEmpty())
        return QStringLiteral("/etc/fonts/fonts.conf");
    QStringList paths;
    for (const FontFile& file : files) {
        if (!QFileInfo::exists(QString::fromLatin1(file.path)))
            qFatal("%s is missing: install %s (tools/install-deps.sh installs it)", file.path, file.package);
        paths.append(QString::fromLatin1(file.path));
    }
    const QString folder = m_dir.filePath(name);
    QDir().mkpath(folder);
    QString error;
    const QString config = test::writeFontConfig(folder, paths, &error);
    if (config.isEmpty())
        qFatal("%s", qPrintable(error));
    return config;
}

int TestPdfFontMatrix::differentPixels(const QString& ours, const QString& qts)
{
    return test::differentPixels(ours, qts, 1, m_dir.path(), 100, 2);
}

void TestPdfFontMatrix::everyFaceClassPrints_data()
{
    QTest::addColumn<QList<FontFile>>("files");
    QTest::addColumn<QString>("family");
    // The kind pdffonts names for the face the lines' own font resolves to.
    QTest::addColumn<QString>("kind");

    QTest::newRow("TrueType") << QList<FontFile>{kLiberation, kDejaVu, kDroid} << QStringLiteral("Arial")
                              << QStringLiteral("CID TrueType");
    QTest::newRow("CFF OpenType, CJK from a collection")
        << QList<FontFile>{kNimbusOtf, kDejaVu, kNotoCjk} << QStringLiteral("Nimbus Sans")
        << QStringLiteral("CID Type 0C (OT)");
    // A CID-keyed CFF goes in bare; a Type 1 face as a CFF made of its outlines.
    QTest::newRow("collection face that is not the first")
        << QList<FontFile>{kNotoCjk, kDejaVu} << QStringLiteral("Noto Sans CJK KR") << QStringLiteral("CID Type 0C ");
    QTest::newRow("Type 1") << QList<FontFile>{kNimbusT1, kDejaVu, kDroid} << QStringLiteral("Nimbus Sans")
                            << QStringLiteral("CID Type 0C ");
    QTest::newRow("TeX Gyre Heros") << QList<FontFile>{kHeros, kDejaVu, kNotoCjk} << QStringLiteral("TeX Gyre Heros")
                                    << QStringLiteral("CID Type 0C (OT)");
    QTest::newRow("Cantarell") << QList<FontFile>{kCantarell, kDejaVu, kNotoCjk} << QStringLiteral("Cantarell")
                               << QStringLiteral("CID Type 0C (OT)");
    QTest::newRow("Latin Modern Roman") << QList<FontFile>{kLatinModern, kDejaVu, kNotoCjk}
                                        << QStringLiteral("Latin Modern Roman") << QStringLiteral("CID Type 0C (OT)");
    // A variable TrueType face at the instance Qt draws.
    QTest::newRow("variable") << QList<FontFile>{kInterVariable, kDejaVu, kDroid} << QStringLiteral("Inter")
                              << QStringLiteral("CID Type 0C ");
    // The desktop's whole set, as Qt resolves each name on it.
    for (const char* family : {"Arial", "Helvetica", "Nimbus Sans", "TeX Gyre Heros", "Cantarell", "Noto Sans CJK JP",
                               "Times New Roman"}) {
        QTest::newRow(qPrintable(QStringLiteral("desktop: %1").arg(QLatin1String(family))))
            << QList<FontFile>{} << QString::fromLatin1(family) << QString();
    }
}

void TestPdfFontMatrix::everyFaceClassPrints()
{
    QFETCH(QList<FontFile>, files);
    QFETCH(QString, family);
    QFETCH(QString, kind);
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(QStringLiteral("\\W+")),
                                                                                QStringLiteral("-"));
    const QString ours = m_dir.filePath(name + QStringLiteral("-ours.pdf"));
    const QString qts = m_dir.filePath(name + QStringLiteral("-qt.pdf"));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FONTCONFIG_FILE"), fontConfig(name, files));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write"), family, ours, qts});
    QVERIFY(child.waitForFinished(120000));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAllStandardError().constData());

    const test::ChildResult check = test::runTool(tool(QStringLiteral("qpdf")), {QStringLiteral("--check"), ours});
    QVERIFY2(check.exitCode == 0, QByteArray(check.output + check.errors).constData());

    // Poppler and MuPDF draw it without a word: no font mismatch, no glyph they cannot
    // load, no operator with too many operands.
    const test::ChildResult poppler =
        test::runTool(tool(QStringLiteral("pdftoppm")),
                      {QStringLiteral("-r"), QStringLiteral("50"), QStringLiteral("-png"), ours,
                       m_dir.filePath(name + QStringLiteral("-poppler"))});
    QVERIFY2(poppler.exitCode == 0 && poppler.errors.trimmed().isEmpty(), poppler.errors.constData());
    const test::ChildResult mupdf =
        test::runTool(tool(QStringLiteral("mutool")), {QStringLiteral("draw"), QStringLiteral("-o"),
                                                       m_dir.filePath(name + QStringLiteral("-mu%d.png")), ours});
    // (Debian's MuPDF is built without colour management and says so on every run.)
    const QByteArray mupdfErrors = QByteArray(mupdf.errors).replace("warning: ICC support is not available\n", "");
    QVERIFY2(mupdf.exitCode == 0 && !mupdfErrors.contains("warning") && !mupdfErrors.contains("error"),
             mupdfErrors.constData());

    // Every line back, whatever its script: pdftotext puts right-to-left runs into
    // embedding controls of its own and moves blanks around them.
    static const QRegularExpression ignored(QStringLiteral("[\\x{202A}-\\x{202E}\\s]"));
    QStringList got;
    for (const QString& line : test::pdfLines(ours))
        got.append(QString(line).remove(ignored));
    QStringList want;
    for (const QString& line : trackLines())
        want.append(QString(line).remove(ignored));
    QCOMPARE(got, want);

    if (!kind.isEmpty()) {
        const test::ChildResult fonts = test::runTool(tool(QStringLiteral("pdffonts")), {ours});
        const QList<QByteArray> rows = fonts.output.split('\n');
        QVERIFY2(rows.size() > 2 && rows.at(2).contains(kind.toLatin1()), fonts.output.constData());
        for (const QByteArray& row : rows.mid(2)) {
            if (!row.trimmed().isEmpty())
                QVERIFY2(row.contains(" yes yes "), row.constData());
        }
    }

    // Every word where Qt's engine puts it (poppler's word boxes; a word Qt's file names
    // otherwise, as it may for digits in another font, is left out).
    const QList<test::PdfWordPage> ourWords = test::pdfWords(ours);
    const QList<test::PdfWordPage> qtWords = test::pdfWords(qts);
    QVERIFY(ourWords.size() == 1 && qtWords.size() == 1);
    int compared = 0;
    for (const test::PdfWord& word : ourWords.first().words) {
        for (const test::PdfWord& other : qtWords.first().words) {
            if (other.text != word.text || std::abs(other.box.top() - word.box.top()) > 1)
                continue;
            ++compared;
            QVERIFY2(std::abs(other.box.left() - word.box.left()) < 0.05,
                     qPrintable(QStringLiteral("%1 at %2 pt, Qt's at %3 pt")
                                    .arg(word.text)
                                    .arg(word.box.left())
                                    .arg(other.box.left())));
        }
    }
    QVERIFY2(compared >= 20, qPrintable(QStringLiteral("only %1 words compared").arg(compared)));

    // The same ink: glyphs of one outline in two font formats are hinted and smoothed
    // differently at small sizes, so the pages are compared at half the resolution.
    const int different = differentPixels(ours, qts);
    QVERIFY2(different >= 0 && different <= 40, qPrintable(QStringLiteral("%1 pixels differ").arg(different)));
}

int main(int argc, char** argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--write") == 0) {
        QGuiApplication app(argc, argv);
        return writePages(QString::fromUtf8(argv[2]), QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]));
    }
    QGuiApplication app(argc, argv);
    TestPdfFontMatrix test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pdffontmatrix.moc"
