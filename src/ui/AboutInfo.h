#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace tarnwick::about {

// The lines of the about boxes: the version of the program and three lines about the
// machine it runs on. The compose functions only join the pieces they are given; the
// machine functions read the pieces from the system, with "(Unknown)" or an empty piece
// where the system does not tell.

inline constexpr const char* kUnknown = "(Unknown)";

// The kernel's version as the operating-system line shows it: major.minor and a build
// number kept to its low 16 bits.
struct KernelVersion {
    int major = 0;
    int minor = 0;
    quint16 build = 0;
    friend bool operator==(const KernelVersion&, const KernelVersion&) = default;
};

// The numbers at the start of a kernel release text, "6.1.0-27-amd64" giving 6, 1 and 0
// as build. A number that is not there is 0; the build keeps its low 16 bits however
// long it is.
KernelVersion parseKernelRelease(const QString& release);

// "OS: Linux version: 6.1 (build: 6.1.0)".
QString composeOsLine(const QString& family, const KernelVersion& version);

// The owner's name from the account: the full name (the first comma-separated part of
// the GECOS field), else the login name, else "(Unknown)".
QString ownerName(const QString& gecos, const QString& login);

// "Company: " organisation ", user: " owner.
QString composeCompanyLine(const QString& organisation, const QString& owner);

// The processor's name: the first "model name" entry of /proc/cpuinfo, else the fallback.
QString processorName(const QString& cpuinfo, const QString& fallback);

// The MemTotal entry of /proc/meminfo in kilobytes; nothing when it is not there.
std::optional<quint64> memTotalKilobytes(const QString& meminfo);

// Kilobytes divided by 1000 with exactly three decimals and the locale's decimal
// separator, without digit grouping: 65536 gives "65.536" ("65,536" in German).
QString memoryFigure(quint64 kilobytes, const QLocale& locale);

// processor " processor, " memory " Mb. of physical memory"; unknown memory leaves its
// figure empty.
QString composeProcessorLine(const QString& processor, std::optional<quint64> kilobytes, const QLocale& locale);

// "Version: 3.5 (build 7), October 2000" from the version text "3.5.0.7" (the part
// before its second dot and the part after its third) and the month and year of the
// given time in local time.
QString composeVersionLine(const QString& versionText, const QDateTime& modified);

// The English name of a month, 1 to 12; empty for any other number.
QString englishMonthName(int month);

// From the machine this runs on.
struct SystemLines {
    QString os;
    QString company;
    QString processor;
};
SystemLines systemLines();

// The version line of a program file: the program's version and the file's last change.
QString versionLineOf(const QString& programFile, const QString& versionText);
// The version line of this program: its build's version and its program file.
QString programVersionLine();

} // namespace tarnwick::about
