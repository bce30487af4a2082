// The help manual and the Help commands of the main window.
#include "support/TestSupport.h"
#include "ui/MainFormU.h"
#include "ui/help/HelpWindow.h"

#include <QAction>
#include <QDesktopServices>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

using namespace tarnwick;

namespace {

QString readPage(const QUrl& url)
{
    QFile file(u':' + url.path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Collects the values of double-quoted href attributes in document order, ignoring the attribute's
// case; single-quoted or unquoted links are not found.
QStringList hrefs(const QString& html)
{
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""),
                                         QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    auto it = href.globalMatch(html);
    while (it.hasNext())
        found.append(it.next().captured(1));
    return found;
}

// True when the page has an id or name attribute with exactly this value; the name is escaped so
// its characters match literally.
bool hasAnchor(const QString& html, const QString& name)
{
    const QString escaped = QRegularExpression::escape(name);
    return html.contains(QRegularExpression(QStringLiteral("(id|name)=\"") + escaped + u'"'));
}

// Returns the raw markup between the first <h1> and the first </h1> of the page the browser shows,
// read again from the resources; the text may span lines and keeps any inner tags.
QString firstHeading(const QTextBrowser* browser)
{
    static const QRegularExpression h1(QStringLiteral("<h1[^>]*>(.*?)</h1>"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return h1.match(readPage(browser->source())).captured(1);
}

// Receives the links the help window hands to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices calls this slot by its name, open, for each URL of the registered scheme,
    // so the name and signature must stay as they are.
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

class TestHelp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void contentsCommandShowsContentsPage();
    void indexCommandShowsIndexPage();
    void helpWindowIsReused();
    void everyInternalLinkResolves();
    void everyPageIsReachableFromContents();
    void searchFindsTopic_data();
    void searchFindsTopic();
    void searchFieldOpensFirstResult();
    void webLinksGoToDesktopBrowser();
    void backAndForward();
};

void TestHelp::contentsCommandShowsContentsPage()
{
    test::TempSettingsHome home;
    TForm1 form;
    // Triggering the action, as the shortcut would, creates the help window as a descendant of the
    // form, which is how findChild finds it.
    form.Contents1->trigger(); // F1
    auto* help = form.findChild<HelpWindow*>();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QCOMPARE(help->browser()->source(), HelpWindow::contentsUrl());
    // documentTitle comes from the page's title element, firstHeading from its first h1 heading.
    QCOMPARE(help->browser()->documentTitle(), QStringLiteral("Contents"));
    QCOMPARE(firstHeading(help->browser()), QStringLiteral("MP3-CD Tarnwick Help"));
    QVERIFY(help->windowTitle().contains(QStringLiteral("Tarnwick")));
    // The page really rendered from the resource, not an empty document.
    QVERIFY(help->browser()->toPlainText().contains(QStringLiteral("jewel cases")));
}

void TestHelp::indexCommandShowsIndexPage()
{
    test::TempSettingsHome home;
    TForm1 form;
    form.Index1->trigger(); // Ctrl+F1
    auto* help = form.findChild<HelpWindow*>();
    QVERIFY(help);
    QVERIFY(help->isVisible());
    QCOMPARE(help->browser()->source(), HelpWindow::indexUrl());
    QCOMPARE(firstHeading(help->browser()), QStringLiteral("Index"));
    QVERIFY(help->browser()->toPlainText().contains(QStringLiteral("SaveAllSettings")));
}

void TestHelp::helpWindowIsReused()
{
    test::TempSettingsHome home;
    TForm1 form;
    form.Contents1Click();
    HelpWindow* first = form.findChild<HelpWindow*>();
    QVERIFY(first);
    // Closing only hides the window; the object stays under the form to be shown again.
    first->close();
    QVERIFY(!first->isVisible());

    form.Index1Click();
    form.Contents1Click();
    form.Index1Click();
    // After three more commands there is still one help window, showing the page of the last
    // command.
    QCOMPARE(form.findChildren<HelpWindow*>().size(), 1);
    QCOMPARE(form.findChild<HelpWindow*>(), first);
    QVERIFY(first->isVisible()); // a closed help window comes back
    QCOMPARE(first->browser()->source(), HelpWindow::indexUrl());

    // Each main window has its own.
    TForm1 other;
    other.Contents1Click();
    QVERIFY(other.findChild<HelpWindow*>() != first);
}

void TestHelp::everyInternalLinkResolves()
{
    const QList<QUrl> pages = HelpWindow::pageUrls();
    QVERIFY(pages.contains(HelpWindow::contentsUrl()));
    QVERIFY(pages.contains(HelpWindow::indexUrl()));
    int internal = 0;
    for (const QUrl& page : pages) {
        const QString html = readPage(page);
        QVERIFY2(!html.isEmpty(), qPrintable(page.toString()));
        for (const QString& href : hrefs(html)) {
            // Relative links are resolved against the page they appear in, so preview.html#zoom on
            // a page under qrc:/help/ becomes qrc:/help/preview.html#zoom.
            const QUrl target = page.resolved(QUrl(href));
            const QString where = page.fileName() + QStringLiteral(" -> ") + href;
            // Any link that leaves the resources must use https.
            if (target.scheme() != QLatin1String("qrc")) {
                QVERIFY2(target.scheme() == QLatin1String("https"), qPrintable(where));
                continue;
            }
            ++internal;
            const QString targetHtml = readPage(target);
            // Checked with QFile::exists, since readPage also returns empty for a page that exists
            // but is empty.
            QVERIFY2(QFile::exists(u':' + target.path()), qPrintable(where));
            if (target.hasFragment())
                QVERIFY2(hasAnchor(targetHtml, target.fragment()), qPrintable(where + QStringLiteral(": no anchor")));
        }
    }
    // Guards against hrefs finding no links at all, in which case every check above would pass
    // without testing anything.
    QVERIFY(internal > 50);
}

void TestHelp::everyPageIsReachableFromContents()
{
    // Breadth-first walk of the links from the contents page; seen and queue both start with it,
    // so it is never queued twice.
    QSet<QUrl> seen{HelpWindow::contentsUrl()};
    QList<QUrl> queue{HelpWindow::contentsUrl()};
    while (!queue.isEmpty()) {
        const QUrl page = queue.takeFirst();
        for (const QString& href : hrefs(readPage(page))) {
            QUrl target = page.resolved(QUrl(href));
            // Without the fragment, links to different anchors of one page count as one page,
            // which is visited once.
            target.setFragment(QString());
            // Only help pages in the resources are followed; web links and other resource files
            // are not.
            if (target.scheme() == QLatin1String("qrc") && target.fileName().endsWith(QLatin1String(".html")) &&
                !seen.contains(target)) {
                seen.insert(target);
                queue.append(target);
            }
        }
    }
    // Every listed page must have been reached; pages reached but not listed are not checked.
    for (const QUrl& page : HelpWindow::pageUrls())
        QVERIFY2(seen.contains(page), qPrintable(page.fileName()));
}

void TestHelp::searchFindsTopic_data()
{
    QTest::addColumn<QString>("words");
    QTest::addColumn<QString>("firstTitle");
    QTest::addColumn<QString>("firstPage");

    // Index entries come first, matched by all words, case ignored.
    QTest::newRow("entry") << "saveallsettings"
                           << "SaveAllSettings"
                           << "settings.html";
    QTest::newRow("two words") << "zoom width"
                               << "Zoom to width"
                               << "preview.html";
    QTest::newRow("part of a word") << "dupl"
                                    << "Duplicates ( ... )"
                                    << "layout.html";
    // Words no entry holds are looked up in the pages' text.
    QTest::newRow("page text") << "Dravlin"
                               << "Page: Choosing a catalogue"
                               << "catalogue.html";
}

void TestHelp::searchFindsTopic()
{
    QFETCH(QString, words);
    QFETCH(QString, firstTitle);
    QFETCH(QString, firstPage);
    const QList<HelpWindow::Topic> topics = HelpWindow::findTopics(words);
    QVERIFY(!topics.isEmpty());
    QCOMPARE(topics.first().title, firstTitle);
    QCOMPARE(topics.first().url.fileName(), firstPage);
    // Adding a word that no topic holds must empty the result, so every word has to match.
    QVERIFY(HelpWindow::findTopics(words + QStringLiteral(" xyzzy")).isEmpty());
}

void TestHelp::searchFieldOpensFirstResult()
{
    HelpWindow help;
    help.showIndex();
    // Typing alone fills the result list; no Return is needed to search.
    QTest::keyClicks(help.searchField(), QStringLiteral("sql builder"));
    QVERIFY(help.results()->count() >= 1);
    QCOMPARE(help.results()->item(0)->text(), QStringLiteral("SQL builder"));
    // Return opens the first result, including its anchor.
    QTest::keyClick(help.searchField(), Qt::Key_Return);
    QCOMPARE(help.browser()->source(), QUrl(QStringLiteral("qrc:/help/sql.html#builder")));

    help.searchField()->clear();
    QCOMPARE(help.results()->count(), 0);
    QTest::keyClicks(help.searchField(), QStringLiteral("nosuchword"));
    QCOMPARE(help.results()->count(), 0);
    QTest::keyClick(help.searchField(), Qt::Key_Return); // nothing found: the page stays
    QCOMPARE(help.browser()->source(), QUrl(QStringLiteral("qrc:/help/sql.html#builder")));
}

void TestHelp::webLinksGoToDesktopBrowser()
{
    UrlCatcher catcher;
    // The handler is global to the application, so it is removed again before the checks.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    HelpWindow help;
    // A relative link stays in the browser, resolved against the contents page shown at start;
    // only the https link reaches the handler.
    help.openLink(QUrl(QStringLiteral("sql.html")));
    help.openLink(QUrl(QStringLiteral("https://www.sqlite.org/lang_select.html")));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("https://www.sqlite.org/lang_select.html"))});
    QCOMPARE(help.browser()->source(), QUrl(QStringLiteral("qrc:/help/sql.html")));
}

