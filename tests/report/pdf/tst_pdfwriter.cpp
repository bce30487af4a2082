// The PDF writer against real readers: qpdf checks the structure, MuPDF opens and draws
// it, poppler gives back each page's text, its fonts and its images, and its pages are
// rendered next to the same pages written by Qt's own PDF engine.
#include "catalogue/CatalogueQuery.h"
#include "catalogue/Statements.h"
#include "report/InlayReport.h"
#include "report/PdfOutput.h"
#include "report/engine/PageStore.h"
#include "report/pdf/PdfFonts.h"
#include "report/pdf/PdfScripts.h"
#include "report/pictures/Picture.h"
#include "report/pictures/PictureFixtures.h"
#include "support/FileSizeLimit.h"
#include "support/PdfReading.h"
#include "support/QtPdf.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QGlyphRun>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>

#include <algorithm>

using namespace tarnwick;

namespace {

// A device that takes `capacity` bytes and then refuses, like a full disk.
class FullDevice : public QIODevice {
public:
    explicit FullDevice(qint64 capacity) : m_capacity(capacity) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override
    {
        if (m_written + size > m_capacity) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        m_written += size;
        return size;
    }

private:
    qint64 m_capacity;
    qint64 m_written = 0;
};

// Keeps what is written and raises a stop flag once `after` bytes have come.
class StoppingDevice : public QIODevice {
public:
    StoppingDevice(std::atomic<bool>* stop, qint64 after) : m_stop(stop), m_after(after) { open(QIODevice::WriteOnly); }
    const QByteArray& data() const { return m_data; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* bytes, qint64 size) override
    {
        m_data.append(bytes, size);
        if (m_after >= 0 && m_data.size() >= m_after)
            m_stop->store(true);
        return size;
    }

private:
    std::atomic<bool>* m_stop;
    qint64 m_after;
    QByteArray m_data;
};

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kWhite = 0xFFFFFFFF;

} // namespace

class TestPdfWriter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void toolsReadTheFile();
    void fontsAreEmbeddedSubsets();
    void onlyLinesThatCanLeaveTheirBoxAreClipped();
    void pageTextIsThePagesLines_data();
    void pageTextIsThePagesLines();
    void pagesRenderLikeQtsOwn_data();
    void pagesRenderLikeQtsOwn();
    void jpegIsPassedThrough();
    void alphaBecomesSoftMask();
    void picturesBecomeImages_data();
    void picturesBecomeImages();
    void stopFlagEndsBeforeTheNextPage_data();
    void stopFlagEndsBeforeTheNextPage();
    void refusedBytesAreReported_data();
    void refusedBytesAreReported();
    void pageRangeAndCopies();
    void noPagesGiveOneBlankPage();
    void streamFollowsTheBuild();
    void fullDiskKeepsNoFile_data();
    void fullDiskKeepsNoFile();
    void charactersWithoutAFontReadBack();
    void inlayPagesMatchQtsOwn_data();
    void inlayPagesMatchQtsOwn();
    void linesStandWhereQtPutsThem_data();
    void linesStandWhereQtPutsThem();

private:
    void addText(Page& page, double x, double top, const QString& text, QRgb color = kBlack, double width = 60,
                 double height = 2.6, qint16 font = 0);
    QString tool(const QString& name);
    // Pixels of page (1-based) that differ by more than anti-aliasing between two PDFs
    // rendered at 100 dpi; -1 when either cannot be rendered or their sizes differ.
    int differentPixels(const QString& ours, const QString& qts, int page);

    QTemporaryDir m_dir;
    PageSet m_pages;
    QList<QStringList> m_lines; // per page, in drawing order
    QString m_ours;
    QString m_qts;
    QString m_jpegPath;
};

QString TestPdfWriter::tool(const QString& name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        qFatal("%s is not installed (tools/install-deps.sh installs it)", qPrintable(name));
    return path;
}

void TestPdfWriter::addText(Page& page, double x, double top, const QString& text, QRgb color, double width,
                            double height, qint16 font)
{
    page.addFill(QRectF(x, top, width, height), kWhite);
    page.addText(QRectF(x, top, width, height), top + 2.0, font, color, text);
    m_lines[m_pages.pageCount()].append(text);
}

