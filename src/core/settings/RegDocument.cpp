/*
 * Reads a REGEDIT4 settings file into sections: one per key line, plus a first section for the
 * lines above any key. Each section holds entries that keep the bytes of their lines as read.
 * parse checks the header line and hands the rest to parseLines, which sorts lines into runs of
 * blank, comment and junk lines and into value entries with their continuation lines, decoding
 * each line on its own with decodeLine. value, problems and problemWith read those entries, and
 * reasonOf works a problem's reason out again from the stored bytes. setValue rewrites or inserts
 * entries with lines from formatValue in the file's kind of line end, and toBytes joins every
 * stored line with LF.
 */
#include "core/settings/RegDocument.h"

#include <QStringDecoder>

#include <algorithm>

namespace tarnwick {

namespace {

// Compared case-sensitively with the first line once a UTF-8 BOM, one CR and ASCII blanks are
// stripped, so "regedit4" is refused. setValue also writes it as the first line of an empty
// document.
constexpr QLatin1StringView kHeader{"REGEDIT4"};
// Long hex values are wrapped like regedit does, with a trailing backslash.
constexpr qsizetype kHexLineWidth = 78;

// Lines are split at LF only, so in a CRLF file each line ends in one CR; only that one CR is
// taken off.
QStringView withoutCr(QStringView line)
{
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}

QString normalizedKey(QStringView path)
{
    // Trailing backslashes are dropped, so "[HKEY_CURRENT_USER\X\]" and "HKEY_CURRENT_USER\X" name
    // the same key; backslashes inside the path stay as they are.
    path = path.trimmed();
    while (path.endsWith(u'\\'))
        path.chop(1);
    return path.toString();
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool isHexText(QStringView s)
{
    // Empty text is refused, so "dword:" with no digits and "hex():" do not read as zero.
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!(c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

// A quoted string starting at s[pos] == '"'; only \\ and \" are escapes, any other
// backslash stands for itself. On success pos is moved past the closing quote.
std::optional<QString> readQuoted(QStringView s, qsizetype& pos)
{
    QString out;
    // For example "a\\b\"c" gives a\b"c, and "C:\dir" gives C:\dir. Without a closing quote
    // nullopt comes back and pos is left unchanged.
    for (qsizetype i = pos + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'"') {
            pos = i + 1;
            return out;
        }
        if (c == u'\\' && i + 1 < s.size() && (s[i + 1] == u'\\' || s[i + 1] == u'"'))
            ++i;
        out += s[i];
    }
    return std::nullopt;
}

// The start of a value line, "Name"= or @=; pos is left after the '='.
std::optional<QString> readName(QStringView line, qsizetype& pos)
{
    qsizetype i = 0;
    QString name;
    // @ and a quoted empty name both give an empty name, which stands for the default value, so
    // ""= reads as @=.
    if (line.startsWith(u'@')) {
        i = 1;
    } else if (line.startsWith(u'"')) {
        auto quoted = readQuoted(line, i);
        if (!quoted)
            return std::nullopt;
        name = *quoted;
    } else {
        return std::nullopt;
    }
    while (i < line.size() && line[i].isSpace())
        ++i;
    if (i >= line.size() || line[i] != u'=')
        return std::nullopt;
    pos = i + 1;
    return name;
}

// "00,01,ff" (bytes of one or two hex digits, blanks around them allowed).
std::optional<QByteArray> readHexList(QStringView text)
{
    QByteArray out;
    // An empty list is valid and gives no bytes, as in "hex:". tokenize keeps empty parts, so a
    // trailing comma leaves an empty item, which is refused, as is an item of three digits; "1"
    // reads as 0x01.
    text = text.trimmed();
    if (text.isEmpty())
        return out;
    for (QStringView item : text.tokenize(u',')) {
        item = item.trimmed();
        if (item.size() > 2 || !isHexText(item))
            return std::nullopt;
        out.append(char(item.toUInt(nullptr, 16)));
    }
    return out;
}

quint32 dwordOf(const QByteArray& bytes)
{
    // Little-endian: bytes 01 02 03 04 give 0x04030201. Fewer than four bytes fill only the low
    // bytes, and bytes past the fourth are ignored.
    quint32 v = 0;
    for (qsizetype i = 0; i < 4 && i < bytes.size(); ++i)
        v |= quint32(uchar(bytes[i])) << (8 * i);
    return v;
}

std::optional<QString> fromUtf16Le(QByteArray bytes)
{
    // Taken by value so the chop below leaves the caller's bytes alone. One terminating NUL pair
    // is dropped: 41 00 42 00 00 00 reads as "AB".
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    if (bytes.endsWith(QByteArrayView("\0\0", 2)))
        bytes.chop(2);
    QString out(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = QChar(char16_t(uchar(bytes[2 * i]) | (uchar(bytes[2 * i + 1]) << 8)));
    return out;
}

std::optional<QString> fromUtf8(QByteArray bytes)
{
    // One trailing NUL is dropped, the one formatValue writes after hex(2) text. The decoder is
    // stateless, so a sequence cut short at the end counts as an error.
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return out;
}

// What the data of a value line holds: a value, a kind the program does not read
// (neither), or something that cannot be parsed (the reason).
struct Data {
    // Both empty, as in Data{}, means a kind that is not read. parseLines also passes Data{} for a
    // line with NUL bytes, and valueProblem reports the NUL before any parse error.
    std::optional<RegValue> value;
    QString error;
};

Data malformed(const QString& reason)
{
    return {std::nullopt, reason};
}

// The data of a value line after the '=' (continuation lines joined).
Data readData(QStringView data)
{
    // The kind is chosen by the first mark: a quote for text, then "dword:" or "hex" in any case.
    // Something like "hexagon" passes the hex test but fails below at the missing ':'.
    data = data.trimmed();
    if (data.isEmpty())
        return malformed(QStringLiteral("has no data"));
    if (data.startsWith(u'"')) {
        qsizetype pos = 0;
        auto text = readQuoted(data, pos);
        if (!text)
            return malformed(QStringLiteral("has a text without its closing quote"));
        if (!data.sliced(pos).trimmed().isEmpty())
            return malformed(QStringLiteral("has more after its closing quote"));
        return {RegValue::string(*text), {}};
    }
    if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
        // At most eight hex digits, so "dword:0000001f" reads as 31, and nine digits are refused
        // before they could overflow 32 bits.
        QStringView digits = data.sliced(6).trimmed();
        if (digits.size() > 8 || !isHexText(digits))
            return malformed(QStringLiteral("is not a dword of 1 to 8 hex digits"));
        return {RegValue::dword(digits.toUInt(nullptr, 16)), {}};
    }
    if (!data.startsWith(u"hex", Qt::CaseInsensitive))
        return malformed(QStringLiteral("has data of no known kind"));
    QStringView rest = data.sliced(3);
    uint type = 3; // plain "hex:" is binary
    // The kind in brackets is read as hex, so hex(b) is 11 and falls to the default case as a kind
    // not read rather than an error; "hex()" with nothing inside is an error.
    if (rest.startsWith(u'(')) {
        const qsizetype close = rest.indexOf(u')');
        if (close < 0 || !isHexText(rest.sliced(1, close - 1).trimmed()))
            return malformed(QStringLiteral("has a hex kind that cannot be read"));
        type = rest.sliced(1, close - 1).trimmed().toUInt(nullptr, 16);
        rest = rest.sliced(close + 1);
    }
    if (!rest.startsWith(u':'))
        return malformed(QStringLiteral("has no ':' after its hex kind"));
    auto bytes = readHexList(rest.sliced(1));
    if (!bytes)
        return malformed(QStringLiteral("has a hex list with something other than bytes"));
    // Example: "hex(2):41,00" gives bytes 41 00, which read as the UTF-8 text "A" once its NUL is
    // dropped, an expand string.
    switch (type) {
    case 1:
        if (auto text = fromUtf16Le(*bytes))
            return {RegValue::string(*text), {}};
        return malformed(QStringLiteral("has an odd number of bytes for a hex(1) text"));
    case 2:
        if (auto text = fromUtf8(*bytes))
            return {RegValue::expandString(*text), {}};
        return malformed(QStringLiteral("has a hex(2) text that is not UTF-8"));
    case 3: return {RegValue::binary(*bytes), {}};
    case 4:
        if (bytes->size() == 4)
            return {RegValue::dword(dwordOf(*bytes)), {}};
        return malformed(QStringLiteral("has a hex(4) dword that is not 4 bytes"));
    default: // multi-strings, 64-bit values and the like are not the program's
        return {};
    }
}

// Windows-1252 at 0x80..0x9F; the five codes it leaves unassigned stand for the C1
// control characters, as Windows converts them. Every other byte is Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromWindows1252(QByteArrayView bytes)
{
    // Each byte becomes exactly one UTF-16 unit, so the text is as long as the line's bytes.
    QString out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        out[i] = QChar(b >= 0x80 && b <= 0x9f ? kWindows1252High[b - 0x80] : char16_t(b));
    }
    return out;
}

// A short, printable excerpt of a line for a problem report.
QString excerpt(QStringView line)
{
    // Keeps at most 40 characters of the trimmed line, puts '?' for each C0 control and DEL, and
    // marks a cut with "...", so a report stays one short printable line.
    constexpr qsizetype kMax = 40;
    QString out;
    for (QChar c : line.trimmed().left(kMax))
        out += (c.unicode() < 0x20 || c.unicode() == 0x7f) ? QChar(u'?') : c;
    if (line.trimmed().size() > kMax)
        out += QStringLiteral("...");
    return out;
}

QString valueLabel(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("the default value @") : QStringLiteral("the value \"%1\"").arg(name);
}

// Whether a text can be written between quotes: no control characters, and no lone
// UTF-16 surrogate (which UTF-8 cannot carry).
bool fitsQuoted(const QString& s)
{
    // C0, DEL and C1 controls are all refused, since a CR or LF between quotes would break the
    // line once written; formatValue writes such text as hex(1) instead. A surrogate pair is
    // stepped over as one character.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            return false;
        if (QChar::isHighSurrogate(u)) {
            if (i + 1 >= s.size() || !QChar::isLowSurrogate(s[i + 1].unicode()))
                return false;
            ++i;
        } else if (QChar::isLowSurrogate(u)) {
            return false;
        }
    }
    return true;
}

QString quoted(const QString& s)
{
    QString out = s;
    out.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + out + u'"';
}

QByteArray toUtf16Le(const QString& s)
{
    // Each UTF-16 unit goes out low byte first, then a NUL pair ends the text: "AB" gives 41 00 42
    // 00 00 00, which fromUtf16Le reads back as "AB".
    QByteArray out;
    out.reserve(2 * s.size() + 2);
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xff));
        out.append(char(c.unicode() >> 8));
    }
    return out.append('\0').append('\0');
}

