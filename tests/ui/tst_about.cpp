// The two about boxes: their controls and lines, the hover colours of the links, links
// the desktop cannot open, closing, the placement they share, the main window's box made
// at every opening and the builder's kept for the run.
#include "core/settings/Registry.h"
#include "core/settings/SettingsCatalogue.h"
#include "support/TestSupport.h"
#include "ui/AboutFormu.h"
#include "ui/AboutInfo.h"
#include "ui/Dialogs.h"
#include "ui/FormPlacement.h"
#include "ui/FormSupport.h"
#include "ui/MainFormU.h"
#include "ui/uAbout.h"
#include "ui/uSQLBuilder.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

using namespace tarnwick;

namespace {

using MakeBox = std::function<std::unique_ptr<AboutBox>()>;

MakeBox mainBox()
{
    // A factory rather than a box: each data row makes its own box inside the test function.
    return [] { return std::make_unique<TfrmAbout>(); };
}

MakeBox builderBox()
{
    return [] { return std::make_unique<TfrmAboutSQL>(); };
}

RegKey placementKey()
{
    // One key serves both boxes, which is how the builder's box and the main window's box share a
    // placement.
    return RegKey(RegRoot::CurrentUser, FormPlacement::keyPath(QStringLiteral("TarnwickAbout")));
}

void storeSaveAll(bool on)
{
    // A failing QVERIFY in this helper returns only from the helper; the calling test goes on.
    QVERIFY(RegKey(RegRoot::LocalMachine, kProgramKey).writeBool(QStringLiteral("SaveAllSettings"), on));
}

void storePlacement(QPoint at)
{
    RegKey key = placementKey();
    QVERIFY(key.writeInteger(QStringLiteral("Left"), at.x()));
    QVERIFY(key.writeInteger(QStringLiteral("Top"), at.y()));
    // Width and Height are stored too, but the tests compare only Left and Top.
    QVERIFY(key.writeInteger(QStringLiteral("Width"), 100));
    QVERIFY(key.writeInteger(QStringLiteral("Height"), 100));
}

std::optional<QPoint> storedPlace()
{
    const RegKey key = placementKey();
    const auto left = key.readInteger(QStringLiteral("Left"));
    const auto top = key.readInteger(QStringLiteral("Top"));
    // nullopt when either value is missing, so "never saved" can be told apart from a saved
    // position.
    if (!left || !top)
        return std::nullopt;
    return QPoint(*left, *top);
}

// Stands in for the desktop's opener while it lives: a program named xdg-open, alone on
// PATH, that notes the links it is given and ends with the status given (status -1: no
// opener at all).
class FakeOpener {
public:
    // The current PATH is kept so the destructor can restore it.
    explicit FakeOpener(int status) : m_savedPath(qgetenv("PATH"))
    {
        m_valid = m_dir.isValid();
        // Status -1 writes no script; PATH still points only at the empty folder below, so no
        // opener can be found at all.
        if (m_valid && status >= 0) {
            QFile script(m_dir.filePath(QStringLiteral("xdg-open")));
            // The script appends each of its arguments as a line to the record file, then exits
            // with the given status; it must be owner-executable to be started.
            m_valid = script.open(QIODevice::WriteOnly) &&
                      script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\nexit %2\n")
                                       .arg(record())
                                       .arg(status)
                                       .toLocal8Bit()) > 0 &&
                      script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // PATH holds only the temporary folder, so the script is the only xdg-open found and
        // nothing from the machine is started.
        qputenv("PATH", QFile::encodeName(m_dir.path()));
    }
    // The destructor body runs before m_dir is removed, so PATH is restored first.
    ~FakeOpener() { qputenv("PATH", m_savedPath); }
    bool isValid() const { return m_valid; }

