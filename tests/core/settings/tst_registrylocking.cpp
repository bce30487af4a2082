// The settings store shared by several writers: nothing cached, every write
// re-reads the file under the lock, so writers in other threads or other
// processes lose nothing; a held lock makes a write wait, a stale one is broken.

#include "core/settings/Registry.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QtTest>

#include <chrono>
#include <thread>

using namespace tarnwick;
using tarnwick::test::TempSettingsHome;

namespace {

// The key path used by every writer and reader here; the headers written by hand below name the
// same key under HKEY_LOCAL_MACHINE, so the two must change together.
const QString kKey = QStringLiteral("SOFTWARE\\Varnhold\\Tarnwick");
const QString kSystemReg = QStringLiteral("system.reg");
// Each writer writes this many values under its own prefix, so a finished run of two writers must
// leave 400 distinct values.
constexpr int kWritesPerWriter = 200;

RegKey programKey()
{
    return RegKey(RegRoot::LocalMachine, kKey);
}

// Writes <prefix>0 .. <prefix><count-1> with their index as value, pausing a moment
// between writes as a running program would; returns the first error.
QString writeMany(const QString& prefix, int count)
{
    RegKey key = programKey();
    for (int i = 0; i < count; ++i) {
        if (!key.writeInteger(prefix + QString::number(i), i))
            return key.lastError();
        // The pause lets the two writers' writes interleave instead of one finishing before the
        // other starts.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return {};
}

QString lockPath(const TempSettingsHome& home)
{
    // The lock file sits beside system.reg with ".lock" added. Tests open a QLockFile on this same
    // path to contend with the registry's writers.
    return home.settingsFolder() + u'/' + kSystemReg + QStringLiteral(".lock");
}

} // namespace

class TestRegistryLocking : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsAreNotCached();
    void writesReReadTheFile();
    void concurrentWritersLoseNothing_data();
    void concurrentWritersLoseNothing();
    void heldLock_data();
    void heldLock();
    void staleLockIsBroken_data();
    void staleLockIsBroken();
};

void TestRegistryLocking::readsAreNotCached()
{
    TempSettingsHome home;
    const RegKey key = programKey();
    home.writeFile(kSystemReg, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n"
                               "\"Left\"=dword:00000001\n");
    // Each read must reflect the file as it is now, so changing the file on disk changes the next
    // read on the same key object.
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<qint32>(1));
    home.writeFile(kSystemReg, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n"
                               "\"Left\"=dword:00000002\n");
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<qint32>(2));
    QVERIFY(QFile::remove(home.settingsFolder() + u'/' + kSystemReg));
    // With the file gone, a read gives no value rather than the last value seen, and the key no
    // longer exists.
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::nullopt);
    QVERIFY(!key.exists());
}

void TestRegistryLocking::writesReReadTheFile()
{
    TempSettingsHome home;
    RegKey a = programKey();
    RegKey b = programKey();
    QVERIFY(a.writeInteger(QStringLiteral("A"), 1));
    QVERIFY(b.writeInteger(QStringLiteral("B"), 2));
    // A value added by hand in between survives the next write.
    home.writeFile(kSystemReg, home.readFile(kSystemReg) + "\"Hand\"=dword:00000005\n");
    QVERIFY(a.writeInteger(QStringLiteral("C"), 3));
    // The write through b must keep C, which was written through a after b's last write, and must
    // also keep the hand-added value. The final A is 4, because the later write wins.
    QVERIFY(b.writeInteger(QStringLiteral("A"), 4));

    const RegKey reader = programKey();
    QCOMPARE(reader.readInteger(QStringLiteral("A")), std::optional<qint32>(4));
    QCOMPARE(reader.readInteger(QStringLiteral("B")), std::optional<qint32>(2));
    QCOMPARE(reader.readInteger(QStringLiteral("C")), std::optional<qint32>(3));
    QCOMPARE(reader.readInteger(QStringLiteral("Hand")), std::optional<qint32>(5));
}

void TestRegistryLocking::concurrentWritersLoseNothing_data()
{
    QTest::addColumn<bool>("processes");
    QTest::newRow("two threads") << false;
    QTest::newRow("two processes") << true;
}

