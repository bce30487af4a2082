// The main window's commands: option toggles with the rebuild rule, colours, picture,
// view toggles, window-wide shortcuts, paging and zooming.
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"
#include "ui/ColorSwatch.h"
#include "ui/Dialogs.h"
#include "ui/MainFormU.h"
#include "ui/PagePreview.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace tarnwick;

namespace {
// Every row is on volume V, disc 1. The artists run A0000, A0001 and so on, zero-padded to four
// digits so text order matches number order.
QList<test::TrackRow> rows(int count)
{
    QList<test::TrackRow> list;
    for (int i = 0; i < count; ++i)
        list.append({QStringLiteral("V"), QStringLiteral("1"), QStringLiteral("A%1").arg(i, 4, 10, QChar(u'0')),
                     QStringLiteral("t")});
    return list;
}

// The program's settings key under the local-machine root. Each call builds a new RegKey on the
// same key.
RegKey programKey()
{
    return RegKey(RegRoot::LocalMachine, kProgramKey);
}

} // namespace

// Each test starts from fresh settings and a fresh catalogue made by init and start. It then
// drives the window through actions, keys and clicks, and reads back labels, window state and
// stored values.
class TestCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void sortArtistFromMenuAsksOnce();
    void checkBoxDuringSplashChangesOnlyItself();
    void promptModes_data();
    void promptModes();
    void fontColourWithoutRebuild();
    void prettyNamesReplacesTypedStatement();
    void importedPictureIsNotStored();
    void failedStoreStopsTheCommand();
    void viewTogglesAreNotStored();
    void shortcutsActBeforeTheSqlBox();
    void pagingAndZoomTexts();
    void zoomLimits();
    void arrowKeysAndWheel();
    void mouseOnFieldsAndButtons();

private:
    std::unique_ptr<TForm1> start(int records = 10);
    void build(TForm1& w);
    std::unique_ptr<test::TempSettingsHome> m_home;
    std::unique_ptr<test::TempCatalogue> m_catalogue;
};

void TestCommands::init()
{
    // The temporary settings home must exist before anything writes a value.
    m_home = std::make_unique<test::TempSettingsHome>();
    // Headless mode lets tests queue answers, colours and file names, and read back messages
    // through ui::testing, instead of showing dialogs.
    ui::testing::setHeadless(true);
    QVERIFY(programKey().writeBool(QStringLiteral("Beep"), false));
}

void TestCommands::cleanup()
{
    // Each test's window is a local unique_ptr that is already destroyed here. Only then are the
    // catalogue and the settings home removed.
    ui::testing::setHeadless(false);
    m_catalogue.reset();
    m_home.reset();
}

std::unique_ptr<TForm1> TestCommands::start(int records)
{
    // The catalogue is kept in a member so it outlives the window built on it. It is replaced on
    // every call.
    m_catalogue = std::make_unique<test::TempCatalogue>(rows(records));
    auto window = test::startMainWindow(*m_catalogue);
    // startMainWindow can return null, so callers check the result with QVERIFY.
    if (window)
        QApplication::setActiveWindow(window.get());
    return window;
}

void TestCommands::build(TForm1& w)
{
    w.PreviewClick();
    // PreviewClick can return before the build is done, hence the wait for idle. A QTRY failure
    // here returns only from this helper, not from the calling test.
    QTRY_VERIFY(test::isIdle(w));
}

void TestCommands::sortArtistFromMenuAsksOnce()
{
    // Mode 1 asks once before rebuilding. Gridlines1 is the menu item tied to SortOnArtist, and
    // CheckBox1 mirrors it.
    QVERIFY(programKey().writeInteger(QStringLiteral("PromptMode"), 1));
    auto w = start();
    QVERIFY(w);
    ui::testing::queueAnswer(QMessageBox::No);
    w->Gridlines1->trigger();
    QVERIFY(!w->Gridlines1->isChecked());
    QVERIFY(!w->CheckBox1->isChecked());
    QCOMPARE(programKey().readBool(QStringLiteral("SortOnArtist")), std::optional<bool>(false));
    // Only that one value was written.
    for (const SettingDef& setting : settingsCatalogue()) {
        // PromptMode and Beep were written by the test itself, so only SortOnArtist may be new.
        if (setting.name != QLatin1String("SortOnArtist") && setting.name != QLatin1String("PromptMode") &&
            setting.name != QLatin1String("Beep"))
            QVERIFY2(!programKey().valueExists(setting.name), setting.name.data());
    }
    QVERIFY(!w->edtSQL->text().contains(QStringLiteral("ORDER BY")));
    const QList<ui::Message> asked = ui::testing::takeMessages();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().title, QStringLiteral("Options changed"));
    QCOMPARE(asked.first().text, QStringLiteral("Rebuild the preview?"));
    // Answering No still stores the value and leaves the statement without ORDER BY; only the
    // preview is skipped.
    QVERIFY(!w->QRPreview1->isVisible()); // answered No

    // The check box mirrors back the other way.
    ui::testing::queueAnswer(QMessageBox::No);
    // The check box path asks again, so a second No is queued for it.
    w->CheckBox1->click();
    QVERIFY(w->Gridlines1->isChecked());
    QCOMPARE(programKey().readBool(QStringLiteral("SortOnArtist")), std::optional<bool>(true));
    QVERIFY(w->edtSQL->text().endsWith(QStringLiteral(" ORDER BY Artist")));
}

