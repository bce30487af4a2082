// The test suite's shared catalogue: "setup" writes it from the demo collection and
// records its digest; "check", run after all tests, verifies that no test changed a
// byte of it.  Usage: catalogue_fixture setup|check CATALOGUE [INPUT.csv]
#include "scan/CatalogueWriter.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char* argv[])
{
    // The first argument picks the mode and the second names the catalogue; a missing one leaves
    // an empty string, which matches neither mode and ends in the usage message with exit code 2.
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // The digest is kept beside the catalogue under its name plus ".sha256": for "tests/data.db"
    // it is "tests/data.db.sha256".
    const QString digestPath = path + QStringLiteral(".sha256");
    if (mode == QLatin1String("setup") && argc == 4) {
        QString error;
        qint64 count = 0;
        // The catalogue's folder is made first so the writer has a place for the file; count
        // receives the number of tracks written, which is printed on success.
        if (!QDir().mkpath(QFileInfo(path).absolutePath()) ||
            !tarnwick::scan::writeFromCsv(QString::fromLocal8Bit(argv[3]), path, true, &error, &count)) {
            std::fprintf(stderr, "cannot write the test catalogue: %s\n", qPrintable(error));
            return 1;
        }
        QFile digest(digestPath);
        // Truncate drops a digest left from an earlier setup; a write of zero bytes, as for an
        // empty digest, counts as a failure.
        if (!digest.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            digest.write(tarnwick::test::fileDigest(path)) <= 0) {
            std::fprintf(stderr, "cannot record the digest in %s\n", qPrintable(digestPath));
            return 1;
        }
        std::printf("test catalogue %s: %lld tracks\n", qPrintable(path), static_cast<long long>(count));
        return 0;
    }
    if (mode == QLatin1String("check") && argc == 3) {
        QFile digest(digestPath);
        if (!digest.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "no digest recorded in %s\n", qPrintable(digestPath));
            return 1;
        }
        const QByteArray expected = digest.readAll();
        const QByteArray actual = tarnwick::test::fileDigest(path);
        // An empty recorded digest fails the check even against an empty current one, so a blank
        // digest file never passes as unchanged.
        if (expected.isEmpty() || actual != expected) {
            std::fprintf(stderr, "the test catalogue %s was changed (sha256 %s, recorded %s)\n", qPrintable(path),
                         actual.constData(), expected.constData());
            return 1;
        }
        std::printf("test catalogue %s unchanged\n", qPrintable(path));
        return 0;
    }
    std::fprintf(stderr, "usage: catalogue_fixture setup CATALOGUE INPUT.csv | check CATALOGUE\n");
    return 2;
}
