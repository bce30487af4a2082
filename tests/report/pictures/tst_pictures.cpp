// Loading background pictures by their content: bitmaps of each kind decode to the
// right pixels and draw stretched into their target with their transparency, and every
// damaged, foreign or missing file gives a null picture and a message naming the file.
#include "report/pictures/Picture.h"
#include "report/pictures/PictureFixtures.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tarnwick;
using namespace tarnwick::test;

namespace {

// Left half red, right half blue, the bottom eight rows green.
QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(kRed);
    QPainter painter(&image);
    // The right half gets width - width / 2 columns so an odd width leaves no gap: for a width of
    // 301 the blue starts at column 150 and covers 151 columns, up to column 300. The green rows
    // are painted last, so they lie over both halves.
    painter.fillRect(width / 2, 0, width - width / 2, height, kBlue);
    painter.fillRect(0, height - 8, width, 8, kGreen);
    return image;
}

QByteArray encodeWithQt(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    // Quality 95 matches writeJpeg; an empty result when Qt cannot write the format is caught by
    // the callers' QVERIFY(!data.isEmpty()).
    if (!image.save(&buffer, format, 95))
        return {};
    return data;
}

QColor grey(const QColor& c)
{
    // qGray weights red, green and blue as 11, 16 and 5 out of 32, so kRed becomes (87, 87, 87). A
    // grayscale JPEG should decode to these values.
    const int g = qGray(c.rgb());
    return QColor(g, g, g);
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    // Only red, green and blue are compared; alpha is ignored.
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

QByteArray describe(const char* where, const QColor& actual, const QColor& expected)
{
    // Builds the QVERIFY2 failure text with both colours in #rrggbb form.
    return QByteArray(where) + ": got " + actual.name().toLatin1() + ", expected " + expected.name().toLatin1();
}

} // namespace

// Every slot writes its files into m_dir, which is removed together with its contents when the
// test object is destroyed.
class TestPictures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void bitmaps_data();
    void bitmaps();
    void refused_data();
    void refused();
    void missingFileOrFolder();
    void damagedFilesNeverCrash_data();
    void damagedFilesNeverCrash();

private:
    QString write(const QString& name, const QByteArray& data);
    QTemporaryDir m_dir;
};

void TestPictures::initTestCase()
{
    // Every other slot writes into this directory, so the whole test stops here if it could not be
    // created.
    QVERIFY(m_dir.isValid());
}

QString TestPictures::write(const QString& name, const QByteArray& data)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    // Truncate matters because names are reused: cover.jpg appears in two rows and damaged.bin in
    // every round. Without it, a shorter file would keep the tail of the previous one. An empty
    // path signals an open or write failure, and callers check for it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return {};
    return path;
}