// While a splash widget is set, the check boxes change only their own mark. The menu items, the
// state and the stored value keep their earlier true, and the statement is not rebuilt.
void TestCommands::checkBoxDuringSplashChangesOnlyItself()
{
    auto w = start();
    QVERIFY(w);
    auto* splash = new QWidget;
    w->SetSplash(splash);
    const QString sql = w->edtSQL->text();
    w->CheckBox1->click();
    w->CheckBox2->click();
    QVERIFY(!w->CheckBox1->isChecked() && !w->CheckBox2->isChecked());
    QVERIFY(w->Gridlines1->isChecked() && w->PrintDuplicates1->isChecked());
    QVERIFY(w->state().sortOnArtist && w->state().printDuplicates);
    QVERIFY(!programKey().valueExists(QStringLiteral("SortOnArtist")));
    QCOMPARE(w->edtSQL->text(), sql);
    // The window is given a plain pointer, so the test deletes the splash itself after the checks.
    delete splash;
}

void TestCommands::promptModes_data()
{
    // Mode 0 never rebuilds, 1 asks and follows the answer, and 2 rebuilds without asking. The
    // unknown value 7 behaves like 0. The answer is queued in every row but read only when the
    // question is asked.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("answer"); // queued answer to the question, if asked
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("builds");
    QTest::newRow("0 never") << 0 << int(QMessageBox::Yes) << false << false;
    QTest::newRow("1 ask, yes") << 1 << int(QMessageBox::Yes) << true << true;
    QTest::newRow("1 ask, no") << 1 << int(QMessageBox::No) << true << false;
    QTest::newRow("2 at once") << 2 << int(QMessageBox::No) << false << true;
    QTest::newRow("7 as never") << 7 << int(QMessageBox::Yes) << false << false;
}

void TestCommands::promptModes()
{
    QFETCH(int, mode);
    QFETCH(int, answer);
    QFETCH(bool, asks);
    QFETCH(bool, builds);
    QVERIFY(programKey().writeInteger(QStringLiteral("PromptMode"), mode));
    auto w = start();
    QVERIFY(w);
    ui::testing::queueAnswer(QMessageBox::StandardButton(answer));
    w->PrintDuplicates1->trigger();
    QTRY_VERIFY(test::isIdle(*w));
    QCOMPARE(ui::testing::takeMessages().size(), asks ? 1 : 0);
    QCOMPARE(w->QRPreview1->isVisible(), builds);
    QCOMPARE(w->Print1->isEnabled(), builds); // the first build enables the page commands
    // The value is stored in every mode: toggling PrintDuplicates from true gives false.
    QCOMPARE(programKey().readBool(QStringLiteral("PrintDuplicates")), std::optional<bool>(false));
}

void TestCommands::fontColourWithoutRebuild()
{
    QVERIFY(programKey().writeInteger(QStringLiteral("PromptMode"), 0));
    auto w = start();
    QVERIFY(w);
    // Red is stored as 255, with the red part in the lowest byte.
    ui::testing::queueColor(QColor(Qt::red));
    w->FontColor1->trigger();
    QCOMPARE(w->Panel3->color(), QColor(Qt::red));
    QCOMPARE(programKey().readInteger(QStringLiteral("FontColor")), std::optional<qint32>(255));
    QCOMPARE(w->state().fontColor, RgbColor(255));
    QVERIFY(!w->QRPreview1->isVisible());
    // A cancelled dialog changes nothing.
    w->Panel2Click();
    QCOMPARE(w->Panel2->color(), QColor(Qt::white));
    QVERIFY(!programKey().valueExists(QStringLiteral("BackGroundColor")));
}

