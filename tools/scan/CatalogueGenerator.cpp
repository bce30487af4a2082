// A made-up collection of any size, the same every time, for benchmarks and trials.
#include "scan/CatalogueWriter.h"

#include <algorithm>

namespace tarnwick::scan {

using namespace catalogue;

namespace {

// A pure function of x that spreads consecutive indexes over all 64 bits. Each record depends only
// on its index and the arguments, so the same call always yields the same record.
quint64 mix(quint64 x)
{
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// The 40 first names and 27 last names give 1080 distinct artist names before a number is
// appended.
const char* const kFirstNames[] = {
    "Anna",  "Björn",  "Clara",  "Émilie", "Dario",  "Frida", "Gaspard", "Hélène", "Ivo",   "Jürgen",
    "Katja", "Łukasz", "Marta",  "Núria",  "Olaf",   "Pilar", "Quentin", "Renée",  "Søren", "Tomás",
    "Ulla",  "Václav", "Wilma",  "Xavier", "Yvette", "Zoë",   "Agnès",   "Bruno",  "Çelik", "Dagny",
    "Eero",  "Fátima", "Gunnar", "Hana",   "Inès",   "Jonas", "Kirsi",   "Lars",   "Mirja", "Noël",
};
const char* const kLastNames[] = {
    "Albers",  "Brandt",  "Château",   "Dvořák", "Eklund", "Fuentes", "Grønberg", "Haas",   "Ibáñez",
    "Janssen", "Kovač",   "Lindqvist", "Müller", "Nowak",  "Østby",   "Petrov",   "Quist",  "Røed",
    "Sánchez", "Thorsen", "Újvári",    "Varga",  "Wójcik", "Ximénez", "Yilmaz",   "Zeller", "Åberg",
};
const char* const kWords[] = {
    "Morning", "River",  "Glass",     "Harbour", "Silent", "Copper", "Lantern", "Winter", "Velvet",  "Northern",
    "Echo",    "Garden", "Paper",     "Static",  "Hollow", "Amber",  "Signal",  "Tide",   "Cinder",  "Orchard",
    "Meadow",  "Neon",   "Driftwood", "Falling", "Lights", "Road",   "Dream",   "Canyon", "Feather", "Sparrow",
};

// Other scripts: family and given names, words of titles.
const char* const kJapaneseFamilies[] = {"坂本", "宇多田", "中島", "山下", "松任谷", "久保田", "浜崎", "安室",
                                         "椎名", "星野", "米津", "藤井", "竹内", "大貫", "細野", "高橋"};
const char* const kJapaneseGiven[] = {"龍一", "ヒカル", "みゆき", "達郎", "由実", "利伸", "あゆみ", "奈美恵",
                                      "林檎", "源", "玄師", "風", "まりや", "妙子", "晴臣", "陽水"};
const char* const kJapaneseWords[] = {"夜空", "東京", "雨音", "恋人", "夢", "海辺", "風の歌", "さくら",
                                      "ひまわり", "星空", "メリー", "クリスマス", "ラブ", "ストーリー", "花火", "青い鳥",
                                      "月光", "静かな街", "約束", "未来へ", "駅", "君と僕", "さよなら", "ありがとう",
                                      "春風", "夏祭り", "秋桜", "冬景色", "帰り道", "ふたり"};
const char* const kHebrewFamilies[] = {"חזה", "כהן", "לוי", "אבידן", "ברוך", "גולן", "דמארי", "זוהר", "פוליקר", "ריבלין"};
const char* const kHebrewGiven[] = {"עופרה", "אריק", "שלמה", "יהודית", "נעמי", "יהורם", "שושנה", "מאיר", "דוד", "רונית"};
const char* const kHebrewWords[] = {"שיר", "אהבה", "ירושלים", "של", "זהב", "לילה", "טוב", "ים", "הרוח", "בוקר",
                                    "חלום", "אור", "עיר", "שמש", "גשם", "דרך", "בית", "שלום", "כוכב", "נהר"};
const char* const kArabicFamilies[] = {"فيروز", "حافظ", "كلثوم", "الأطرش", "عبد الوهاب", "ماجدة", "ناظم", "راغب", "عمرو", "وردة"};
const char* const kArabicGiven[] = {"نجاة", "محمد", "أم", "فريد", "عبد الحليم", "سميرة", "كاظم", "لطيفة", "صباح", "هاني"};
const char* const kArabicWords[] = {"حبيبي", "يا", "ليل", "قمر", "بحر", "سلام", "نسم", "علينا", "الهوى", "أنا",
                                    "وانت", "زهرة", "المدائن", "شمس", "حب", "بيروت", "القاهرة", "غنّي", "نور", "سهر"};
const char* const kCyrillicFamilies[] = {"Котова", "Пугачёва", "Цой", "Высоцкий", "Земфира", "Агутин", "Лепс", "Ротару"};
const char* const kCyrillicGiven[] = {"Дарья", "Алла", "Виктор", "Владимир", "Юрий", "Леонид", "Григорий", "София"};
const char* const kCyrillicWords[] = {"Зима", "Звезда", "Кино", "Группа", "крови", "Кукушка", "Ночь", "Город",
                                      "Песня", "Море", "Ветер", "Любовь", "Небо", "Дорога", "Весна", "Река"};

template <typename T, size_t N> constexpr size_t count(const T (&)[N])
{
    return N;
}

// artistName(1085): first = 1085 % 40 = 5 (Frida), last = 27 % 27 = 0 (Albers), round = 1085 /
// 1080 = 1, giving "Frida Albers 2".
QString artistName(qint64 a)
{
    const qint64 first = a % qint64(count(kFirstNames));
    const qint64 last = (a / qint64(count(kFirstNames))) % qint64(count(kLastNames));
    const qint64 round = a / qint64(count(kFirstNames) * count(kLastNames));
    QString name = QString::fromUtf8(kFirstNames[first]) + u' ' + QString::fromUtf8(kLastNames[last]);
    if (round > 0)
        name += QStringLiteral(" %1").arg(round + 1);
    return name;
}

// Two of the 30 words come from h % 30 and (h / 30) % 30. A third is added when bits from 20 up
// are divisible by 3, roughly one title in three.
QString titleText(quint64 h)
{
    const size_t n = count(kWords);
    QString title = QString::fromUtf8(kWords[h % n]) + u' ' + QString::fromUtf8(kWords[(h / n) % n]);
    if ((h >> 20) % 3 == 0)
        title += u' ' + QString::fromUtf8(kWords[(h >> 24) % n]);
    return title;
}

// Gives the given name first and the family name second, with a numeric suffix once a / (F * G)
// passes 0. The Japanese call passes an empty separator, so its words run together.
template <size_t F, size_t G, size_t W>
void otherScript(const char* const (&families)[F], const char* const (&given)[G], const char* const (&words)[W],
                 const char* separator, qint64 a, quint64 h, QString* artist, QString* title)
{
    *artist = QString::fromUtf8(given[size_t(a) % G]) + u' ' + QString::fromUtf8(families[size_t(a / qint64(G)) % F]);
    const qint64 round = a / qint64(F * G);
    if (round > 0)
        *artist += QStringLiteral(" %1").arg(round + 1);
    *title = QString::fromUtf8(words[h % W]) + QString::fromUtf8(separator) + QString::fromUtf8(words[(h / W) % W]);
    if ((h >> 20) % 3 == 0)
        *title += QString::fromUtf8(separator) + QString::fromUtf8(words[(h >> 24) % W]);
}

} // namespace

Record generatedRecord(qint64 index, qint64 tracks, int volumes, GeneratedScripts scripts)
{
    // Clamping keeps tracks at least 1 and volumes within 1..tracks, so perVolume is never zero.
    tracks = std::max<qint64>(tracks, 1);
    volumes = int(std::clamp<qint64>(volumes, 1, tracks));
    // Ceiling division; with tracks 1000 and volumes 3, perVolume is 334. Index 999 gives volume 2
    // and inVolume 331, so disks = 1 + 2 % 4 = 3 and disk = 1 + 331 * 3 / 334 = 3.
    const qint64 perVolume = (tracks + volumes - 1) / volumes;
    const qint64 volume = index / perVolume;
    const qint64 inVolume = index % perVolume;
    const qint64 disks = 1 + volume % 4;
    const qint64 disk = 1 + inVolume * disks / perVolume;
    // One artist per 100 tracks, chosen by hash, so an artist's tracks are scattered over volumes.
    const qint64 artists = std::max<qint64>(1, tracks / 100);
    const quint64 h = mix(quint64(index));

    const int width = int(QString::number(volumes).size());
    // Zero-padded to at least three digits: 3 volumes give "Volume 003", and 5000 volumes give
    // "Volume 0001".
    const QString volumeName = QStringLiteral("Volume %1").arg(volume + 1, std::max(width, 3), 10, QLatin1Char('0'));
    const qint64 artistIndex = qint64(h % quint64(artists));
    QString artist = artistName(artistIndex);
    QString title = titleText(h >> 8);
    // Mixed: the script goes with the artist, so that an artist's tracks share it.
    const qint64 kind = scripts == GeneratedScripts::Japanese ? 0
                        : scripts == GeneratedScripts::Mixed  ? qint64(mix(quint64(artistIndex) ^ 0x5eed) % 10)
                                                              : -1;
    if (kind == 0)
        otherScript(kJapaneseFamilies, kJapaneseGiven, kJapaneseWords, "", artistIndex, h >> 8, &artist, &title);
    else if (kind == 1)
        otherScript(kHebrewFamilies, kHebrewGiven, kHebrewWords, " ", artistIndex, h >> 8, &artist, &title);
    else if (kind == 2)
        otherScript(kArabicFamilies, kArabicGiven, kArabicWords, " ", artistIndex, h >> 8, &artist, &title);
    else if (kind == 3)
        otherScript(kCyrillicFamilies, kCyrillicGiven, kCyrillicWords, " ", artistIndex, h >> 8, &artist, &title);
    const QString diskText = QString::number(disk);
    // Separate bit ranges of h drive bitrate, length, size, year and comment, so these vary apart
    // from one another. One track in four gets 320.
    const qint64 bitrate = (h >> 40) % 4 == 0 ? 320 : 192;
    // Lengths run from 120 to 419 seconds.
    const qint64 seconds = 120 + qint64((h >> 12) % 300);
    // 1 kbit/s is 125 bytes/s; 200 s at 192 gives 4,800,000 bytes plus up to 4095 more.
    const qint64 filesize = seconds * bitrate * 125 + qint64((h >> 28) % 4096);

    Record r;
    r[Volume] = volumeName;
    r[Disk] = diskText;
    r[Artist] = artist;
    r[Title] = title;
    // The path reuses the volume, disk, artist and title values, so it agrees with the other
    // fields.
    r[FileName] = QStringLiteral("/music/%1/CD%2/%3 - %4.mp3").arg(volumeName, diskText, artist, title);
    r[Filesize] = QString::number(filesize);
    // For example 125 seconds is written as "2:05".
    r[Duration] = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    r[Bitrate] = QString::number(bitrate);
    r[Frequency] = QStringLiteral("44100");
    r[Layer] = QStringLiteral("3");
    r[ID3Artist] = artist;
    r[ID3Title] = title;
    r[ID3Album] = volumeName + QStringLiteral(" CD ") + diskText;
    // Years fall between 1960 and 2019.
    r[ID3Year] = QString::number(1960 + (h >> 48) % 60);
    // One record in eight gets a comment, and the rest leave ID3Comment unset.
    if ((h >> 56) % 8 == 0)
        r[ID3Comment] = QStringLiteral("Ripped from the original disc");
    return r;
}

} // namespace tarnwick::scan
