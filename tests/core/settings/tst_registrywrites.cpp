// Writes that the file system refuses part way: the kernel stops the new file at a
// size limit, or a small file system runs full. The old file must stay byte for byte
// and the write must say why it failed. Temporaries left by a killed writer go away,
// and nothing else does; a file made read-only is not written.

#include "core/settings/Registry.h"
#include "support/FileSizeLimit.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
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
    void writeRemovesOnlyItsOwnStaleTemporaries();
    void readOnlyFileIsNotWritten();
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

// Temporaries left by killed writers go with the next write; they are known by the
// name this writer gives them, so that copies a user keeps beside the file stay, however
// they are named, and so do temporaries that another writer is writing now.
void TestRegistryWrites::writeRemovesOnlyItsOwnStaleTemporaries()
{
    TempSettingsHome home;
    home.writeFile(kSystemReg, oldFile());
    const QString folder = home.settingsFolder();
    const QDateTime minuteAgo = QDateTime::currentDateTime().addSecs(-60);
    auto place = [&](const QString& name, const QByteArray& bytes, bool aged) {
        home.writeFile(name, bytes);
        QFile file(folder + u'/' + name);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (aged)
            QVERIFY(file.setFileTime(minuteAgo, QFileDevice::FileModificationTime));
    };
    // Left by killed writers: one cut short, one empty.
    place(QStringLiteral(".system.reg.tarnwick-aBcDeF.partial"), oldFile().left(4096), true);
    place(QStringLiteral(".system.reg.tarnwick-Q7x2L0.partial"), QByteArray(), true);
    // Copies and notes of the user's (the first three were removed by the old rule of six
    // letters and digits), names that only look alike, and another file's temporary.
    const QStringList kept{
        QStringLiteral("system.reg.old123"),
        QStringLiteral("system.reg.bak001"),
        QStringLiteral("system.reg.2024v1"),
        QStringLiteral("system.reg.tmp-aBcDeF"),
        QStringLiteral("system.reg.Q7x2Lp"),
        QStringLiteral("system.reg.backup"),
        QStringLiteral("notes.txt"),
        QStringLiteral("system.reg.tarnwick-aBcDeF.partial"),
        QStringLiteral(".system.reg.tarnwick-aBcDe.partial"),
        QStringLiteral(".system.reg.tarnwick-aBcDeF.partial.bak"),
        QStringLiteral(".system.reg.tarnwick-aB-DeF.partial"),
        QStringLiteral(".system.reg.tarnwick-aBcDeF"),
        QStringLiteral(".user.reg.tarnwick-aBcDeF.partial"),
    };
    for (const QString& name : kept)
        place(name, "keep " + name.toUtf8(), true);
    // A temporary that a writer holds, and one written a moment ago, are at work.
    const QString held = QStringLiteral(".system.reg.tarnwick-HeLd00.partial");
    const QString young = QStringLiteral(".system.reg.tarnwick-YoUnG1.partial");
    place(held, "being written", true);
    place(young, "being written", false);
    const int heldFd = ::open(QFile::encodeName(folder + u'/' + held).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(heldFd >= 0 && ::flock(heldFd, LOCK_EX | LOCK_NB) == 0);
    // Named like a temporary, but a folder and a link.
    const QString subfolder = QStringLiteral(".system.reg.tarnwick-FoLdEr.partial");
    const QString link = QStringLiteral(".system.reg.tarnwick-LiNkEd.partial");
    QVERIFY(QDir().mkpath(folder + u'/' + subfolder));
    QVERIFY(QFile::link(folder + QStringLiteral("/notes.txt"), folder + u'/' + link));

    RegKey key = programKey();
    QVERIFY2(key.writeInteger(QStringLiteral("Left"), 8), qPrintable(key.lastError()));
    ::close(heldFd);
    QStringList expected = kept;
    expected << kSystemReg << held << young << subfolder << link;
    expected.sort();
    QCOMPARE(filesIn(folder), expected);
    for (const QString& name : kept)
        QCOMPARE(home.readFile(name), "keep " + name.toUtf8());
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<qint32>(8));
}

// A settings file its user made read-only stays as it is, also for root, and the write
// says why it failed.
void TestRegistryWrites::readOnlyFileIsNotWritten()
{
    TempSettingsHome home;
    const QByteArray before = oldFile();
    home.writeFile(kSystemReg, before);
    const QString path = home.settingsFolder() + u'/' + kSystemReg;
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QVERIFY(QFile::setPermissions(path, readOnly));

    RegKey key = programKey();
    QVERIFY(!key.writeInteger(QStringLiteral("Left"), 9));
    QVERIFY2(key.lastError().contains(path) && key.lastError().contains(QLatin1String("read-only")),
             qPrintable(key.lastError()));
    QCOMPARE(home.readFile(kSystemReg), before);
    const QFileDevice::Permissions ownerGroupOther(0x7077);
    QCOMPARE(QFile::permissions(path) & ownerGroupOther, readOnly);
    QCOMPARE(filesIn(home.settingsFolder()), QStringList{kSystemReg});
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<qint32>(7));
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