void TestPdfWriter::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(6);
    QFont spaced(font);
    spaced.setLetterSpacing(QFont::PercentageSpacing, 130);
    m_pages.fonts = {font, spaced};
    m_pages.paperSize = QSizeF(297, 210);
    m_lines.resize(3);

    // Page 1: scripts, kerning, colours, lines that leave their box.
    Page text;
    text.addFill(QRectF(10, 10, 60, 20), qRgb(250, 240, 200));
    const QStringList lines = {
        QStringLiteral("AVATAR Yo. - Wolf Tower, Type LTA"),
        QStringLiteral("Émilie Château - Façade œuvre"),
        QStringLiteral("Дарья Котова - Зима"),
        QStringLiteral("Σταύρος Ξαρχάκος - Ρεμπέτικο"),
        QStringLiteral("坂本龍一 - 戦場のメリークリスマス"),
        QStringLiteral("עופרה חזה - Galbi"),
        QStringLiteral("فيروز - Nassam"),
        QStringLiteral("Nguyễn Văn - Bài ca"),
    };
    for (int i = 0; i < lines.size(); ++i)
        addText(text, 10, 10 + i * 2.6, lines.at(i), i == 1 ? qRgb(200, 20, 40) : kBlack);
    // Too long for its column, and a box lower than the font's line: both clipped.
    addText(text, 80, 10, QStringLiteral("A very long line that runs far beyond the right edge of its column box"),
            kBlack, 30);
    addText(text, 80, 13, QStringLiteral("Squeezed Line"), kBlack, 30, 1.2);
    addText(text, 80, 16, QStringLiteral("東京 - 坂本 Squeezed"), kBlack, 30, 1.2);
    // A font with letter spacing: its glyphs stand where Qt spaces them.
    addText(text, 80, 20, QStringLiteral("Spaced Letters"), kBlack, 60, 2.6, 1);
    m_pages.pages.append(text);

    // Page 2: the pen styles of the middle line and the frame, fills.
    Page pens;
    const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine};
    for (int i = 0; i < 5; ++i) {
        pens.addLine(QLineF(20 + i * 10, 20, 20 + i * 10, 180), styles[i], i % 2 ? qRgb(0, 0, 200) : kBlack);
    }
    pens.addFrame(QRectF(5, 5, 287, 200), Qt::DashLine, qRgb(40, 120, 40));
    pens.addFill(QRectF(100, 30, 80, 40), qRgb(30, 60, 200));
    addText(pens, 100, 80, QStringLiteral("Pens and fills"));
    m_pages.pages.append(pens);

    // Page 3: a JPEG and a PNG with alpha.
    QImage photo(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    }
    m_jpegPath = m_dir.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(photo.save(m_jpegPath, "JPEG", 90));
    QImage alpha(40, 40, QImage::Format_ARGB32);
    alpha.fill(Qt::transparent);
    {
        QPainter painter(&alpha);
        painter.setBrush(QColor(200, 0, 0, 160));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(2, 2, 36, 36));
    }
    const QString pngPath = m_dir.filePath(QStringLiteral("round.png"));
    QVERIFY(alpha.save(pngPath, "PNG"));
    Page pictures;
    QString error;
    for (const auto& [path, rect] :
         {std::pair{m_jpegPath, QRectF(20, 20, 120, 90)}, std::pair{pngPath, QRectF(100, 60, 60, 60)}}) {
        auto picture = std::make_shared<const Picture>(loadPicture(path, &error));
        QVERIFY2(!picture->isNull(), qPrintable(error));
        pictures.addPicture(rect, std::move(picture));
    }
    addText(pictures, 20, 150, QStringLiteral("Over the pictures"));
    m_pages.pages.append(pictures);

    m_ours = m_dir.filePath(QStringLiteral("ours.pdf"));
    QFile file(m_ours);
    QVERIFY(file.open(QIODevice::WriteOnly));
    PdfJob job;
    job.title = QStringLiteral("Fixture");
    QVERIFY2(writePdf(m_pages, file, job, nullptr, &error), qPrintable(error));
    file.close();
    m_qts = m_dir.filePath(QStringLiteral("qt.pdf"));
    QVERIFY(test::writeQtPdf(m_pages, m_qts));
}

void TestPdfWriter::toolsReadTheFile()
{
    const test::ChildResult check = test::runTool(tool(QStringLiteral("qpdf")), {QStringLiteral("--check"), m_ours});
    QVERIFY2(check.exitCode == 0, QByteArray(check.output + check.errors).constData());
    const test::ChildResult info = test::runTool(tool(QStringLiteral("mutool")), {QStringLiteral("info"), m_ours});
    QVERIFY2(info.exitCode == 0 && info.output.contains("Pages: 3"), QByteArray(info.output + info.errors).constData());
    const test::ChildResult draw = test::runTool(tool(QStringLiteral("mutool")),
                                                 {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-o"),
                                                  m_dir.filePath(QStringLiteral("mu%d.png")), m_ours});
    QVERIFY2(draw.exitCode == 0 && !draw.errors.contains("error"), draw.errors.constData());
}