// PrintDuplicates keeps a typed statement, but MakePrettyNames and WordWrap replace it with
// ComposeStatement's text.
void TestCommands::prettyNamesReplacesTypedStatement()
{
    QVERIFY(programKey().writeInteger(QStringLiteral("PromptMode"), 0));
    auto w = start();
    QVERIFY(w);
    w->edtSQL->setText(QStringLiteral("SELECT Artist, Title FROM \"x.db\""));
    w->PrintDuplicates1->trigger();
    QCOMPARE(w->edtSQL->text(), QStringLiteral("SELECT Artist, Title FROM \"x.db\""));
    w->MakePrettyNames1->trigger();
    QCOMPARE(w->edtSQL->text(), w->ComposeStatement());
    QVERIFY(w->state().prettyNames);
    QCOMPARE(programKey().readBool(QStringLiteral("PrettyNames")), std::optional<bool>(true));
    w->edtSQL->setText(QStringLiteral("typed"));
    w->WordWrap1->trigger();
    QCOMPARE(w->edtSQL->text(), w->ComposeStatement());
    QCOMPARE(programKey().readBool(QStringLiteral("WordWrap")), std::optional<bool>(true));
}

// The picture path lives only in the window's state and is never written as BackGroundPictureName.
// The second trigger has no file name queued, so it cancels and the path stays.
void TestCommands::importedPictureIsNotStored()
{
    QVERIFY(programKey().writeInteger(QStringLiteral("PromptMode"), 0));
    auto w = start();
    QVERIFY(w);
    ui::testing::queueFileName(QStringLiteral("/pictures/case.jpg"));
    w->Importpicture1->trigger();
    QCOMPARE(w->state().backgroundPicturePath, QStringLiteral("/pictures/case.jpg"));
    QVERIFY(!programKey().valueExists(QStringLiteral("BackGroundPictureName")));
    w->Importpicture1->trigger(); // cancelled
    QCOMPARE(w->state().backgroundPicturePath, QStringLiteral("/pictures/case.jpg"));
}

void TestCommands::failedStoreStopsTheCommand()
{
    auto w = start();
    QVERIFY(w);
    // From now on the settings file cannot be replaced: a folder stands in its place.
    QFile::remove(m_home->settingsFolder() + QStringLiteral("/system.reg"));
    // Any later store fails from here on. The toggle reports the failing key and keeps its new
    // mark, but the statement rebuild and the preview that follow the store do not run.
    QVERIFY(QDir().mkpath(m_home->settingsFolder() + QStringLiteral("/system.reg")));
    const QString sql = w->edtSQL->text();
    w->Gridlines1->trigger();
    const QList<ui::Message> messages = ui::testing::takeMessages();
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().text, QStringLiteral("Failed to set data for 'SortOnArtist'"));
    QVERIFY(!w->CheckBox1->isChecked()); // the new value stays in the window
    QCOMPARE(w->edtSQL->text(), sql);    // but nothing after the store runs
    QVERIFY(!w->QRPreview1->isVisible());
}

// Toolbar, SQL panel and page-info toggles change only the window; none of them writes a setting.
void TestCommands::viewTogglesAreNotStored()
{
    auto w = start();
    QVERIFY(w);
    w->Toolbar2->trigger();
    QVERIFY(!w->ToolBar1->isVisible());
    w->SQL2->trigger(); // the popup item inverts the View menu's mark
    QVERIFY(!w->SQL1->isChecked());
    QCOMPARE(w->GroupBox1->height(), 46);
    w->PrinterPageInfo1->trigger();
    QCOMPARE(w->GroupBox3->height(), 66);
    QVERIFY(!programKey().valueExists(QStringLiteral("Toolbar")));
    QVERIFY(!programKey().valueExists(QStringLiteral("SQL")));
    QVERIFY(!programKey().valueExists(QStringLiteral("PagePrint")));
}

