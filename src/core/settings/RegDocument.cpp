#include "core/settings/RegDocument.h"

#include <QStringDecoder>

#include <algorithm>

namespace tarnwick {

namespace {

constexpr QLatin1StringView kHeader{"REGEDIT4"};
// Long hex values are wrapped like regedit does, with a trailing backslash.
constexpr qsizetype kHexLineWidth = 78;

QStringView withoutCr(QStringView line)
{
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}

QString normalizedKey(QStringView path)
{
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
    quint32 v = 0;
    for (qsizetype i = 0; i < 4 && i < bytes.size(); ++i)
        v |= quint32(uchar(bytes[i])) << (8 * i);
    return v;
}

std::optional<QString> fromUtf16Le(QByteArray bytes)
{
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
        QStringView digits = data.sliced(6).trimmed();
        if (digits.size() > 8 || !isHexText(digits))
            return malformed(QStringLiteral("is not a dword of 1 to 8 hex digits"));
        return {RegValue::dword(digits.toUInt(nullptr, 16)), {}};
    }
    if (!data.startsWith(u"hex", Qt::CaseInsensitive))
        return malformed(QStringLiteral("has data of no known kind"));
    QStringView rest = data.sliced(3);
    uint type = 3; // plain "hex:" is binary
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
    QStringList lines;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Room for "xx," and the continuation backslash.
        if (line.size() + 4 > kHexLineWidth && line.endsWith(u',')) {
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
        return {head + QStringLiteral("dword:") + QString::number(dwordOf(value.bytes), 16).rightJustified(8, u'0')};
    case RegValue::Kind::Binary: return hexLines(head + QStringLiteral("hex:"), value.bytes);
    case RegValue::Kind::String:
        if (fitsQuoted(value.text))
            return {head + quoted(value.text)};
        return hexLines(head + QStringLiteral("hex(1):"), toUtf16Le(value.text));
    case RegValue::Kind::ExpandString:
        return hexLines(head + QStringLiteral("hex(2):"), value.text.toUtf8().append('\0'));
    }
    return {};
}

QString RegDocument::decodeLine(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromWindows1252(bytes);
}

bool RegDocument::parse(const QByteArray& bytes, QString* error)
{
    m_sections = {Section{}};
    m_crlf = false;
    if (bytes.isEmpty())
        return true;
    QList<QByteArray> lines = bytes.split('\n');
    const bool endsWithLf = bytes.endsWith('\n');
    if (endsWithLf)
        lines.removeLast();
    QByteArrayView first = lines.first();
    if (first.startsWith("\xEF\xBB\xBF"))
        first = first.sliced(3);
    if (first.endsWith('\r'))
        first.chop(1);
    if (first.trimmed() != QByteArrayView(kHeader.data(), kHeader.size())) {
        if (error)
            *error = QStringLiteral("its first line is not ") + kHeader;
        return false;
    }
    m_crlf = lines.first().endsWith('\r');
    // A last line without its line end gets one on rewrite, of the file's kind.
    if (m_crlf && !endsWithLf && !lines.last().endsWith('\r'))
        lines.last() += '\r';
    parseLines(lines);
    return true;
}

void RegDocument::parseLines(const QList<QByteArray>& lines)
{
    auto textOf = [&lines](qsizetype i) { return decodeLine(lines[i]); };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNumber = int(i + 1);
        const QString text = textOf(i);
        const QStringView line = withoutCr(text).trimmed();
        const bool hasNul = lines[i].contains('\0');
        if (i > 0 && line.startsWith(u'[')) {
            // Any bracket line ends the key before it. Only a well-formed one can be
            // addressed; "[-key]" deletes a key on import and is not one of ours.
            Section section;
            section.header = lines[i];
            section.lineNumber = lineNumber;
            section.headerText = line.toString();
            if (hasNul)
                section.problem = QStringLiteral("the key line holds NUL bytes");
            else if (!line.endsWith(u']') || line.size() <= 2)
                section.problem = QStringLiteral("the key line \"%1\" is not closed by ']'").arg(excerpt(line));
            else if (line[1] != u'-')
                section.keyPath = normalizedKey(line.sliced(1, line.size() - 2));
            m_sections.append(section);
            continue;
        }
        Entry entry;
        entry.lines << lines[i];
        entry.lineNumber = lineNumber;
        if (i == 0 || line.isEmpty() || line.startsWith(u';')) {
            m_sections.last().entries.append(entry);
            continue;
        }
        qsizetype pos = 0;
        const std::optional<QString> name = readName(line, pos);
        if (!name) {
            entry.problem =
                hasNul ? QStringLiteral("the line holds NUL bytes")
                       : QStringLiteral("the line \"%1\" is neither a key, a value nor a comment").arg(excerpt(line));
            m_sections.last().entries.append(entry);
            continue;
        }
        QString data = line.sliced(pos).toString();
        bool nul = hasNul;
        const bool hex = data.trimmed().startsWith(u"hex", Qt::CaseInsensitive);
        while (hex && data.endsWith(u'\\') && i + 1 < lines.size() &&
               !withoutCr(textOf(i + 1)).trimmed().startsWith(u'[')) {
            data.chop(1);
            ++i;
            entry.lines << lines[i];
            nul = nul || lines[i].contains('\0');
            data += withoutCr(textOf(i)).trimmed();
        }
        if (nul) {
            entry.problem = valueLabel(*name) + QStringLiteral(" holds NUL bytes");
            entry.problemName = *name;
        } else if (const Data parsed = readData(data); !parsed.error.isEmpty()) {
            entry.problem = valueLabel(*name) + u' ' + parsed.error;
            entry.problemName = *name;
        } else if (!m_sections.last().header) {
            entry.problem = valueLabel(*name) + QStringLiteral(" stands above the first key and belongs to none");
            entry.problemName = *name;
        } else {
            entry.name = *name;
            entry.value = parsed.value;
        }
        m_sections.last().entries.append(entry);
    }
}