QStringList hexLines(QString line, const QByteArray& bytes)
{
    // Each byte is two lowercase hex digits, followed by a comma unless it is the last. With no
    // bytes the head alone is the one line, e.g. "@=hex:".
    QStringList lines;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Room for "xx," and the continuation backslash.
        if (line.size() + 4 > kHexLineWidth && line.endsWith(u',')) {
            // Continuation lines start with two spaces. Breaking only after a comma keeps at least
            // one byte on the head's line, so a long name widens the first line; the lines after
            // it stay within 78 characters, backslash included.
            lines << line + u'\\';
            line = QStringLiteral("  ");
        }
        line += QString::number(uchar(bytes[i]), 16).rightJustified(2, u'0');
        if (i + 1 < bytes.size())
            line += u',';
    }
    lines << line;
    return lines;
}

} // namespace

QStringList RegDocument::formatValue(const QString& name, const RegValue& value)
{
    const QString head = (name.isEmpty() ? QStringLiteral("@") : quoted(name)) + u'=';
    switch (value.kind) {
    case RegValue::Kind::Dword:
        // Always eight lowercase hex digits, read from the value's bytes by dwordOf: 31 is written
        // as dword:0000001f.
        return {head + QStringLiteral("dword:") + QString::number(dwordOf(value.bytes), 16).rightJustified(8, u'0')};
    case RegValue::Kind::Binary: return hexLines(head + QStringLiteral("hex:"), value.bytes);
    case RegValue::Kind::String:
        // Text that fitsQuoted refuses, one with a control character or a lone surrogate, is
        // written as hex(1) UTF-16 so that it reads back unchanged.
        if (fitsQuoted(value.text))
            return {head + quoted(value.text)};
        return hexLines(head + QStringLiteral("hex(1):"), toUtf16Le(value.text));
    case RegValue::Kind::ExpandString:
        // Expand strings are always written as hex(2) in UTF-8 with one NUL, the form that
        // fromUtf8 reads back.
        return hexLines(head + QStringLiteral("hex(2):"), value.text.toUtf8().append('\0'));
    }
    return {};
}

