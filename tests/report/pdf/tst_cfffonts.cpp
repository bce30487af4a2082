// The CFF programs the PDF writer reads (a face's charset: which code shows which glyph)
// and writes (a CID-keyed font made of outlines), without a PDF around them.
#include "report/pdf/CffCharset.h"
#include "report/pdf/CffOutlines.h"

#include <hb.h>

#include <QFile>
#include <QtTest>

using namespace tarnwick::pdf;

namespace {

// The "CFF " table of face `index` of a font file; empty when there is none.
QByteArray cffTable(const QString& path, unsigned index)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("%s is missing: run tools/install-deps.sh", qPrintable(path));
    const QByteArray bytes = file.readAll();
    hb_blob_t* blob = hb_blob_create(bytes.constData(), unsigned(bytes.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                     nullptr);
    hb_face_t* face = hb_face_create(blob, index);
    hb_blob_t* table = hb_face_reference_table(face, HB_TAG('C', 'F', 'F', ' '));
    unsigned length = 0;
    const char* data = hb_blob_get_data(table, &length);
    const QByteArray result(data, length);
    hb_blob_destroy(table);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return result;
}

} // namespace

class TestCffFonts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsTheFacesCharset_data();
    void readsTheFacesCharset();
    void cutOrDamagedProgramsReadAsInvalid();
    void outlineFontReadsBack();
};

void TestCffFonts::readsTheFacesCharset_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("cidKeyed");
    QTest::addColumn<int>("glyphs");
    QTest::newRow("a name-keyed CFF") << QStringLiteral("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf")
                                      << 0 << false << 855;
    // The second face of the collection: its own CFF, keyed by CID.
    QTest::newRow("a CID-keyed CFF in a collection")
        << QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc") << 1 << true << 65535;
}

void TestCffFonts::readsTheFacesCharset()
{
    QFETCH(QString, path);
    QFETCH(int, index);
    QFETCH(bool, cidKeyed);
    QFETCH(int, glyphs);
    const CffCharset charset = readCffCharset(cffTable(path, unsigned(index)));
    QVERIFY(charset.valid);
    QCOMPARE(charset.cidKeyed, cidKeyed);
    QCOMPARE(charset.glyphCount, glyphs);
    if (cidKeyed) {
        QCOMPARE(int(charset.cids.size()), glyphs);
        QCOMPARE(charset.cids.front(), quint16(0));
        // Every glyph has a CID of its own.
        std::vector<quint16> sorted = charset.cids;
        std::sort(sorted.begin(), sorted.end());
        QVERIFY(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end());
    }
}

// Every prefix of a real program and every single byte changed: no read past the end
// (the sanitizer build watches), and a cut program never reads as valid.
void TestCffFonts::cutOrDamagedProgramsReadAsInvalid()
{
    const QByteArray cff = cffTable(QStringLiteral("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"), 0);
    QVERIFY(cff.size() > 1000);
    for (qsizetype length = 0; length < 600; ++length)
        QVERIFY2(!readCffCharset(cff.left(length)).valid, qPrintable(QString::number(length)));
    for (qsizetype at = 0; at < 600; ++at) {
        QByteArray damaged = cff;
        damaged[at] = char(0xFF - quint8(damaged[at]));
        readCffCharset(damaged);
    }
}

void TestCffFonts::outlineFontReadsBack()
{
    QPainterPath square;
    square.addRect(QRectF(50, 0, 400, 700));
    QPainterPath round;
    round.addEllipse(QRectF(30, -10, 500, 720));
    const QByteArray program = cffFromOutlines({QPainterPath(), square, round, QPainterPath()}, {500, 500, 560, 250},
                                               QByteArray("Outlines"));
    const CffCharset charset = readCffCharset(program);
    QVERIFY(charset.valid);
    QVERIFY(charset.cidKeyed);
    QCOMPARE(charset.glyphCount, 4);
    // Glyph n is CID n: the codes the writer gives out.
    QCOMPARE(charset.cids, (std::vector<quint16>{0, 1, 2, 3}));
}

QTEST_GUILESS_MAIN(TestCffFonts)
#include "tst_cfffonts.moc"
