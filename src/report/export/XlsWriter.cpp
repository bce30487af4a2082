#include "report/export/XlsWriter.h"

#include "report/export/ChunkedOutput.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileDevice>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QSysInfo>

#include <algorithm>
#include <cstring>
#include <limits>

namespace tarnwick {

namespace {

// Workbook stream (BIFF8).
constexpr int kMaxRecordData = 8224; // bytes of data in one record; more goes on in CONTINUE records
constexpr quint32 kRowsPerSheet = 65536;
constexpr qsizetype kMaxCellUnits = 32767; // UTF-16 units of text in one cell
constexpr int kColumnsPerSheet = 256;
constexpr quint16 kCellXf = 15; // the first cell format, after the 15 style formats

enum RecordId : quint16 {
    kBof = 0x0809,
    kEof = 0x000A,
    kCodePage = 0x0042,
    kWindow1 = 0x003D,
    kFont = 0x0031,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kContinue = 0x003C,
    kExtSst = 0x00FF,
    kDimensions = 0x0200,
    kLabelSst = 0x00FD,
    kWindow2 = 0x023E,
};

// Compound file (version 3, 512-byte sectors).
constexpr qint64 kSectorSize = 512;
constexpr qint64 kMiniStreamCutoff = 4096; // smaller streams would belong in the mini stream
constexpr quint32 kIdsPerSector = kSectorSize / 4;
constexpr quint32 kHeaderFatSlots = 109;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kNoStream = 0xFFFFFFFF;

void put8(QByteArray& out, quint8 value)
{
    out.append(char(value));
}

void put16(QByteArray& out, quint16 value)
{
    const char bytes[2] = {char(value & 0xFF), char(value >> 8)};
    out.append(bytes, 2);
}

void put32(QByteArray& out, quint32 value)
{
    const char bytes[4] = {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF),
                           char(value >> 24)};
    out.append(bytes, 4);
}

void set16(QByteArray& out, qsizetype at, quint16 value)
{
    out[at] = char(value & 0xFF);
    out[at + 1] = char(value >> 8);
}

void set32(QByteArray& out, qsizetype at, quint32 value)
{
    set16(out, at, quint16(value & 0xFFFF));
    set16(out, at + 2, quint16(value >> 16));
}

// Starts a record; returns where its header is, for endRecord.
qsizetype startRecord(QByteArray& out, quint16 id)
{
    const qsizetype at = out.size();
    put16(out, id);
    put16(out, 0);
    return at;
}

void endRecord(QByteArray& out, qsizetype at)
{
    set16(out, at + 2, quint16(out.size() - at - 4));
}

bool fitsOneByte(const char16_t* units, qsizetype count)
{
    return std::all_of(units, units + count, [](char16_t unit) { return unit < 0x100; });
}

// UTF-16 units, either "compressed" (the low byte of each, all below 256) or little-endian.
void putUnits(QByteArray& out, const char16_t* units, qsizetype count, bool compressed)
{
    if (compressed) {
        const qsizetype at = out.size();
        out.resize(at + count);
        char* bytes = out.data() + at;
        for (qsizetype i = 0; i < count; ++i)
            bytes[i] = char(units[i]);
    } else if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        out.append(reinterpret_cast<const char*>(units), count * 2);
    } else {
        for (qsizetype i = 0; i < count; ++i)
            put16(out, units[i]);
    }
}

bool splitsPair(const char16_t* units, qsizetype count, qsizetype at)
{
    return at > 0 && at < count && QChar::isHighSurrogate(units[at - 1]) && QChar::isLowSurrogate(units[at]);
}

// The shared string table: the SST record and its CONTINUE records, built as the strings
// come, each distinct text of a sheet once. Only the texts of the sheet being filled are
// looked up (forgetTexts() at every new sheet): a text that comes again on a later sheet
// is added again, so that the lookup of a million lines stays the size of one sheet's.
// A string whose characters do not fit in the rest of a record goes on in the next
// CONTINUE record after a new flag byte, always between two characters and never inside
// a surrogate pair; its count and flags are never split.
class SharedStrings {
public:
    SharedStrings()
    {
        m_record = startRecord(m_bytes, kSst);
        put32(m_bytes, 0); // references, filled in by records()
        put32(m_bytes, 0); // distinct strings
    }