    // The openers started have all ended and been let go.
    bool waitUntilEnded() const
    {
        // Polls for up to 10 s until the application object has no QProcess among its direct
        // children.
        return QTest::qWaitFor(
            [] { return QCoreApplication::instance()->findChildren<QProcess*>(Qt::FindDirectChildrenOnly).isEmpty(); },
            10000);
    }
    QStringList asked() const
    {
        QFile file(record());
        // No record file, because nothing was asked or there is no script, gives an empty list.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QString record() const { return m_dir.filePath(QStringLiteral("asked")); }
    QTemporaryDir m_dir;
    QByteArray m_savedPath;
    bool m_valid = false;
};

// The colours of the homepage and e-mail links.
using Colours = QList<QColor>;
Colours linkColours(const AboutBox& box)
{
    // Homepage first, then e-mail, matching the order of the expected column in hoverColours.
    return {box.LMDSimpleLabel9->textColor(), box.LMDSimpleLabel8->textColor()};
}

// A point of the window that no control covers.
QPoint freePoint(const AboutBox& box)
{
    // 20 pixels right of LMDSimpleLabel1's left edge, on the row of the OK button's centre.
    // hoverColours checks that no child lies there before using it.
    return QPoint(box.LMDSimpleLabel1->x() + 20, box.Button1->geometry().center().y());
}

// The pixels of a rendered label on a grey ground.
QImage rendered(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_RGB32);
    // A mid-grey ground, so both white and dark ink stand apart from it.
    image.fill(QColor(128, 128, 128));
    // Empty render flags paint neither the window background nor children, so only the label's own
    // drawing lands on the grey.
    widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

int countPixels(const QImage& image, const std::function<bool(QColor)>& test)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixelColor(x, y)) ? 1 : 0;
    return count;
}

} // namespace

class TestAbout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void controlsAndLines_data();
    void controlsAndLines();
    void sunkenText();
    void hoverColours_data();
    void hoverColours();
    void openingLinks_data();
    void openingLinks();
    void closing_data();
    void closing();
    void placementFollowsSaveAllSettings_data();
    void placementFollowsSaveAllSettings();
    void mainBoxIsNewAtEveryOpening();
    void builderBoxIsKeptAndSharesThePlacement();

private:
    // A fresh settings home for each test, so registry values written by one test never reach the
    // next.
    std::unique_ptr<test::TempSettingsHome> m_home;
};

void TestAbout::init()
{
    m_home = std::make_unique<test::TempSettingsHome>();
    ui::testing::setHeadless(true);
    // Drains messages left from before, so cleanup counts only this test's messages.
    ui::testing::takeMessages();
    // Fixes the default locale, so the text under test does not follow the machine's locale.
    QLocale::setDefault(QLocale::c());
}

void TestAbout::cleanup()
{
    // The hook's lambdas capture a test's locals by reference; clearing it keeps a later test from
    // calling into a finished one.
    ui::ModalHook<AboutBox>::hook() = nullptr;
    // Every message an about box showed is a fault: they show none.
    QCOMPARE(ui::testing::takeMessages().size(), 0);
    ui::testing::setHeadless(false);
    m_home.reset();
}

void TestAbout::controlsAndLines_data()
{
    QTest::addColumn<MakeBox>("make");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("subtitle");
    // Rows give the factory, the object name, the window caption and Label2's text.
    QTest::newRow("main window's") << mainBox() << "frmAbout"
                                   << "About CD-Tarnwick"
                                   << "CD-Tarnwick";
    QTest::newRow("builder's") << builderBox() << "frmAboutSQL"
                               << "About SQL-Builder"
                               << "SQL-Builder";
}