QString RegDocument::decodeLine(QByteArrayView bytes)
{
    // Stateless, so each line is judged on its own bytes. One byte that is not valid UTF-8 sends
    // the whole line to Windows-1252: a lone 0xE9 reads as é.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromWindows1252(bytes);
}

namespace {

// The lines of a text, each without its LF.
QList<QByteArrayView> linesOf(QByteArrayView text)
{
    // n LFs give n+1 lines. Empty text gives one empty line, and a final LF would give an empty
    // last line, which parse avoids by chopping it first. CRs stay in the lines.
    QList<QByteArrayView> lines;
    for (qsizetype at = 0;;) {
        const qsizetype end = text.indexOf('\n', at);
        lines << text.sliced(at, (end < 0 ? text.size() : end) - at);
        if (end < 0)
            return lines;
        at = end + 1;
    }
}

bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// What a line is, decided on its bytes where they suffice: blank or a comment. Anything
// else (and a line whose first mark is not ASCII) is left to the decoded text.
enum class LineStart { Blank, Comment, Other };

LineStart lineStart(QByteArrayView line)
{
    // Only the first non-blank byte counts, and ';' makes a comment. A line whose first mark is a
    // non-ASCII byte is Other here and is decided on its decoded text in parseLines, so most
    // comment and blank lines are never decoded.
    for (char c : line) {
        if (isAsciiSpace(c))
            continue;
        return c == ';' ? LineStart::Comment : LineStart::Other;
    }
    return LineStart::Blank;
}

// A value line and its continuation lines taken together.
struct ValueLines {
    QString name;
    QString data; // after the '=', continuation backslashes taken out
    // Set when any of the lines holds a NUL byte; such a value is Broken whatever its data reads
    // as.
    bool nul = false;
};

// lines: a value line whose name can be read, then the lines that continue it.
ValueLines joinValueLines(const QList<QByteArrayView>& lines)
{
    ValueLines out;
    // Expects a first line whose name can be read; otherwise name stays empty and data holds the
    // whole line.
    const QString first = RegDocument::decodeLine(lines.first());
    const QStringView line = withoutCr(first).trimmed();
    qsizetype pos = 0;
    out.name = readName(line, pos).value_or(QString());
    out.data = line.sliced(pos).toString();
    out.nul = lines.first().contains('\0');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // parseLines only adds a line after one ending in a backslash, so chop(1) takes that
        // backslash off before the next line is added: "00,01,\" and "02" join to "00,01,02". Each
        // line is decoded alone, so the lines may differ in encoding.
        out.data.chop(1);
        out.data += withoutCr(RegDocument::decodeLine(lines[i])).trimmed();
        out.nul = out.nul || lines[i].contains('\0');
    }
    return out;
}