void TestPdfWriter::fontsAreEmbeddedSubsets()
{
    const test::ChildResult fonts = test::runTool(tool(QStringLiteral("pdffonts")), {m_ours});
    QCOMPARE(fonts.exitCode, 0);
    const QList<QByteArray> rows = fonts.output.split('\n').mid(2);
    int count = 0;
    const QRegularExpression row(QStringLiteral("^[A-Z]{6}\\+\\S+\\s+CID TrueType\\s+(Identity-H|Custom)\\s+yes yes yes"));
    for (const QByteArray& line : rows) {
        if (line.trimmed().isEmpty())
            continue;
        QVERIFY2(row.match(QString::fromUtf8(line)).hasMatch(), line.constData());
        ++count;
    }
    // The primary font and the fallbacks for CJK, Hebrew or Arabic at least.
    QVERIFY2(count >= 2, fonts.output.constData());
}

// Qt clips every line to its box; here only the lines that can leave their box carry a
// clip path (drawn clipped, as the pages compared with Qt's show): the long line, the
// Latin line in a box lower than its font's line, and the Japanese line in such a box
// (laid out here, it is measured by its glyphs' outlines). The lines whose fallback font
// is taller than the box but whose glyphs stay inside it carry none, nor the others.
void TestPdfWriter::onlyLinesThatCanLeaveTheirBoxAreClipped()
{
    const QString plain = m_dir.filePath(QStringLiteral("plain.pdf"));
    const test::ChildResult qdf =
        test::runTool(tool(QStringLiteral("qpdf")),
                      {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), m_ours, plain});
    QCOMPARE(qdf.exitCode, 0);
    QFile file(plain);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QCOMPARE(content.count("re W n"), 3);
}

void TestPdfWriter::pageTextIsThePagesLines_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("scripts") << 1;
    QTest::newRow("pens") << 2;
    QTest::newRow("pictures") << 3;
}

void TestPdfWriter::pageTextIsThePagesLines()
{
    QFETCH(int, page);
    const QString text = test::pdfText(m_ours, {.page = page});
    // pdftotext puts right-to-left runs into embedding controls of its own and moves the
    // space at their end inside: lines are compared without either.
    static const QRegularExpression ignored(QStringLiteral("[\\x{202A}-\\x{202E}\\s]"));
    QStringList got;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString bare = QString(line).remove(ignored);
        if (!bare.isEmpty())
            got.append(bare);
    }
    QStringList expected;
    for (const QString& line : m_lines.at(page - 1))
        expected.append(QString(line).remove(ignored));
    QCOMPARE(got, expected);
}

void TestPdfWriter::pagesRenderLikeQtsOwn_data()
{
    QTest::addColumn<int>("page");
    QTest::newRow("scripts") << 1;
    QTest::newRow("pens") << 2;
    QTest::newRow("pictures") << 3;
}

int TestPdfWriter::differentPixels(const QString& ours, const QString& qts, int page)
{
    return test::differentPixels(ours, qts, page, m_dir.path());
}

void TestPdfWriter::pagesRenderLikeQtsOwn()
{
    QFETCH(int, page);
    const int different = differentPixels(m_ours, m_qts, page);
    QVERIFY2(different >= 0 && different <= 30, qPrintable(QStringLiteral("%1 pixels differ").arg(different)));
}