void TestHelp::backAndForward()
{
    HelpWindow help;
    // The actions are found by object name, so those names must not change.
    auto* back = help.findChild<QAction*>(QStringLiteral("HelpBack"));
    auto* forward = help.findChild<QAction*>(QStringLiteral("HelpForward"));
    auto* home = help.findChild<QAction*>(QStringLiteral("HelpHome"));
    QVERIFY(back && forward && home);
    QCOMPARE(help.browser()->source(), HelpWindow::contentsUrl());
    // A fresh window starts on the contents page with no history.
    QVERIFY(!back->isEnabled());

    help.openLink(QUrl(QStringLiteral("preview.html#zoom"))); // relative to the contents page
    QCOMPARE(help.browser()->source(), QUrl(QStringLiteral("qrc:/help/preview.html#zoom")));
    help.openLink(QUrl(QStringLiteral("settings.html"))); // relative to preview.html
    QVERIFY(back->isEnabled());
    QVERIFY(!forward->isEnabled());

    // Back steps through the history in reverse and enables Forward; Home returns to the contents
    // page whatever the history holds.
    back->trigger();
    QCOMPARE(help.browser()->source().fileName(), QStringLiteral("preview.html"));
    QVERIFY(forward->isEnabled());
    back->trigger();
    QCOMPARE(help.browser()->source(), HelpWindow::contentsUrl());
    forward->trigger();
    QCOMPARE(help.browser()->source().fileName(), QStringLiteral("preview.html"));
    home->trigger();
    QCOMPARE(help.browser()->source(), HelpWindow::contentsUrl());
}

QTEST_MAIN(TestHelp)
#include "tst_help.moc"
