// The track lines of the inlay to the character: pretty names, repeated artists, line
// numbers and leading blanks, over whole renderings.
#include "report/tracklines/TrackLine.h"

#include <QTest>

using namespace tarnwick;

namespace {

struct Record {
    QString artist;
    QString title;
};
using Records = QList<Record>;

// Builds options from four positional flags in the order pretty names, print duplicates, line
// numbering, leading blanks; options(true, false, true, 2) is the pretty, dotted, numbered
// rendering indented by two blanks.
TrackLineOptions options(bool pretty, bool duplicates, bool numbering, int blanks)
{
    TrackLineOptions result;
    result.prettyNames = pretty;
    result.printDuplicates = duplicates;
    result.lineNumbering = numbering;
    result.leadingBlanks = blanks;
    return result;
}

// The texts of one rendering of `records`.
QStringList render(TrackLineFormatter& formatter, const Records& records)
{
    // Resetting first makes every rendering start at number 001 with no previous artist; without
    // it a second call on the same formatter would carry on the numbering and compare against the
    // last artist of the earlier rendering, which resetStartsOver rules out.
    QStringList lines;
    formatter.reset();
    for (const Record& record : records)
        lines.append(formatter.next(record.artist, record.title).text);
    return lines;
}

// The first two artists differ only in ASCII case, so the second line counts as a repeat when
// duplicates are not printed, and the mixed-case titles show what the pretty form changes in
// titles as well as artists.
const Records kAbbaQueen = {{QStringLiteral("ABBA"), QStringLiteral("waterloo")},
                            {QStringLiteral("abba"), QStringLiteral("SOS")},
                            {QStringLiteral("Queen"), QStringLiteral("bohemian RHAPSODY")}};

} // namespace

// Registering both types lets data columns carry them through QTest::addColumn and QFETCH; without
// it the _data slots would not compile.
Q_DECLARE_METATYPE(Records)
Q_DECLARE_METATYPE(TrackLineOptions)

class TestTrackLine : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each _data slot fills a table of named rows, and its partner slot runs once per row,
    // fetching the columns by name.
    void prettyName_data();
    void prettyName();
    void sameIgnoringAsciiCase_data();
    void sameIgnoringAsciiCase();
    void workedExample_data();
    void workedExample();
    void renderings_data();
    void renderings();
    void lineNumberWidths();
    void resetStartsOver();
    void duplicatesSwitchedOnKeepsPreviousArtist();
    void exposesNumberAndArtistAsRead();
    void controlCharactersBecomeBlanks_data();
    void controlCharactersBecomeBlanks();
    void otherCharactersAreKept_data();
    void otherCharactersAreKept();
};

// The rows pin the pretty form: only ASCII letters change case, the first upper and the rest
// lower, while any other character, accented or not, stays as it is wherever it stands.
void TestTrackLine::prettyName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("slash") << "AC/DC"
                           << "Ac/dc";
    QTest::newRow("lower case") << "the beatles"
                                << "The beatles";
    QTest::newRow("one character") << "x"
                                   << "X";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("accented first") << "ÉLAN"
                                    << "Élan";
    // Ö is not ASCII, so it keeps its upper case inside the name while the ASCII letters around it
    // are lowered.
    QTest::newRow("accented inside stays upper") << "MOTÖRHEAD"
                                                 << "MotÖrhead";
    QTest::newRow("accented first stays lower") << "éCOLE"
                                                << "école";
    // A first character that is no letter gets no upper case, and the following letters are still
    // lowered: "'74 JAMS" gives "'74 jams".
    QTest::newRow("digit first") << "'74 JAMS"
                                 << "'74 jams";
    // '@', '[', '`' and '{' sit right beside the ASCII letter ranges in code order; a range check
    // off by one would case-map them, while Z must still become z.
    QTest::newRow("neighbours of the letters") << "[@`{Z"
                                               << "[@`{z";
}

void TestTrackLine::prettyName()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // The namespace qualifier picks the library function over this slot of the same name.
    QCOMPARE(tarnwick::prettyName(text), expected);
}

// Only ASCII letters fold: Ö against ö, ß against SS and '[' against '{' (which differ by the same
// bit as a case pair) all count as different, and strings of different length never match.
void TestTrackLine::sameIgnoringAsciiCase_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("case differs") << "Queen"
                                  << "QUEEN" << true;
    QTest::newRow("accented letter differs in case") << "Motörhead"
                                                     << "MOTÖRHEAD" << false;
    QTest::newRow("trailing blank") << "ABBA"
                                    << "ABBA " << false;
    QTest::newRow("prefix") << "ABB"
                            << "ABBA" << false;
    QTest::newRow("both empty") << ""
                                << "" << true;
    QTest::newRow("bracket and brace") << "["
                                       << "{" << false;
    QTest::newRow("at and grave") << "@"
                                  << "`" << false;
    QTest::newRow("sharp s") << "ß"
                             << "SS" << false;
}

