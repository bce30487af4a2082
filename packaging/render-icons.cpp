// Writes the program icon as PNG files for the desktop's icon theme, drawn by the same
// code as the window icon:
//   tarnwick-render-icons FOLDER NAME SIZE...
// writes FOLDER/<size>x<size>/apps/NAME.png for every SIZE.
#include "ui/Artwork.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QStringList>

#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3) {
        std::fputs("usage: tarnwick-render-icons FOLDER NAME SIZE...\n", stderr);
        return 2;
    }
    const QDir root(args.at(0));
    const QString name = args.at(1);
    for (const QString& text : args.mid(2)) {
        bool ok = false;
        const int size = text.toInt(&ok);
        if (!ok || size < 8 || size > 1024) {
            std::fprintf(stderr, "tarnwick-render-icons: '%s' is no icon size\n", qPrintable(text));
            return 2;
        }
        const QString folder = root.filePath(QStringLiteral("%1x%1/apps").arg(size));
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        const QPixmap picture = tarnwick::artwork::programIconPixmap(size);
        if (!QDir().mkpath(folder) || !picture.save(file, "PNG")) {
            std::fprintf(stderr, "tarnwick-render-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
