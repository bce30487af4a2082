// The Preview command in the main window, on real catalogues: status area, page
// commands, Esc, failures.
#include "catalogue/CatalogueQuery.h"
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"
#include "ui/Dialogs.h"
#include "ui/MainFormU.h"
#include "ui/PagePreview.h"
#include "ui/StatusLamp.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <optional>

using namespace tarnwick;

namespace {
// Builds count catalogue rows. The volume cycles through V0, V1 and V2 by i % 3, and every row is
// on disk 1. The artist number is i / 2, padded to five digits, so two neighbouring rows share an
// artist, while each title is unique. Row 5, for example, is V2, 1, Artist 00002, Title 5.
QList<test::TrackRow> rows(int count)
{
    QList<test::TrackRow> list;
    for (int i = 0; i < count; ++i)
        list.append({QStringLiteral("V%1").arg(i % 3), QStringLiteral("1"),
                     QStringLiteral("Artist %1").arg(i / 2, 5, 10, QChar(u'0')), QStringLiteral("Title %1").arg(i)});
    return list;
}

} // namespace

// Each slot runs between init and cleanup with a fresh settings home. The window a test drives
// comes from start, and the catalogue it reads is kept in m_catalogue, so it outlives the window
// for the whole test.
class TestPreviewBuild : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void buildShowsPagesAndStatus();
    void escDuringBuildReturnsToNoPreview();
    void escWithoutBuildOnlyRequestsCancel();
    void refusedStatementReturnsToIdle();
    void missingPictureIsReported();
    void unreadablePictureIsReportedAndBuildGoesOn();
    void emptyResult();
    void afterPrintShowsPageOne();
    void escDoesNotWaitForTheStatement();
    void draftFirstPageIsTheFinalOne_data();
    void draftFirstPageIsTheFinalOne();

private:
    std::unique_ptr<TForm1> start(int records);
    std::unique_ptr<test::TempSettingsHome> m_home;
    std::unique_ptr<test::TempCatalogue> m_catalogue;
};

// Settings go to a temporary home for each test, and Beep is written as false under the program
// key before start creates any window.
void TestPreviewBuild::init()
{
    m_home = std::make_unique<test::TempSettingsHome>();
    ui::testing::setHeadless(true);
    QVERIFY(RegKey(RegRoot::LocalMachine, kProgramKey).writeBool(QStringLiteral("Beep"), false));
}

// Undoes init in reverse order: the catalogue is dropped before the settings home that init made
// first.
void TestPreviewBuild::cleanup()
{
    ui::testing::setHeadless(false);
    m_catalogue.reset();
    m_home.reset();
}

// Writes a new catalogue of records rows, replacing any catalogue from an earlier call, and opens
// the main window on it. The window may come back null, which every test checks with QVERIFY
// before using it.
std::unique_ptr<TForm1> TestPreviewBuild::start(int records)
{
    m_catalogue = std::make_unique<test::TempCatalogue>(rows(records));
    auto window = test::startMainWindow(*m_catalogue);
    return window;
}

// 250 records lay out as two pages. Before the build the preview is hidden and the page commands
// are disabled; afterwards the progress bar has counted up to the record count and is hidden
// again.
void TestPreviewBuild::buildShowsPagesAndStatus()
{
    auto w = start(250);
    QVERIFY(w);
    QVERIFY(!w->QRPreview1->isVisible());
    QVERIFY(!w->Print1->isEnabled() && !w->ZoomIn->isEnabled());

    w->PreviewClick();
    // The check polls with the event loop running, so it still holds when the window becomes idle
    // only after PreviewClick has returned.
    QTRY_VERIFY(test::isIdle(*w));
    QCOMPARE(w->StaticText1->text(), QStringLiteral("Records Found: 250"));
    QCOMPARE(w->ProgressBar1->maximum(), 250);
    QCOMPARE(w->ProgressBar1->value(), 250);
    QVERIFY(!w->ProgressBar1->isVisible());
    QCOMPARE(w->StaticText2->text(), QStringLiteral("Page 1 of 2"));
    QCOMPARE(w->StaticText3->text(), QStringLiteral("Zoompercentage: 100"));
    QCOMPARE(w->Lamp->frame(), 1);
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("Olvenar CD - Tarnwick ")));
    QVERIFY(w->QRPreview1->isVisible());
    QCOMPARE(w->QRPreview1->pageCount(), 2);
    QCOMPARE(w->state().pageCount, 2);
    // Every action and tool button that needs pages must now be enabled; the object name in the
    // failure text tells which one is not.
    for (QAction* a :
         {w->SaveReportAs1->menuAction(), w->Print1, w->ZoomtoWidth1, w->Zoomtofit1, w->Zoom1->menuAction(), w->Zoom101,
          w->Zoom102, w->FirstPage1, w->PreviousPage1, w->NextPage1, w->LastPage1})
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    for (QToolButton* b : {w->PrevPage, w->NextPage, w->ZoomIn, w->ZoomOut, w->Print, w->ZoomToFit})
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
    QVERIFY(w->ComboBox1->isEnabled());
    QVERIFY(!w->ComboBox3->isEnabled()); // "All Volumes" stays chosen
    QVERIFY(ui::testing::takeMessages().isEmpty());
}

