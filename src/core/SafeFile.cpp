#include "core/SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace {
QString systemError(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

constexpr QLatin1StringView kTemporaryInfix{".tarnwick-"};
constexpr QLatin1StringView kTemporarySuffix{".partial"};
constexpr qsizetype kRandomLength = 6;
// A temporary changed this long ago is no longer being written: a writer writes its
// temporary in one go, and holds its lock from a moment after creating it.
constexpr std::time_t kStaleSeconds = 10;

QByteArray randomPart()
{
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray out(kRandomLength, Qt::Uninitialized);
    for (char& c : out)
        c = kChars[QRandomGenerator::global()->bounded(int(sizeof(kChars) - 1))];
    return out;
}

bool isAlphanumeric(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Whether the existing file at target (old: its status) is to be left alone, with the
// reason in *reason: this process may not write it, or it has no write permission at all.
bool refusesWriting(const QByteArray& target, const struct stat& old, QString* reason)
{
    if (::access(target.constData(), W_OK) != 0) {
        *reason = systemError(errno);
        return true;
    }
    // Root may write anything; a file without any write permission is one its user
    // made read-only, and stays as it is.
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        *reason = QStringLiteral("the file is read-only");
        return true;
    }
    return false;
}
} // namespace

bool mayReplace(const QString& path, QString* reason)
{
    const QByteArray target = QFile::encodeName(path);
    struct stat old;
    return ::stat(target.constData(), &old) != 0 || !refusesWriting(target, old, reason);
}

QString temporaryNamePattern(const QString& fileName)
{
    return u'.' + fileName + kTemporaryInfix + QString(kRandomLength, u'X') + kTemporarySuffix;
}

bool isTemporaryName(const QString& entry, const QString& fileName)
{
    const QString head = u'.' + fileName + kTemporaryInfix;
    if (entry.size() != head.size() + kRandomLength + kTemporarySuffix.size() || !entry.startsWith(head) ||
        !entry.endsWith(kTemporarySuffix))
        return false;
    const QStringView random = QStringView(entry).sliced(head.size(), kRandomLength);
    return std::all_of(random.cbegin(), random.cend(), isAlphanumeric);
}

void removeStaleTemporaries(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QDir folder = info.dir();
    const QString pattern = QString(temporaryNamePattern(name)).replace(u'X', u'?');
    const std::time_t now = std::time(nullptr);
    for (const QString& entry : folder.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isTemporaryName(entry, name))
            continue;
        const QByteArray full = QFile::encodeName(folder.filePath(entry));
        struct stat st;
        if (::lstat(full.constData(), &st) != 0 || !S_ISREG(st.st_mode) || now - st.st_mtime < kStaleSeconds)
            continue;
        const int fd = ::open(full.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A writer at work holds its lock; a killed one has lost it.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(full.constData());
        ::close(fd);
    }
}

// Replaces the file at path with bytes: a temporary file in the same folder is written,
// synced and closed, each step checked, and only then renamed over the file, after
// which the folder is synced. On any failure before the rename the temporary is
// removed and the file stays as it was.
bool writeFileSafely(const QString& path, const QByteArray& bytes, const QString& what, QString* error)
{
    const QByteArray target = QFile::encodeName(path);
    auto fail = [&](const QString& step, int err) {
        *error = QStringLiteral("Cannot write %1 '%2': %3%4; the file is left as it was")
                     .arg(what, path, step, systemError(err));
        return false;
    };

    struct stat old;
    const bool hadOld = ::stat(target.constData(), &old) == 0;
    if (QString reason; hadOld && refusesWriting(target, old, &reason)) {
        *error = QStringLiteral("Cannot write %1 '%2': %3; the file is left as it was").arg(what, path, reason);
        return false;
    }
    removeStaleTemporaries(path);

    const QFileInfo info(path);
    const QByteArray head = QFile::encodeName(info.dir().filePath(u'.' + info.fileName() + kTemporaryInfix));
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = head + randomPart() + kTemporarySuffix.latin1();
        // A new file gets the usual permissions (the umask applies); a replaced one keeps its own.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, hadOld ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(QString(), errno);
    }
    if (fd < 0)
        return fail(QString(), EEXIST);
    // Held until the temporary is renamed or removed, so that no other writer takes it
    // for one left behind (the lock goes with the descriptor, which stays open).
    const int lockFd = ::open(temporary.constData(), O_RDONLY | O_CLOEXEC);
    if (lockFd >= 0)
        ::flock(lockFd, LOCK_EX | LOCK_NB);
    struct LockGuard {
        int fd;
        ~LockGuard()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } lockGuard{lockFd};

    auto abandon = [&](const QString& step, int err) {
        ::close(fd);
        ::unlink(temporary.constData());
        return fail(step, err);
    };
    if (hadOld && ::fchmod(fd, old.st_mode & 07777) != 0)
        return abandon(QStringLiteral("cannot keep its permissions: "), errno);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return abandon(QString(), n < 0 ? errno : EIO);
        data += n;
        left -= n;
    }
    if (::fsync(fd) != 0)
        return abandon(QString(), errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temporary.constData());
        return fail(QString(), err);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int err = errno;
        ::unlink(temporary.constData());
        return fail(QString(), err);
    }

    // The rename is durable only once the folder is synced.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int syncError = dirFd < 0 ? errno : (::fsync(dirFd) == 0 ? 0 : errno);
    if (dirFd >= 0)
        ::close(dirFd);
    if (syncError != 0 && syncError != EINVAL) {
        *error = QStringLiteral("%1 '%2' was replaced, but its folder could not be synced: %3")
                     .arg(what.left(1).toUpper() + what.mid(1), path, systemError(syncError));
        return false;
    }
    return true;
}

bool openForReplacing(QSaveFile& file, QString* reason)
{
    const QFileInfo target(file.fileName());
    if (target.exists() && !target.isFile() && !target.isDir()) {
        *reason = QStringLiteral("it is not a plain file (a device, a pipe or a socket)");
        return false;
    }
    if (!file.open(QIODevice::WriteOnly)) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

} // namespace tarnwick
