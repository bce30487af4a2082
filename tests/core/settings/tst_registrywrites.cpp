// Writes that the file system refuses part way: the kernel stops the new file at a
// size limit, or a small file system runs full. The old file must stay byte for byte
// and the write must say why it failed. Temporaries left by a killed writer go away.

#include "core/settings/Registry.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace tarnwick;
using tarnwick::test::FileSizeLimit;
using tarnwick::test::TempSettingsHome;

namespace {

const QString kSystemReg = QStringLiteral("system.reg");

RegKey programKey()
{
    return RegKey(RegRoot::LocalMachine, QStringLiteral("SOFTWARE\\Varnhold\\Tarnwick"));
}

// A settings file of about 2 KB with a known value in it.
QByteArray oldFile()
{
    QByteArray out = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n\"Left\"=dword:00000007\n";
    for (int i = 0; i < 60; ++i)
        out += "\"Value" + QByteArray::number(i) + "\"=\"some text to give the file a size\"\n";
    return out;
}

// A small tmpfs mounted on a folder for as long as it lives (needs root).
class SmallFileSystem {
public:
    SmallFileSystem(const QString& folder, const QByteArray& size) : m_folder(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, QByteArray("size=" + size).constData()) == 0;
        m_error = errno;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return m_mounted; }
    int error() const { return m_error; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
    int m_error = 0;
};

// Fills the file system holding path until it is full, then frees `spare` bytes.
bool fillUpTo(const QString& path, qint64 spare)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        if (n <= 0)
            break;
        total += n;
    }
    const bool full = errno == ENOSPC;
    const bool ok = full && ::ftruncate(fd, total > spare ? total - spare : 0) == 0 && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestRegistryWrites : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusedBytesKeepTheOldFile_data();
    void refusedBytesKeepTheOldFile();
    void fullFileSystemKeepsTheOldFile();
    void writeRemovesStaleTemporaries();
    void replacedFileKeepsItsPermissions();
    void severalValuesInOneCommit();
};

void TestRegistryWrites::refusedBytesKeepTheOldFile_data()
{
    QTest::addColumn<int>("limit");      // the file size limit in bytes; -1: one byte short of the new file
    QTest::addColumn<int>("textLength"); // the length of the text value written
    // The new file is cut inside its first page, at a page boundary as a full disk
    // cuts it, and just before its last byte.
    QTest::newRow("cut in the first page") << 200 << 8000;
    QTest::newRow("cut at 4096 bytes") << 4096 << 8000;
    QTest::newRow("one byte short") << -1 << 36;
}

void TestRegistryWrites::refusedBytesKeepTheOldFile()
{
    QFETCH(int, limit);
    QFETCH(int, textLength);
    TempSettingsHome home;
    const QByteArray before = oldFile();
    home.writeFile(kSystemReg, before);
    const QString path = home.settingsFolder() + u'/' + kSystemReg;

    // The new file holds the old one and the line "Big"="zz...z".
    const qsizetype newSize = before.size() + 9 + textLength;
    if (limit < 0)
        limit = int(newSize - 1);

    // The limit also applies to the lock file, which holds a few dozen bytes.
    RegKey key = programKey();
    bool written = true;
    {
        FileSizeLimit sizeLimit{rlim_t(limit)};
        QVERIFY(sizeLimit.ok());
        written = key.writeString(QStringLiteral("Big"), QString(textLength, u'z'));
    }
    QVERIFY(!written);
    QVERIFY2(key.lastError().contains(path), qPrintable(key.lastError()));
    QVERIFY2(key.lastError().contains(QString::fromStdString(std::generic_category().message(EFBIG))),
             qPrintable(key.lastError()));
    QCOMPARE(home.readFile(kSystemReg), before);
    QCOMPARE(filesIn(home.settingsFolder()), QStringList{kSystemReg});

    // Without the limit the same write goes through.
    QVERIFY2(key.writeString(QStringLiteral("Big"), QString(textLength, u'z')), qPrintable(key.lastError()));
    QCOMPARE(key.readString(QStringLiteral("Big")), std::optional<QString>(QString(textLength, u'z')));
    QCOMPARE(QFileInfo(path).size(), newSize);
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<qint32>(7));
}

void TestRegistryWrites::fullFileSystemKeepsTheOldFile()
{
    TempSettingsHome home;
    SmallFileSystem fs(home.settingsFolder(), "64k");
    if (!fs.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: ") +
                         QString::fromStdString(std::generic_category().message(fs.error()))));
    const QByteArray before = oldFile();
    home.writeFile(kSystemReg, before);
    const QString path = home.settingsFolder() + u'/' + kSystemReg;
    // Room for the lock file and one page of the new file.
    QVERIFY(fillUpTo(home.settingsFolder() + QStringLiteral("/filler"), 2 * 4096));

    RegKey key = programKey();
    QVERIFY(!key.writeString(QStringLiteral("Big"), QString(20000, u'z')));
    QVERIFY2(key.lastError().contains(path), qPrintable(key.lastError()));
    QVERIFY2(key.lastError().contains(QString::fromStdString(std::generic_category().message(ENOSPC))),
             qPrintable(key.lastError()));
    QCOMPARE(home.readFile(kSystemReg), before);
    QCOMPARE(filesIn(home.settingsFolder()), (QStringList{QStringLiteral("filler"), kSystemReg}));
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<qint32>(7));

    // A small write still fits.
    QVERIFY2(key.writeInteger(QStringLiteral("Left"), 9), qPrintable(key.lastError()));
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<qint32>(9));
}