void TestPictures::bitmaps_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("left"); // at a quarter of the width, half the height
    QTest::addColumn<QColor>("right");
    QTest::addColumn<QColor>("bottom"); // half the width, four rows from the bottom
    QTest::addColumn<int>("tolerance");

    const QImage small = pattern(64, 48);
    // Qt's own encoder is used when it has a jpg writer, so at least one row checks a file from
    // another encoder. Without the writer, the row falls back to libjpeg so it still runs.
    const QByteArray qtJpeg = QImageWriter::supportedImageFormats().contains("jpg")
                                  ? encodeWithQt(small, "JPG")
                                  : writeJpeg(small, JpegStyle::Baseline);
    // A tolerance of 40 leaves room for the colour error of lossy JPEG at quality 95.
    QTest::newRow("JPEG") << "cover.jpg" << qtJpeg << "JPEG" << QSize(64, 48) << kRed << kBlue << kGreen << 40;
    // Neither 301 nor 203 is a multiple of 8, so the last blocks are only partly filled and the
    // decoded picture must be cropped to the declared size.
    QTest::newRow("JPEG of odd size") << "odd.jpeg" << writeJpeg(pattern(301, 203), JpegStyle::Baseline) << "JPEG"
                                      << QSize(301, 203) << kRed << kBlue << kGreen << 40;
    // Only luminance survives, so the expected colours are their grey values, checked more tightly
    // than colour JPEGs.
    QTest::newRow("JPEG grayscale") << "grey.jpg" << writeJpeg(small, JpegStyle::Grayscale) << "JPEG" << QSize(64, 48)
                                    << grey(kRed) << grey(kBlue) << grey(kGreen) << 12;
    QTest::newRow("JPEG progressive") << "progressive.jpg" << writeJpeg(small, JpegStyle::Progressive) << "JPEG"
                                      << QSize(64, 48) << kRed << kBlue << kGreen << 40;
    QTest::newRow("JPEG CMYK from Adobe") << "print.jpg" << writeJpeg(small, JpegStyle::AdobeCmyk) << "JPEG"
                                          << QSize(64, 48) << kRed << kBlue << kGreen << 40;
    // Large enough to exercise a big decode, yet far below the 30000 x 30000 that refused_data
    // expects to be rejected as too large.
    QTest::newRow("JPEG 3000 x 2000") << "photo.jpg" << writeJpeg(pattern(3000, 2000), JpegStyle::Baseline) << "JPEG"
                                      << QSize(3000, 2000) << kRed << kBlue << kGreen << 40;

    // The .jpg name with BMP bytes shows the kind comes from the content, not the extension. BMP
    // is lossless, so the tolerance is 0.
    QTest::newRow("BMP named .jpg") << "cover.jpg" << encodeWithQt(small, "BMP") << "BMP" << QSize(64, 48) << kRed
                                    << kBlue << kGreen << 0;

    QImage translucent(64, 48, QImage::Format_ARGB32);
    translucent.fill(Qt::transparent);
    {
        QPainter painter(&translucent);
        // Source composition writes the half-transparent blue as is, instead of blending it onto
        // the transparent fill.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(32, 0, 32, 48, QColor(0, 0, 255, 128));
        painter.fillRect(0, 40, 64, 8, kGreen);
    }
    // Transparent areas show the white canvas. Blue at alpha 128 over white gives 255 * (1 -
    // 128/255) = 127 for red and green, so (127, 127, 255); a tolerance of 3 absorbs rounding.
    QTest::newRow("PNG with alpha") << "cover.png" << encodeWithQt(translucent, "PNG") << "PNG" << QSize(64, 48)
                                    << kWhite << QColor(127, 127, 255) << kGreen << 3;

    // The GIF holds only two colours and no green rows. The bottom sample at x 32 is the split
    // column, which already has the right colour, so it expects blue.
    QTest::newRow("GIF") << "cover.gif" << twoColourGif(64, 48, 32, kRed, kBlue) << "GIF" << QSize(64, 48) << kRed
                         << kBlue << kBlue << 0;

    QImage masked(32, 32, QImage::Format_ARGB32);
    masked.fill(kRed);
    // The top 24 rows of the left half become fully transparent, so iconWithMask masks them out.
    // The left sample at (8, 16) falls there and must show the white canvas.
    for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 16; ++x)
            masked.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
    // The bottom 8 rows are green across the full width, covering the bottom sample at (16, 28).
    for (int y = 24; y < 32; ++y) {
        for (int x = 0; x < 32; ++x)
            masked.setPixelColor(x, y, kGreen);
    }
    QTest::newRow("ICO with mask") << "cover.ico" << iconWithMask(masked) << "ICO" << QSize(32, 32) << kWhite << kRed
                                   << kGreen << 0;
}

