#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

class QAction;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QTextBrowser;

namespace tarnwick {

// The program's help window: the manual's pages from the compiled resource in a
// text browser with back, forward and home, and a search field that looks the typed
// words up in the index page and, after that, in the text of every page. Links to
// web pages open in the desktop's browser.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    struct Topic {
        QString title;
        QUrl url;
    };

    explicit HelpWindow(QWidget* parent = nullptr);

    static QUrl contentsUrl(); // qrc:/help/index.html
    static QUrl indexUrl();    // qrc:/help/topics.html
    // Every page of the manual, sorted by file name.
    static QList<QUrl> pageUrls();

    // Topics whose text holds every word of text (case ignored): the index page's
    // entries first, then the pages whose text holds them. Empty text finds nothing.
    static QList<Topic> findTopics(const QString& text);

    void showContents();
    void showIndex();
    // Shows a page of the manual; a web link goes to the desktop's browser instead.
    void openLink(const QUrl& url);

    QTextBrowser* browser() const { return m_browser; }
    QLineEdit* searchField() const { return m_search; }
    QListWidget* results() const { return m_results; }

private:
    void runSearch();
    void openResult(QListWidgetItem* item);
    void updateTitle();

    QTextBrowser* m_browser = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_results = nullptr;
    QAction* m_back = nullptr;
    QAction* m_forward = nullptr;
};

} // namespace tarnwick