void TestAbout::controlsAndLines()
{
    QFETCH(MakeBox, make);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, subtitle);
    const std::unique_ptr<AboutBox> box = make();
    QCOMPARE(box->objectName(), name);
    QCOMPARE(box->windowTitle(), caption);
    const Qt::WindowFlags flags = box->windowFlags();
    // WindowType_Mask strips the hint bits, so the window type itself must be exactly Tool.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint) && !flags.testFlag(Qt::WindowMaximizeButtonHint));

    // Every control under its own name.
    const QList<std::pair<const char*, QWidget*>> controls = {
        {"Image1", box->Image1},
        {"Bevel2", box->Bevel2},
        {"Label1", box->Label1},
        {"Label2", box->Label2},
        {"LMDSimpleLabel1", box->LMDSimpleLabel1},
        {"LMDSimpleLabel2", box->LMDSimpleLabel2},
        {"LMDSimpleLabel3", box->LMDSimpleLabel3},
        {"LMDSimpleLabel4", box->LMDSimpleLabel4},
        {"LMDSimpleLabel5", box->LMDSimpleLabel5},
        {"LMDSimpleLabel6", box->LMDSimpleLabel6},
        {"LMDSimpleLabel7", box->LMDSimpleLabel7},
        {"LMDSimpleLabel8", box->LMDSimpleLabel8},
        {"LMDSimpleLabel9", box->LMDSimpleLabel9},
        {"Bevel1", box->Bevel1},
        {"Button1", box->Button1},
    };
    for (const auto& [controlName, control] : controls) {
        QVERIFY2(control, controlName);
        // findChild returns the first child of that name, so equality means no other child answers
        // to the name before this control.
        QCOMPARE(box->findChild<QWidget*>(QLatin1String(controlName)), control);
        // Inside the window, and wide enough for its whole text.
        QVERIFY2(box->rect().contains(control->geometry()), controlName);
        // Only labels with text are checked; a width below the size hint would clip the text.
        if (auto* label = qobject_cast<QLabel*>(control); label && !label->text().isEmpty())
            QVERIFY2(label->width() >= label->sizeHint().width(), controlName);
    }

    QCOMPARE(box->Image1->pixmap().size(), QSize(66, 232));
    QVERIFY(box->Bevel2->geometry().contains(box->Image1->geometry()));
    QCOMPARE(box->Label1->text(), QStringLiteral("Olvenar"));
    QCOMPARE(box->Label2->text(), subtitle);
    // Label1 is 37 px and Label2 29 px, both bold. The requested family is Arial; what it resolves
    // to is the font setup's concern.
    for (const auto& [label, pixels] : {std::pair{box->Label1, 37}, std::pair{box->Label2, 29}}) {
        QCOMPARE(label->font().family(), QStringLiteral("Arial"));
        QVERIFY(label->font().bold());
        QCOMPARE(label->font().pixelSize(), pixels);
    }
    QCOMPARE(box->LMDSimpleLabel5->text(), AboutBox::kAuthor);
    QCOMPARE(box->LMDSimpleLabel6->text(), QStringLiteral("Our homepage:"));
    QCOMPARE(box->LMDSimpleLabel7->text(), QStringLiteral("My e-mail address:"));
    QCOMPARE(box->LMDSimpleLabel9->text(), AboutBox::kHomepage);
    QCOMPARE(box->LMDSimpleLabel8->text(), AboutBox::kEmail);
    for (SunkenLabel* link : {box->LMDSimpleLabel9, box->LMDSimpleLabel8}) {
        QVERIFY(link->isLink() && link->isEnabled());
        QVERIFY(link->font().underline());
        QVERIFY(link->alignment().testFlag(Qt::AlignRight));
        // Black while the mouse is not over the link; hoverColours covers the blue.
        QCOMPARE(link->textColor(), QColor(Qt::black));
        // Beside its caption, at the right edge of the texts.
        QCOMPARE(link->geometry().right(), box->Bevel1->geometry().right());
    }
    // Each caption ends left of its link, so the two never overlap.
    QVERIFY(box->LMDSimpleLabel6->geometry().right() < box->LMDSimpleLabel9->x());
    QVERIFY(box->LMDSimpleLabel7->geometry().right() < box->LMDSimpleLabel8->x());
    QCOMPARE(box->Button1->text(), QStringLiteral("OK"));
    QVERIFY(box->Button1->isDefault());

    const about::SystemLines lines = about::systemLines();
    QCOMPARE(box->LMDSimpleLabel1->text(), lines.os);
    QCOMPARE(box->LMDSimpleLabel2->text(), lines.company);
    QCOMPARE(box->LMDSimpleLabel3->text(), lines.processor);

    // The version of this build and the month and year of this program file.
    const QStringList version = QStringLiteral(TARNWICK_VERSION).split(u'.');
    QCOMPARE(version.size(), 4);
    // The modification date of the running program file; the month is named in English whatever
    // the locale.
    const QDate changed = QFileInfo(QCoreApplication::applicationFilePath()).lastModified().date();
    const QString expected =
        QStringLiteral("Version: %1.%2 (build %3), %4 %5")
            .arg(version[0], version[1], version[3], QLocale(QLocale::English).standaloneMonthName(changed.month()))
            .arg(changed.year());
    QCOMPARE(box->LMDSimpleLabel4->text(), expected);
}