void TestPictures::bitmaps()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, data);
    QFETCH(QString, kind);
    QFETCH(QSize, size);
    QFETCH(QColor, left);
    QFETCH(QColor, right);
    QFETCH(QColor, bottom);
    QFETCH(int, tolerance);
    QVERIFY(!data.isEmpty());
    const QString path = write(fileName, data);
    QVERIFY(!path.isEmpty());

    QString error;
    const Picture picture = loadPicture(path, &error);
    QVERIFY2(!picture.isNull(), qPrintable(error));
    QCOMPARE(picture.kind(), kind);
    QCOMPARE(picture.pixelSize(), size);
    // A bitmap reports the same size at 300 dpi as at the default, unlike a metafile.
    QCOMPARE(picture.pixelSize(300), size); // a bitmap's own size, whatever the resolution

    // Drawn into a target inside a white margin: the picture fills the target and only it.
    const int margin = 10;
    QImage canvas(size.width() + 2 * margin, size.height() + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(kWhite);
    QPainter painter(&canvas);
    // The target equals the picture's own size, so pixels map one to one and the sample points are
    // exact.
    picture.draw(painter, QRectF(margin, margin, size.width(), size.height()));
    painter.end();
    const auto at = [&](int x, int y) { return canvas.pixelColor(margin + x, margin + y); };
    const int w = size.width(), h = size.height();
    QVERIFY2(near(at(w / 4, h / 2), left, tolerance), describe("left", at(w / 4, h / 2), left));
    QVERIFY2(near(at(3 * w / 4, h / 2), right, tolerance), describe("right", at(3 * w / 4, h / 2), right));
    QVERIFY2(near(at(w / 2, h - 4), bottom, tolerance), describe("bottom", at(w / 2, h - 4), bottom));
    // (5, 5) and the point 15 pixels past the target's far corner both lie in the margin, which
    // must stay white.
    QCOMPARE(canvas.pixelColor(margin / 2, margin / 2), kWhite);
    QCOMPARE(canvas.pixelColor(canvas.width() - margin / 2, canvas.height() - margin / 2), kWhite);
}

void TestPictures::refused_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason"); // the end of the message, after the file's name

    const QImage small = pattern(64, 48);
    // Big enough that half of it ends inside the compressed pixels, where libjpeg only
    // warns and would hand back a picture grey at the bottom.
    const QByteArray jpeg = writeJpeg(pattern(640, 480), JpegStyle::Baseline);
    // This check keeps the cut at half the size inside the entropy-coded data, not in the headers.
    QVERIFY(jpegScanStart(jpeg) < jpeg.size() / 2);
    const QByteArray bmp = encodeWithQt(small, "BMP");
    // A fixed seed makes the garbled and noise rows identical on every run.
    QRandomGenerator random(20240611);

    QTest::newRow("empty file") << "empty.jpg" << QByteArray() << "the file is empty";
    QTest::newRow("text named .jpg") << "notes.jpg" << QByteArray("Track list, side A:\n1. Overture\n")
                                     << "its content is in no picture format";
    QTest::newRow("JPEG cut in half") << "half.jpg" << jpeg.left(jpeg.size() / 2) << "Premature end of JPEG file";

    QByteArray garbled = jpeg;
    const int scan = jpegScanStart(jpeg);
    QVERIFY(scan > 0);
    // Up to 300 bytes after the scan header are overwritten, stopping 2 bytes before the end so
    // the end-of-image marker survives.
    for (int i = scan; i < qMin(scan + 300, int(jpeg.size()) - 2); ++i) // the end marker stays
        garbled[i] = char(random.bounded(256));
    QTest::newRow("JPEG with garbage after its header") << "garbled.jpg" << garbled << "Corrupt JPEG data";

    QByteArray noise("\xFF\xD8\xFF", 3);
    for (int i = 0; i < 4000; ++i)
        noise.append(char(random.bounded(256)));
    // An empty reason accepts any message. The check in refused() that some reason follows the
    // prefix still applies.
    QTest::newRow("random bytes after a JPEG magic") << "noise.jpg" << noise << "";

    QByteArray huge = jpeg;
    // 0xFF 0xC0 is the baseline start-of-frame marker. After it come a 2-byte length and a 1-byte
    // precision, so the big-endian height sits at sof + 5 and the width at sof + 7.
    const int sof = int(huge.indexOf("\xFF\xC0"));
    QVERIFY(sof > 0);
    huge[sof + 5] = char(30000 >> 8); // height
    huge[sof + 6] = char(30000 & 0xFF);
    huge[sof + 7] = char(30000 >> 8); // width
    huge[sof + 8] = char(30000 & 0xFF);
    QTest::newRow("JPEG declaring 30000 x 30000")
        << "huge.jpg" << huge << "the picture is too large (30000 x 30000 pixels";

    // The BMP file header declares the file size, so the expected message carries both that size
    // and the halved size.
    QTest::newRow("BMP cut in half") << "half.bmp" << bmp.left(bmp.size() / 2)
                                     << QStringLiteral(
                                            "the file is cut off: its header declares %1 bytes but only %2 are "
                                            "present")
                                            .arg(bmp.size())
                                            .arg(bmp.size() / 2);
    QTest::newRow("BMP one byte short") << "short.bmp" << bmp.left(bmp.size() - 1) << "the file is cut off";
    QByteArray wideBmp = bmp;
    // The width is the little-endian field 18 bytes into a BMP: a 14-byte file header plus the
    // 4-byte header size. Its high bytes are already 0 for a width of 64.
    wideBmp[18] = char(30000 & 0xFF);
    wideBmp[19] = char(30000 >> 8);
    QTest::newRow("BMP declaring 30000 wide") << "wide.bmp" << wideBmp << "the picture is too large (30000 x 48 pixels";

    const QByteArray png = encodeWithQt(small, "PNG");
    QTest::newRow("PNG cut in half") << "half.png" << png.left(png.size() / 2) << "Unable to read image data";
    const QByteArray gif = twoColourGif(64, 48, 32, kRed, kBlue);
    QTest::newRow("GIF cut in half") << "half.gif" << gif.left(gif.size() / 2)
                                     << "the file is cut off before the end of its first image";
    const QByteArray ico = iconWithMask(small.scaled(32, 32));
    QTest::newRow("ICO cut in half") << "half.ico" << ico.left(ico.size() / 2) << "";

    // A 44-byte buffer holding a record type of 1 in its first byte and the " EMF" signature at
    // offset 40 is enough to be recognised as an enhanced metafile.
    QByteArray emf(44, '\0');
    emf[0] = 1;
    emf.replace(40, 4, " EMF");
    QTest::newRow("enhanced metafile") << "drawing.emf" << emf << "enhanced metafiles (EMF) are not supported";
}