    quint32 add(const QString& text)
    {
        ++m_references;
        const auto found = m_index.constFind(text);
        if (found != m_index.constEnd())
            return found.value();
        const quint32 index = quint32(m_starts.size());
        m_index.insert(text, index);
        Q_ASSERT(m_bytes.size() <= qsizetype(std::numeric_limits<quint32>::max()));

        const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
        const qsizetype count = text.size();
        const bool compressed = fitsOneByte(units, count);
        const int unitSize = compressed ? 1 : 2;
        const qsizetype firstCharacter = count == 0 ? 0 : (splitsPair(units, count, 1) ? 2 : 1);
        if (room() < 3 + firstCharacter * unitSize)
            nextRecord();
        m_starts.append({quint32(m_bytes.size()), quint16(m_bytes.size() - m_record)});
        put16(m_bytes, quint16(count));
        put8(m_bytes, compressed ? 0x00 : 0x01);
        qsizetype done = 0;
        for (;;) {
            qsizetype fit = std::min<qsizetype>(count - done, room() / unitSize);
            if (splitsPair(units, count, done + fit))
                --fit;
            putUnits(m_bytes, units + done, fit, compressed);
            done += fit;
            if (done == count)
                break;
            nextRecord();
            put8(m_bytes, compressed ? 0x00 : 0x01);
        }
        return index;
    }

    // The texts added so far are not looked up any more (their strings stay in the table).
    void forgetTexts() { m_index = QHash<QString, quint32>(); }

    // The SST and CONTINUE records, complete.
    const QByteArray& records()
    {
        endRecord(m_bytes, m_record);
        set32(m_bytes, 4, m_references);
        set32(m_bytes, 8, quint32(m_starts.size()));
        return m_bytes;
    }

    // The EXTSST record that goes right after the table: where every dsst-th string starts.
    QByteArray extSst(qint64 streamPos) const
    {
        const qsizetype count = m_starts.size();
        const qsizetype perBucket = std::max<qsizetype>(8, (count + 127) / 128);
        QByteArray out;
        const qsizetype at = startRecord(out, kExtSst);
        put16(out, quint16(perBucket));
        for (qsizetype i = 0; i < count; i += perBucket) {
            put32(out, quint32(streamPos + m_starts[i].position));
            put16(out, m_starts[i].inRecord);
            put16(out, 0);
        }
        endRecord(out, at);
        return out;
    }

private:
    // Eight bytes a string: a table of a million strings keeps its index small.
    struct Start {
        quint32 position; // of the string's character count, from the start of the SST record
        quint16 inRecord; // the same from the start of its record
    };

    int room() const { return kMaxRecordData - int(m_bytes.size() - m_record - 4); }

    void nextRecord()
    {
        endRecord(m_bytes, m_record);
        m_record = startRecord(m_bytes, kContinue);
    }

    QByteArray m_bytes;
    qsizetype m_record = 0; // the header of the record being filled
    quint32 m_references = 0;
    QList<Start> m_starts;
    QHash<QString, quint32> m_index;
};

struct Sheet {
    QByteArray cells; // LABELSST records, row by row
    quint32 rows = 0;
    quint16 columns = 0;
};

QString sheetName(qsizetype index)
{
    return index == 0 ? QStringLiteral("Inlay") : QStringLiteral("Inlay %1").arg(index + 1);
}

void putBof(QByteArray& out, quint16 kind)
{
    const qsizetype at = startRecord(out, kBof);
    put16(out, 0x0600); // BIFF8
    put16(out, kind);   // 0x0005 workbook globals, 0x0010 worksheet
    put16(out, 0x0DBB); // build
    put16(out, 0x07CC); // year
    put32(out, 0);      // file history
    put32(out, 0x06);   // lowest BIFF version that can read the file
    endRecord(out, at);
}

void putEof(QByteArray& out)
{
    endRecord(out, startRecord(out, kEof));
}