// 30000 records keep the build running long enough. When the third page is added, an Esc is posted
// to the focused widget, or to the window if nothing has focus. processEvents delivers it inside
// the pageAdded handler, so it arrives while PreviewClick is still on the stack.
void TestPreviewBuild::escDuringBuildReturnsToNoPreview()
{
    auto w = start(30000);
    QVERIFY(w);
    bool sent = false;
    connect(&w->pages(), &PageStore::pageAdded, w.get(), [&](int pages) {
        // sent limits this to one Esc, since pages added later call the handler again.
        if (pages == 3 && !sent) {
            sent = true;
            QWidget* focus = QApplication::focusWidget();
            QCoreApplication::postEvent(focus ? focus : w.get(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QCoreApplication::processEvents(); // Esc arrives now, while the build runs
        }
    });
    w->PreviewClick();
    // sent being true right after PreviewClick returns shows that the build reached three pages
    // before it stopped.
    QVERIFY(sent);
    QTRY_VERIFY(test::isIdle(*w));
    QVERIFY(!w->QRPreview1->isVisible());
    QCOMPARE(w->StaticText3->text(), QStringLiteral("No Preview"));
    QCOMPARE(w->StaticText2->text(), QStringLiteral("No Preview"));
    QCOMPARE(w->Lamp->frame(), 1);
    QVERIFY(!w->ProgressBar1->isVisible());
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("Olvenar CD - Tarnwick ")));
    QVERIFY(!w->state().cancelRequest);
    // A page count under 20 shows that the build stopped soon after the Esc at page 3.
    QVERIFY(w->pages().pageCount() < 20);
    // Later page notices of the cancelled build change nothing.
    QTest::qWait(50);
    QCOMPARE(w->StaticText3->text(), QStringLiteral("No Preview"));
    // The commands that need pages stay enabled.
    QVERIFY(w->Print1->isEnabled());
}

// With no build running, Esc in the statement field only sets cancelRequest and leaves the status
// at No Preview. The flag must not stop the next build, which runs to its end with the ten records
// on one page.
void TestPreviewBuild::escWithoutBuildOnlyRequestsCancel()
{
    auto w = start(10);
    QVERIFY(w);
    w->edtSQL->setFocus();
    QTest::keyClick(w->edtSQL, Qt::Key_Escape);
    QVERIFY(w->state().cancelRequest);
    QCOMPARE(w->StaticText3->text(), QStringLiteral("No Preview"));
    w->PreviewClick(); // the next build clears the request and runs to its end
    QTRY_VERIFY(test::isIdle(*w));
    QVERIFY(!w->state().cancelRequest);
    QVERIFY(w->QRPreview1->isVisible());
    QCOMPARE(w->StaticText2->text(), QStringLiteral("Page 1 of 1"));
}

// A statement naming an unknown column is refused. The single message, which quotes the column, is
// read straight after PreviewClick without polling, and the window must already be idle with no
// preview shown.
void TestPreviewBuild::refusedStatementReturnsToIdle()
{
    auto w = start(10);
    QVERIFY(w);
    w->edtSQL->setText(QStringLiteral("SELECT Artist, Title FROM \"") + m_catalogue->path() +
                       QStringLiteral("\" WHERE nosuchfield = 1"));
    w->PreviewClick();
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().text.contains(QStringLiteral("nosuchfield")), qPrintable(messages.first().text));
    QVERIFY(test::isIdle(*w));
    QCOMPARE(w->Lamp->frame(), 1);
    QVERIFY(!w->ProgressBar1->isVisible());
    QVERIFY(!w->QRPreview1->isVisible());
    QVERIFY(w->windowTitle().startsWith(QStringLiteral("Olvenar CD - Tarnwick ")));
}