// Why a value line cannot be used, given what it reads as; empty when it can.
QString valueProblem(const ValueLines& v, const Data& parsed, bool inKey)
{
    // NUL bytes are checked first, then the data's own error, and only then the place, so a value
    // above the first key that also fails to parse is reported for its data.
    if (v.nul)
        return valueLabel(v.name) + QStringLiteral(" holds NUL bytes");
    if (!parsed.error.isEmpty())
        return valueLabel(v.name) + u' ' + parsed.error;
    if (!inKey)
        return valueLabel(v.name) + QStringLiteral(" stands above the first key and belongs to none");
    return {};
}

QString junkProblem(QByteArrayView line)
{
    // A line with NUL bytes is reported without its text, so no NUL goes into the reason.
    if (line.contains('\0'))
        return QStringLiteral("the line holds NUL bytes");
    const QString text = RegDocument::decodeLine(line);
    return QStringLiteral("the line \"%1\" is neither a key, a value nor a comment")
        .arg(excerpt(withoutCr(text).trimmed()));
}

} // namespace

bool RegDocument::parse(const QByteArray& bytes, QString* error)
{
    // State is reset first. After a failed parse the document is empty: one section with no header
    // and no entries. Empty bytes give the same state but count as success, and toBytes then gives
    // nothing.
    m_sections = {Section{}};
    m_crlf = false;
    if (bytes.isEmpty())
        return true;
    QByteArrayView text = bytes;
    // One final LF is taken off so that it makes no empty last line; toBytes adds a LF after every
    // line, which puts it back.
    const bool endsWithLf = text.endsWith('\n');
    if (endsWithLf)
        text.chop(1);
    const qsizetype firstEnd = text.indexOf('\n');
    const QByteArrayView firstLine = firstEnd < 0 ? text : text.first(firstEnd);
    QByteArrayView first = firstLine;
    if (first.startsWith("\xEF\xBB\xBF"))
        first = first.sliced(3);
    if (first.endsWith('\r'))
        first.chop(1);
    if (first.trimmed() != QByteArrayView(kHeader.data(), kHeader.size())) {
        if (error)
            *error = QStringLiteral("its first line is not ") + kHeader;
        return false;
    }
    // The kind of line end is judged on the first line alone; encoded writes new lines with a CR
    // only when that line ends in CR LF.
    m_crlf = firstLine.endsWith('\r');
    parseLines(text);
    // A last line without its line end gets one on rewrite, of the file's kind.
    if (m_crlf && !endsWithLf && !text.endsWith('\r')) {
        // Example: "REGEDIT4\r\n[K]" keeps "[K]" as the last section's header, which becomes
        // "[K]\r", and toBytes then writes "REGEDIT4\r\n[K]\r\n".
        Section& last = m_sections.last();
        if (!last.entries.isEmpty())
            last.entries.last().text += '\r';
        else if (last.header)
            *last.header += '\r';
    }
    return true;
}