// The start of the globals up to the sheet list: code page, workbook window, fonts, the
// 15 style formats and the one cell format every cell uses, and the Normal style.
QByteArray globalsHead()
{
    QByteArray out;
    putBof(out, 0x0005);

    qsizetype at = startRecord(out, kCodePage);
    put16(out, 1200); // UTF-16
    endRecord(out, at);

    at = startRecord(out, kWindow1);
    put16(out, 0x0168); // left, top, width, height in twips
    put16(out, 0x001E);
    put16(out, 0x4000);
    put16(out, 0x2000);
    put16(out, 0x0038); // horizontal and vertical scroll bars, sheet tabs
    put16(out, 0);      // active sheet
    put16(out, 0);      // first visible tab
    put16(out, 1);      // selected sheets
    put16(out, 0x0258); // tab bar width ratio
    endRecord(out, at);

    // Four fonts, as the default set of a workbook has (index 4 does not exist in the
    // file's numbering, so a fifth one would be number 5).
    for (int i = 0; i < 4; ++i) {
        at = startRecord(out, kFont);
        put16(out, 200);    // 10 pt in twips
        put16(out, 0);      // not italic, struck out, outlined or shadowed
        put16(out, 0x7FFF); // window text colour
        put16(out, 400);    // normal weight
        put16(out, 0);      // no super- or subscript
        put8(out, 0);       // not underlined
        put8(out, 0);       // family
        put8(out, 0);       // character set
        put8(out, 0);
        const QByteArray name = QByteArrayLiteral("Arial");
        put8(out, quint8(name.size()));
        put8(out, 0); // compressed
        out.append(name);
        endRecord(out, at);
    }

    for (int i = 0; i <= int(kCellXf); ++i) {
        const bool style = i < int(kCellXf);
        at = startRecord(out, kXf);
        put16(out, 0);                       // font
        put16(out, 0);                       // number format General
        put16(out, style ? 0xFFF5 : 0x0001); // locked; style formats: no parent; the cell one: parent 0
        put8(out, 0x20);                     // bottom aligned
        put8(out, 0);                        // no rotation
        put8(out, 0);                        // no indent
        put8(out, style && i > 0 ? 0xF4 : 0x00);
        put32(out, 0);      // no borders
        put32(out, 0);      // border colours, no fill
        put16(out, 0x20C0); // fill colours: window text and window background
        endRecord(out, at);
    }

    at = startRecord(out, kStyle);
    put16(out, 0x8000); // built-in style on format 0
    put8(out, 0);       // Normal
    put8(out, 0xFF);
    endRecord(out, at);
    return out;
}

qsizetype boundSheetSize(const QString& name)
{
    return 4 + 4 + 1 + 1 + 1 + 1 + name.size();
}

void putBoundSheet(QByteArray& out, const QString& name, qint64 sheetPos)
{
    const qsizetype at = startRecord(out, kBoundSheet);
    put32(out, quint32(sheetPos)); // where the sheet's BOF record is in the stream
    put8(out, 0);                  // visible
    put8(out, 0);                  // worksheet
    put8(out, quint8(name.size()));
    put8(out, 0); // compressed: the names are ASCII
    out.append(name.toLatin1());
    endRecord(out, at);
}

// A sheet is its head (BOF, DIMENSIONS), its cells and its tail (WINDOW2, EOF).
QByteArray sheetHead(const Sheet& sheet)
{
    QByteArray out;
    putBof(out, 0x0010);

    qsizetype at = startRecord(out, kDimensions);
    put32(out, 0);             // first row
    put32(out, sheet.rows);    // last row + 1
    put16(out, 0);             // first column
    put16(out, sheet.columns); // last column + 1
    put16(out, 0);
    endRecord(out, at);
    return out;
}

QByteArray sheetTail(bool first)
{
    QByteArray out;
    const qsizetype at = startRecord(out, kWindow2);
    // Grid, headers, zeros, default grid colour, outline symbols; the first sheet is the
    // selected and shown one.
    put16(out, first ? 0x06B6 : 0x00B6);
    put16(out, 0); // top row
    put16(out, 0); // left column
    put16(out, 0x0040);
    put16(out, 0);
    put16(out, 0); // zoom in page break preview: default
    put16(out, 0); // zoom in normal view: default
    put16(out, 0);
    put16(out, 0);
    endRecord(out, at);

    putEof(out);
    return out;
}

// Bytes to the output a slice at a time: a part of many megabytes is not copied whole
// into the output's buffer.
void appendInSlices(ChunkedOutput& out, QByteArrayView bytes)
{
    constexpr qsizetype kSlice = 64 * 1024;
    for (qsizetype at = 0; at < bytes.size() && out.ok(); at += kSlice) {
        out.buffer().append(bytes.sliced(at, std::min(kSlice, bytes.size() - at)));
        out.flushIfFull();
    }
}