void TestTrackLine::sameIgnoringAsciiCase()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(tarnwick::sameIgnoringAsciiCase(a, b), same);
    // Called with the arguments swapped as well, so each row also checks that the comparison is
    // symmetric.
    QCOMPARE(tarnwick::sameIgnoringAsciiCase(b, a), same);
}

void TestTrackLine::workedExample_data()
{
    QTest::addColumn<TrackLineOptions>("opts");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain, duplicates printed")
        << options(false, true, false, 0) << QStringList{"ABBA - waterloo", "abba - SOS", "Queen - bohemian RHAPSODY"};
    // With duplicates dotted, a repeated artist's "artist - " is replaced by " ... ", and the
    // title follows it directly.
    QTest::newRow("plain, duplicates dotted")
        << options(false, false, false, 0) << QStringList{"ABBA - waterloo", " ... SOS", "Queen - bohemian RHAPSODY"};
    // The number is three digits padded with zeros and followed by one blank, and the leading
    // blanks come before it; on a repeat that blank and the marker's own blank give "002  ...
    // Sos".
    QTest::newRow("pretty, dotted, numbered, two blanks")
        << options(true, false, true, 2)
        << QStringList{"  001 Abba - Waterloo", "  002  ... Sos", "  003 Queen - Bohemian rhapsody"};
    QTest::newRow("pretty, duplicates printed, numbered")
        << options(true, true, true, 0)
        << QStringList{"001 Abba - Waterloo", "002 Abba - Sos", "003 Queen - Bohemian rhapsody"};
    // Leading blanks apply without numbering too, straight in front of the artist.
    QTest::newRow("blanks only") << options(false, true, false, 3)
                                 << QStringList{"   ABBA - waterloo", "   abba - SOS", "   Queen - bohemian RHAPSODY"};
}

void TestTrackLine::workedExample()
{
    QFETCH(TrackLineOptions, opts);
    QFETCH(QStringList, expected);
    TrackLineFormatter formatter(opts);
    QCOMPARE(render(formatter, kAbbaQueen), expected);
}

void TestTrackLine::renderings_data()
{
    QTest::addColumn<TrackLineOptions>("opts");
    QTest::addColumn<Records>("records");
    QTest::addColumn<QStringList>("expected");
    const TrackLineOptions dotted = options(false, false, false, 0);
    const TrackLineOptions printed = options(false, true, false, 0);

    // QUEEN after Queen is the same artist ignoring ASCII case, so the second line is dotted.
    QTest::newRow("same artist, other case")
        << dotted << Records{{"Queen", "One"}, {"QUEEN", "Two"}} << QStringList{"Queen - One", " ... Two"};
    // Ö and ö differ outside ASCII, so the second artist counts as new and is printed in full.
    QTest::newRow("accented letter in other case is another artist")
        << dotted << Records{{"Motörhead", "Ace"}, {"MOTÖRHEAD", "Iron"}}
        << QStringList{"Motörhead - Ace", "MOTÖRHEAD - Iron"};
    // Only the immediately preceding artist counts: ABBA after Queen is printed again, and abba
    // after that is dotted.
    QTest::newRow("artist back after another")
        << dotted << Records{{"ABBA", "A"}, {"Queen", "B"}, {"ABBA", "C"}, {"abba", "D"}}
        << QStringList{"ABBA - A", "Queen - B", "ABBA - C", " ... D"};
    // An empty title still gets the separator, and a repeat still gets the marker.
    QTest::newRow("empty title") << dotted << Records{{"ABBA", ""}, {"ABBA", ""}} << QStringList{"ABBA - ", " ... "};
    // With duplicates printed, null artist and title render as empty texts around " - ", and no
    // marker appears.
    QTest::newRow("null fields, duplicates printed")
        << printed << Records{{QString(), QString()}, {QString(), QStringLiteral("Intro")}}
        << QStringList{" - ", " - Intro"};
    // A rendering starts with no previous artist, so an empty first artist counts as a repeat.
    QTest::newRow("null artist first, dotted")
        << dotted << Records{{QString(), "Intro"}, {"ABBA", "SOS"}} << QStringList{" ... Intro", "ABBA - SOS"};
    // One leading blank, the number and its blank, an empty artist, then " - " and an empty title
    // give " 001  - ".
    QTest::newRow("null fields, pretty and numbered")
        << options(true, true, true, 1) << Records{{QString(), QString()}} << QStringList{" 001  - "};
    // Repeats are found on the names as read, not on their pretty form: "THE who" matches "the
    // WHO", but "The Who " has a trailing blank, so it is printed, and its pretty form keeps that
    // blank before " - ".
    QTest::newRow("pretty compares the names as read")
        << options(true, false, false, 0) << Records{{"the WHO", "a"}, {"THE who", "b"}, {"The Who ", "c"}}
        << QStringList{"The who - A", " ... B", "The who  - C"};
}