// The text pressed into the window: a white copy below and to the right, the text colour
// on top, blue where the mouse is over a link.
void TestAbout::sunkenText()
{
    TfrmAbout box;
    // Loose thresholds, because anti-aliased edges blend text and ground.
    auto white = [](QColor c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; };
    auto dark = [](QColor c) { return c.red() < 40 && c.green() < 40 && c.blue() < 40; };
    auto blue = [](QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; };
    // The author line, a label that is never a link.
    const QImage plain = rendered(box.LMDSimpleLabel5);
    QVERIFY(countPixels(plain, white) > 0);
    QVERIFY(countPixels(plain, dark) > 0);
    // The white copy is the lower-right one: the bottom-most and right-most inked pixels
    // are white, the top-most and left-most are not.
    auto inked = [&](QColor c) { return white(c) || dark(c); };
    // The bounds start outside the image, so the first inked pixel sets all four; the ink checks
    // above guarantee at least one.
    int top = plain.height(), bottom = -1, left = plain.width(), right = -1;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (inked(plain.pixelColor(x, y))) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    auto rowHas = [&](int y, const std::function<bool(QColor)>& test) {
        for (int x = 0; x < plain.width(); ++x)
            if (test(plain.pixelColor(x, y)))
                return true;
        return false;
    };
    auto columnHas = [&](int x, const std::function<bool(QColor)>& test) {
        for (int y = 0; y < plain.height(); ++y)
            if (test(plain.pixelColor(x, y)))
                return true;
        return false;
    };
    // The bottom-most and right-most ink rows and columns being white, and the top-most and
    // left-most dark, shows the white copy is offset down and to the right.
    QVERIFY(rowHas(bottom, white) && !rowHas(bottom, dark));
    QVERIFY(columnHas(right, white) && !columnHas(right, dark));
    QVERIFY(rowHas(top, dark) && !rowHas(top, white));
    QVERIFY(columnHas(left, dark) && !columnHas(left, white));

    // No blue before hovering, so the later blue comes from the hover.
    QCOMPARE(countPixels(rendered(box.LMDSimpleLabel9), blue), 0);
    // Calls the handler directly, without the window system, to get the hover state to render.
    box.LMDSimpleLabel9MouseMove();
    const QImage hovered = rendered(box.LMDSimpleLabel9);
    QVERIFY(countPixels(hovered, blue) > 0);
    // The white copy is still drawn beneath the blue text.
    QVERIFY(countPixels(hovered, white) > 0);
}

void TestAbout::hoverColours_data()
{
    // The mouse moves over these in turn: "homepage" and "e-mail" are the links, "free"
    // a part of the window without a control, the others controls by name.
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<Colours>("expected"); // homepage, e-mail
    // Pure blue and black, compared exactly with the labels' text colours.
    const QColor blue(0x00, 0x00, 0xFF);
    const QColor black(0x00, 0x00, 0x00);
    QTest::newRow("homepage") << QStringList{"homepage"} << Colours{blue, black};
    QTest::newRow("e-mail") << QStringList{"e-mail"} << Colours{black, blue};
    QTest::newRow("homepage, e-mail") << QStringList{"homepage", "e-mail"} << Colours{black, blue};
    QTest::newRow("e-mail, homepage") << QStringList{"e-mail", "homepage"} << Colours{blue, black};
    // Moving onto a free part of the window resets both links to black.
    QTest::newRow("homepage, free") << QStringList{"homepage", "free"} << Colours{black, black};
    QTest::newRow("e-mail, free") << QStringList{"e-mail", "free"} << Colours{black, black};
    // Moving onto a plain label keeps the last link blue; only the free area resets it.
    QTest::newRow("homepage, its caption") << QStringList{"homepage", "LMDSimpleLabel6"} << Colours{blue, black};
    QTest::newRow("e-mail over the other controls")
        << QStringList{"e-mail", "LMDSimpleLabel7", "LMDSimpleLabel5", "Image1", "Label1", "LMDSimpleLabel3", "Button1"}
        << Colours{black, blue};
    QTest::newRow("e-mail, caption, then free")
        << QStringList{"e-mail", "LMDSimpleLabel7", "free"} << Colours{black, black};
}

