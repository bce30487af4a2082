/*
 * Shows the manual's HTML pages from the compiled help resource in a QTextBrowser and searches
 * them. The browser follows no links itself: every clicked link and every search hit goes through
 * openLink, which hands web and mail links to the desktop and loads everything else in the
 * browser. Each change in the search field reruns findTopics and refills the result list: first
 * the link texts of the index page, then the plain text of every other page. The static lookups
 * register the resource themselves, so they also work before any window exists.
 */
#include "ui/help/HelpWindow.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSplitter>
#include <QStyle>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolBar>
#include <QVBoxLayout>

// The resource lives in a static library: its registration must be pulled in by name.
static void initHelpResource()
{
    Q_INIT_RESOURCE(help);
}

namespace tarnwick {

namespace {
// The resource folder that pageUrls lists; every page URL built from it uses the matching
// qrc:/help/ prefix.
const QString kFolder = QStringLiteral(":/help");

// Maps a qrc URL to its resource path by putting ':' before the URL's path, so
// qrc:/help/index.html becomes :/help/index.html. A page that cannot be opened yields an empty
// string, which then holds none of the searched words.
QString pageText(const QUrl& url)
{
    QFile file(u':' + url.path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Strips markup, so a link text such as <b>Print</b> is compared and listed as the plain word.
QString plainText(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

// True when each word occurs somewhere in text, ignoring case and order. An empty word list gives
// true, which is why findTopics returns early for it.
bool holdsAll(const QString& text, const QStringList& words)
{
    for (const QString& word : words)
        if (!text.contains(word, Qt::CaseInsensitive))
            return false;
    return true;
}

// The index page's entries: every link in it with its text.
QList<HelpWindow::Topic> indexEntries()
{
    // Captures the href and the link's inner HTML. The lazy .*? stops at the first </a>, so
    // neighbouring links stay apart, and DotMatchesEverything lets a link's text span lines.
    static const QRegularExpression link(QStringLiteral("<a\\s+href=\"([^\"]+)\"[^>]*>(.*?)</a>"),
                                         QRegularExpression::DotMatchesEverythingOption |
                                             QRegularExpression::CaseInsensitiveOption);
    QList<HelpWindow::Topic> entries;
    const QUrl base = HelpWindow::indexUrl();
    auto it = link.globalMatch(pageText(base));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Relative hrefs are resolved against topics.html; targets outside the resource, such as
        // web links, become no entries.
        const QUrl target = base.resolved(QUrl(m.captured(1)));
        if (target.scheme() == QLatin1String("qrc"))
            entries.append({plainText(m.captured(2)).simplified(), target});
    }
    return entries;
}
} // namespace

HelpWindow::HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    // Registered before the first page is loaded, as the browser reads the pages from the
    // resource.
    initHelpResource();
    setObjectName(QStringLiteral("HelpWindow"));
    resize(760, 560);

    auto* tools = new QToolBar(this);
    m_back = tools->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("&Back"));
    m_forward = tools->addAction(style()->standardIcon(QStyle::SP_ArrowForward), QStringLiteral("&Forward"));
    QAction* home = tools->addAction(style()->standardIcon(QStyle::SP_DirHomeIcon), QStringLiteral("&Contents"));
    QAction* index = tools->addAction(QStringLiteral("&Index"));
    m_back->setObjectName(QStringLiteral("HelpBack"));
    m_forward->setObjectName(QStringLiteral("HelpForward"));
    home->setObjectName(QStringLiteral("HelpHome"));
    index->setObjectName(QStringLiteral("HelpIndex"));
    m_back->setShortcut(QKeySequence::Back);
    m_forward->setShortcut(QKeySequence::Forward);
    m_back->setEnabled(false);
    m_forward->setEnabled(false);
    tools->addSeparator();
    tools->addWidget(new QLabel(QStringLiteral(" Search: "), tools));
    m_search = new QLineEdit(tools);
    m_search->setObjectName(QStringLiteral("HelpSearch"));
    m_search->setPlaceholderText(QStringLiteral("Words to look up in the index"));
    m_search->setClearButtonEnabled(true);
    tools->addWidget(m_search);

    m_results = new QListWidget(this);
    m_results->setObjectName(QStringLiteral("HelpResults"));
    m_results->hide();

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Links go to openLink instead, so web links leave the browser and relative links are resolved
    // the same way as search hits.
    m_browser->setOpenLinks(false);

