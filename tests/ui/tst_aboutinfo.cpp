// The lines of the about boxes without the window: the operating-system, company and
// processor lines composed from what the system gives, the version line from a version
// text and a file's time, and the lines read from this machine.
#include "ui/AboutInfo.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <unistd.h>

using namespace tarnwick;

class TestAboutInfo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void osLine_data();
    void osLine();
    void companyLine_data();
    void companyLine();
    void processorLine_data();
    void processorLine();
    void versionLine_data();
    void versionLine();
    void versionLineOfAFile();
    void linesOfThisMachine();
};

// Runs once before every other test. The time zone set here must be in force before the
// versionLine rows and versionLineOfAFile turn times into a month.
void TestAboutInfo::initTestCase()
{
    // Ten hours behind UTC: a time late in the local evening is the next day in UTC, so
    // a month taken in UTC instead of local time shows.
    qputenv("TZ", "WST10");
    // tzset makes the C library re-read TZ after qputenv changed it. Without this call, local-time
    // conversions could still use the zone the process started with.
    tzset();
    const QDateTime utc(QDate(2000, 11, 1), QTime(9, 30), Qt::UTC);
    // 09:30 UTC minus ten hours is 23:30 on 31 October. If the zone did not take, this check fails
    // and the rest of the run is skipped rather than failing later for the wrong reason.
    QCOMPARE(utc.toLocalTime().date(), QDate(2000, 10, 31));
}

// The rows set the rule: the version is the first two numbers of the release and the build is the
// third, kept to its low 16 bits. Anything after the third number is dropped, and a missing number
// becomes 0.
void TestAboutInfo::osLine_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("release"); // the kernel's release text
    QTest::addColumn<QString>("expected");
    QTest::newRow("distribution kernel") << "Linux"
                                         << "6.1.0-27-amd64"
                                         << "OS: Linux version: 6.1 (build: 6.1.0)";
    QTest::newRow("fourth number and suffix") << "Linux"
                                              << "5.15.153.1-microsoft-standard-WSL2"
                                              << "OS: Linux version: 5.15 (build: 5.15.153)";
    // 70000 - 65536 = 4464, so only the build's low 16 bits are kept.
    QTest::newRow("build of more than 16 bits") << "Linux"
                                                << "4.9.70000"
                                                << "OS: Linux version: 4.9 (build: 4.9.4464)";
    // 2^64 + 1: longer than any whole number type, its low 16 bits are 1.
    QTest::newRow("build longer than 64 bits") << "Linux"
                                               << "4.9.18446744073709551617-x"
                                               << "OS: Linux version: 4.9 (build: 4.9.1)";
    // With no third number, as in 6.8-rc3, the build is 0 and the -rc3 is ignored.
    QTest::newRow("no build number") << "Linux"
                                     << "6.8-rc3"
                                     << "OS: Linux version: 6.8 (build: 6.8.0)";
    // Numbers are read whole, so 10.12.345 keeps its two- and three-digit parts.
    QTest::newRow("two-digit numbers") << "Linux"
                                       << "10.12.345+deb13"
                                       << "OS: Linux version: 10.12 (build: 10.12.345)";
    // The family text passes through unchanged, and an empty release gives zero for every number.
    QTest::newRow("nothing known") << "(Unknown)"
                                   << ""
                                   << "OS: (Unknown) version: 0.0 (build: 0.0.0)";
}

void TestAboutInfo::osLine()
{
    QFETCH(QString, family);
    QFETCH(QString, release);
    QFETCH(QString, expected);
    // The release text goes through parseKernelRelease, and its result goes with the family into
    // composeOsLine, so each row checks both parsing and formatting.
    QCOMPARE(about::composeOsLine(family, about::parseKernelRelease(release)), expected);
}

void TestAboutInfo::companyLine_data()
{
    // gecos is the comma-separated account comment. Only its first field is taken as the full
    // name.
    QTest::addColumn<QString>("gecos");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("expected");
    // Empty fields after the name are not part of it.
    QTest::newRow("full name with empty fields") << "Ada Lovelace,,,"
                                                 << "ada"
                                                 << "Company: (Unknown), user: Ada Lovelace";
    // Room and phone fields after the first comma are left out of the user.
    QTest::newRow("full name with room and phone") << "Ada Lovelace,Room 12,555-0100,"
                                                   << "ada"
                                                   << "Company: (Unknown), user: Ada Lovelace";
    QTest::newRow("no full name") << ""
                                  << "ada"
                                  << "Company: (Unknown), user: ada";
    // A first field that holds only a space counts as empty, so the login is shown instead.
    QTest::newRow("only empty fields") << " ,,,"
                                       << "ada"
                                       << "Company: (Unknown), user: ada";
    // With neither name nor login, the user reads (Unknown) like the company.
    QTest::newRow("no account") << ""
                                << ""
                                << "Company: (Unknown), user: (Unknown)";
}

