// tarnwick-makecatalogue: writes a catalogue file from a CSV file, or a generated one.
#include "scan/CatalogueWriter.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>

namespace {

const char kUsage[] = "Usage: tarnwick-makecatalogue [--force] [--register] INPUT.csv OUTPUT.db\n"
                      "       tarnwick-makecatalogue --generate N --volumes V [--scripts S] [--force] [--register] "
                      "OUTPUT.db\n"
                      "\n"
                      "  --force      replace OUTPUT.db when it exists\n"
                      "  --register   make OUTPUT.db the catalogue the program opens next\n"
                      "  --generate N write N made-up tracks in V volumes instead of reading a CSV file\n"
                      "  --scripts S  the made-up names: latin (the default), japanese, or mixed (one track\n"
                      "               in ten each in Japanese, Hebrew, Arabic and Cyrillic)\n";

// Reports a bad command line as the message, a blank line and then the usage text, and returns 2
// so that callers can tell usage mistakes apart from write failures, which return 1.
int usageError(const QString& message)
{
    std::fprintf(stderr, "tarnwick-makecatalogue: %s\n\n%s", qPrintable(message), kUsage);
    return 2;
}

int failure(const QString& message)
{
    std::fprintf(stderr, "tarnwick-makecatalogue: %s\n", qPrintable(message));
    return 1;
}

// Accepts text only when it is a whole number of at least min. *value is written even when the
// text is refused: "0" with min 1 stores 0 and returns false. Text such as "12x" or empty text
// does not parse.
bool parseCount(const QString& text, qint64 min, qint64* value)
{
    bool ok = false;
    *value = text.toLongLong(&ok);
    return ok && *value >= min;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    bool force = false;
    bool doRegister = false;
    // -1 means the option was not given. parseCount refuses anything below 1, so a later test for
    // > 0 tells whether the option was given.
    qint64 tracks = -1;
    qint64 volumes = -1;
    // Stays null until --scripts is seen. This lets the loop refuse a second --scripts, and lets
    // later checks tell an absent option from a given name.
    QString scriptsName;
    QStringList files;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == QLatin1String("--force")) {
            force = true;
        } else if (a == QLatin1String("--register")) {
            doRegister = true;
        } else if (a == QLatin1String("--generate") || a == QLatin1String("--volumes")) {
            // Both options take a count, and this pointer picks which variable receives it.
            // Repeating --generate or --volumes overwrites the earlier value, because only
            // --scripts is checked for repeats.
            qint64* target = a == QLatin1String("--generate") ? &tracks : &volumes;
            if (i + 1 >= args.size() || !parseCount(args[i + 1], 1, target))
                return usageError(a + QStringLiteral(" needs a positive whole number"));
            ++i;
        } else if (a == QLatin1String("--scripts")) {
            if (i + 1 >= args.size() || !scriptsName.isNull())
                return usageError(QStringLiteral("--scripts needs latin, japanese or mixed, once"));
            scriptsName = args[++i];
        } else if (a.startsWith(QLatin1String("--"))) {
            // Only arguments starting with two dashes are checked here, so "-x" is collected as a
            // file name.
            return usageError(QStringLiteral("unknown option ") + a);
        } else {
            files.append(a);
        }
    }

    const bool generate = tracks > 0;
    if (generate && volumes < 0)
        return usageError(QStringLiteral("--generate needs --volumes"));
    if (!generate && volumes > 0)
        return usageError(QStringLiteral("--volumes goes with --generate"));
    using tarnwick::scan::GeneratedScripts;
    // Latin covers both an absent --scripts and an explicit "latin".
    GeneratedScripts scripts = GeneratedScripts::Latin;
    if (scriptsName == QLatin1String("japanese"))
        scripts = GeneratedScripts::Japanese;
    else if (scriptsName == QLatin1String("mixed"))
        scripts = GeneratedScripts::Mixed;
    else if (!scriptsName.isNull() && scriptsName != QLatin1String("latin"))
        return usageError(QStringLiteral("--scripts needs latin, japanese or mixed"));
    // This runs after the name check, so "--scripts bogus" without --generate reports the bad name
    // rather than the missing --generate.
    if (!generate && !scriptsName.isNull())
        return usageError(QStringLiteral("--scripts goes with --generate"));
    // For example, "--generate 3 --volumes 5" is refused here.
    if (generate && volumes > tracks)
        return usageError(QStringLiteral("there cannot be more volumes than tracks"));
    // Generate mode takes only OUTPUT. CSV mode takes INPUT and then OUTPUT, in that order,
    // because first() and last() pick them by position.
    if (files.size() != (generate ? 1 : 2))
        return usageError(generate ? QStringLiteral("give one OUTPUT.db")
                                   : QStringLiteral("give INPUT.csv and OUTPUT.db"));

    const QString output = files.last();
    QString error;
    // In generate mode the printed count is the requested number of tracks. In CSV mode the value
    // starts at -1 and is handed to writeFromCsv by pointer.
    qint64 written = tracks;
    // volumes is at least 1 here because generate mode required it, and it is narrowed to int for
    // writeGenerated.
    const bool ok = generate ? tarnwick::scan::writeGenerated(output, tracks, int(volumes), force, &error, scripts)
                             : tarnwick::scan::writeFromCsv(files.first(), output, force, &error, &written);
    if (!ok)
        return failure(error);
    // Registering runs only after a successful write. If registering fails, the program still
    // returns 1, and the message says the written file is kept.
    if (doRegister && !tarnwick::scan::registerCatalogue(output, &error))
        return failure(QStringLiteral("the catalogue was written but not registered: ") + error);
    // Prints the absolute path so that a relative OUTPUT shows where the file landed.
    std::printf("%lld %s written to %s\n", static_cast<long long>(written), written == 1 ? "track" : "tracks",
                qPrintable(QFileInfo(output).absoluteFilePath()));
    return 0;
}