void TestAbout::hoverColours()
{
    QFETCH(QStringList, path);
    QFETCH(Colours, expected);
    TfrmAbout box;
    // Shown and exposed, so the moves below pass through the window system as real pointer moves.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Guards freePoint: there must be no control under it, or the "free" steps would land on that
    // control.
    QCOMPARE(box.childAt(freePoint(box)), nullptr);
    // The moves go through the window system, which hands them to whatever is under the
    // mouse; the pointer starts away from the window.
    QCursor::setPos(box.geometry().bottomRight() + QPoint(50, 50));
    QVERIFY(!box.geometry().contains(QCursor::pos()));
    for (const QString& step : path) {
        QWidget* over = step == u"homepage" ? box.LMDSimpleLabel9
                        : step == u"e-mail" ? box.LMDSimpleLabel8
                        : step == u"free"   ? &box
                                            : box.findChild<QWidget*>(step);
        QVERIFY2(over, qPrintable(step));
        // geometry() is in the box's coordinates, which is what mouseMove on the box expects.
        const QPoint at = over == &box ? freePoint(box) : over->geometry().center();
        // childAt must return exactly this control, so the move lands on it and not on something
        // covering it.
        QCOMPARE(box.childAt(at), over == &box ? nullptr : over);
        QTest::mouseMove(&box, at);
    }
    QCOMPARE(linkColours(box), expected);
}

void TestAbout::openingLinks_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("status"); // the opener's exit status; -1: there is no opener
    QTest::addColumn<QString>("expected");
    const QString homepage = AboutBox::kHomepage;
    const QString mail = QStringLiteral("mailto:") + AboutBox::kEmail;
    QTest::newRow("homepage opened") << "LMDSimpleLabel9" << 0 << homepage;
    QTest::newRow("e-mail opened") << "LMDSimpleLabel8" << 0 << mail;
    // xdg-open: 3 when nothing handles the link, 4 when the program for it failed.
    QTest::newRow("e-mail, nothing handles mailto") << "LMDSimpleLabel8" << 3 << mail;
    QTest::newRow("homepage, the browser failed") << "LMDSimpleLabel9" << 4 << homepage;
    // With no opener at all nothing is recorded, but the link is still given up.
    QTest::newRow("e-mail, no opener") << "LMDSimpleLabel8" << -1 << mail;
}

void TestAbout::openingLinks()
{
    QFETCH(QString, link);
    QFETCH(int, status);
    QFETCH(QString, expected);
    // Replaces PATH for the whole test; its destruction at the end restores it.
    const FakeOpener opener(status);
    QVERIFY(opener.isValid());

    TfrmAbout box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto* label = box.findChild<SunkenLabel*>(link);
    QVERIFY(label);
    SunkenLabel* other = label == box.LMDSimpleLabel9 ? box.LMDSimpleLabel8 : box.LMDSimpleLabel9;
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(opener.waitUntilEnded());
    const bool opened = status == 0;
    // The script records the link it was given; the e-mail link is passed with the mailto: prefix.
    QCOMPARE(opener.asked(), status >= 0 ? QStringList{expected} : QStringList{});
    // Any non-zero status, or no opener, turns the clicked label from a link into a plain label:
    // disabled, with an arrow cursor. The other link is untouched.
    QCOMPARE(label->isEnabled(), opened);
    QCOMPARE(label->isLink(), opened);
    QCOMPARE(label->cursor().shape(), opened ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QVERIFY(other->isEnabled() && other->isLink());
    if (opened)
        return;

    // No longer a link: a click opens nothing, and the mouse over it is the mouse over a
    // label: the other link stays blue.
    QTest::mouseClick(label, Qt::LeftButton);
    QVERIFY(opener.waitUntilEnded());
    // The count is unchanged: one from the first click, or none without an opener.
    QCOMPARE(opener.asked().size(), status >= 0 ? 1 : 0);
    // The pointer starts away from the window, so the moves below are real enters.
    QCursor::setPos(box.geometry().bottomRight() + QPoint(50, 50));
    QTest::mouseMove(&box, other->geometry().center());
    QTest::mouseMove(&box, label->geometry().center());
    // Moving onto the former link left the other link blue, just as moving onto a caption does.
    QCOMPARE(other->textColor(), QColor(Qt::blue));
    QCOMPARE(label->textColor(), QColor(Qt::black));
}

void TestAbout::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("OK") << "OK";
    QTest::newRow("Enter") << "Enter";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("close box") << "close box";
}