void TestPictures::refused()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    const QString path = write(fileName, data);
    QVERIFY(!path.isEmpty());

    QString error;
    const Picture picture = loadPicture(path, &error);
    // A refused load must give a fully empty picture: null, no kind and an invalid size.
    QVERIFY(picture.isNull());
    QVERIFY(picture.kind().isEmpty());
    QCOMPARE(picture.pixelSize(), QSize());
    const QString prefix = path + QStringLiteral(" cannot be read as a picture: ");
    QVERIFY2(error.startsWith(prefix), qPrintable(error));
    QVERIFY2(error.size() > prefix.size(), qPrintable(error)); // some reason is given
    // The reason is matched as the start of the text that follows the prefix containing the file's
    // path.
    QVERIFY2(error.mid(prefix.size()).startsWith(reason), qPrintable(error));
}

void TestPictures::missingFileOrFolder()
{
    const QString missing = m_dir.filePath(QStringLiteral("gone.jpg"));
    QString error;
    QVERIFY(loadPicture(missing, &error).isNull());
    QCOMPARE(error, missing + QStringLiteral(" cannot be read as a picture: the file does not exist"));

    // The folder's .jpg name makes sure a directory is refused even when its name looks like a
    // picture.
    const QString folder = m_dir.filePath(QStringLiteral("covers.jpg"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(loadPicture(folder, &error).isNull());
    QCOMPARE(error, folder + QStringLiteral(" cannot be read as a picture: it is a folder, not a file"));

    // A device that never ends and a named pipe without a writer: refused at once.
    const QString pipe = m_dir.filePath(QStringLiteral("pipe.jpg"));
    // mkfifo makes this slot POSIX-only.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    // Reading /dev/zero never ends, and the pipe has no writer. Both must be refused with the same
    // message.
    for (const QString& special : {QStringLiteral("/dev/zero"), pipe}) {
        QVERIFY(loadPicture(special, &error).isNull());
        QCOMPARE(error, special + QStringLiteral(" cannot be read as a picture: it is not a plain file (a device, a "
                                                 "pipe or a socket)"));
    }

    QVERIFY(loadPicture(missing, nullptr).isNull()); // no message wanted: no crash either
}

void TestPictures::damagedFilesNeverCrash_data()
{
    QTest::addColumn<QByteArray>("original");

    // The colour has alpha 180, so formats that keep alpha (PNG, ICO) and those that drop it both
    // start from the same pixels.
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 40, 180));
    QTest::newRow("JPEG") << writeJpeg(image, JpegStyle::Baseline);
    QTest::newRow("JPEG progressive") << writeJpeg(image, JpegStyle::Progressive);
    QTest::newRow("JPEG CMYK") << writeJpeg(image, JpegStyle::AdobeCmyk);
    QTest::newRow("BMP") << encodeWithQt(image, "BMP");
    QTest::newRow("PNG") << encodeWithQt(image, "PNG");
    QTest::newRow("ICO") << iconWithMask(image.scaled(16, 16));
    QTest::newRow("GIF") << twoColourGif(20, 10, 5, kRed, kBlue);

    WmfBuilder wmf;
    // Slot 0 gets the pen and slot 1 a brush of style 2 with hatch 3.
    wmf.setWindowOrg(0, 0).setWindowExt(100, 100).createPen(0, 3, kBlue).select(0).createBrush(kRed, 2, 3).select(1);
    wmf.rectangle(1, 1, 50, 50).ellipse(10, 10, 90, 60).polygon({{0, 0}, {50, 90}, {90, 10}});
    wmf.polyPolygon({{{0, 0}, {9, 9}, {0, 9}}, {{5, 5}, {7, 7}, {5, 7}}});
    // SaveDC comes before the font and is undone by the RestoreDC(-1) on the next line, so damaged
    // files also exercise the saved-state stack.
    wmf.saveDc().createFont(-12, "Sans").select(2).textOut(3, 3, "Side A");
    wmf.extTextOut(5, 50, 6, QRect(0, 40, 50, 20), "Side B", {5, 5, 5, 5, 5, 5}).restoreDc(-1);
    // 0x081A is the pie record, drawn as the top right quarter in tst_wmfplayer. 0x0415 is
    // ExcludeClipRect.
    wmf.record(0x081A, {0, 50, 50, 100, 100, 100, 0, 0}).record(0x0415, {60, 60, 40, 40});
    wmf.stretchDib(QRect(10, 10, 30, 30), QRect(0, 0, 40, 30), dib24(image.convertToFormat(QImage::Format_RGB32)));
    wmf.deleteObject(2);
    // A table of 4 holds the pen, the brush and the font in slots 0 to 2.
    QTest::newRow("WMF placeable") << wmf.placeable(QRect(0, 0, 100, 100), 96, 4);
    QTest::newRow("WMF standard") << wmf.standard(4);
}