// The workbook stream in a compound file: header, the stream's sectors, one directory
// sector (Root Entry and "Workbook"), the FAT, and DIFAT sectors for the FAT sectors past
// the 109 that the header lists. The stream comes in parts, written one after the other
// as they are (the cells and the string table are not copied into one stream first).
void writeCompoundFile(ChunkedOutput& out, const QList<QByteArrayView>& streamParts)
{
    qint64 streamSize = 0;
    for (const QByteArrayView part : streamParts)
        streamSize += part.size();
    const quint32 streamSectors = quint32((streamSize + kSectorSize - 1) / kSectorSize);
    const quint32 directorySectors = 1;
    quint32 fatSectors = 0;
    quint32 difatSectors = 0;
    for (;;) {
        const quint32 total = streamSectors + directorySectors + fatSectors + difatSectors;
        const quint32 fat = (total + kIdsPerSector - 1) / kIdsPerSector;
        const quint32 difat =
            fat > kHeaderFatSlots ? (fat - kHeaderFatSlots + kIdsPerSector - 2) / (kIdsPerSector - 1) : 0;
        if (fat == fatSectors && difat == difatSectors)
            break;
        fatSectors = fat;
        difatSectors = difat;
    }
    const quint32 directoryStart = streamSectors;
    const quint32 fatStart = directoryStart + directorySectors;
    const quint32 difatStart = fatStart + fatSectors;

    QByteArray header;
    header.reserve(kSectorSize);
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(16, '\0'); // class id
    put16(header, 0x003E);   // minor version
    put16(header, 0x0003);   // major version 3: 512-byte sectors
    put16(header, 0xFFFE);   // little-endian
    put16(header, 9);        // sector size 2^9
    put16(header, 6);        // mini sector size 2^6
    header.append(6, '\0');
    put32(header, 0); // directory sectors: always 0 in version 3
    put32(header, fatSectors);
    put32(header, directoryStart);
    put32(header, 0); // transactions: none
    put32(header, quint32(kMiniStreamCutoff));
    put32(header, kEndOfChain); // no mini FAT
    put32(header, 0);
    put32(header, difatSectors > 0 ? difatStart : kEndOfChain);
    put32(header, difatSectors);
    for (quint32 i = 0; i < kHeaderFatSlots; ++i)
        put32(header, i < fatSectors ? fatStart + i : kFreeSector);

    QByteArray directory;
    directory.reserve(kSectorSize);
    const auto putEntry = [&directory](const QString& name, quint8 type, quint32 child, quint32 start, quint64 size) {
        const qsizetype at = directory.size();
        for (const QChar c : name)
            put16(directory, c.unicode());
        directory.append(64 - name.size() * 2, '\0');
        put16(directory, name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
        put8(directory, type);
        put8(directory, type == 0 ? 0 : 1); // black
        put32(directory, kNoStream);        // left sibling
        put32(directory, kNoStream);        // right sibling
        put32(directory, child);
        directory.append(16 + 4 + 8 + 8, '\0'); // class id, state, times
        put32(directory, start);
        put32(directory, quint32(size));
        put32(directory, quint32(size >> 32));
        Q_ASSERT(directory.size() - at == 128);
    };
    putEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    putEntry(QStringLiteral("Workbook"), 2, kNoStream, 0, quint64(streamSize));
    putEntry(QString(), 0, kNoStream, 0, 0);
    putEntry(QString(), 0, kNoStream, 0, 0);

    QByteArray fat;
    fat.reserve(qsizetype(fatSectors) * kSectorSize);
    for (quint32 i = 0; i + 1 < streamSectors; ++i)
        put32(fat, i + 1);
    put32(fat, kEndOfChain); // the stream's last sector
    put32(fat, kEndOfChain); // the directory
    for (quint32 i = 0; i < fatSectors; ++i)
        put32(fat, kFatSector);
    for (quint32 i = 0; i < difatSectors; ++i)
        put32(fat, kDifatSector);
    while (fat.size() < qsizetype(fatSectors) * kSectorSize)
        put32(fat, kFreeSector);

    QByteArray difat;
    difat.reserve(qsizetype(difatSectors) * kSectorSize);
    for (quint32 i = 0; i < difatSectors; ++i) {
        for (quint32 slot = 0; slot < kIdsPerSector - 1; ++slot) {
            const quint32 listed = kHeaderFatSlots + i * (kIdsPerSector - 1) + slot;
            put32(difat, listed < fatSectors ? fatStart + listed : kFreeSector);
        }
        put32(difat, i + 1 < difatSectors ? difatStart + i + 1 : kEndOfChain);
    }

    const QByteArray streamTail(qsizetype(streamSectors) * kSectorSize - streamSize, '\0');
    appendInSlices(out, header);
    for (const QByteArrayView part : streamParts)
        appendInSlices(out, part);
    for (const QByteArray* part : std::initializer_list<const QByteArray*>{&streamTail, &directory, &fat, &difat})
        appendInSlices(out, *part);
}

} // namespace

