// tools/run-demo.sh: the demo registers its catalogue in a settings folder of its own and
// leaves the user's catalogue key alone.
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "support/PdfReading.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tarnwick;

class TestDemo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsTheUsersCatalogueKey();
};

void TestDemo::keepsTheUsersCatalogueKey()
{
    test::TempSettingsHome home;
    // The user's own catalogue values, which the demo must leave untouched.
    RegKey sibling(RegRoot::LocalMachine, kSiblingKey);
    QVERIFY(sibling.writeString(QStringLiteral("LastDatabasePath"), QStringLiteral("/srv/music/")));
    QVERIFY(sibling.writeString(QStringLiteral("LastDatabase"), QStringLiteral("mine.db")));
    // The key is stored in this file. Its digest is taken before the demo, so any rewrite of the
    // file shows, even one that keeps the same values.
    const QString userFile = home.settingsFolder() + QStringLiteral("/system.reg");
    const QByteArray before = test::fileDigest(userFile);
    // An empty digest would mean the file was never written, and the later comparison would prove
    // nothing.
    QVERIFY(!before.isEmpty());

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString demo = folder.filePath(QStringLiteral("demo"));
    const QString pdf = folder.filePath(QStringLiteral("demo.pdf"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.configHome());
    // These variables point the script at the built program and at a demo folder inside the
    // temporary directory.
    environment.insert(QStringLiteral("TARNWICK_BUILD_DIR"), QStringLiteral(TARNWICK_BUILD_DIR));
    environment.insert(QStringLiteral("TARNWICK_DEMO_DIR"), demo);
    QProcess script;
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral("sh"),
                 {QStringLiteral(TARNWICK_SOURCE_DIR "/tools/run-demo.sh"), QStringLiteral("--pdf"), pdf});
    QVERIFY(script.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(script.readAll());
    QVERIFY2(script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0, qPrintable(output));

    // The user's key is as it was, byte for byte; the demo's own points at its catalogue.
    QCOMPARE(test::fileDigest(userFile), before);
    QFile demoFile(demo + QStringLiteral("/config/Varnhold/system.reg"));
    QVERIFY(demoFile.open(QIODevice::ReadOnly));
    const QString demoSettings = QString::fromUtf8(demoFile.readAll());
    // The expected path is canonical, with symbolic links in the temporary path resolved, and ends
    // in a slash as the registered folder does.
    QVERIFY2(demoSettings.contains(QStringLiteral("\"LastDatabasePath\"=\"%1/\"").arg(QDir(demo).canonicalPath())),
             qPrintable(demoSettings));
    QVERIFY2(demoSettings.contains(QStringLiteral("\"LastDatabase\"=\"data.db\"")), qPrintable(demoSettings));

    // The program ran on the demo catalogue.
    QVERIFY(test::pdfText(pdf).contains(QStringLiteral("Winter Sparrows")));
}

QTEST_MAIN(TestDemo)
#include "tst_demo.moc"