// The picture path points into the catalogue folder at a file that is never created. The first
// build reports it once and clears backgroundPicturePath, so the second build has nothing to
// report.
void TestPreviewBuild::missingPictureIsReported()
{
    auto w = start(10);
    QVERIFY(w);
    const QString missing = m_catalogue->folder() + QStringLiteral("/nothere.jpg");
    w->state().backgroundPicturePath = missing;
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text,
             missing + QStringLiteral(" was selected as jewel case picture, but does no longer exist."));
    QVERIFY(w->state().backgroundPicturePath.isEmpty());
    w->PreviewClick(); // no second message
    QTRY_VERIFY(test::isIdle(*w));
    QVERIFY(ui::testing::takeMessages().isEmpty());
}

// The file has a .jpg name but bytes that no picture reader accepts. The build still lays out its
// one page of ten records, with one message that names the file.
void TestPreviewBuild::unreadablePictureIsReportedAndBuildGoesOn()
{
    auto w = start(10);
    QVERIFY(w);
    const QString broken = m_catalogue->folder() + QStringLiteral("/broken.jpg");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\xff\xd8\xff\xe0 this is no picture at all");
    file.close();
    w->state().backgroundPicturePath = broken;
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().text.contains(broken), qPrintable(messages.first().text));
    QCOMPARE(w->QRPreview1->pageCount(), 1);
    QCOMPARE(w->StaticText2->text(), QStringLiteral("Page 1 of 1"));
}

// A first build of 300 records gives two pages. The second statement matches no row, because the
// rows only hold volumes V0 to V2, so the record count, the page count and the page field must all
// drop to zero.
void TestPreviewBuild::emptyResult()
{
    auto w = start(300);
    QVERIFY(w);
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    QCOMPARE(w->StaticText2->text(), QStringLiteral("Page 1 of 2"));
    // A statement without records leaves no page behind, and the page field says so.
    w->edtSQL->setText(QStringLiteral("SELECT Volume,Disk,Artist,Title FROM \"") + m_catalogue->path() +
                       QStringLiteral("\" WHERE Volume=\"none\""));
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    QCOMPARE(w->StaticText1->text(), QStringLiteral("Records Found: 0"));
    QCOMPARE(w->QRPreview1->pageCount(), 0);
    QCOMPARE(w->state().pageCount, 0);
    QCOMPARE(w->StaticText2->text(), QStringLiteral("Page 0 of 0"));
    QVERIFY(ui::testing::takeMessages().isEmpty());
}

// 500 records make three pages. After LastPage1Click shows page 3, the after-print handler must
// bring the preview back to page 1 while pageCount stays at 3.
void TestPreviewBuild::afterPrintShowsPageOne()
{
    auto w = start(500);
    QVERIFY(w);
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    QCOMPARE(w->state().pageCount, 3);
    w->LastPage1Click();
    QCOMPARE(w->QRPreview1->pageNumber(), 3);
    // A print run lays the report out on its own and leaves the page count as it is.
    w->QuickRep1AfterPrint();
    QCOMPARE(w->state().pageCount, 3);
    QCOMPARE(w->QRPreview1->pageNumber(), 1);
    QCOMPARE(w->StaticText2->text(), QStringLiteral("Page 1 of 3"));
}

