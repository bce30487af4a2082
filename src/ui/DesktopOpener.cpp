#include "ui/DesktopOpener.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

namespace tarnwick::ui {

void openThroughDesktop(const QUrl& url, QObject* context, std::function<void(bool opened)> done)
{
    // Owned by the application, not by the window that asked: closing the window must
    // not end an opener that is still handing the link over.
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->setStandardInputFile(QProcess::nullDevice());
    auto settle = [opener, asker = QPointer<QObject>(context), done = std::move(done)](bool opened) {
        opener->disconnect();
        opener->deleteLater();
        if (asker && done)
            done(opened);
    };
    QObject::connect(opener, &QProcess::finished, opener, [settle](int code, QProcess::ExitStatus status) {
        settle(status == QProcess::NormalExit && code == 0);
    });
    // An opener that could not be started never finishes.
    QObject::connect(opener, &QProcess::errorOccurred, opener, [settle](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            settle(false);
    });
    opener->start(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

} // namespace tarnwick::ui