void TestRegistryWrites::writeRemovesStaleTemporaries()
{
    TempSettingsHome home;
    home.writeFile(kSystemReg, oldFile());
    // Temporaries of system.reg as this writer makes them and as earlier versions left
    // them (letters and digits mixed), one cut short and one empty, and files that only
    // look alike, among them copies a user made and named.
    const QByteArray cut = oldFile().left(4096);
    home.writeFile(QStringLiteral("system.reg.tmp-aBcDeF"), cut);
    home.writeFile(QStringLiteral("system.reg.Q7x2Lp"), QByteArray());
    const QStringList kept{
        QStringLiteral("notes.txt"),         QStringLiteral("system.reg.bak"),     QStringLiteral("system.reg.old1234"),
        QStringLiteral("system.reg.ab-def"), QStringLiteral("system.regXabcdef"),  QStringLiteral("user.reg"),
        QStringLiteral("user.reg.aBcDeF"),   QStringLiteral("xsystem.reg.aBcDeF"), QStringLiteral("system.reg.backup"),
        QStringLiteral("system.reg.BeFoRe"), QStringLiteral("system.reg.tmp-abc"),
    };
    for (const QString& name : kept)
        home.writeFile(name, "keep " + name.toUtf8());
    QVERIFY(QDir().mkpath(home.settingsFolder() + QStringLiteral("/system.reg.Folder")));
    QVERIFY(QFile::link(home.settingsFolder() + QStringLiteral("/notes.txt"),
                        home.settingsFolder() + QStringLiteral("/system.reg.Linked")));

    RegKey key = programKey();
    QVERIFY2(key.writeInteger(QStringLiteral("Left"), 7), qPrintable(key.lastError())); // unchanged: nothing written
    QStringList expected = kept;
    expected << kSystemReg << QStringLiteral("system.reg.Folder") << QStringLiteral("system.reg.Linked");
    expected.sort();
    QCOMPARE(filesIn(home.settingsFolder()), expected);
    for (const QString& name : kept)
        QCOMPARE(home.readFile(name), "keep " + name.toUtf8());
    QCOMPARE(home.readFile(kSystemReg), oldFile());
}

void TestRegistryWrites::replacedFileKeepsItsPermissions()
{
    TempSettingsHome home;
    home.writeFile(kSystemReg, oldFile());
    const QString path = home.settingsFolder() + u'/' + kSystemReg;
    const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(path, permissions));

    RegKey key = programKey();
    QVERIFY2(key.writeInteger(QStringLiteral("Left"), 8), qPrintable(key.lastError()));
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<qint32>(8));
    const QFileDevice::Permissions ownerGroupOther(0x7077);
    QCOMPARE(QFile::permissions(path) & ownerGroupOther, permissions & ownerGroupOther);
}

void TestRegistryWrites::severalValuesInOneCommit()
{
    TempSettingsHome home;
    const QByteArray before = oldFile();
    home.writeFile(kSystemReg, before);
    RegKey key = programKey();
    const QList<std::pair<QString, RegValue>> values{
        {QStringLiteral("Top"), RegKey::integerValue(-44)},
        {QStringLiteral("Left"), RegKey::integerValue(100)}, // present: replaced in place
        {QStringLiteral("Beep"), RegKey::boolValue(true)},
        {QStringLiteral("TopMargin"), RegKey::floatValue(2.5)},
        {QStringLiteral("Font"), RegKey::stringValue(QStringLiteral("Liberation Sans"))},
    };

    // Refused part way: not one of them is written.
    {
        FileSizeLimit sizeLimit{rlim_t(before.size() + 40)};
        QVERIFY(sizeLimit.ok());
        QVERIFY(!key.writeValues(values));
    }
    QCOMPARE(home.readFile(kSystemReg), before);

    QVERIFY2(key.writeValues(values), qPrintable(key.lastError()));
    const QByteArray after = home.readFile(kSystemReg);
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<qint32>(100));
    QCOMPARE(key.readInteger(QStringLiteral("Top")), std::optional<qint32>(-44));
    QCOMPARE(key.readFloat(QStringLiteral("TopMargin")), std::optional<double>(2.5));
    QCOMPARE(key.readString(QStringLiteral("Font")), std::optional<QString>(QStringLiteral("Liberation Sans")));
    // Left keeps its place near the top; the new values follow the old ones in the order given.
    const qsizetype left = after.indexOf("\"Left\"");
    const qsizetype top = after.indexOf("\"Top\"");
    const qsizetype beep = after.indexOf("\"Beep\"");
    const qsizetype margin = after.indexOf("\"TopMargin\"");
    const qsizetype font = after.indexOf("\"Font\"");
    QVERIFY(left >= 0 && left < after.indexOf("\"Value0\""));
    QVERIFY(after.indexOf("\"Value59\"") < top);
    QVERIFY(top < beep && beep < margin && margin < font);
}

QTEST_GUILESS_MAIN(TestRegistryWrites)
#include "tst_registrywrites.moc"