void RegDocument::parseLines(QByteArrayView text)
{
    // Every view in lines points into text, so a run or a value entry is cut from text by pointer
    // offsets as one block, its inner LFs included.
    const QList<QByteArrayView> lines = linesOf(text);
    // The run of lines of one kind being gathered: from line runStart on, runCount lines.
    qsizetype runStart = -1;
    qsizetype runCount = 0;
    Entry::Kind runKind = Entry::Kind::Comment;
    // Turns the run gathered so far into one entry: the bytes from the first line's start to the
    // end of the last line, without the last LF, with a 1-based lineNumber.
    auto flush = [&] {
        if (runStart < 0)
            return;
        const QByteArrayView firstLine = lines[runStart];
        const QByteArrayView lastLine = lines[runStart + runCount - 1];
        Entry run;
        const qsizetype from = firstLine.data() - text.data();
        run.text = text.sliced(from, lastLine.data() + lastLine.size() - firstLine.data()).toByteArray();
        run.lineNumber = int(runStart + 1);
        run.lineCount = int(runCount);
        run.kind = runKind;
        m_sections.last().entries.append(run);
        runStart = -1;
        runCount = 0;
    };
    auto addToRun = [&](qsizetype i, Entry::Kind kind) {
        // A run ends when the kind changes or a line was skipped, so each run holds only adjacent
        // lines of one kind.
        if (runStart >= 0 && (runKind != kind || runStart + runCount != i))
            flush();
        if (runStart < 0) {
            runStart = i;
            runKind = kind;
        }
        ++runCount;
    };
    auto inert = [](QByteArrayView line) {
        // Blank only when the bytes are ASCII blanks alone; a line that is blank only as Unicode,
        // such as one holding a no-break space, is kept as a Comment.
        return line.trimmed().isEmpty() ? Entry::Kind::Blank : Entry::Kind::Comment;
    };

    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArrayView raw = lines[i];
        const LineStart start = i == 0 ? LineStart::Comment : lineStart(raw);
        if (start != LineStart::Other) {
            addToRun(i, start == LineStart::Blank ? Entry::Kind::Blank : Entry::Kind::Comment);
            continue;
        }
        const QString decoded = decodeLine(raw);
        const QStringView line = withoutCr(decoded).trimmed();
        if (line.startsWith(u'[')) {
            // Any bracket line ends the key before it. Only a well-formed one can be
            // addressed; "[-key]" deletes a key on import and is not one of ours.
            flush();
            Section section;
            // The header keeps the raw bytes, CR included, for toBytes; headerText is the decoded
            // text that problemWith matches.
            section.header = raw.toByteArray();
            section.lineNumber = int(i + 1);
            section.headerText = line.toString();
            // A key line gets a problem for NUL bytes, or when it does not end in ']' or is only
            // "[]". "[-key]" gets neither a problem nor a keyPath, so sectionsOf never finds it.
            if (raw.contains('\0'))
                section.problem = QStringLiteral("the key line holds NUL bytes");
            else if (!line.endsWith(u']') || line.size() <= 2)
                section.problem = QStringLiteral("the key line \"%1\" is not closed by ']'").arg(excerpt(line));
            else if (line[1] != u'-')
                section.keyPath = normalizedKey(line.sliced(1, line.size() - 2));
            m_sections.append(section);
            continue;
        }
        if (line.isEmpty() || line.startsWith(u';')) { // blank or a comment in the decoded text only
            addToRun(i, inert(raw));
            continue;
        }
        qsizetype pos = 0;
        // A line that is not a key line, a comment or a value line with a readable name becomes
        // Junk; adjacent Junk lines join one run.
        if (!readName(line, pos)) {
            addToRun(i, Entry::Kind::Junk);
            continue;
        }
        flush();
        // A hex value goes on over the lines below while its line ends in a backslash,
        // up to the next key line.
        QList<QByteArrayView> valueLines{raw};
        // Only hex data goes on over several lines; a quoted text ending in a backslash is one
        // line. A blank line is taken in and then ends the value, because the data no longer ends
        // in a backslash.
        QString data = line.sliced(pos).toString();
        if (data.trimmed().startsWith(u"hex", Qt::CaseInsensitive)) {
            while (data.endsWith(u'\\') && i + 1 < lines.size()) {
                const QString next = decodeLine(lines[i + 1]);
                const QStringView nextLine = withoutCr(next).trimmed();
                if (nextLine.startsWith(u'['))
                    break;
                data.chop(1);
                data += nextLine;
                valueLines << lines[++i];
            }
        }
        // data above only decides which lines belong to the value; joinValueLines joins them again
        // the same way, just as reasonOf later does from the stored bytes.
        const ValueLines joined = joinValueLines(valueLines);
        const bool hex = joined.data.trimmed().startsWith(u"hex", Qt::CaseInsensitive);
        Entry entry;
        entry.lineNumber = int(i + 2 - valueLines.size());
        entry.lineCount = int(valueLines.size());
        const QByteArrayView lastLine = valueLines.last();
        entry.text = text.sliced(raw.data() - text.data(), lastLine.data() + lastLine.size() - raw.data()).toByteArray();
        entry.name = joined.name;
        // Open means a key line or the end of the text cut the continuation short; setValue never
        // puts a new line right after such an entry.
        entry.open = hex && joined.data.endsWith(u'\\');
        const Data parsed = joined.nul ? Data{} : readData(joined.data);
        // A value is Broken for NUL bytes, for data that cannot be read, or when it stands in the
        // first section, above any key line. A kind that is not read stays a Value with no value,
        // so it still hides earlier lines of its name.
        if (joined.nul || !parsed.error.isEmpty() || !m_sections.last().header) {
            entry.kind = Entry::Kind::Broken;
        } else {
            entry.kind = Entry::Kind::Value;
            entry.value = parsed.value;
        }
        m_sections.last().entries.append(entry);
    }
    flush();
}

