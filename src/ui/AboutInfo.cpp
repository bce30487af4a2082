/*
 * Composes the about box's version line and machine lines. The parse and compose functions only
 * turn the text they are given into line pieces; systemLines and programVersionLine supply that
 * text from the system. uname gives the OS family and kernel release, and the password database
 * gives the owner. /proc/cpuinfo and /proc/meminfo give the processor and memory, with the CPU
 * architecture and sysconf as fallbacks. A piece the system does not supply becomes "(Unknown)" or
 * empty instead of stopping the line.
 */
#include "ui/AboutInfo.h"

#include <QRegularExpression>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <vector>

namespace tarnwick::about {

namespace {

QString unknown()
{
    return QString::fromLatin1(kUnknown);
}

// The text after "name:" on the first line of a "name : value" listing that names it.
std::optional<QString> entryOf(const QString& listing, QLatin1StringView name)
{
    // The first matching line wins. A line with no colon, or with another name before it, is
    // skipped, and an empty listing gives nothing. "model name\t: X" yields "X".
    for (QStringView line : QStringView(listing).split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0 || line.first(colon).trimmed() != name)
            continue;
        return line.sliced(colon + 1).trimmed().toString();
    }
    return std::nullopt;
}

QString readTextFile(const QString& path)
{
    QFile file(path);
    // Files under /proc report no size: read until the end.
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

KernelVersion parseKernelRelease(const QString& release)
{
    // Up to three dot-separated runs of digits at the start; anything else ends them.
    KernelVersion version;
    quint64 numbers[3] = {0, 0, 0};
    int index = 0;
    for (QChar c : release) {
        // Only ASCII digits count, so other Unicode digits end the numbers like any other
        // character.
        if (c.isDigit() && c.unicode() < 128) {
            // Only the build's low 16 bits count, and major and minor are never that long:
            // keeping every number modulo 2^16 loses nothing and cannot overflow.
            numbers[index] = (numbers[index] * 10 + (c.unicode() - u'0')) & 0xFFFF;
        } else if (c == u'.' && index < 2) {
            ++index;
        } else {
            break;
        }
    }
    version.major = int(numbers[0]);
    version.minor = int(numbers[1]);
    version.build = quint16(numbers[2]);
    return version;
}

QString composeOsLine(const QString& family, const KernelVersion& version)
{
    const QString majorMinor = QString::number(version.major) + u'.' + QString::number(version.minor);
    return QStringLiteral("OS: ") + family + QStringLiteral(" version: ") + majorMinor + QStringLiteral(" (build: ") +
           majorMinor + u'.' + QString::number(version.build) + u')';
}

QString ownerName(const QString& gecos, const QString& login)
{
    // A GECOS field of "Full Name,Office,Phone" gives "Full Name"; an empty or blank first part
    // falls back to the login.
    const QString fullName = gecos.section(u',', 0, 0).trimmed();
    if (!fullName.isEmpty())
        return fullName;
    if (!login.trimmed().isEmpty())
        return login.trimmed();
    return unknown();
}

QString composeCompanyLine(const QString& organisation, const QString& owner)
{
    return QStringLiteral("Company: ") + organisation + QStringLiteral(", user: ") + owner;
}

QString processorName(const QString& cpuinfo, const QString& fallback)
{
    std::optional<QString> model = entryOf(cpuinfo, QLatin1StringView("model name"));
    if (!model || model->isEmpty())
        return fallback;
    // The line adds " processor" itself: "Intel(R) Xeon(R) Processor" loses its own word.
    static const QRegularExpression ownWord(QStringLiteral("\\s+processor$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // The suffix must follow whitespace at the end, so a model consisting only of "Processor"
    // keeps it.
    model->remove(ownWord);
    // A model that is empty after the removal also gives the fallback.
    return model->isEmpty() ? fallback : *model;
}

std::optional<quint64> memTotalKilobytes(const QString& meminfo)
{
    const std::optional<QString> total = entryOf(meminfo, QLatin1StringView("MemTotal"));
    if (!total)
        return std::nullopt;
    // "16314672 kB": the kernel gives it in kilobytes (of 1024 bytes) already.
    bool ok = false;
    // Only the part before the first space is read, so "16314672 kB" gives 16314672; text that is
    // not a number gives nothing.
    const quint64 kilobytes = total->section(u' ', 0, 0).toULongLong(&ok);
    return ok ? std::optional<quint64>(kilobytes) : std::nullopt;
}

QString memoryFigure(quint64 kilobytes, const QLocale& locale)
{
    // In whole numbers, so that no figure is rounded: thousands, separator, three digits.
    return QString::number(kilobytes / 1000) + locale.decimalPoint() +
           QStringLiteral("%1").arg(kilobytes % 1000, 3, 10, QLatin1Char('0'));
}

QString composeProcessorLine(const QString& processor, std::optional<quint64> kilobytes, const QLocale& locale)
{
    // Without a figure the line reads "…processor,  Mb. of physical memory".
    const QString memory = kilobytes ? memoryFigure(*kilobytes, locale) : QString();
    return processor + QStringLiteral(" processor, ") + memory + QStringLiteral(" Mb. of physical memory");
}

QString englishMonthName(int month)
{
    static const char* const names[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
    return month >= 1 && month <= 12 ? QString::fromLatin1(names[month - 1]) : QString();
}

QString composeVersionLine(const QString& versionText, const QDateTime& modified)
{
    const QString version = versionText.section(u'.', 0, 1);
    const QString build = versionText.section(u'.', 3);
    const QDate date = modified.toLocalTime().date();
    // A time that is not known leaves the month and the year empty.
    const QString month = date.isValid() ? englishMonthName(date.month()) : QString();
    // The year is zero-padded to four digits.
    const QString year = date.isValid() ? QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')) : QString();
    return QStringLiteral("Version: ") + version + QStringLiteral(" (build ") + build + QStringLiteral("), ") + month +
           u' ' + year;
}

SystemLines systemLines()
{
    SystemLines lines;

    utsname names{};
    if (uname(&names) == 0) {
        lines.os = composeOsLine(QString::fromLocal8Bit(names.sysname),
                                 parseKernelRelease(QString::fromLocal8Bit(names.release)));
    } else {
        // If uname fails, the line shows "(Unknown)" and version 0.0 with build 0.0.0.
        lines.os = composeOsLine(unknown(), KernelVersion{});
    }

    // A Linux installation is registered to no organisation.
    QString gecos;
    QString login;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives −1 when it names no size, and a fixed 16384-byte buffer is used then.
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // When the lookup fails or finds no entry, both stay empty and ownerName ends at "(Unknown)".
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        gecos = QString::fromLocal8Bit(found->pw_gecos ? found->pw_gecos : "");
        login = QString::fromLocal8Bit(found->pw_name ? found->pw_name : "");
    }
    // The organisation is always "(Unknown)".
    lines.company = composeCompanyLine(unknown(), ownerName(gecos, login));

    const QString processor =
        processorName(readTextFile(QStringLiteral("/proc/cpuinfo")), QSysInfo::currentCpuArchitecture());
    std::optional<quint64> kilobytes = memTotalKilobytes(readTextFile(QStringLiteral("/proc/meminfo")));
    if (!kilobytes) {
        const long pages = sysconf(_SC_PHYS_PAGES);
        const long pageSize = sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0)
            kilobytes = quint64(pages) * quint64(pageSize) / 1024;
    }
    lines.processor = composeProcessorLine(processor, kilobytes, QLocale());
    return lines;
}

QString versionLineOf(const QString& programFile, const QString& versionText)
{
    // A file that does not exist gives an invalid time, so the month and year stay empty.
    return composeVersionLine(versionText, QFileInfo(programFile).lastModified());
}

QString programVersionLine()
{
    return versionLineOf(QCoreApplication::applicationFilePath(), QStringLiteral(TARNWICK_VERSION));
}

} // namespace tarnwick::about
