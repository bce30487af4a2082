#include "core/settings/Registry.h"

#include "core/settings/RegDocument.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <system_error>

namespace tarnwick {

namespace {

// A write holds the lock for milliseconds; waiting a few seconds covers a second
// copy of the program writing a burst of values. A lock older than the stale time
// (or left by a process that is gone) is broken. The lock is polled often rather
// than with QLockFile's growing back-off, so a writer is not starved by another
// copy that writes value after value.
constexpr int kLockTimeoutMs = 5000;
constexpr int kLockPollMs = 5;
constexpr int kStaleLockMs = 10000;

QString fullKeyPath(RegRoot root, const QString& path)
{
    QStringView p = path;
    while (p.startsWith(u'\\'))
        p = p.sliced(1);
    return registry::rootName(root) + u'\\' + p;
}

// Names and key paths go into single lines of the file.
bool fitsOnALine(const QString& s)
{
    return std::none_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() < 0x20; });
}

// Reads and parses a settings file; a file that does not exist is an empty document.
bool loadDocument(const QString& path, RegDocument& doc, QByteArray* bytes, QString* error)
{
    QFile file(path);
    if (!file.exists()) {
        doc.parse({});
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read the settings file '%1': %2").arg(path, file.errorString());
        return false;
    }
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *error = QStringLiteral("Cannot read the settings file '%1': %2").arg(path, file.errorString());
        return false;
    }
    QString reason;
    if (!doc.parse(*bytes, &reason)) {
        *error = QStringLiteral("'%1' is not a settings file (%2); it is left as it is").arg(path, reason);
        return false;
    }
    return true;
}

std::optional<RegDocument> readDocument(const QString& path)
{
    RegDocument doc;
    QByteArray bytes;
    QString error;
    if (!loadDocument(path, doc, &bytes, &error))
        return std::nullopt;
    return doc;
}

bool acquire(QLockFile& lock)
{
    const QDeadlineTimer deadline(kLockTimeoutMs);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(kLockPollMs);
    }
    return true;
}

QString lockFailure(const QLockFile& lock, const QString& lockPath)
{
    switch (lock.error()) {
    case QLockFile::LockFailedError:
        return QStringLiteral("The settings are being written by another program: lock file '%1' is held")
            .arg(lockPath);
    case QLockFile::PermissionError:
        return QStringLiteral("Cannot create the lock file '%1': permission denied").arg(lockPath);
    case QLockFile::NoError:
    case QLockFile::UnknownError: break;
    }
    return QStringLiteral("Cannot create the lock file '%1'").arg(lockPath);
}

} // namespace

RegValue RegValue::dword(quint32 v)
{
    RegValue r;
    r.kind = Kind::Dword;
    r.bytes.resize(4);
    qToLittleEndian(v, r.bytes.data());
    return r;
}

RegValue RegValue::binary(const QByteArray& b)
{
    RegValue r;
    r.kind = Kind::Binary;
    r.bytes = b;
    return r;
}

RegValue RegValue::string(const QString& s)
{
    RegValue r;
    r.kind = Kind::String;
    r.text = s;
    return r;
}

RegValue RegValue::expandString(const QString& s)
{
    RegValue r;
    r.kind = Kind::ExpandString;
    r.text = s;
    return r;
}

QString registry::settingsFolder()
{
    // Relative paths in XDG_CONFIG_HOME are invalid and ignored, as the XDG rules say.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/Varnhold"));
}

QString registry::filePath(RegRoot root)
{
    return settingsFolder() +
           (root == RegRoot::LocalMachine ? QStringLiteral("/system.reg") : QStringLiteral("/user.reg"));
}

QString registry::rootName(RegRoot root)
{
    return root == RegRoot::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE") : QStringLiteral("HKEY_CURRENT_USER");
}

RegKey::RegKey(RegRoot root, const QString& keyPath) : m_root(root), m_path(keyPath) {}

bool RegKey::exists() const
{
    const auto doc = readDocument(registry::filePath(m_root));
    return doc && doc->hasKey(fullKeyPath(m_root, m_path));
}

bool RegKey::valueExists(const QString& name) const
{
    return readValue(name).has_value();
}

std::optional<RegValue> RegKey::readValue(const QString& name) const
{
    const auto doc = readDocument(registry::filePath(m_root));
    return doc ? doc->value(fullKeyPath(m_root, m_path), name) : std::nullopt;
}

std::optional<qint32> RegKey::readInteger(const QString& name) const
{
    const auto v = readValue(name);
    if (!v || v->kind != RegValue::Kind::Dword || v->bytes.size() != 4)
        return std::nullopt;
    return qint32(qFromLittleEndian<quint32>(v->bytes.constData()));
}

std::optional<bool> RegKey::readBool(const QString& name) const
{
    const auto v = readInteger(name);
    return v ? std::optional<bool>(*v != 0) : std::nullopt;
}

std::optional<double> RegKey::readFloat(const QString& name) const
{
    const auto v = readValue(name);
    if (!v || v->kind != RegValue::Kind::Binary || v->bytes.size() != 8)
        return std::nullopt;
    return std::bit_cast<double>(qFromLittleEndian<quint64>(v->bytes.constData()));
}

std::optional<QString> RegKey::readString(const QString& name) const
{
    const auto v = readValue(name);
    if (!v || (v->kind != RegValue::Kind::String && v->kind != RegValue::Kind::ExpandString))
        return std::nullopt;
    return v->text;
}

bool RegKey::writeValue(const QString& name, const RegValue& value)
{
    m_lastError.clear();
    if (!fitsOnALine(name) || !fitsOnALine(m_path)) {
        m_lastError = QStringLiteral("The value name '%1' or key '%2' holds control characters").arg(name, m_path);
        return false;
    }
    const QString folder = registry::settingsFolder();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), ec);
    if (ec) {
        m_lastError = QStringLiteral("Cannot create the settings folder '%1': %2")
                          .arg(folder, QString::fromLocal8Bit(ec.message()));
        return false;
    }

    const QString path = registry::filePath(m_root);
    const QString lockPath = path + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    lock.setStaleLockTime(kStaleLockMs);
    if (!acquire(lock)) {
        m_lastError = lockFailure(lock, lockPath);
        return false;
    }

    RegDocument doc;
    QByteArray before;
    if (!loadDocument(path, doc, &before, &m_lastError))
        return false;
    doc.setValue(fullKeyPath(m_root, m_path), name, value);
    const QByteArray after = doc.toBytes();
    if (after == before)
        return true;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(after) != after.size() || !file.commit()) {
        m_lastError = QStringLiteral("Cannot write the settings file '%1': %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool RegKey::writeInteger(const QString& name, qint32 v)
{
    return writeValue(name, RegValue::dword(quint32(v)));
}

bool RegKey::writeBool(const QString& name, bool v)
{
    return writeValue(name, RegValue::dword(v ? 1 : 0));
}

bool RegKey::writeFloat(const QString& name, double v)
{
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian(std::bit_cast<quint64>(v), bytes.data());
    return writeValue(name, RegValue::binary(bytes));
}

bool RegKey::writeString(const QString& name, const QString& v)
{
    return writeValue(name, RegValue::string(v));
}

} // namespace tarnwick