QString RegDocument::reasonOf(const Entry& entry, bool inKey, qsizetype index)
{
    // The reason is rebuilt from the stored bytes, so entries hold no reason text of their own; an
    // index past the run gives an empty line.
    const QList<QByteArrayView> lines = linesOf(entry.text);
    if (entry.kind == Entry::Kind::Junk)
        return junkProblem(lines.value(index));
    const ValueLines joined = joinValueLines(lines);
    return valueProblem(joined, joined.nul ? Data{} : readData(joined.data), inKey);
}

QByteArray RegDocument::toBytes() const
{
    // Each line costs its bytes plus one LF, so the exact size is reserved before the second pass
    // appends.
    qsizetype size = 0;
    for (const Section& section : m_sections) {
        size += section.header ? section.header->size() + 1 : 0;
        for (const Entry& entry : section.entries)
            size += entry.text.size() + 1;
    }
    QByteArray out;
    out.reserve(size);
    for (const Section& section : m_sections) {
        if (section.header)
            out.append(*section.header).append('\n');
        for (const Entry& entry : section.entries)
            out.append(entry.text).append('\n');
    }
    return out;
}

QList<RegDocument::LineProblem> RegDocument::problems(qsizetype limit) const
{
    QList<LineProblem> out;
    // A negative limit means no limit; otherwise gathering stops once limit problems are found,
    // and limit 0 gives none.
    auto full = [&] { return limit >= 0 && out.size() >= limit; };
    for (const Section& section : m_sections) {
        if (full())
            break;
        if (section.problem)
            out.append({section.lineNumber, *section.problem});
        for (const Entry& entry : section.entries) {
            if (entry.kind == Entry::Kind::Broken && !full())
                out.append({entry.lineNumber, reasonOf(entry, section.header.has_value())});
            // Each line of a Junk run is its own problem, with its own line number and reason.
            for (qsizetype i = 0; entry.kind == Entry::Kind::Junk && i < entry.lineCount && !full(); ++i)
                out.append({entry.lineNumber + int(i), reasonOf(entry, true, i)});
            if (full())
                break;
        }
    }
    return out;
}