// Window shortcuts take Ctrl keys ahead of the line edit's own bindings, even when their action is
// disabled.
void TestCommands::shortcutsActBeforeTheSqlBox()
{
    QVERIFY(programKey().writeInteger(QStringLiteral("PromptMode"), 0));
    auto w = start();
    QVERIFY(w);
    w->edtSQL->setFocus();
    w->edtSQL->selectAll();
    const QString sql = w->edtSQL->text();
    // Ctrl+C belongs to the CSV export, whose submenu is disabled: swallowed, nothing copied.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(w->edtSQL, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    // Ctrl+Z (zoom to fit) is disabled before the first build: swallowed, nothing undone.
    w->edtSQL->insert(QStringLiteral("x"));
    QTest::keyClick(w->edtSQL, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(w->edtSQL->text(), QStringLiteral("x"));
    w->edtSQL->setText(sql);
    // Ctrl+V is Preview, not paste.
    QTest::keyClick(w->edtSQL, Qt::Key_V, Qt::ControlModifier);
    QTRY_VERIFY(test::isIdle(*w));
    QCOMPARE(w->edtSQL->text(), sql);
    QVERIFY(w->QRPreview1->isVisible());
    // Ctrl+X closes the program.
    w->edtSQL->setFocus();
    QTest::keyClick(w->edtSQL, Qt::Key_X, Qt::ControlModifier);
    // The window is hidden at once, with no wait needed.
    QVERIFY(!w->isVisible());
}

void TestCommands::pagingAndZoomTexts()
{
    auto w = start(500); // 3 pages
    QVERIFY(w);
    build(*w);
    QCOMPARE(w->state().pageCount, 3);
    w->NextPage1->trigger();
    QCOMPARE(w->StaticText2->text(), QStringLiteral("Page 2 of 3"));
    w->LastPage1->trigger();
    QCOMPARE(w->StaticText2->text(), QStringLiteral("Page 3 of 3"));
    // Paging past either end leaves the page unchanged rather than wrapping.
    w->NextPageClick(); // stays on the last page
    QCOMPARE(w->StaticText2->text(), QStringLiteral("Page 3 of 3"));
    w->FirstPage1->trigger();
    QCOMPARE(w->StaticText2->text(), QStringLiteral("Page 1 of 3"));
    w->PrevPageClick();
    QCOMPARE(w->QRPreview1->pageNumber(), 1);

    // N751 and N1002 are the object names of the 75% and 100% zoom actions.
    w->findChild<QAction*>(QStringLiteral("N751"))->trigger();
    QCOMPARE(w->QRPreview1->zoom(), 75);
    QCOMPARE(w->StaticText3->text(), QStringLiteral("Zoompercentage: 75%"));
    w->findChild<QAction*>(QStringLiteral("N1002"))->trigger();
    QCOMPARE(w->StaticText3->text(), QStringLiteral("Zoompercentage: 100%"));
    w->ZoomtoWidth1->trigger();
    // Zoom to width shows the figure without the % sign, while zoom to fit shows it with one.
    QVERIFY(!w->StaticText3->text().endsWith(u'%'));
    QCOMPARE(w->StaticText3->text(), QStringLiteral("Zoompercentage: ") + QString::number(w->QRPreview1->zoom()));
    w->Zoomtofit1->trigger();
    QCOMPARE(w->StaticText3->text(), QStringLiteral("Zoompercentage: %1%").arg(w->QRPreview1->zoom()));
    QCOMPARE(w->StaticText5->text(), QStringLiteral("Ready"));
}

void TestCommands::zoomLimits()
{
    auto w = start();
    QVERIFY(w);
    build(*w);
    w->QRPreview1->setZoom(2000);
    // ZoomIn at 2000 keeps the zoom but still rewrites the label.
    w->ZoomInClick();
    QCOMPARE(w->QRPreview1->zoom(), 2000);
    QCOMPARE(w->StaticText3->text(), QStringLiteral("Zoompercentage: 2000%"));
    w->QRPreview1->setZoom(10);
    w->StaticText3->setText(QStringLiteral("unchanged"));
    // ZoomOut at 10 returns before touching the label.
    w->ZoomOutClick(); // does nothing at 10
    QCOMPARE(w->StaticText3->text(), QStringLiteral("unchanged"));
    w->QRPreview1->setZoom(11);
    // At 11 a step of 10 would give 1. The preview keeps 11, and the label is still rewritten.
    w->ZoomOutClick(); // 1 is ignored by the preview
    QCOMPARE(w->QRPreview1->zoom(), 11);
    QCOMPARE(w->StaticText3->text(), QStringLiteral("Zoompercentage: 11%"));
}

void TestCommands::arrowKeysAndWheel()
{
    auto w = start();
    QVERIFY(w);
    build(*w);
    w->QRPreview1->setZoom(100);
    w->ComboBox1->setFocus();
    // With the combo box focused, Up and Down change the zoom by 10 and leave the list's selection
    // alone.
    QTest::keyClick(w->ComboBox1, Qt::Key_Up); // zoom out, not the list
    QCOMPARE(w->QRPreview1->zoom(), 90);
    QCOMPARE(w->ComboBox1->currentIndex(), 0);
    QTest::keyClick(w->ComboBox1, Qt::Key_Down);
    QCOMPARE(w->QRPreview1->zoom(), 100);

    // Zoom mode, step 5: at zoom 5 wheel down does nothing; wheel up adds the step.
    w->QRPreview1->setZoom(5);
    // 120 is one wheel notch, and a negative y means the wheel turned down.
    QWheelEvent down(QPointF(50, 50), w->QRPreview1->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w->QRPreview1->viewport(), &down);
    QCOMPARE(w->QRPreview1->zoom(), 5);
    QWheelEvent up(QPointF(50, 50), w->QRPreview1->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    // A wheel event sent to a label still reaches the preview's zoom.
    QApplication::sendEvent(w->StaticText1, &up); // over any part of the window
    QCOMPARE(w->QRPreview1->zoom(), 10);
    QCOMPARE(w->StaticText3->text(), QStringLiteral("Zoompercentage: 10%"));

    // Scroll mode: the page image moves by the step in pixels.
    w->state().wheelScrolls = true;
    w->state().wheelFactor = 20;
    // At zoom 300 the page is large enough for the scroll bar to move by the full 20 pixels.
    w->QRPreview1->setZoom(300);
    QApplication::sendEvent(w->QRPreview1->viewport(), &down);
    QCOMPARE(w->QRPreview1->verticalScrollBar()->value(), 20);
    QCOMPARE(w->QRPreview1->zoom(), 300);
}

void TestCommands::mouseOnFieldsAndButtons()
{
    auto w = start(500);
    QVERIFY(w);
    build(*w);
    // On the page label a left click goes forward and a right click goes back. On the zoom label a
    // left click adds 10 and a right click takes 10 away.
    QTest::mouseClick(w->StaticText2, Qt::LeftButton);
    QCOMPARE(w->StaticText2->text(), QStringLiteral("Page 2 of 3"));
    QTest::mouseClick(w->StaticText2, Qt::RightButton);
    QCOMPARE(w->StaticText2->text(), QStringLiteral("Page 1 of 3"));
    w->QRPreview1->setZoom(100);
    QTest::mouseClick(w->StaticText3, Qt::LeftButton);
    QCOMPARE(w->QRPreview1->zoom(), 110);
    QTest::mouseClick(w->StaticText3, Qt::RightButton);
    QCOMPARE(w->QRPreview1->zoom(), 100);

    // A right release on NextPage jumps to the last page and opens PopupMenu2, which is closed
    // again so it does not catch the next click.
    QTest::mouseRelease(w->NextPage, Qt::RightButton);
    QCOMPARE(w->StaticText2->text(), QStringLiteral("Page 3 of 3"));
    w->PopupMenu2->close();
    QTest::mouseRelease(w->PrevPage, Qt::RightButton);
    QCOMPARE(w->StaticText2->text(), QStringLiteral("Page 1 of 3"));
    w->PopupMenu2->close();

    // Arrow pointer: clicks on the preview do not zoom; zoom pointer: left in, right out.
    QTest::mouseClick(w->QRPreview1->viewport(), Qt::LeftButton);
    QCOMPARE(w->QRPreview1->zoom(), 100);
    // The zoom and arrow buttons exclude each other. Zoom mode turns off the preview's context
    // menu so that a right click can zoom out.
    w->btnZoom->click();
    QVERIFY(w->btnZoom->isChecked() && !w->btnArrow->isChecked());
    QCOMPARE(w->QRPreview1->contextMenuPolicy(), Qt::NoContextMenu);
    QCOMPARE(w->QRPreview1->viewport()->cursor().shape(), Qt::BitmapCursor); // our own CURZOOM
    QTest::mouseClick(w->QRPreview1->viewport(), Qt::LeftButton);
    QCOMPARE(w->QRPreview1->zoom(), 110);
    QTest::mouseClick(w->QRPreview1->viewport(), Qt::RightButton);
    QCOMPARE(w->QRPreview1->zoom(), 100);
    w->btnArrow->click();
    QCOMPARE(w->QRPreview1->contextMenuPolicy(), Qt::CustomContextMenu);
}

// A full QApplication is made, since these tests create and click real widgets.
QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