// Esc while SQLite sorts a large result (long stretches without a word from the engine):
// the build ends at once as cancelled by the statement, long before the sort alone would
// have ended, and the next build runs normally.
void TestPreviewBuild::escDoesNotWaitForTheStatement()
{
    auto w = start(300);
    QVERIFY(w);
    // The recursive query yields 1500000 rows. Their Artist keys, (x * 7919) % 1500000, do not
    // follow x: x = 190 gives 4610, which is below the 7919 of x = 1. ORDER BY Artist therefore
    // has to really sort, and the 40-byte zeroblob pads each row.
    const QString sorting = QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x < "
                                           "1500000) SELECT printf('A%07d', (x * 7919) % 1500000) AS Artist, "
                                           "x AS Title, zeroblob(40) AS Pad FROM c ORDER BY Artist");
    w->edtSQL->setText(sorting);
    // The 5 ms ticker counts the timers the window handles during PreviewClick. The 200 ms single
    // shot starts sinceEsc as it posts the Esc, so escToIdle spans from the Esc to PreviewClick's
    // return, or stays -1 if PreviewClick returned before the shot fired.
    QElapsedTimer sinceEsc;
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, w.get(), [&] { ++ticks; });
    ticker.start(5);
    QTimer::singleShot(200, w.get(), [&] {
        sinceEsc.start();
        QCoreApplication::postEvent(w.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    w->PreviewClick();
    const qint64 escToIdle = sinceEsc.isValid() ? sinceEsc.elapsed() : -1;
    ticker.stop();
    QVERIFY(escToIdle >= 0);
    // A window blocked by the statement would handle no timer at all until the build
    // returned; how many fire in the 200 ms depends on the machine's load.
    QVERIFY2(ticks >= 2, "the window handled its timers while the statement ran");
    QTRY_VERIFY(test::isIdle(*w));
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text,
             QStringLiteral("The build was cancelled: the statement was stopped before it returned its records."));
    QVERIFY(!w->QRPreview1->isVisible());

    // The same statement left to end on its own takes far longer than Esc took.
    CatalogueQuery plain;
    // The same statement runs on a bare CatalogueQuery, whose open blocks until the sort is done.
    // It must take more than three times escToIdle: with an Esc that took 40 ms, for example, the
    // sort alone must last over 120 ms.
    plain.setStatement(sorting);
    QElapsedTimer alone;
    alone.start();
    QVERIFY(plain.open());
    QVERIFY2(alone.elapsed() > 3 * escToIdle,
             qPrintable(QStringLiteral("sort %1 ms, Esc %2 ms").arg(alone.elapsed()).arg(escToIdle)));

    // A plain build afterwards must run as usual, with 300 records on two pages.
    w->edtSQL->setText(QStringLiteral("SELECT * FROM \"") + m_catalogue->path() + QStringLiteral("\" ORDER BY Artist"));
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    QCOMPARE(w->StaticText1->text(), QStringLiteral("Records Found: 300"));
    QCOMPARE(w->pages().pageCount(), 2);
}

// The preview shows page 1 laid out ahead from the statement's first records; the
// build's own page 1 takes its place and draws the same. A statement whose first records
// cannot be taken alone gets no draft.
void TestPreviewBuild::draftFirstPageIsTheFinalOne_data()
{
    // Each row gives the record count, an optional statement, word wrap, whether the first page
    // shown must be a draft, and a lower bound for the final page count.
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("sql"); // %1: the catalogue; empty: the statement the window starts with
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<bool>("drafted");
    QTest::addColumn<int>("pages"); // at least
    QTest::newRow("sorted on artist") << 3000 << QString() << false << true << 15;
    QTest::newRow("word wrap, long lines") << 3000
                                           << "SELECT Artist, Title || ' and a much longer title that "
                                              "wraps into the next line of the column' AS Title FROM %1 "
                                              "ORDER BY Title DESC"
                                           << true << true << 26;
    QTest::newRow("less than a page") << 120 << QString() << false << true << 1;
    QTest::newRow("compound: no draft")
        << 3000 << "SELECT * FROM %1 WHERE Volume = \"V1\" UNION ALL SELECT * FROM %1 WHERE Volume <> \"V1\"" << false
        << false << 15;
}

void TestPreviewBuild::draftFirstPageIsTheFinalOne()
{
    QFETCH(int, records);
    QFETCH(QString, sql);
    QFETCH(bool, wrap);
    QFETCH(bool, drafted);
    QFETCH(int, pages);
    auto w = start(records);
    QVERIFY(w);
    if (!sql.isEmpty())
        w->edtSQL->setText(sql.arg(QStringLiteral("\"") + m_catalogue->path() + u'"'));
    w->state().wordWrap = wrap;
    std::optional<Page> shownFirst;
    bool wasDraft = false;
    // On the first pageAdded notice that reports a page, page 0 as the preview shows it then is
    // stored in shownFirst, together with whether it was the draft. Later notices find shownFirst
    // already set and do nothing.
    connect(&w->pages(), &PageStore::pageAdded, w.get(), [&](int count) {
        if (!shownFirst && count >= 1) {
            shownFirst = w->pages().page(0);
            wasDraft = w->pages().showsDraft();
        }
    });
    w->PreviewClick();
    QTRY_VERIFY(test::isIdle(*w));
    QVERIFY(ui::testing::takeMessages().isEmpty());
    QVERIFY2(w->pages().pageCount() >= pages, qPrintable(QString::number(w->pages().pageCount())));
    QVERIFY(shownFirst);
    QCOMPARE(wasDraft, drafted);
    // After the build, no draft remains, none differed from the final page, and the page caught at
    // the start draws the same as the final page 0.
    QVERIFY(!w->pages().showsDraft());
    QVERIFY(!w->pages().draftDiffered());
    QVERIFY(shownFirst->drawsSameAs(w->pages().page(0)));
    // The stored page must hold at least min(records, 98) text items. That is 98 for both the
    // 3000-record and the 120-record rows, so a page with fewer lines fails.
    int texts = 0;
    for (const PageItem item : *shownFirst)
        texts += item.kind() == PageItem::Kind::Text;
    QVERIFY(texts >= std::min(records, 98));
}

QTEST_MAIN(TestPreviewBuild)
#include "tst_previewbuild.moc"