void TestPdfWriter::jpegIsPassedThrough()
{
    const QString prefix = m_dir.filePath(QStringLiteral("extracted"));
    const test::ChildResult list = test::runTool(tool(QStringLiteral("pdfimages")), {QStringLiteral("-list"), m_ours});
    QVERIFY2(list.output.contains(" jpeg "), list.output.constData());
    const test::ChildResult extract = test::runTool(tool(QStringLiteral("pdfimages")),
                                                    {QStringLiteral("-j"), QStringLiteral("-f"), QStringLiteral("3"),
                                                     QStringLiteral("-l"), QStringLiteral("3"), m_ours, prefix});
    QCOMPARE(extract.exitCode, 0);
    QFile extracted(prefix + QStringLiteral("-000.jpg"));
    QFile source(m_jpegPath);
    QVERIFY(extracted.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
    QVERIFY(extracted.readAll() == source.readAll());
}

void TestPdfWriter::alphaBecomesSoftMask()
{
    const test::ChildResult list = test::runTool(tool(QStringLiteral("pdfimages")), {QStringLiteral("-list"), m_ours});
    QCOMPARE(list.exitCode, 0);
    // page num type width height color comp bpc enc ...
    const QRegularExpression image(QStringLiteral("^\\s*3\\s+\\d+\\s+image\\s+40\\s+40\\s+rgb"),
                                   QRegularExpression::MultilineOption);
    const QRegularExpression mask(QStringLiteral("^\\s*3\\s+\\d+\\s+smask\\s+40\\s+40\\s+gray"),
                                  QRegularExpression::MultilineOption);
    QVERIFY2(image.match(QString::fromUtf8(list.output)).hasMatch(), list.output.constData());
    QVERIFY2(mask.match(QString::fromUtf8(list.output)).hasMatch(), list.output.constData());
}

void TestPdfWriter::picturesBecomeImages_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("passedThrough"); // the file's bytes are the image stream
    QTest::addColumn<QString>("listed");     // pdfimages -list: width height color comp bpc enc
    QTest::addColumn<bool>("masked");        // with a soft mask (what the picture leaves clear)

    QImage photo(60, 30, QImage::Format_RGB32);
    photo.fill(test::kBlue);
    for (int x = 0; x < 30; ++x) {
        for (int y = 0; y < 30; ++y)
            photo.setPixelColor(x, y, test::kYellow);
    }
    using test::JpegStyle;
    QTest::newRow("baseline JPEG") << test::writeJpeg(photo, JpegStyle::Baseline) << true
                                   << QStringLiteral("60 30 rgb 3 8 jpeg") << false;
    QTest::newRow("progressive JPEG") << test::writeJpeg(photo, JpegStyle::Progressive) << true
                                      << QStringLiteral("60 30 rgb 3 8 jpeg") << false;
    QTest::newRow("grayscale JPEG") << test::writeJpeg(photo, JpegStyle::Grayscale) << true
                                    << QStringLiteral("60 30 gray 1 8 jpeg") << false;
    // CMYK is converted on loading: its pixels go in as decoded.
    QTest::newRow("CMYK JPEG") << test::writeJpeg(photo, JpegStyle::AdobeCmyk) << false
                               << QStringLiteral("60 30 rgb 3 8 image") << false;
    // A metafile is drawn at 300 dpi into the 2 x 1 inch area it fills.
    test::WmfBuilder wmf;
    wmf.setWindowOrg(0, 0).setWindowExt(200, 100).createBrush(test::kRed).select(0).rectangle(10, 10, 190, 90);
    QTest::newRow("metafile") << wmf.placeable(QRect(0, 0, 200, 100), 100, 1) << false
                              << QStringLiteral("600 300 rgb 3 8 image") << true;
}

