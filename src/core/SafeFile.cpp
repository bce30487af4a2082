#include "core/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnwick {

namespace {
QString systemError(int error)
{
    return QString::fromStdString(std::generic_category().message(error));
}

QByteArray randomSuffix()
{
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray out(6, Qt::Uninitialized);
    for (char& c : out)
        c = kChars[QRandomGenerator::global()->bounded(int(sizeof(kChars) - 1))];
    return out;
}
} // namespace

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
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = target + ".tmp-" + randomSuffix();
        // A new file gets the usual permissions (the umask applies); a replaced one keeps its own.
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, hadOld ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return fail(QString(), errno);
    }
    if (fd < 0)
        return fail(QString(), EEXIST);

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
