#include "core/settings/Registry.h"

#include "core/SafeFile.h"
#include "core/settings/RegDocument.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <climits>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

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

// The problems found in this run: each one once, kept until taken.
struct ProblemLog {
    QMutex mutex;
    QSet<QString> seen;
    QList<RegProblem> pending;
};

ProblemLog& problemLog()
{
    static ProblemLog log;
    return log;
}

void report(const RegProblem& problem)
{
    const QString id = problem.file + u'\n' + QString::number(problem.line) + u'\n' + problem.valueName + u'\n' +
                       problem.reason + u'\n' + QString::number(problem.moreLines);
    ProblemLog& log = problemLog();
    const QMutexLocker lock(&log.mutex);
    if (log.seen.contains(id))
        return;
    log.seen.insert(id);
    log.pending.append(problem);
}

// How a settings file was found when it was read.
struct Loaded {
    bool ok = false;
    QString error;                         // for the caller of a write
    std::optional<RegProblem> fileProblem; // the whole file is unusable
};

// The lines that cannot be parsed are reported one by one up to this many; the rest
// as one count, so that a file of junk gives a few lines of report, not a million.
constexpr qsizetype kProblemLinesShown = 5;

void reportLineProblems(const QString& path, const RegDocument& doc)
{
    const QList<RegDocument::LineProblem> shown = doc.problems(kProblemLinesShown + 1);
    for (qsizetype i = 0; i < shown.size() && i < kProblemLinesShown; ++i)
        report(RegProblem{path, shown[i].line, shown[i].reason, {}});
    if (shown.size() > kProblemLinesShown) {
        RegProblem rest{path, shown.last().line, QStringLiteral("more lines cannot be parsed"), {}};
        rest.moreLines = int(std::min<qsizetype>(doc.problemCount() - kProblemLinesShown, INT_MAX));
        report(rest);
    }
}

// Reads and parses a settings file; a file that does not exist is an empty document.
// What is wrong with it is reported: the whole file, or its first lines that cannot be
// parsed and a count of the rest.
Loaded loadDocument(const QString& path, RegDocument& doc, QByteArray* bytes)
{
    Loaded result;
    QFile file(path);
    if (!file.exists()) {
        doc.parse({});
        result.ok = true;
        return result;
    }
    bool read = file.open(QIODevice::ReadOnly);
    if (read) {
        *bytes = file.readAll();
        read = file.error() == QFileDevice::NoError;
    }
    if (!read) {
        result.error = QStringLiteral("Cannot read the settings file '%1': %2").arg(path, file.errorString());
        result.fileProblem = RegProblem{path, 0, QStringLiteral("it cannot be read: ") + file.errorString(), {}};
        report(*result.fileProblem);
        return result;
    }
    QString reason;
    if (!doc.parse(*bytes, &reason)) {
        result.error = QStringLiteral("'%1' is not a settings file (%2); it is left as it is").arg(path, reason);
        result.fileProblem = RegProblem{path, 0, QStringLiteral("it is not a settings file: ") + reason, {}};
        report(*result.fileProblem);
        return result;
    }
    reportLineProblems(path, doc);
    result.ok = true;
    return result;
}

// A settings file as one read found it.
struct ReadFile {
    Loaded loaded;
    RegDocument doc;
};

// The files read while a registry::ReadScope lives on this thread.
struct ScopeCache {
    int depth = 0;
    QHash<QString, std::shared_ptr<const ReadFile>> files;
};

ScopeCache& scopeCache()
{
    thread_local ScopeCache cache;
    return cache;
}

// The file read and parsed: afresh, or as read before in the ReadScope that is open.
std::shared_ptr<const ReadFile> readFile(const QString& path)
{
    ScopeCache& cache = scopeCache();
    if (cache.depth > 0) {
        if (const auto found = cache.files.constFind(path); found != cache.files.cend())
            return *found;
    }
    auto file = std::make_shared<ReadFile>();
    QByteArray bytes;
    file->loaded = loadDocument(path, file->doc, &bytes);
    if (cache.depth > 0)
        cache.files.insert(path, file);
    return file;
}

// A write changes the file: reads after it in the same scope read it again.
void forget(const QString& path)
{
    scopeCache().files.remove(path);
}

const RegDocument* readDocument(const std::shared_ptr<const ReadFile>& file)
{
    return file->loaded.ok ? &file->doc : nullptr;
}