void TestRegistryLocking::concurrentWritersLoseNothing()
{
    QFETCH(bool, processes);
    TempSettingsHome home;
    const QStringList prefixes{QStringLiteral("A"), QStringLiteral("B")};

    if (processes) {
        // This test program started again as a writer (see main); it inherits XDG_CONFIG_HOME.
        std::vector<std::unique_ptr<QProcess>> writers;
        for (const QString& prefix : prefixes) {
            auto& p = writers.emplace_back(std::make_unique<QProcess>());
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Each child runs main's "--write-many" branch with a prefix and a count. It exits
            // with 0 only if every write succeeded.
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--write-many"), prefix, QString::number(kWritesPerWriter)});
            QVERIFY2(p->waitForStarted(), qPrintable(p->errorString()));
        }
        for (auto& p : writers) {
            // Two minutes for 200 writes each; a writer that hangs on the lock fails here instead
            // of blocking the test run.
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QCOMPARE(p->exitCode(), 0);
        }
    } else {
        // Each thread writes only its own element, and both threads are joined before either
        // element is read.
        QString errors[2];
        std::thread first([&] { errors[0] = writeMany(prefixes[0], kWritesPerWriter); });
        std::thread second([&] { errors[1] = writeMany(prefixes[1], kWritesPerWriter); });
        first.join();
        second.join();
        QVERIFY2(errors[0].isEmpty(), qPrintable(errors[0]));
        QVERIFY2(errors[1].isEmpty(), qPrintable(errors[1]));
    }

    const RegKey reader = programKey();
    int missing = 0;
    for (const QString& prefix : prefixes) {
        for (int i = 0; i < kWritesPerWriter; ++i) {
            // Counts values that are absent or hold the wrong number. With 2 prefixes × 200, any
            // lost update makes this count nonzero.
            if (reader.readInteger(prefix + QString::number(i)) != std::optional<qint32>(i))
                ++missing;
        }
    }
    QCOMPARE(missing, 0);
    // Every writer must release its lock, so no lock file remains after the last write.
    QVERIFY(!QFile::exists(lockPath(home)));
}

void TestRegistryLocking::heldLock_data()
{
    QTest::addColumn<int>("holdMs");
    QTest::addColumn<bool>("written");
    QTest::newRow("released soon") << 300 << true;
    // The write must wait out a lock held for 300 ms but give up on one held for 6000 ms, so its
    // wait limit has to lie between the two.
    QTest::newRow("held past the timeout") << 6000 << false;
}

void TestRegistryLocking::heldLock()
{
    QFETCH(int, holdMs);
    QFETCH(bool, written);
    TempSettingsHome home;
    const QByteArray before = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Varnhold\\Tarnwick]\n"
                              "\"Left\"=dword:00000001\n";
    home.writeFile(kSystemReg, before);

    // Another writer (its own QLockFile, as another copy of the program has) holds the lock.
    QLockFile other(lockPath(home));
    // A zero timeout means that if the file is already locked, this attempt fails at once instead
    // of waiting.
    QVERIFY(other.tryLock(0));
    std::thread releaser([&other, holdMs] {
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        other.unlock();
    });
    RegKey key = programKey();
    const bool ok = key.writeInteger(QStringLiteral("Left"), 2);
    // The write and the unlock race in time, so the thread is joined before its outcome is
    // checked.
    releaser.join();

    QCOMPARE(ok, written);
    if (written) {
        QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<qint32>(2));
    } else {
        QVERIFY2(key.lastError().contains(lockPath(home)), qPrintable(key.lastError()));
        // A write that gave up must leave the file untouched byte for byte, and its error must
        // name the lock file.
        QCOMPARE(home.readFile(kSystemReg), before);
    }
}

void TestRegistryLocking::staleLockIsBroken_data()
{
    QTest::addColumn<QByteArray>("lockContent");
    QTest::addColumn<int>("ageSeconds");
    // QLockFile's own form: process id, program name, host name.
    QTest::newRow("writer process gone") << QByteArray("2147483646\ntarnwick\n\n") << 0;
    // This row names this very process, which is alive, so only the other host name and the
    // hour-old modification time mark the lock as left behind.
    QTest::newRow("left an hour ago") << QByteArray::number(QCoreApplication::applicationPid()) +
                                             "\ntarnwick\nelsewhere\n"
                                      << 3600;
}

void TestRegistryLocking::staleLockIsBroken()
{
    QFETCH(QByteArray, lockContent);
    QFETCH(int, ageSeconds);
    TempSettingsHome home;
    QVERIFY(QDir().mkpath(home.settingsFolder()));
    QFile lock(lockPath(home));
    QVERIFY(lock.open(QIODevice::WriteOnly));
    lock.write(lockContent);
    QVERIFY(lock.flush());
    if (ageSeconds > 0) {
        // Backdating the lock file's modification time makes it look as old as the row says.
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
    }
    lock.close();

    RegKey key = programKey();
    QVERIFY2(key.writeInteger(QStringLiteral("Left"), 3), qPrintable(key.lastError()));
    QCOMPARE(key.readInteger(QStringLiteral("Left")), std::optional<qint32>(3));
    // Breaking the stale lock and finishing the write must leave no lock file behind.
    QVERIFY(!QFile::exists(lockPath(home)));
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Four arguments are the program path, the flag, the prefix and the count. Any other command
    // line runs the tests.
    if (argc == 4 && qstrcmp(argv[1], "--write-many") == 0) {
        const QString error = writeMany(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
        if (!error.isEmpty())
            qCritical("%s", qPrintable(error));
        // The parent test checks for exit code 0, so a failed write in a child fails the "two
        // processes" row.
        return error.isEmpty() ? 0 : 1;
    }
    TestRegistryLocking test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registrylocking.moc"