qsizetype RegDocument::problemCount() const
{
    // Counts the same problems as problems(-1) without working out their reasons: one per broken
    // key line, one per Broken entry and one per line of each Junk run.
    qsizetype count = 0;
    for (const Section& section : m_sections) {
        count += section.problem ? 1 : 0;
        for (const Entry& entry : section.entries) {
            if (entry.kind == Entry::Kind::Broken)
                ++count;
            else if (entry.kind == Entry::Kind::Junk)
                count += entry.lineCount;
        }
    }
    return count;
}

std::optional<RegDocument::LineProblem> RegDocument::problemWith(const QString& keyPath, const QString& name) const
{
    // Every match overwrites found, so the last one in the file counts.
    const QString wanted = normalizedKey(keyPath);
    std::optional<LineProblem> found;
    for (const Section& section : m_sections) {
        // A broken key line matches by a case-insensitive prefix of its text after '[', so an
        // unclosed "[HKEY_CURRENT_USER\X" is reported for the key HKEY_CURRENT_USER\X.
        if (section.problem && section.headerText.mid(1).startsWith(wanted, Qt::CaseInsensitive))
            found = LineProblem{section.lineNumber, *section.problem};
        if (section.keyPath.isEmpty() || !sameName(section.keyPath, wanted))
            continue;
        for (const Entry& entry : section.entries) {
            if (entry.kind == Entry::Kind::Broken && sameName(entry.name, name))
                found = LineProblem{entry.lineNumber, reasonOf(entry, true)};
            else if (entry.kind == Entry::Kind::Junk) // names no value: it may be this one
                found = LineProblem{entry.lineNumber + entry.lineCount - 1, reasonOf(entry, true, entry.lineCount - 1)};
        }
    }
    return found;
}

QList<qsizetype> RegDocument::sectionsOf(const QString& keyPath) const
{
    // Sections whose key line cannot be addressed have an empty keyPath and are skipped, so even
    // an empty keyPath matches none. Indexes come in file order, so the last one is the key's last
    // section.
    const QString wanted = normalizedKey(keyPath);
    QList<qsizetype> found;
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        if (!m_sections[i].keyPath.isEmpty() && sameName(m_sections[i].keyPath, wanted))
            found << i;
    }
    return found;
}

bool RegDocument::hasKey(const QString& keyPath) const
{
    return !sectionsOf(keyPath).isEmpty();
}

std::optional<RegValue> RegDocument::value(const QString& keyPath, const QString& name) const
{
    // The last Value of the name in any section of the key counts. If that line is of a kind not
    // read, nullopt comes back even when an earlier line holds a readable value. Broken lines are
    // skipped.
    const Entry* last = nullptr;
    for (qsizetype s : sectionsOf(keyPath)) {
        for (const Entry& entry : m_sections[s].entries) {
            if (entry.kind == Entry::Kind::Value && sameName(entry.name, name))
                last = &entry;
        }
    }
    return last ? last->value : std::nullopt;
}