struct XlsWriter::Workbook {
    SharedStrings strings;
    QList<Sheet> sheets{Sheet()};
    quint64 lines = 0;
    bool lineTooLong = false;
};

XlsWriter::XlsWriter() = default;
XlsWriter::~XlsWriter() = default;

void XlsWriter::begin(QIODevice& device)
{
    m_device = &device;
    m_book = std::make_unique<Workbook>();
}

void XlsWriter::line(const QString& text)
{
    if (!m_book)
        return;
    Workbook& book = *m_book;
    const quint32 row = quint32(book.lines % kRowsPerSheet);
    if (book.lines > 0 && row == 0) {
        book.sheets.append(Sheet());
        book.strings.forgetTexts();
    }
    ++book.lines;
    Sheet& sheet = book.sheets.last();

    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype count = text.size();
    qsizetype done = 0;
    quint16 column = 0;
    do {
        if (column == kColumnsPerSheet) {
            book.lineTooLong = true;
            return;
        }
        qsizetype length = std::min(kMaxCellUnits, count - done);
        if (splitsPair(units, count, done + length))
            --length;
        const quint32 index = book.strings.add(length == count ? text : text.mid(done, length));
        const qsizetype at = startRecord(sheet.cells, kLabelSst);
        put16(sheet.cells, quint16(row));
        put16(sheet.cells, column);
        put16(sheet.cells, kCellXf);
        put32(sheet.cells, index);
        endRecord(sheet.cells, at);
        done += length;
        ++column;
    } while (done < count);
    sheet.rows = row + 1;
    sheet.columns = std::max(sheet.columns, column);
}

bool XlsWriter::finish(QString* error)
{
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!m_device || !m_book)
        return fail(QCoreApplication::translate("XlsWriter", "The spreadsheet was not started."));
    const std::unique_ptr<Workbook> book = std::move(m_book);
    QIODevice& device = *m_device;
    m_device = nullptr;
    if (book->lineTooLong)
        return fail(QCoreApplication::translate(
                        "XlsWriter", "A track line is longer than a row of a spreadsheet holds (%1 characters).")
                        .arg(kMaxCellUnits * kColumnsPerSheet));

    book->strings.forgetTexts();

    // Where everything goes in the stream: the globals (head, sheet list, string table,
    // its index, EOF), then the sheets one after the other.
    const QByteArray head = globalsHead();
    qint64 boundSheets = 0;
    for (qsizetype i = 0; i < book->sheets.size(); ++i)
        boundSheets += boundSheetSize(sheetName(i));
    const qint64 sstPos = head.size() + boundSheets;
    const QByteArray& sst = book->strings.records();
    QByteArray globalsTail = book->strings.extSst(sstPos);
    putEof(globalsTail);
    const qint64 globalsSize = sstPos + sst.size() + globalsTail.size();

    QByteArray sheetList;
    QList<QByteArray> frames; // each sheet's head and tail
    qint64 sheetPos = globalsSize;
    for (qsizetype i = 0; i < book->sheets.size(); ++i) {
        const Sheet& sheet = book->sheets[i];
        putBoundSheet(sheetList, sheetName(i), sheetPos);
        frames.append(sheetHead(sheet));
        frames.append(sheetTail(i == 0));
        sheetPos += frames[2 * i].size() + sheet.cells.size() + frames[2 * i + 1].size();
    }
    Q_ASSERT(head.size() + sheetList.size() == sstPos);
    QList<QByteArrayView> stream{head, sheetList, sst, globalsTail};
    for (qsizetype i = 0; i < book->sheets.size(); ++i)
        stream << QByteArrayView(frames[2 * i]) << QByteArrayView(book->sheets[i].cells)
               << QByteArrayView(frames[2 * i + 1]);
    // A stream under the cutoff would have to live in the mini stream; zeros after the
    // last EOF record keep it a normal stream.
    const QByteArray padding(std::max<qint64>(0, kMiniStreamCutoff - sheetPos), '\0');
    stream << QByteArrayView(padding);

    // The same way to the device as the other formats: every byte offered until the
    // device refuses, and a file's own buffer handed on, with the system's reason.
    ChunkedOutput out;
    out.begin(device);
    writeCompoundFile(out, stream);
    return out.finish(error);
}

} // namespace tarnwick