void TestPdfWriter::picturesBecomeImages()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, passedThrough);
    QFETCH(QString, listed);
    QFETCH(bool, masked);
    const QString source = m_dir.filePath(QStringLiteral("source.pic"));
    QFile out(source);
    QVERIFY(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
    out.close();
    QString error;
    PageSet pages;
    pages.paperSize = QSizeF(210, 297);
    pages.fonts = m_pages.fonts;
    Page page;
    auto picture = std::make_shared<const Picture>(loadPicture(source, &error));
    QVERIFY2(!picture->isNull(), qPrintable(error));
    page.addPicture(QRectF(20, 20, 50.8, 25.4), std::move(picture));
    pages.pages.append(page);
    const QString pdf = m_dir.filePath(QStringLiteral("picture.pdf"));
    QFile target(pdf);
    QVERIFY(target.open(QIODevice::WriteOnly));
    QVERIFY2(writePdf(pages, target, PdfJob(), nullptr, &error), qPrintable(error));
    target.close();

    const test::ChildResult list = test::runTool(tool(QStringLiteral("pdfimages")), {QStringLiteral("-list"), pdf});
    QCOMPARE(list.exitCode, 0);
    const QStringList rows = QString::fromUtf8(list.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    QCOMPARE(rows.size(), masked ? 2 : 1);
    const QStringList columns = rows.first().simplified().split(QLatin1Char(' '));
    QCOMPARE(columns.value(2), QStringLiteral("image"));
    QCOMPARE(QStringList(columns.mid(3, 6)).join(QLatin1Char(' ')), listed);
    if (masked)
        QCOMPARE(rows.last().simplified().split(QLatin1Char(' ')).value(2), QStringLiteral("smask"));
    if (passedThrough) {
        const QString prefix = m_dir.filePath(QStringLiteral("passed"));
        QCOMPARE(test::runTool(tool(QStringLiteral("pdfimages")), {QStringLiteral("-j"), pdf, prefix}).exitCode, 0);
        QFile extracted(prefix + QStringLiteral("-000.jpg"));
        QVERIFY(extracted.open(QIODevice::ReadOnly));
        QVERIFY(extracted.readAll() == file);
    }
}

void TestPdfWriter::stopFlagEndsBeforeTheNextPage_data()
{
    QTest::addColumn<qint64>("stopAfter"); // bytes written when the flag is raised; -1: never
    QTest::newRow("before the first page") << qint64(0);
    QTest::newRow("while pages are written") << qint64(5000);
    QTest::newRow("never") << qint64(-1);
}

void TestPdfWriter::stopFlagEndsBeforeTheNextPage()
{
    QFETCH(qint64, stopAfter);
    std::atomic<bool> stop{stopAfter == 0};
    StoppingDevice device(&stop, stopAfter);
    PdfJob job;
    job.copies = 100; // 300 pages: far more than the writer keeps queued
    QString error = QStringLiteral("unchanged");
    const bool written = writePdf(m_pages, device, job, &stop, &error);
    QCOMPARE(written, stopAfter < 0);
    const int pages = int(device.data().count("/Type /Page "));
    if (written) {
        QVERIFY2(error.isEmpty() || error == QLatin1String("unchanged"), qPrintable(error));
        QVERIFY(device.data().endsWith("%%EOF\n"));
        QCOMPARE(pages, 300);
    } else {
        QVERIFY(error.isEmpty());
        QVERIFY(!device.data().contains("%%EOF"));
        QVERIFY2(pages < 100, qPrintable(QString::number(pages)));
    }
}

void TestPdfWriter::refusedBytesAreReported_data()
{
    QTest::addColumn<qint64>("capacity");
    QTest::newRow("nothing") << qint64(0);
    QTest::newRow("the header") << qint64(20);
    QTest::newRow("some pages") << qint64(4000);
}

void TestPdfWriter::refusedBytesAreReported()
{
    QFETCH(qint64, capacity);
    FullDevice device(capacity);
    QString error;
    QVERIFY(!writePdf(m_pages, device, PdfJob(), nullptr, &error));
    QVERIFY2(error.contains(QStringLiteral("No space left on device")), qPrintable(error));
}

void TestPdfWriter::pageRangeAndCopies()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    PdfJob job;
    job.firstPage = 2;
    job.lastPage = 3;
    job.copies = 2;
    QString error;
    QVERIFY2(writePdf(m_pages, buffer, job, nullptr, &error), qPrintable(error));
    const QString path = m_dir.filePath(QStringLiteral("range.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(buffer.data());
    file.close();
    const QStringList pages = test::pdfText(path, {.raw = true}).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 4);
    QCOMPARE(pages.at(0).trimmed(), m_lines.at(1).join(QLatin1Char('\n')));
    QCOMPARE(pages.at(1).trimmed(), m_lines.at(2).join(QLatin1Char('\n')));
    QCOMPARE(pages.at(2).trimmed(), m_lines.at(1).join(QLatin1Char('\n')));

    // The pictures page comes twice; its pictures are stored once.
    const test::ChildResult list = test::runTool(tool(QStringLiteral("pdfimages")), {QStringLiteral("-list"), path});
    QCOMPARE(list.exitCode, 0);
    QMultiMap<int, QString> objects; // page -> object number
    for (const QString& row : QString::fromUtf8(list.output).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2)) {
        const QStringList columns = row.simplified().split(QLatin1Char(' '));
        objects.insert(columns.value(0).toInt(), columns.value(10));
    }
    QCOMPARE(objects.values(2).size(), 3); // the JPEG, the PNG and its soft mask
    QCOMPARE(objects.values(4), objects.values(2));
}

// Like Qt's PDF engine, a document without pages (an empty catalogue, a range past the
// end) still has one page, blank, of the paper.
void TestPdfWriter::noPagesGiveOneBlankPage()
{
    PageSet empty;
    empty.paperSize = QSizeF(297, 210);
    const QString path = m_dir.filePath(QStringLiteral("empty.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QString error;
    QVERIFY2(writePdf(empty, file, PdfJob(), nullptr, &error), qPrintable(error));
    file.close();
    const test::ChildResult check = test::runTool(tool(QStringLiteral("qpdf")), {QStringLiteral("--check"), path});
    QVERIFY2(check.exitCode == 0, check.output.constData());
    const test::ChildResult info = test::runTool(tool(QStringLiteral("pdfinfo")), {path});
    const QString text = QString::fromUtf8(info.output);
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), info.output.constData());
    QVERIFY2(text.contains(QStringLiteral("841.89 x 595.276 pts")), info.output.constData());
}

void TestPdfWriter::streamFollowsTheBuild()
{
    const QString path = m_dir.filePath(QStringLiteral("stream.pdf"));
    PageStore store;
    PdfFileStream stream;
    QString error;
    QVERIFY2(stream.begin(store, path, QStringLiteral("Stream"), &error), qPrintable(error));
    store.begin(m_pages.paperSize);
    store.fontIndex(m_pages.fonts.first());
    for (const Page& page : std::as_const(m_pages.pages))
        store.addPage(page);
    QVERIFY(!QFile::exists(path)); // whole or nothing: the file comes with finish
    store.finish();
    QVERIFY2(stream.finish(&error), qPrintable(error));
    const QStringList pages = test::pdfText(path, {.raw = true}).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), 3);
    QCOMPARE(pages.at(1).trimmed(), m_lines.at(1).join(QLatin1Char('\n')));
}

