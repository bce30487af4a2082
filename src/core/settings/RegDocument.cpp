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

bool isBlank(QStringView line)
{
    return line.trimmed().isEmpty();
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

// The data of a value line after the '=' (continuation lines joined).
std::optional<RegValue> readData(QStringView data)
{
    data = data.trimmed();
    if (data.startsWith(u'"')) {
        qsizetype pos = 0;
        auto text = readQuoted(data, pos);
        if (!text || !data.sliced(pos).trimmed().isEmpty())
            return std::nullopt;
        return RegValue::string(*text);
    }
    if (data.startsWith(u"dword:", Qt::CaseInsensitive)) {
        QStringView digits = data.sliced(6).trimmed();
        if (digits.size() > 8 || !isHexText(digits))
            return std::nullopt;
        return RegValue::dword(digits.toUInt(nullptr, 16));
    }
    if (!data.startsWith(u"hex", Qt::CaseInsensitive))
        return std::nullopt;
    QStringView rest = data.sliced(3);
    uint type = 3; // plain "hex:" is binary
    if (rest.startsWith(u'(')) {
        const qsizetype close = rest.indexOf(u')');
        if (close < 0 || !isHexText(rest.sliced(1, close - 1).trimmed()))
            return std::nullopt;
        type = rest.sliced(1, close - 1).trimmed().toUInt(nullptr, 16);
        rest = rest.sliced(close + 1);
    }
    if (!rest.startsWith(u':'))
        return std::nullopt;
    auto bytes = readHexList(rest.sliced(1));
    if (!bytes)
        return std::nullopt;
    switch (type) {
    case 1:
        if (auto text = fromUtf16Le(*bytes))
            return RegValue::string(*text);
        return std::nullopt;
    case 2:
        if (auto text = fromUtf8(*bytes))
            return RegValue::expandString(*text);
        return std::nullopt;
    case 3: return RegValue::binary(*bytes);
    case 4:
        if (bytes->size() == 4)
            return RegValue::dword(dwordOf(*bytes));
        return std::nullopt;
    default: // multi-strings, 64-bit values and the like are not the program's
        return std::nullopt;
    }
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

bool RegDocument::parse(const QByteArray& bytes, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    m_sections = {Section{}};
    m_bom = false;
    m_crlf = false;
    if (bytes.isEmpty())
        return true;
    if (bytes.contains('\0'))
        return fail(QStringLiteral("it contains NUL bytes"));
    QByteArrayView body = bytes;
    if (body.startsWith("\xEF\xBB\xBF")) {
        m_bom = true;
        body = body.sliced(3);
    }
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return fail(QStringLiteral("it is not UTF-8 text"));
    QStringList lines = text.split(u'\n');
    if (text.endsWith(u'\n'))
        lines.removeLast();
    if (withoutCr(lines.first()).trimmed() != kHeader)
        return fail(QStringLiteral("its first line is not ") + kHeader);
    m_crlf = lines.first().endsWith(u'\r');
    // A last line without its line end gets one on rewrite, of the file's kind.
    if (m_crlf && !text.endsWith(u'\n') && !lines.last().endsWith(u'\r'))
        lines.last() += u'\r';
    parseLines(lines);
    return true;
}

void RegDocument::parseLines(const QStringList& lines)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QStringView line = withoutCr(lines[i]).trimmed();
        if (i > 0 && line.startsWith(u'[')) {
            // Any bracket line ends the key before it. Only a well-formed one can be
            // addressed; "[-key]" deletes a key on import and is not one of ours.
            Section section;
            section.header = lines[i];
            if (line.endsWith(u']') && line.size() > 2 && line[1] != u'-')
                section.keyPath = normalizedKey(line.sliced(1, line.size() - 2));
            m_sections.append(section);
            continue;
        }
        Entry entry;
        entry.lines << lines[i];
        qsizetype pos = 0;
        std::optional<QString> name = i > 0 ? readName(line, pos) : std::nullopt;
        if (name) {
            QString data = line.sliced(pos).toString();
            const bool hex = data.trimmed().startsWith(u"hex", Qt::CaseInsensitive);
            while (hex && data.endsWith(u'\\') && i + 1 < lines.size() &&
                   !withoutCr(lines[i + 1]).trimmed().startsWith(u'[')) {
                data.chop(1);
                ++i;
                entry.lines << lines[i];
                data += withoutCr(lines[i]).trimmed();
            }
            entry.name = *name;
            entry.value = readData(data);
        }
        m_sections.last().entries.append(entry);
    }
}

QByteArray RegDocument::toBytes() const
{
    QString text;
    for (const Section& section : m_sections) {
        if (section.header)
            text += *section.header + u'\n';
        for (const Entry& entry : section.entries) {
            for (const QString& line : entry.lines)
                text += line + u'\n';
        }
    }
    QByteArray out = m_bom ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    return out + text.toUtf8();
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

QStringList RegDocument::withLineEnds(QStringList lines) const
{
    if (m_crlf) {
        for (QString& line : lines)
            line += u'\r';
    }
    return lines;
}

bool RegDocument::endsWithBlankLine() const
{
    const Section& last = m_sections.last();
    if (!last.entries.isEmpty())
        return isBlank(last.entries.last().lines.last());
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
        existing->lines = withLineEnds(formatValue(*existing->name, value));
        existing->value = value;
        return;
    }

    const Entry entry{withLineEnds(formatValue(name, value)), name, value};
    if (!sections.isEmpty()) {
        // After the key's last non-blank line, so the blank line before the next key stays.
        QList<Entry>& entries = m_sections[sections.last()].entries;
        qsizetype at = entries.size();
        while (at > 0 && std::all_of(entries[at - 1].lines.cbegin(), entries[at - 1].lines.cend(),
                                     [](const QString& l) { return isBlank(l); }))
            --at;
        entries.insert(at, entry);
        return;
    }

    if (m_sections.size() == 1 && m_sections.first().entries.isEmpty())
        m_sections.first().entries.append(Entry{withLineEnds({kHeader}), {}, {}});
    if (!endsWithBlankLine())
        m_sections.last().entries.append(Entry{withLineEnds({QString()}), {}, {}});
    Section section;
    section.keyPath = normalizedKey(keyPath);
    section.header = withLineEnds({u'[' + section.keyPath + u']'}).first();
    section.entries.append(entry);
    m_sections.append(section);
}

} // namespace tarnwick