void TestAboutInfo::companyLine()
{
    QFETCH(QString, gecos);
    QFETCH(QString, login);
    QFETCH(QString, expected);
    // The company is given the kUnknown text directly, so each row checks how ownerName picks the
    // user and how composeCompanyLine joins the two.
    QCOMPARE(about::composeCompanyLine(QString::fromLatin1(about::kUnknown), about::ownerName(gecos, login)), expected);
}

void TestAboutInfo::processorLine_data()
{
    QTest::addColumn<QString>("cpuinfo");
    QTest::addColumn<QString>("meminfo");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    // There are two processor blocks. Only the first block's model name is used, never Second
    // Core.
    const QString intel = QStringLiteral("processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\n"
                                         "model\t\t: 142\nmodel name\t: Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz\n"
                                         "stepping\t: 10\n\nprocessor\t: 1\nmodel name\t: Second Core\n");
    const QString arm = QStringLiteral("processor\t: 0\nBogoMIPS\t: 108.00\nCPU implementer\t: 0x41\n");
    const QString small = QStringLiteral("MemTotal:          65536 kB\nMemFree:           12000 kB\n");
    // MemFree comes before MemTotal here, so the total must be found by its label, not by its
    // position.
    const QString large = QStringLiteral("MemFree:          812344 kB\nMemTotal:       16314672 kB\n");
    const QString intelName = QStringLiteral("Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz");
    // 65536 kB divided by 1000 gives 65.536, written with the C locale's point.
    QTest::newRow("point") << intel << small << "C" << intelName + " processor, 65.536 Mb. of physical memory";
    // The same figure in de_DE takes a comma as its decimal separator.
    QTest::newRow("comma") << intel << small << "de_DE" << intelName + " processor, 65,536 Mb. of physical memory";
    // No digit grouping, in a locale that groups.
    QTest::newRow("large, grouping locale")
        << intel << large << "en_US" << intelName + " processor, 16314.672 Mb. of physical memory";
    // 5 kB gives 0.005: three decimals are kept even below one.
    QTest::newRow("below one Mb.") << intel << "MemTotal: 5 kB\n"
                                   << "C" << intelName + " processor, 0.005 Mb. of physical memory";
    // A name that already ends in Processor gets no second word; its last word is written in lower
    // case instead.
    QTest::newRow("the name ends in its own word")
        << QStringLiteral("processor\t: 0\nmodel name\t: Intel(R) Xeon(R) Processor\n") << small << "C"
        << "Intel(R) Xeon(R) processor, 65.536 Mb. of physical memory";
    // The ARM text has no model name line, so the fallback name passed in processorLine is used.
    QTest::newRow("no model name") << arm << small << "C"
                                   << "aarch64 processor, 65.536 Mb. of physical memory";
    // With no memory total, the figure is empty and both spaces around it remain.
    QTest::newRow("nothing readable") << ""
                                      << ""
                                      << "C"
                                      << "aarch64 processor,  Mb. of physical memory";
}

void TestAboutInfo::processorLine()
{
    QFETCH(QString, cpuinfo);
    QFETCH(QString, meminfo);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    // aarch64 is the fallback name, used only when cpuinfo has no model name line.
    const QString processor = about::processorName(cpuinfo, QStringLiteral("aarch64"));
    // The locale is passed in rather than taken from the default, so each row chooses its decimal
    // separator.
    QCOMPARE(about::composeProcessorLine(processor, about::memTotalKilobytes(meminfo), QLocale(locale)), expected);
}