    auto* split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(m_results);
    split->addWidget(m_browser);
    split->setStretchFactor(1, 3);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tools);
    layout->addWidget(split, 1);

    connect(m_back, &QAction::triggered, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QAction::triggered, m_browser, &QTextBrowser::forward);
    connect(home, &QAction::triggered, this, &HelpWindow::showContents);
    connect(index, &QAction::triggered, this, &HelpWindow::showIndex);
    // The browser's history enables and disables Back and Forward; both start disabled until there
    // is history.
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QAction::setEnabled);
    connect(m_browser, &QTextBrowser::anchorClicked, this, &HelpWindow::openLink);
    connect(m_browser, &QTextBrowser::sourceChanged, this, &HelpWindow::updateTitle);
    connect(m_search, &QLineEdit::textChanged, this, &HelpWindow::runSearch);
    // Enter opens the first hit, which is the first matching index entry when there is one.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (m_results->count() > 0)
            openResult(m_results->item(0));
    });
    connect(m_results, &QListWidget::itemActivated, this, &HelpWindow::openResult);
    connect(m_results, &QListWidget::itemClicked, this, &HelpWindow::openResult);

    // Loaded after the connections, so sourceChanged already sets the window title for the first
    // page.
    showContents();
}

QUrl HelpWindow::contentsUrl()
{
    return QUrl(QStringLiteral("qrc:/help/index.html"));
}

QUrl HelpWindow::indexUrl()
{
    return QUrl(QStringLiteral("qrc:/help/topics.html"));
}

QList<QUrl> HelpWindow::pageUrls()
{
    // Listing the resource folder needs the resource registered, and this static function can run
    // without any window.
    initHelpResource();
    QList<QUrl> urls;
    const QStringList names = QDir(kFolder).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
    for (const QString& name : names)
        urls.append(QUrl(QStringLiteral("qrc:/help/") + name));
    return urls;
}

QList<HelpWindow::Topic> HelpWindow::findTopics(const QString& text)
{
    initHelpResource();
    // Splits on runs of whitespace, so "print   margins" gives two words and a blank query gives
    // none.
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QList<Topic> found;
    if (words.isEmpty())
        return found;
    for (const Topic& entry : indexEntries())
        if (holdsAll(entry.title, words))
            found.append(entry);
    // Pages are scanned after the index entries, so a page can show twice: under its index text
    // and as "Page: " plus its HTML title.
    for (const QUrl& url : pageUrls()) {
        // The index page is skipped here because its links were already matched as entries above.
        if (url == indexUrl())
            continue;
        QTextDocument document;
        document.setHtml(pageText(url));
        if (holdsAll(document.toPlainText(), words)) {
            const QString title = document.metaInformation(QTextDocument::DocumentTitle);
            found.append({QStringLiteral("Page: ") + title, url});
        }
    }
    return found;
}

void HelpWindow::showContents()
{
    m_browser->setSource(contentsUrl());
}

void HelpWindow::showIndex()
{
    m_browser->setSource(indexUrl());
    m_search->setFocus();
    m_search->selectAll();
}

void HelpWindow::openLink(const QUrl& url)
{
    // A relative link is resolved against the page now shown, as the browser does not do it with
    // openLinks off.
    const QUrl target = m_browser->source().resolved(url);
    const QString scheme = target.scheme();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        QDesktopServices::openUrl(target);
        return;
    }
    // Any other scheme, such as qrc, is loaded in the browser and enters its history.
    m_browser->setSource(target);
}

void HelpWindow::runSearch()
{
    // The list is rebuilt from scratch on each change of the search text.
    m_results->clear();
    const QList<Topic> topics = findTopics(m_search->text());
    for (const Topic& topic : topics) {
        auto* item = new QListWidgetItem(topic.title, m_results);
        item->setData(Qt::UserRole, topic.url);
    }
    // A query of only blanks hides the list, as findTopics then finds nothing.
    m_results->setVisible(!m_search->text().trimmed().isEmpty());
}

void HelpWindow::openResult(QListWidgetItem* item)
{
    // The URL was stored under Qt::UserRole by runSearch; a null item does nothing.
    if (item)
        openLink(item->data(Qt::UserRole).toUrl());
}

void HelpWindow::updateTitle()
{
    const QString title = m_browser->documentTitle();
    // A page without a title shows only the program's help name.
    setWindowTitle(title.isEmpty() ? QStringLiteral("MP3-CD Tarnwick Help")
                                   : title + QStringLiteral(" - MP3-CD Tarnwick Help"));
}

} // namespace tarnwick
