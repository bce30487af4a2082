/*
 * Locates the suite's fontconfig setup and writes private fontconfig configurations for programs a
 * test starts. The suite's paths come from build-time macros. writeFontConfig first checks every
 * given font file, then mirrors the files as symbolic links in a fonts subfolder. It then writes a
 * fonts.conf that points fontconfig at that folder, a private cache folder and the suite's rules
 * file.
 */
#include "support/TestFonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace tarnwick::test {

namespace {
// Sets *error only when the caller passed one, and returns the empty string that tells callers of
// writeFontConfig the write failed.
QString fail(QString* error, const QString& reason)
{
    if (error)
        *error = reason;
    return {};
}

QString xmlText(const QString& text)
{
    // Escapes &, <, > and quotes, so a path containing them stays valid XML inside its element.
    return text.toHtmlEscaped();
}
} // namespace

QString suiteFontConfig()
{
    return QStringLiteral(TARNWICK_TEST_FONTCONFIG);
}

QStringList suiteFontFiles()
{
    QStringList files;
    const QDir folder(QStringLiteral(TARNWICK_TEST_FONT_DIR));
    // Only plain files directly in the folder are listed; canonicalFilePath resolves links, and
    // the sort makes the order independent of the directory listing.
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        files.append(entry.canonicalFilePath());
    std::sort(files.begin(), files.end());
    return files;
}

QString writeFontConfig(const QString& folder, const QStringList& fontFiles, QString* error)
{
    // Made absolute so that every path written into fonts.conf is absolute.
    const QDir root(QFileInfo(folder).absoluteFilePath());
    if (!root.exists())
        return fail(error, QStringLiteral("the folder %1 does not exist").arg(folder));
    QSet<QString> names;
    for (const QString& file : fontFiles) {
        const QFileInfo info(file);
        if (!info.isFile())
            return fail(error, QStringLiteral("the font file %1 does not exist").arg(file));
        // All links share one folder under each file's own name, so a/Sans.ttf and b/Sans.ttf
        // would collide and are refused. Every check runs before anything is written.
        if (names.contains(info.fileName()))
            return fail(error, QStringLiteral("two font files are named %1").arg(info.fileName()));
        names.insert(info.fileName());
    }

    const QString fontFolder = root.filePath(QStringLiteral("fonts"));
    const QString cacheFolder = root.filePath(QStringLiteral("fontconfig-cache"));
    if (!root.mkpath(fontFolder) || !root.mkpath(cacheFolder))
        return fail(error, QStringLiteral("cannot make the folders %1 and %2").arg(fontFolder, cacheFolder));
    // Links of an earlier call for this folder go: the folder shows this set and no other.
    const QFileInfoList old = QDir(fontFolder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : old) {
        // Only links are removed; any other file placed in the folder stays.
        if (entry.isSymLink())
            QFile::remove(entry.filePath());
    }
    for (const QString& file : fontFiles) {
        const QFileInfo info(file);
        const QString link = fontFolder + u'/' + info.fileName();
        // The link target is absolute, so the link resolves from inside fonts however the file's
        // path was given.
        if (!QFile::link(info.absoluteFilePath(), link))
            return fail(error, QStringLiteral("cannot make the link %1").arg(link));
    }

    const QString path = root.filePath(QStringLiteral("fonts.conf"));
    const QString text = QStringLiteral("<?xml version=\"1.0\"?>\n"
                                        "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                                        "<fontconfig>\n"
                                        "  <dir>%1</dir>\n"
                                        "  <cachedir>%2</cachedir>\n"
                                        "  <include>%3</include>\n"
                                        "</fontconfig>\n")
                             .arg(xmlText(fontFolder), xmlText(cacheFolder),
                                  xmlText(QStringLiteral(TARNWICK_TEST_FONT_RULES)));
    QFile out(path);
    // Truncate replaces an earlier fonts.conf, write returns -1 on failure, and flush makes a
    // failed write show here rather than when the file closes.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text.toUtf8()) < 0 || !out.flush())
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, out.errorString()));
    return path;
}

} // namespace tarnwick::test