QByteArray RegDocument::toBytes() const
{
    QByteArray out;
    for (const Section& section : m_sections) {
        if (section.header)
            out += *section.header + '\n';
        for (const Entry& entry : section.entries) {
            for (const QByteArray& line : entry.lines)
                out += line + '\n';
        }
    }
    return out;
}

QList<RegDocument::LineProblem> RegDocument::problems() const
{
    QList<LineProblem> out;
    for (const Section& section : m_sections) {
        if (section.problem)
            out.append({section.lineNumber, *section.problem});
        for (const Entry& entry : section.entries) {
            if (entry.problem)
                out.append({entry.lineNumber, *entry.problem});
        }
    }
    return out;
}

std::optional<RegDocument::LineProblem> RegDocument::problemWith(const QString& keyPath, const QString& name) const
{
    const QString wanted = normalizedKey(keyPath);
    std::optional<LineProblem> found;
    for (const Section& section : m_sections) {
        if (section.problem && section.headerText.mid(1).startsWith(wanted, Qt::CaseInsensitive))
            found = LineProblem{section.lineNumber, *section.problem};
        if (section.keyPath.isEmpty() || !sameName(section.keyPath, wanted))
            continue;
        for (const Entry& entry : section.entries) {
            if (entry.problem && (!entry.problemName || sameName(*entry.problemName, name)))
                found = LineProblem{entry.lineNumber, *entry.problem};
        }
    }
    return found;
}

QList<qsizetype> RegDocument::sectionsOf(const QString& keyPath) const
{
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
    const Entry* last = nullptr;
    for (qsizetype s : sectionsOf(keyPath)) {
        for (const Entry& entry : m_sections[s].entries) {
            if (entry.name && sameName(*entry.name, name))
                last = &entry;
        }
    }
    return last ? last->value : std::nullopt;
}

QList<QByteArray> RegDocument::encoded(const QStringList& lines) const
{
    QList<QByteArray> out;
    for (const QString& line : lines)
        out << (m_crlf ? line.toUtf8() + '\r' : line.toUtf8());
    return out;
}

bool RegDocument::endsWithBlankLine() const
{
    const Section& last = m_sections.last();
    if (!last.entries.isEmpty())
        return last.entries.last().lines.last().trimmed().isEmpty();
    return !last.header; // the header line of an empty key is not blank
}

void RegDocument::setValue(const QString& keyPath, const QString& name, const RegValue& value)
{
    const QList<qsizetype> sections = sectionsOf(keyPath);
    Entry* existing = nullptr;
    for (qsizetype s : sections) {
        for (Entry& entry : m_sections[s].entries) {
            if (entry.name && sameName(*entry.name, name))
                existing = &entry;
        }
    }
    if (existing) {
        existing->lines = encoded(formatValue(*existing->name, value));
        existing->value = value;
        return;
    }

    Entry entry;
    entry.lines = encoded(formatValue(name, value));
    entry.name = name;
    entry.value = value;
    if (!sections.isEmpty()) {
        // After the key's last non-blank line, so the blank line before the next key stays.
        QList<Entry>& entries = m_sections[sections.last()].entries;
        qsizetype at = entries.size();
        while (at > 0 && std::all_of(entries[at - 1].lines.cbegin(), entries[at - 1].lines.cend(),
                                     [](const QByteArray& l) { return l.trimmed().isEmpty(); }))
            --at;
        entries.insert(at, entry);
        return;
    }

    auto plainLine = [this](const QString& text) {
        Entry line;
        line.lines = encoded({text});
        return line;
    };
    if (m_sections.size() == 1 && m_sections.first().entries.isEmpty())
        m_sections.first().entries.append(plainLine(kHeader));
    if (!endsWithBlankLine())
        m_sections.last().entries.append(plainLine(QString()));
    Section section;
    section.keyPath = normalizedKey(keyPath);
    section.header = encoded({u'[' + section.keyPath + u']'}).first();
    section.entries.append(entry);
    m_sections.append(section);
}

} // namespace tarnwick