void TestTrackLine::renderings()
{
    QFETCH(TrackLineOptions, opts);
    QFETCH(Records, records);
    QFETCH(QStringList, expected);
    TrackLineFormatter formatter(opts);
    QCOMPARE(render(formatter, records), expected);
}

// Numbers are padded to three digits only; from 1000 on they take as many digits as they need.
void TestTrackLine::lineNumberWidths()
{
    TrackLineFormatter formatter(options(false, true, true, 0));
    const QMap<int, QString> expected{{1, "001 A - T"},     {9, "009 A - T"},     {10, "010 A - T"},
                                      {99, "099 A - T"},    {100, "100 A - T"},   {999, "999 A - T"},
                                      {1000, "1000 A - T"}, {1001, "1001 A - T"}, {12345, "12345 A - T"}};
    // No reset between calls: the number follows the count of lines through 12345 calls, and
    // duplicates are printed so each text carries the artist.
    for (int n = 1; n <= 12345; ++n) {
        const TrackLine line = formatter.next(QStringLiteral("A"), QStringLiteral("T"));
        QCOMPARE(line.number, n);
        if (expected.contains(n))
            QCOMPARE(line.text, expected.value(n));
    }
}

void TestTrackLine::resetStartsOver()
{
    TrackLineFormatter formatter(options(false, false, true, 0));
    QCOMPARE(render(formatter, {{"ABBA", "Waterloo"}, {"Queen", "Innuendo"}}),
             (QStringList{"001 ABBA - Waterloo", "002 Queen - Innuendo"}));
    // The next rendering carries its first artist even though the last one ended with it.
    QCOMPARE(render(formatter, {{"Queen", "Bicycle"}, {"QUEEN", "Mustapha"}}),
             (QStringList{"001 Queen - Bicycle", "002  ... Mustapha"}));
    // A bare reset leaves the counter at 0 and the previous artist null, so the next line is
    // numbered 1.
    formatter.reset();
    QCOMPARE(formatter.counter(), 0);
    QCOMPARE(formatter.previousArtist(), QString());
}

// While duplicates are printed the remembered artist is not updated: after Queen it still holds
// ABBA, so once dotting is back on, abba counts as a repeat, and the counter counts all three
// lines.
void TestTrackLine::duplicatesSwitchedOnKeepsPreviousArtist()
{
    TrackLineFormatter formatter(options(false, false, false, 0));
    QCOMPARE(formatter.next("ABBA", "Waterloo").text, "ABBA - Waterloo");
    formatter.setOptions(options(false, true, false, 0));
    QCOMPARE(formatter.next("Queen", "Innuendo").text, "Queen - Innuendo");
    QCOMPARE(formatter.previousArtist(), "ABBA");
    formatter.setOptions(options(false, false, false, 0));
    QCOMPARE(formatter.next("abba", "SOS").text, " ... SOS");
    QCOMPARE(formatter.counter(), 3);
}

// The returned line carries the artist as read, not its pretty form, and a repeat does not replace
// the remembered artist: after "ac/dc" the formatter still holds "AC/DC".
void TestTrackLine::exposesNumberAndArtistAsRead()
{
    TrackLineFormatter formatter(options(true, false, true, 0));
    TrackLine line = formatter.next("AC/DC", "T.N.T.");
    QCOMPARE(line.text, "001 Ac/dc - T.n.t.");
    QCOMPARE(line.number, 1);
    QCOMPARE(line.artist, "AC/DC");
    QCOMPARE(formatter.previousArtist(), "AC/DC");
    line = formatter.next("ac/dc", "Jailbreak");
    QCOMPARE(line.text, "002  ... Jailbreak");
    QCOMPARE(line.number, 2);
    QCOMPARE(line.artist, "ac/dc");
    QCOMPARE(formatter.previousArtist(), "AC/DC");
}

