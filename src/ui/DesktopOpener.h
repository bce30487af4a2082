#pragma once

#include <QUrl>

#include <functional>

class QObject;

namespace tarnwick::ui {

// Opens a link through the desktop's opener (xdg-open), run as a process of its own that
// nobody waits for. done learns whether the link was taken: true when the opener ended
// with status 0, false when it ended otherwise (nothing on this desktop handles the
// link, or the program for it failed) or could not be started. done is called once, on
// the calling thread, and only while context exists; the opener itself runs on after
// context has gone. (QDesktopServices::openUrl reports success as soon as the opener
// has started, whatever it then finds.)
void openThroughDesktop(const QUrl& url, QObject* context, std::function<void(bool opened)> done);

} // namespace tarnwick::ui