QByteArray RegDocument::encoded(const QStringList& lines) const
{
    QByteArray out;
    // Lines are joined by LF with none after the last, matching Entry::text, and in a CRLF file
    // each line gets its CR: {"a","b"} gives "a\r\nb\r".
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += '\n';
        out += lines[i].toUtf8();
        if (m_crlf)
            out += '\r';
    }
    return out;
}

bool RegDocument::endsWithBlankLine() const
{
    // Looks only at the last physical line of the last entry; trimming strips its CR too. A
    // document with no entries and no header, as after parsing empty bytes, counts as ending in a
    // blank line.
    const Section& last = m_sections.last();
    if (!last.entries.isEmpty()) {
        const QByteArray& text = last.entries.last().text;
        return text.sliced(text.lastIndexOf('\n') + 1).trimmed().isEmpty();
    }
    return !last.header; // the header line of an empty key is not blank
}

void RegDocument::setValue(const QString& keyPath, const QString& name, const RegValue& value)
{
    // existing is the last Value of that name, the same entry that value() reads. Broken lines are
    // never matched, so a Broken line of the name is left as it is.
    const QList<qsizetype> sections = sectionsOf(keyPath);
    Entry* existing = nullptr;
    for (qsizetype s : sections) {
        for (Entry& entry : m_sections[s].entries) {
            if (entry.kind == Entry::Kind::Value && sameName(entry.name, name))
                existing = &entry;
        }
    }
    // The existing spelling of the name is kept: setting "colour" over "Colour" writes "Colour".
    const QStringList lines = formatValue(existing ? existing->name : name, value);
    if (existing) {
        // A value of a kind that is not read is overwritten too. formatValue never ends a line in
        // a backslash, so the entry is no longer open.
        existing->text = encoded(lines);
        existing->lineCount = int(lines.size());
        existing->value = value;
        existing->open = false;
        return;
    }

    // A new entry keeps lineNumber 0, as it was not read from the file.
    Entry entry;
    entry.text = encoded(lines);
    entry.lineCount = int(lines.size());
    entry.kind = Entry::Kind::Value;
    entry.name = name;
    entry.value = value;
    if (!sections.isEmpty()) {
        // After the key's last non-blank line, so the blank line before the next key stays.
        QList<Entry>& entries = m_sections[sections.last()].entries;
        // Only blank entries are stepped over, so a trailing comment stays above the new value.
        // Entries [value a, blank run] give at = 1, which puts the new value before the blank run.
        qsizetype at = entries.size();
        while (at > 0 && entries[at - 1].text.trimmed().isEmpty())
            --at;
        // A continuation left open takes in any line below it but a key line.
        while (at > 0 && entries[at - 1].open)
            --at;
        entries.insert(at, entry);
        return;
    }

    auto plainLine = [this](const QString& text) {
        Entry line;
        line.text = encoded({text});
        line.kind = text.isEmpty() ? Entry::Kind::Blank : Entry::Kind::Comment;
        return line;
    };
    // A document with nothing in it, as after parsing empty bytes, first gets the REGEDIT4 line so
    // that the result parses again. Setting a value under K then gives "REGEDIT4", a blank line,
    // "[K]" and the value line.
    if (m_sections.size() == 1 && m_sections.first().entries.isEmpty())
        m_sections.first().entries.append(plainLine(kHeader));
    // A blank line sets the new key apart, unless a continuation left open would take
    // it in (the key line ends the continuation as it is).
    const QList<Entry>& lastEntries = m_sections.last().entries;
    if (!endsWithBlankLine() && (lastEntries.isEmpty() || !lastEntries.last().open))
        m_sections.last().entries.append(plainLine(QString()));
    Section section;
    // The key line is written with the normalized path, so trailing backslashes in keyPath are not
    // written, and in a CRLF file it ends in CR like every other line.
    section.keyPath = normalizedKey(keyPath);
    section.header = encoded({u'[' + section.keyPath + u']'});
    section.entries.append(entry);
    m_sections.append(section);
}

} // namespace tarnwick