// Each control character of a name is one blank in the line, wherever it stands and
// whatever the options; the line number and the leading blanks stay in front of it.
void TestTrackLine::controlCharactersBecomeBlanks_data()
{
    QTest::addColumn<TrackLineOptions>("opts");
    QTest::addColumn<Records>("records");
    QTest::addColumn<QStringList>("expected");
    const TrackLineOptions plain = options(false, true, false, 0);
    // Built from a QChar, because a NUL inside a string literal would end the text there.
    const QString nul(QChar(u'\0'));

    // Each tab is one blank, so two tabs give two blanks rather than one.
    QTest::newRow("tab, two tabs") << plain << Records{{"Tab\tArtist", "Two\t\tTabs"}}
                                   << QStringList{"Tab Artist - Two  Tabs"};
    // "\r\n" is two control characters and gives two blanks; a trailing '\r' leaves a trailing
    // blank.
    QTest::newRow("line feed, carriage return")
        << plain << Records{{"Line\nFeed", "Carriage\r\nReturn\r"}} << QStringList{"Line Feed - Carriage  Return "};
    // Only the ESC itself turns into a blank; the printable "[0m" after it stays.
    QTest::newRow("NUL, BEL, ESC, unit separator")
        << plain << Records{{nul + "Nul", "Bell\a Esc\x1b[0m Us\x1f"}} << QStringList{" Nul - Bell  Esc [0m Us "};
    // DEL (0x7f) and the C1 range from 0x80 to 0x9f are control characters as well.
    QTest::newRow("DEL and the C1 controls")
        << plain << Records{{"Rub\x7fout", QStringLiteral("\u0080Pad \u0085Nel \u009bCsi \u009fApc")}}
        << QStringList{"Rub out -  Pad  Nel  Csi  Apc"};
    QTest::newRow("line and paragraph separators")
        << plain << Records{{QStringLiteral("Line\u2028Sep"), QStringLiteral("Para\u2029Sep")}}
        << QStringList{"Line Sep - Para Sep"};
    // Control characters alone: "\t" becomes " " and "\r\n" becomes "  ", giving " " + " - " + "
    // ".
    QTest::newRow("control characters only") << plain << Records{{"\t", "\r\n"}} << QStringList{"  -   "};
    // The ESC artist becomes one blank after "002 ", giving three blanks before " - E".
    QTest::newRow("numbered with leading blanks")
        << options(false, true, true, 2) << Records{{"A\tB", "C\nD"}, {"\x1b", "E"}}
        << QStringList{"  001 A B - C D", "  002   - E"};
    // Pretty form: a control character in front is the first character, so the letter
    // after it is lower case.
    QTest::newRow("pretty names") << options(true, true, false, 0) << Records{{"\tthe WHO", "MY\tGENERATION"}}
                                  << QStringList{" the who - My generation"};
    // Repeats are found on the names as read: a tab is not a blank there.
    QTest::newRow("repeat on the names as read")
        << options(false, false, false, 0) << Records{{"A\tB", "1"}, {"a\tb", "2"}, {"A B", "3"}}
        << QStringList{"A B - 1", " ... 2", "A B - 3"};
}

void TestTrackLine::controlCharactersBecomeBlanks()
{
    QFETCH(TrackLineOptions, opts);
    QFETCH(Records, records);
    QFETCH(QStringList, expected);
    TrackLineFormatter formatter(opts);
    QCOMPARE(render(formatter, records), expected);
}

// Characters next to the control ranges, and format characters and marks that shape
// text, stay as they are.
void TestTrackLine::otherCharactersAreKept_data()
{
    // Tilde sits just before DEL, the no-break space just after the C1 range, and U+2027 and
    // U+202F just around the two separators; the others are format characters and marks that must
    // not become blanks.
    QTest::addColumn<QString>("name");
    QTest::newRow("blank") << QStringLiteral("a b");
    QTest::newRow("tilde") << QStringLiteral("a~b");
    QTest::newRow("no-break space") << QStringLiteral("a\u00a0b");
    QTest::newRow("soft hyphen") << QStringLiteral("a\u00adb");
    QTest::newRow("combining acute") << QStringLiteral("e\u0301");
    QTest::newRow("zero width joiner") << QStringLiteral("\U0001F468\u200D\U0001F469");
    QTest::newRow("right-to-left mark") << QStringLiteral("\u05e9\u200f1");
    QTest::newRow("embedding and pop") << QStringLiteral("\u202bx\u202c");
    QTest::newRow("next to the separators") << QStringLiteral("\u2027\u202f");
    QTest::newRow("byte order mark") << QStringLiteral("\ufeffx");
    QTest::newRow("emoji") << QStringLiteral("\U0001F3B8");
}

void TestTrackLine::otherCharactersAreKept()
{
    QFETCH(QString, name);
    TrackLineFormatter formatter(options(false, true, false, 0));
    // Duplicates are printed, so the name shows as both artist and title and must come back
    // unchanged in both places.
    QCOMPARE(formatter.next(name, name).text, name + QStringLiteral(" - ") + name);
    // Iterating a QString yields UTF-16 code units, so for the emoji rows each surrogate half is
    // checked on its own as well.
    for (const QChar c : name)
        QVERIFY2(!shownAsBlank(c.unicode()), qPrintable(QString::number(c.unicode(), 16)));
}

// No application object is created; these tests use no fonts or painting.
QTEST_APPLESS_MAIN(TestTrackLine)
#include "tst_trackline.moc"