// Every way of closing hides the box and saves its placement.
void TestAbout::closing()
{
    QFETCH(QString, how);
    // With SaveAllSettings true, closing must save the placement.
    storeSaveAll(true);
    TfrmAbout box;
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // Active, so the key clicks below reach the box.
    box.activateWindow();
    // Moved by (13, 7), so the saved position differs from wherever the box first opened.
    box.move(box.pos() + QPoint(13, 7));
    const QPoint placed = box.geometry().topLeft();
    if (how == u"OK")
        QTest::mouseClick(box.Button1, Qt::LeftButton);
    else if (how == u"Enter")
        QTest::keyClick(&box, Qt::Key_Return);
    else if (how == u"Esc")
        QTest::keyClick(&box, Qt::Key_Escape);
    else
        QVERIFY(box.close());
    QVERIFY(!box.isVisible());
    QCOMPARE(storedPlace(), std::optional<QPoint>(placed));
}

void TestAbout::placementFollowsSaveAllSettings_data()
{
    QTest::addColumn<int>("saveAll"); // -1 absent, 0 false, 1 true
    QTest::addColumn<MakeBox>("make");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<bool>("saved");
    // An absent value behaves like true when restoring and like false when saving.
    QTest::newRow("absent, main window's") << -1 << mainBox() << true << false;
    QTest::newRow("absent, builder's") << -1 << builderBox() << true << false;
    QTest::newRow("true, main window's") << 1 << mainBox() << true << true;
    QTest::newRow("true, builder's") << 1 << builderBox() << true << true;
    QTest::newRow("false, main window's") << 0 << mainBox() << false << false;
    QTest::newRow("false, builder's") << 0 << builderBox() << false << false;
}

void TestAbout::placementFollowsSaveAllSettings()
{
    QFETCH(int, saveAll);
    QFETCH(MakeBox, make);
    QFETCH(bool, restored);
    QFETCH(bool, saved);
    // Row value -1 leaves SaveAllSettings unwritten.
    if (saveAll >= 0)
        storeSaveAll(saveAll == 1);
    const QPoint stored(40, 30);
    // Stored before the box is made, and checked before it is shown, so the box takes its
    // placement while being built.
    storePlacement(stored);

    const std::unique_ptr<AboutBox> box = make();
    if (restored) {
        QCOMPARE(box->geometry().topLeft(), stored);
    } else {
        // When not restored, the box is centred on the primary screen's available area; up to 2 px
        // in Manhattan length is allowed for rounding.
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
        QVERIFY2(
            (box->geometry().center() - centre).manhattanLength() <= 2,
            qPrintable(
                QStringLiteral("centre %1,%2").arg(box->geometry().center().x()).arg(box->geometry().center().y())));
    }
    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    box->move(box->pos() + QPoint(17, 9));
    const QPoint moved = box->geometry().topLeft();
    // OK closes the box; only when saving is on does the moved position replace the stored one.
    box->Button1->click();
    QCOMPARE(storedPlace(), std::optional<QPoint>(saved ? moved : stored));
}