void TestAboutInfo::versionLine_data()
{
    // The version text gives its first two numbers as the version and its fourth as the build. The
    // modification time, in local time, gives the month name and year.
    QTest::addColumn<QString>("version");
    QTest::addColumn<QDateTime>("modified");
    QTest::addColumn<QString>("expected");
    const QDateTime october2000(QDate(2000, 10, 15), QTime(12, 0));
    QTest::newRow("3.5.0.7") << "3.5.0.7" << october2000 << "Version: 3.5 (build 7), October 2000";
    // The third number is skipped whatever its length, so the build is still 7.
    QTest::newRow("third number of two digits") << "3.5.10.7" << october2000 << "Version: 3.5 (build 7), October 2000";
    // 00:05 on 2 January stays in January 2024 in a zone behind UTC.
    QTest::newRow("longer numbers") << "12.40.3.1021" << QDateTime(QDate(2024, 1, 2), QTime(0, 5))
                                    << "Version: 12.40 (build 1021), January 2024";
    QTest::newRow("December") << "1.0.0.0" << QDateTime(QDate(1999, 12, 31), QTime(12, 0))
                              << "Version: 1.0 (build 0), December 1999";
    // 09:30 UTC on 1 November is 23:30 on 31 October here.
    QTest::newRow("local time") << "3.5.0.7" << QDateTime(QDate(2000, 11, 1), QTime(9, 30), Qt::UTC)
                                << "Version: 3.5 (build 7), October 2000";
    // With only two numbers, the build is left empty rather than 0.
    QTest::newRow("no build number") << "2.1" << october2000 << "Version: 2.1 (build ), October 2000";
    // An invalid time leaves month and year empty, which ends the line in two spaces.
    QTest::newRow("no time") << "3.5.0.7" << QDateTime() << "Version: 3.5 (build 7),  ";
}

void TestAboutInfo::versionLine()
{
    QFETCH(QString, version);
    QFETCH(QDateTime, modified);
    QFETCH(QString, expected);
    QCOMPARE(about::composeVersionLine(version, modified), expected);
}

// The month and year come from the file's last change, in local time.
void TestAboutInfo::versionLineOfAFile()
{
    // The folder and the file in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tarnwick"));
    QFile program(path);
    QVERIFY(program.open(QIODevice::WriteOnly));
    // 23:30 local on 31 October is 09:30 UTC on 1 November in this zone, so October in the result
    // shows the time is read as local.
    QVERIFY(program.setFileTime(QDateTime(QDate(2000, 10, 31), QTime(23, 30)), QFileDevice::FileModificationTime));
    program.close();
    QCOMPARE(about::versionLineOf(path, QStringLiteral("3.5.10.7")),
             QStringLiteral("Version: 3.5 (build 7), October 2000"));
    // A program file that cannot be found leaves the month and year empty.
    QCOMPARE(about::versionLineOf(dir.filePath(QStringLiteral("gone")), QStringLiteral("3.5.0.7")),
             QStringLiteral("Version: 3.5 (build 7),  "));
}

void TestAboutInfo::linesOfThisMachine()
{
    // With the C locale as default, the pattern for the processor line can expect a point in the
    // memory figure.
    QLocale::setDefault(QLocale::c());
    const about::SystemLines lines = about::systemLines();

    // The kernel's own numbers, read here from its release text as Qt reports it.
    const QRegularExpressionMatch release =
        QRegularExpression(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?")).match(QSysInfo::kernelVersion());
    QVERIFY2(release.hasMatch(), qPrintable(QSysInfo::kernelVersion()));
    const QString majorMinor = release.captured(1) + u'.' + release.captured(2);
    // Modulo 65536 repeats the 16-bit rule for the build that the osLine rows check.
    const QString build = QString::number(release.captured(3).toULongLong() % 65536);
    // The expected family is Linux, so this test only passes on a Linux host.
    QCOMPARE(lines.os, QStringLiteral("OS: Linux version: ") + majorMinor + QStringLiteral(" (build: ") + majorMinor +
                           u'.' + build + u')');

    // [^,]+ needs a user that is not empty and has no comma, which the first gecos field or the
    // login both meet.
    QVERIFY2(
        QRegularExpression(QStringLiteral("^Company: \\(Unknown\\), user: [^,]+$")).match(lines.company).hasMatch(),
        qPrintable(lines.company));

    const QRegularExpressionMatch processor =
        QRegularExpression(QStringLiteral("^(.+) processor, (\\d+)\\.(\\d{3}) Mb\\. of physical memory$"))
            .match(lines.processor);
    QVERIFY2(processor.hasMatch(), qPrintable(lines.processor));
    // The figure is the memory the kernel manages: a little below the physical pages.
    const double physical = double(sysconf(_SC_PHYS_PAGES)) * double(sysconf(_SC_PAGESIZE)) / 1024.0 / 1000.0;
    // The whole and fraction parts are joined again: 16314.672 becomes 16314 + 672 / 1000.
    const double shown = processor.captured(2).toDouble() + processor.captured(3).toDouble() / 1000.0;
    // The figure may sit up to 20% below the physical total and only 0.1% above it, to allow for
    // rounding.
    QVERIFY2(shown <= physical * 1.001 && shown >= physical * 0.8,
             qPrintable(QStringLiteral("%1 shown, %2 physical").arg(shown).arg(physical)));
}

// Only a QCoreApplication is made, which is enough because every function here works without
// widgets.
QTEST_GUILESS_MAIN(TestAboutInfo)
#include "tst_aboutinfo.moc"
