// Reading catalogue records from CSV text.
#include "scan/CatalogueWriter.h"

#include <QFile>
#include <QStringDecoder>

namespace tarnwick::scan {

using namespace catalogue;

namespace {

// One record as split from the text, with the line it starts on; a quoted field may run over
// several lines, so later error messages name the row's first line.
struct Row {
    int line = 0;
    QStringList fields; // a null QString for an empty unquoted field
};

// Decodes UTF-8, naming the first line that is not valid UTF-8.
bool decode(const QByteArray& data, const QString& sourceName, QString* text, QString* error)
{
    // The whole buffer is decoded in one pass first. Only when that pass fails is the data decoded
    // again line by line, so that the error can name the line.
    QStringDecoder decoder(QStringDecoder::Utf8);
    *text = decoder(data);
    if (!decoder.hasError()) {
        // A leading byte order mark is dropped so that the first header name still matches a field
        // name.
        if (text->startsWith(QChar(0xFEFF)))
            text->remove(0, 1);
        return true;
    }
    // UTF-8 never uses the newline byte inside a multi-byte sequence, so splitting on it cuts no
    // valid character. Each line gets a fresh decoder, so an error belongs to that line, and i + 1
    // gives a 1-based line number.
    const QList<QByteArray> lines = data.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringDecoder lineDecoder(QStringDecoder::Utf8);
        const QString decoded = lineDecoder.decode(lines[i]);
        Q_UNUSED(decoded)
        if (lineDecoder.hasError()) {
            *error = QStringLiteral("%1:%2: the text is not valid UTF-8").arg(sourceName).arg(i + 1);
            return false;
        }
    }
    *error = QStringLiteral("%1: the text is not valid UTF-8").arg(sourceName);
    return false;
}

// Walks the text one character at a time. The line counter counts every newline, including those
// inside quoted fields, so each new row starts on the right line.
bool splitRows(const QString& s, const QString& sourceName, QList<Row>* rows, QString* error)
{
    const qsizetype n = s.size();
    qsizetype i = 0;
    int line = 1;
    Row row{line, {}};
    while (i < n) {
        QString field;
        if (s[i] == u'"') {
            const int startLine = line;
            // This keeps `""` apart from nothing: `a,"",b` gives an empty non-null middle field,
            // while `a,,b` gives a null one.
            field = QLatin1String(""); // quoted: empty text, not null
            ++i;
            for (;;) {
                if (i >= n) {
                    *error = QStringLiteral("%1:%2: a quoted field is not closed").arg(sourceName).arg(startLine);
                    return false;
                }
                if (s[i] == u'"') {
                    // A doubled quote stands for one quote character: `"say ""hi"""` reads as say
                    // "hi".
                    if (i + 1 < n && s[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // A newline inside quotes stays in the field but still advances the line count.
                if (s[i] == u'\n')
                    ++line;
                field += s[i++];
            }
            // After a closing quote only a comma, \n, \r\n or the end of the text may follow, so
            // `"ab"c` is refused.
            if (i < n && s[i] != u',' && s[i] != u'\n' && !(s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n')) {
                *error = QStringLiteral("%1:%2: unexpected text after a closing quote").arg(sourceName).arg(line);
                return false;
            }
        } else {
            const qsizetype start = i;
            // A lone \r that is not followed by \n stays part of an unquoted field.
            while (i < n && s[i] != u',' && s[i] != u'\n' && !(s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n'))
                ++i;
            if (i > start)
                field = s.mid(start, i - start);
        }
        row.fields.append(field);
        if (i < n && s[i] == u',') {
            ++i;
            if (i < n)
                continue;
            row.fields.append(QString()); // a comma ending the text: one more empty field
        }
        // End of a row: \n, \r\n or the end of the text.
        i += (i < n && s[i] == u'\r') ? 2 : 1;
        // A row made of one null field is an empty line and is dropped, while a line holding only
        // `""` is kept.
        const bool blank = row.fields.size() == 1 && row.fields[0].isNull();
        if (!blank)
            rows->append(row);
        ++line;
        row = Row{line, {}};
    }
    return true;
}

} // namespace

bool parseCsv(const QByteArray& data, const QString& sourceName, QList<Record>* records, QString* error)
{
    records->clear();
    QString text;
    QList<Row> rows;
    if (!decode(data, sourceName, &text, error) || !splitRows(text, sourceName, &rows, error))
        return false;
    if (rows.isEmpty()) {
        *error = QStringLiteral("%1:1: the header line naming the fields is missing").arg(sourceName);
        return false;
    }

    // Header: the field names in any order and any case.
    const QStringList names = fieldNames();
    const Row& header = rows.first();
    // Maps column position to field index: the header `Title,Volume` gives [Title, Volume] as
    // indexes into fieldNames().
    QList<int> columnField;
    for (const QString& raw : header.fields) {
        const QString name = raw.trimmed();
        int field = -1;
        for (int f = 0; f < FieldCount; ++f) {
            if (names[f].compare(name, Qt::CaseInsensitive) == 0)
                field = f;
        }
        if (field < 0) {
            *error =
                QStringLiteral("%1:%2: unknown field '%3' in the header").arg(sourceName).arg(header.line).arg(name);
            return false;
        }
        if (columnField.contains(field)) {
            *error = QStringLiteral("%1:%2: field '%3' appears twice in the header")
                         .arg(sourceName)
                         .arg(header.line)
                         .arg(names[field]);
            return false;
        }
        columnField.append(field);
    }
    // Every field must have a column, so each record gets every field from the file.
    QStringList missing;
    for (int f = 0; f < FieldCount; ++f) {
        if (!columnField.contains(f))
            missing.append(names[f]);
    }
    if (!missing.isEmpty()) {
        *error = QStringLiteral("%1:%2: the header lacks the field(s) %3")
                     .arg(sourceName)
                     .arg(header.line)
                     .arg(missing.join(QStringLiteral(", ")));
        return false;
    }

    // Row 0 is the header.
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const Row& row = rows[r];
        if (row.fields.size() != columnField.size()) {
            *error = QStringLiteral("%1:%2: the row has %3 fields, the header %4")
                         .arg(sourceName)
                         .arg(row.line)
                         .arg(row.fields.size())
                         .arg(columnField.size());
            return false;
        }
        Record record;
        for (qsizetype c = 0; c < columnField.size(); ++c)
            record.fields[columnField[c]] = row.fields[c];
        // A null Filesize, from an empty unquoted field, is accepted. A quoted `""` is non-null
        // and empty, so toLongLong sets ok to false and the row is refused.
        const QString& size = record[Filesize];
        bool ok = true;
        if (!size.isNull())
            size.trimmed().toLongLong(&ok);
        if (!ok) {
            *error =
                QStringLiteral("%1:%2: Filesize '%3' is not a whole number").arg(sourceName).arg(row.line).arg(size);
            return false;
        }
        records->append(record);
    }
    return true;
}

bool readCsv(const QString& csvPath, QList<Record>* records, QString* error)
{
    QFile file(csvPath);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read '%1': %2").arg(csvPath, file.errorString());
        return false;
    }
    // The path doubles as the source name in error messages.
    return parseCsv(file.readAll(), csvPath, records, error);
}

} // namespace tarnwick::scan