// About1 makes a box at every opening: each takes the placement stored at that moment,
// and none is left behind.
void TestAbout::mainBoxIsNewAtEveryOpening()
{
    storeSaveAll(true);
    TForm1 window;
    QVERIFY(window.About1->isEnabled());
    QList<QPoint> seen;
    // The hook stands in for the modal run. The checks sit in an inner lambda because QCOMPARE and
    // QVERIFY return void on failure, while the hook must return a result; OK is still clicked, so
    // a failed check does not leave the box open.
    ui::ModalHook<AboutBox>::hook() = [&](AboutBox& box) {
        [&] {
            QCOMPARE(box.objectName(), QStringLiteral("frmAbout"));
            QCOMPARE(box.parentWidget(), static_cast<QWidget*>(&window));
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            seen << box.geometry().topLeft();
            box.move(box.pos() + QPoint(20, 10));
        }();
        box.Button1->click();
        return box.result();
    };
    // Worked through: the first box opens at (60, 50), is moved by (20, 10), and OK saves (80,
    // 60).
    storePlacement(QPoint(60, 50));
    window.About1->trigger();
    QCOMPARE(storedPlace(), std::optional<QPoint>(QPoint(80, 60)));
    // Stored before the second opening, so the new box must open at (200, 150), not at the (80,
    // 60) saved by the first.
    storePlacement(QPoint(200, 150));
    window.About1->trigger();
    QCOMPARE(seen, (QList<QPoint>{QPoint(60, 50), QPoint(200, 150)}));
    // No box is left as a child of the window after either opening.
    QVERIFY(window.findChildren<AboutBox*>().isEmpty());
}

// The builder's about button: a box made at the first opening and shown again, as it
// was, at later ones; the main window's box opens where the builder's was left.
void TestAbout::builderBoxIsKeptAndSharesThePlacement()
{
    storeSaveAll(true);
    // QPointer turns null if the box is deleted, which is how the checks below see that it
    // outlives the builder.
    QPointer<AboutBox> first;
    QString firstLines;
    int opened = 0;
    QPoint left;
    ui::ModalHook<AboutBox>::hook() = [&](AboutBox& box) {
        ++opened;
        [&] {
            QCOMPARE(box.objectName(), QStringLiteral("frmAboutSQL"));
            box.show();
            QVERIFY(QTest::qWaitForWindowExposed(&box));
            if (!first) {
                first = &box;
                firstLines = box.LMDSimpleLabel4->text();
                // Moved to (120, 90) at the first opening; later openings must find it there, and
                // the main window's box too.
                box.move(120, 90);
                left = box.geometry().topLeft();
            } else {
                // The second opening shows the very same object, still where it was left.
                QCOMPARE(&box, first.data());
                QCOMPARE(box.geometry().topLeft(), left);
            }
        }();
        box.Button1->click();
        return box.result();
    };
    {
        TfrmSQLSelect builder;
        QVERIFY(builder.SpeedButton6->isEnabled());
        QVERIFY(builder.SpeedButton6->toolTip().isEmpty());
        // Each builder is destroyed at the end of its block, before the checks after it.
        builder.SpeedButton6->click();
    }
    QCOMPARE(opened, 1);
    QVERIFY(first); // outlives the builder that opened it
    QVERIFY(!first->isVisible());
    {
        TfrmSQLSelect builder;
        builder.SpeedButton6->click();
    }
    QCOMPARE(opened, 2);
    // The version line is unchanged, because the kept box is not rebuilt at the second opening.
    QCOMPARE(first->LMDSimpleLabel4->text(), firstLines);

    QPoint mainAt;
    // This hook only records where the main window's box opens and rejects it without showing it.
    ui::ModalHook<AboutBox>::hook() = [&](AboutBox& box) {
        mainAt = box.geometry().topLeft();
        return int(QDialog::Rejected);
    };
    showMainAbout(nullptr);
    // The builder's box was closed with OK at (120, 90), and the shared key makes the main
    // window's box open there.
    QCOMPARE(mainAt, left);
}

// QTEST_MAIN creates the application object that these widgets need.
QTEST_MAIN(TestAbout)
#include "tst_about.moc"