// The pages of the fixture written to a file by the stream (as a build makes them) or
// from the finished store.
namespace {
bool writeFile(const PageSet& pages, bool streamed, const QString& path, QString* error)
{
    PageStore store;
    PdfFileStream stream;
    if (streamed && !stream.begin(store, path, QStringLiteral("Full"), error))
        return false;
    store.begin(pages.paperSize);
    store.fontIndex(pages.fonts.first());
    for (const Page& page : std::as_const(pages.pages))
        store.addPage(page);
    store.finish();
    return streamed ? stream.finish(error) : writePdf(store, path, QStringLiteral("Full"), error);
}
} // namespace

void TestPdfWriter::fullDiskKeepsNoFile_data()
{
    QTest::addColumn<bool>("streamed");
    QTest::addColumn<qint64>("shortBy"); // how many bytes of the whole document do not fit
    for (const bool streamed : {true, false}) {
        const char* how = streamed ? "stream" : "store";
        QTest::addRow("%s, the header does not fit", how) << streamed << qint64(-100);
        QTest::addRow("%s, half of it fits", how) << streamed << qint64(-2);
        // The last bytes wait in the file's own buffer until the file is committed.
        QTest::addRow("%s, all but the end fits", how) << streamed << qint64(10);
    }
}

void TestPdfWriter::fullDiskKeepsNoFile()
{
    QFETCH(bool, streamed);
    QFETCH(qint64, shortBy);
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.pdf"));
    QString error;
    QVERIFY2(writeFile(m_pages, streamed, whole, &error), qPrintable(error));
    const qint64 size = QFileInfo(whole).size();
    QVERIFY(size > 1000);
    QVERIFY(QFile::remove(whole));
    // shortBy < 0: the limit is that many bytes (-100) or the document's size divided by it.
    const qint64 limit = shortBy == -100 ? 100 : shortBy < 0 ? size / -shortBy : size - shortBy;

    const QString path = dir.filePath(QStringLiteral("full.pdf"));
    bool written = false;
    {
        test::FileSizeLimit full{rlim_t(limit)};
        QVERIFY(full.ok());
        written = writeFile(m_pages, streamed, path, &error);
    }
    QVERIFY2(!written, qPrintable(QStringLiteral("%1 bytes written with room for %2").arg(size).arg(limit)));
    QVERIFY2(error.contains(path), qPrintable(error));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The inlay itself, built from a catalogue: pages of bands in columns, the middle line
// and the frame, lines that wrap, kerned Latin and other scripts.
void TestPdfWriter::charactersWithoutAFontReadBack()
{
    // Devanagari, Hangul and emoji have no font here: Qt draws boxes. The file must
    // still be written, and its text must be the lines (a missing glyph never stands
    // for another character).
    PageSet pages;
    pages.fonts = m_pages.fonts;
    pages.paperSize = m_pages.paperSize;
    const QStringList lines = {QStringLiteral("लता मंगेशकर - लग जा गले"), QStringLiteral("아이유 - 좋은 날"),
                               QStringLiteral("Band \U0001F3B5 - Song \U0001F3B8"), QStringLiteral("Plain - Line")};
    Page page;
    for (int i = 0; i < lines.size(); ++i)
        page.addText(QRectF(10, 10 + i * 3, 60, 2.6), 12 + i * 3, 0, kBlack, lines.at(i));
    pages.pages.append(page);
    const QString path = m_dir.filePath(QStringLiteral("missing.pdf"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QString error;
    QVERIFY2(writePdf(pages, file, PdfJob(), nullptr, &error), qPrintable(error));
    file.close();
    const test::ChildResult check = test::runTool(tool(QStringLiteral("qpdf")), {QStringLiteral("--check"), path});
    QVERIFY2(check.exitCode == 0, QByteArray(check.output + check.errors).constData());
    QCOMPARE(test::pdfLines(path, {}, test::LineBlanks::Kept), lines);
}

void TestPdfWriter::inlayPagesMatchQtsOwn_data()
{
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QColor>("band");
    QTest::newRow("plain") << false << QColor(Qt::white);
    // The picture page: the background picture in column 3 of page 1, under coloured bands.
    QTest::newRow("picture and coloured bands") << true << QColor(255, 250, 205);
}

void TestPdfWriter::inlayPagesMatchQtsOwn()
{
    QFETCH(bool, picture);
    QFETCH(QColor, band);
    QList<test::TrackRow> rows;
    const QStringList artists = {QStringLiteral("AVA Tower"), QStringLiteral("Дарья Котова"),
                                 QStringLiteral("Wolfgang Yates"), QStringLiteral("坂本龍一"),
                                 QStringLiteral("Émilie Château")};
    for (int i = 0; i < 260; ++i) {
        QString title = QStringLiteral("Title %1 Today").arg(i);
        if (i % 37 == 0)
            title += QStringLiteral(" with a very long name that wraps onto another line of the column");
        rows.append({QStringLiteral("V"), QStringLiteral("1"), artists.at(i % artists.size()), title});
    }
    test::TempCatalogue catalogue(rows);
    QVERIFY2(catalogue.isValid(), qPrintable(catalogue.error()));
    MainState state;
    state.backgroundColor = fromQColor(band);
    if (picture) {
        QImage image(120, 90, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x * 2, 255 - y * 2, 90));
        }
        const QString path = m_dir.filePath(QStringLiteral("background.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(test::writeJpeg(image, test::JpegStyle::Baseline));
        file.close();
        state.backgroundPicturePath = path;
    }
    InlayReport inlay(state);
    PageStore store;
    InlayObserver observer;
    CatalogueQuery query;
    query.setStatement(QStringLiteral("SELECT Artist, Title FROM \"") + catalogue.path() + QStringLiteral("\""));
    QVERIFY2(query.open(), qPrintable(query.errorString()));
    inlay.QuickRep1.dotsPerInch = 254;
    inlay.prepare();
    QString error;
    QVERIFY2(inlay.render(query, store, observer, &error), qPrintable(error));
    QVERIFY(store.pageCount() >= 2);
    int pictures = 0;
    for (const PageItem item : store.page(0))
        pictures += item.kind() == PageItem::Kind::Picture;
    QCOMPARE(pictures, picture ? 1 : 0);

    const QString ours = m_dir.filePath(QStringLiteral("inlay.pdf"));
    const QString qts = m_dir.filePath(QStringLiteral("inlay-qt.pdf"));
    QVERIFY2(writePdf(store, ours, QStringLiteral("Inlay"), &error), qPrintable(error));
    QVERIFY(test::writeQtPdf(store.pages(), qts));
    for (int page = 1; page <= store.pageCount(); ++page) {
        const int different = differentPixels(ours, qts, page);
        QVERIFY2(different >= 0 && different <= 30,
                 qPrintable(QStringLiteral("page %1: %2 pixels differ").arg(page).arg(different)));

        QStringList lines;
        for (const PageItem item : store.page(page - 1)) {
            if (item.kind() == PageItem::Kind::Text)
                lines.append(item.text().trimmed().toString());
        }
        // Trimmed after the empty lines went: a line of blanks alone stays, as an empty one.
        QStringList got = test::pdfLines(ours, {.page = page, .raw = true}, test::LineBlanks::Kept);
        for (QString& line : got)
            line = line.trimmed();
        QCOMPARE(got, lines);
    }
}

// Lines in other scripts are laid out by the writer itself: the same faces, glyphs and
// positions (to 1/64 pixel of the 1200 dpi page) as Qt's own layout of the line, or no
// layout at all where the line needs Qt's (direction controls, brackets in right-to-left
// text, joiners, characters no font has).
void TestPdfWriter::linesStandWhereQtPutsThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("laidOutHere");
    QTest::newRow("Japanese around Latin punctuation") << QStringLiteral("坂本龍一 - 戦場のメリークリスマス (1983)") << true;
    QTest::newRow("kerned Latin after Han") << QStringLiteral("坂本龍一 - Title 98 Today AVA") << true;
    QTest::newRow("Chinese") << QStringLiteral("周杰倫 - 晴天, 七里香") << true;
    QTest::newRow("full-width punctuation") << QStringLiteral("宇多田ヒカル「First Love」・ＡＢＣ") << true;
    QTest::newRow("Korean") << QStringLiteral("아이유 - 좋은 날") << true;
    QTest::newRow("Hebrew before Latin") << QStringLiteral("עופרה חזה - Galbi") << true;
    QTest::newRow("Hebrew with points") << QStringLiteral("שָׁלוֹם עֲלֵיכֶם - Song") << true;
    QTest::newRow("Arabic before Latin") << QStringLiteral("فيروز - Nassam") << true;
    QTest::newRow("Latin before Arabic") << QStringLiteral("Fairuz - حبيبي") << true;
    QTest::newRow("Arabic ligature and numbers") << QStringLiteral("لا أحد 12 - 345 سلام 6.7") << true;
    QTest::newRow("numbers between Hebrew words") << QStringLiteral("שיר 1-2 ועוד 3,000 - Live 99") << true;
    QTest::newRow("every script on a line") << QStringLiteral("Björk - 東京 - Москва - Αθήνα - שלום - سلام") << true;
    QTest::newRow("combining marks") << QStringLiteral("Cafe\u0301 Zoe\u0308 - Nguyê\u0303n") << true;
    QTest::newRow("Vietnamese") << QStringLiteral("Nguyễn Văn - Bài ca") << true;
    QTest::newRow("Thai") << QStringLiteral("ธงไชย แมคอินไตย์ - เพื่อเธอ") << true;
    QTest::newRow("Greek and Cyrillic with Han") << QStringLiteral("Σταύρος 東 Дарья 京") << true;
    QTest::newRow("ligatures in the primary font") << QStringLiteral("fine office 東京 ffi") << true;
    QTest::newRow("explicit embedding") << QStringLiteral("\u202Bשלום - Song\u202C") << false;
    QTest::newRow("brackets in right-to-left text") << QStringLiteral("שלום (Live) - Song") << false;
    QTest::newRow("zero width joiner") << QStringLiteral("क\u200Dष - Song") << false;
}

void TestPdfWriter::linesStandWhereQtPutsThem()
{
    QFETCH(QString, text);
    QFETCH(bool, laidOutHere);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(6);
    const int pixels = 100; // 6 points at 1200 dpi
    int objects = 1;
    pdf::PdfFontRegistry fonts([&objects] { return objects++; });
    pdf::PdfFallbacks fallbacks(fonts);
    pdf::PdfFont* primary = fonts.primary(font, pixels);
    QVERIFY(primary);
    pdf::ScriptCache cache;
    pdf::ShapedLine line;
    const auto pairs = [](void*, pdf::PdfFont* f, char32_t a, char32_t b) {
        int kerning = 0;
        return f->pairKerning(a, b, &kerning) ? kerning : pdf::kKernComplex;
    };
    QTextLayout layout(text, font, pdf::qtPageDevice());
    const QTextLine qtLine = pdf::layOutQtLine(layout);
    QVERIFY(qtLine.isValid());

    using Drawn = std::tuple<qint64, qint64, quint32, const pdf::PdfFont*>; // x, y (1/64 px, up), glyph, face
    std::vector<Drawn> qts, ours;
    // Characters that no installed font has (Qt draws boxes) leave the line to Qt.
    bool boxes = false;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const pdf::PdfFont* face = fonts.forRawFont(run.rawFont());
        boxes = boxes || !face;
        if (!face)
            continue;
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            qts.emplace_back(std::llround(positions.at(i).x() * 64),
                             std::llround((qtLine.ascent() - positions.at(i).y()) * 64), glyphs.at(i), face);
        }
    }
    const bool shaped =
        pdf::shapeLine(fallbacks, fallbacks.fontId(font, pixels, primary), primary, font, text, cache, pairs, nullptr, &line);
    QCOMPARE(shaped, laidOutHere && !boxes);
    if (!shaped)
        return;
    for (const pdf::LineGlyph& g : line.glyphs)
        ours.emplace_back(g.x, g.y, g.glyph, g.font);
    std::sort(qts.begin(), qts.end());
    std::sort(ours.begin(), ours.end());
    auto describe = [](const std::vector<Drawn>& drawn) {
        QStringList parts;
        for (const auto& [x, y, glyph, face] : drawn)
            parts.append(QStringLiteral("%1@%2,%3/F%4").arg(glyph).arg(x).arg(y).arg(face->index()));
        return parts.join(u' ');
    };
    // Glyph for glyph in the same faces, each where Qt puts it to 1/64 pixel (0.0003 mm):
    // Qt's HarfBuzz scales each kerning value on its own, a hair apart from the sum.
    bool same = qts.size() == ours.size();
    for (size_t i = 0; same && i < qts.size(); ++i) {
        const auto& [qx, qy, qGlyph, qFace] = qts[i];
        const auto& [x, y, glyph, face] = ours[i];
        same = qGlyph == glyph && qFace == face && std::abs(qx - x) <= 1 && std::abs(qy - y) <= 1;
    }
    QVERIFY2(same, qPrintable(QStringLiteral("Qt:   %1\nours: %2").arg(describe(qts), describe(ours))));
    // The width decides only whether the line may leave its box, to within 0.05 mm
    // (2 pixels of 1/64): an Arabic word joined by cursive attachment ends that much
    // apart from Qt's.
    const qint64 qtWidth = std::llround(qtLine.naturalTextWidth() * 64);
    QVERIFY2(std::abs(line.width - qtWidth) <= 2 * 64,
             qPrintable(QStringLiteral("width %1, Qt's %2 (1/64 pixel)").arg(line.width).arg(qtWidth)));
}

QTEST_MAIN(TestPdfWriter)
#include "tst_pdfwriter.moc"