// The first value (as "the value \"Name\"") that the text would not give back as it is
// in values, where the last of several values of one name counts; empty when all do.
QString notReadBack(const QByteArray& text, const QString& key, const QList<std::pair<QString, RegValue>>& values)
{
    RegDocument check;
    if (!check.parse(text))
        return QStringLiteral("the whole file");
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString& name = values[i].first;
        const bool later = std::any_of(values.cbegin() + i + 1, values.cend(), [&name](const auto& v) {
            return v.first.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!later && check.value(key, name) != values[i].second)
            return name.isEmpty() ? QStringLiteral("the default value @") : QStringLiteral("the value \"%1\"").arg(name);
    }
    return {};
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

QString RegProblem::text() const
{
    if (moreLines > 0)
        return QStringLiteral("The settings file '%1': %2 more lines from line %3 on cannot be parsed either. They "
                              "are ignored and kept as they are.")
            .arg(file, QString::number(moreLines), QString::number(line));
    if (!valueName.isEmpty())
        return QStringLiteral("The settings file '%1': %2. The value \"%3\" takes its default; the file is not "
                              "changed.")
            .arg(file, reason, valueName);
    if (line <= 0)
        return QStringLiteral("The settings file '%1' cannot be used: %2. Every setting it holds takes its default, "
                              "and the file is not changed.")
            .arg(file, reason);
    return QStringLiteral("The settings file '%1', line %2: %3. The line is ignored and kept as it is.")
        .arg(file, QString::number(line), reason);
}

registry::ReadScope::ReadScope()
{
    ++scopeCache().depth;
}

registry::ReadScope::~ReadScope()
{
    ScopeCache& cache = scopeCache();
    if (--cache.depth == 0)
        cache.files.clear();
}

void registry::reportProblem(const RegProblem& problem)
{
    report(problem);
}

QList<RegProblem> registry::takeProblems()
{
    ProblemLog& log = problemLog();
    const QMutexLocker lock(&log.mutex);
    return std::exchange(log.pending, {});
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
    const auto file = readFile(registry::filePath(m_root));
    const RegDocument* doc = readDocument(file);
    return doc && doc->hasKey(fullKeyPath(m_root, m_path));
}

bool RegKey::valueExists(const QString& name) const
{
    return readValue(name).has_value();
}

std::optional<RegValue> RegKey::readValue(const QString& name) const
{
    const auto file = readFile(registry::filePath(m_root));
    const RegDocument* doc = readDocument(file);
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
    return writeValues({{name, value}});
}

bool RegKey::writeValues(const QList<std::pair<QString, RegValue>>& values)
{
    m_lastError.clear();
    for (const auto& [name, value] : values) {
        if (!fitsOnALine(name) || !fitsOnALine(m_path)) {
            m_lastError = QStringLiteral("The value name '%1' or key '%2' holds control characters").arg(name, m_path);
            return false;
        }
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
    forget(path);
    const Loaded loaded = loadDocument(path, doc, &before);
    if (!loaded.ok) {
        m_lastError = loaded.error;
        return false;
    }
    const QString key = fullKeyPath(m_root, m_path);
    for (const auto& [name, value] : values)
        doc.setValue(key, name, value);
    const QByteArray after = doc.toBytes();
    // What a later read will find must be what was asked for: the new text is read back
    // before it replaces the file, and the file once it has been replaced.
    if (const QString lost = notReadBack(after, key, values); !lost.isEmpty()) {
        m_lastError = QStringLiteral("The settings file '%1' was not changed: %2 would not read back as written")
                          .arg(path, lost);
        return false;
    }
    if (after == before)
        return true;
    if (!writeFileSafely(path, after, QStringLiteral("the settings file"), &m_lastError))
        return false;
    QFile written(path);
    if (!written.open(QIODevice::ReadOnly) || written.readAll() != after) {
        m_lastError = QStringLiteral("The settings file '%1' does not read back as it was written").arg(path);
        return false;
    }
    return true;
}

std::optional<RegProblem> RegKey::problemWith(const QString& name) const
{
    const QString path = registry::filePath(m_root);
    const auto file = readFile(path);
    if (!file->loaded.ok)
        return file->loaded.fileProblem;
    const QString key = fullKeyPath(m_root, m_path);
    if (file->doc.value(key, name))
        return std::nullopt;
    if (const auto problem = file->doc.problemWith(key, name))
        return RegProblem{path, problem->line, problem->reason, {}};
    return std::nullopt;
}

RegValue RegKey::integerValue(qint32 v)
{
    return RegValue::dword(quint32(v));
}

RegValue RegKey::boolValue(bool v)
{
    return RegValue::dword(v ? 1 : 0);
}

RegValue RegKey::floatValue(double v)
{
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian(std::bit_cast<quint64>(v), bytes.data());
    return RegValue::binary(bytes);
}

RegValue RegKey::stringValue(const QString& v)
{
    return RegValue::string(v);
}

bool RegKey::writeInteger(const QString& name, qint32 v)
{
    return writeValue(name, integerValue(v));
}

bool RegKey::writeBool(const QString& name, bool v)
{
    return writeValue(name, boolValue(v));
}

bool RegKey::writeFloat(const QString& name, double v)
{
    return writeValue(name, floatValue(v));
}

bool RegKey::writeString(const QString& name, const QString& v)
{
    return writeValue(name, stringValue(v));
}

} // namespace tarnwick