// Bytes overwritten, bits flipped, files cut short: whatever comes of it, the result is
// either a picture that draws or a null picture with a message naming the file.
void TestPictures::damagedFilesNeverCrash()
{
    QFETCH(QByteArray, original);
    QVERIFY(!original.isEmpty());
    // The seed comes from the row's tag, so each format gets different damage that is still the
    // same on every run.
    QRandomGenerator random(quint32(qHash(QByteArray(QTest::currentDataTag()))));
    int refused = 0;
    for (int round = 0; round < 150; ++round) {
        QByteArray data = original;
        // One kind of damage is chosen per round, applied 1 to 6 times. Truncation can empty the
        // data, which ends the loop early.
        const int damage = random.bounded(3);
        for (int i = 1 + random.bounded(6); i > 0 && !data.isEmpty(); --i) {
            // The position is drawn from the current size, so edits after a truncation stay inside
            // the shortened data.
            const int at = random.bounded(int(data.size()));
            if (damage == 0)
                data[at] = char(random.bounded(256));
            else if (damage == 1)
                data[at] = char(data[at] ^ (1 << random.bounded(8)));
            else
                data.truncate(at);
        }
        const QString path = write(QStringLiteral("damaged.bin"), data);
        QVERIFY(!path.isEmpty());
        QString error;
        const Picture picture = loadPicture(path, &error);
        if (picture.isNull()) {
            ++refused;
            QVERIFY2(error.startsWith(path + QStringLiteral(" cannot be read as a picture: ")), qPrintable(error));
            continue;
        }
        // A picture that loads despite the damage must have a non-empty size and must draw without
        // crashing.
        QVERIFY(!picture.pixelSize().isEmpty());
        QImage canvas(60, 40, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(kWhite);
        QPainter painter(&canvas);
        picture.draw(painter, QRectF(5, 5, 50, 30));
    }
    // If no round was ever refused, the damage never reached any check and the test proves
    // nothing.
    QVERIFY(refused > 0); // the damage did reach the loader's checks
}

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
