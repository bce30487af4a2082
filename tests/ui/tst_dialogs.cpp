// The dialog seams: filters of the program's file dialogs in Qt's form, and where a
// message box appears.
#include "ui/Dialogs.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace tarnwick;

namespace {

// The picture dialog's filter, with the blank after "*.ico" that the options dialog has.
const QString kPictureFilter =
    QStringLiteral("Picture files|*.bmp;*.wmf;*.ico;*.jpg|Bitmaps (*.bmp)|*.bmp|Jpeg (*.jpg)|*.jpg|Icons "
                   "(*.ico)|*.ico |Windows metafile (*.wmf)|*.wmf|All files (*.*)|*.*");

// The names that the file dialog lists in its folder once it has read it.
QStringList listedNames(QFileDialog& dialog)
{
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    if (!view || !view->model())
        return {};
    QStringList names;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(view->rootIndex()); ++row)
        names.append(model->index(row, 0, view->rootIndex()).data().toString());
    names.sort();
    return names;
}

enum class Box { Error, Message, Question };

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void toQtFilter_data();
    void toQtFilter();
    void filterListsMatchingFiles_data();
    void filterListsMatchingFiles();
    void messageBoxIsCentred_data();
    void messageBoxIsCentred();
    void saveDialogTakesTheNameAsTyped_data();
    void saveDialogTakesTheNameAsTyped();
};

void TestDialogs::toQtFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    QTest::newRow("picture dialog") << kPictureFilter
                                    << QStringLiteral(
                                           "Picture files (*.bmp *.wmf *.ico *.jpg);;Bitmaps (*.bmp);;Jpeg "
                                           "(*.jpg);;Icons (*.ico);;Windows metafile (*.wmf);;All files (*)");
    QTest::newRow("catalogue dialog") << QStringLiteral("MP3 - databases|*db")
                                      << QStringLiteral("MP3 - databases (*db)");
    QTest::newRow("all files without patterns in the description")
        << QStringLiteral("Dravlin files|*.db|All Files|*.*") << QStringLiteral("Dravlin files (*.db);;All Files (*)");
    // Patterns in the description in another order and separated by commas are the same.
    QTest::newRow("save dialog")
        << QStringLiteral("Textfiles (*.txt)|*.txt|CSV-Files (*.csv)|*.csv|HTML-Files (*.htm, *.html)|*.html;*.htm|"
                          "Excel-files (*.xls)|*.xls|Word-files (*.doc)|*.doc")
        << QStringLiteral("Textfiles (*.txt);;CSV-Files (*.csv);;HTML-Files (*.html *.htm);;Excel-files "
                          "(*.xls);;Word-files (*.doc)");
    // A description whose parenthesis names other patterns keeps it; Qt reads the last one.
    QTest::newRow("other patterns in the description")
        << QStringLiteral("Text (*.txt)|*.text;*.asc") << QStringLiteral("Text (*.txt) (*.text *.asc)");
    QTest::newRow("parenthesis inside the description")
        << QStringLiteral("Scans (front) of cases|*.jpg") << QStringLiteral("Scans (front) of cases (*.jpg)");
}

void TestDialogs::toQtFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(ui::toQtFilter(filter), expected);
}

void TestDialogs::filterListsMatchingFiles_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("shownAs");
    QTest::addColumn<QStringList>("listed");
    const QStringList pictures{QStringLiteral("back.wmf"), QStringLiteral("case.bmp"), QStringLiteral("front.jpg"),
                               QStringLiteral("icon.ico")};
    QTest::newRow("picture files") << 0 << QStringLiteral("Picture files (*.bmp *.wmf *.ico *.jpg)") << pictures;
    QTest::newRow("bitmaps") << 1 << QStringLiteral("Bitmaps (*.bmp)") << QStringList{QStringLiteral("case.bmp")};
    QTest::newRow("icons") << 3 << QStringLiteral("Icons (*.ico)") << QStringList{QStringLiteral("icon.ico")};
    QTest::newRow("all files") << 5 << QStringLiteral("All files (*)")
                               << (pictures + QStringList{QStringLiteral("cover.png"), QStringLiteral("notes")});
}

// The converted filter in Qt's own file dialog: each entry once, and the files each one
// lists, "All files" included those without a dot.
void TestDialogs::filterListsMatchingFiles()
{
    QFETCH(int, entry);
    QFETCH(QString, shownAs);
    QFETCH(QStringList, listed);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const char* name : {"back.wmf", "case.bmp", "front.jpg", "icon.ico", "cover.png", "notes"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QFileDialog dialog(nullptr, QStringLiteral("Select jewel case picture"), folder.path(),
                       ui::toQtFilter(kPictureFilter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QCOMPARE(dialog.nameFilters().size(), 6);
    QCOMPARE(dialog.nameFilters().at(entry), shownAs);
    dialog.selectNameFilter(shownAs);
    dialog.show();
    listed.sort();
    QTRY_COMPARE(listedNames(dialog), listed);
}

void TestDialogs::messageBoxIsCentred_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<QRect>("windowGeometry"); // null: no parent
    QTest::addColumn<bool>("windowShown");
    QTest::addColumn<bool>("fromChild"); // the parent is a control inside the window
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect shown(primary.topLeft() + QPoint(40, 30), QSize(600, 420));
    const QRect placed(primary.topLeft() + QPoint(150, 110), QSize(500, 400));
    QTest::newRow("error, shown window") << int(Box::Error) << shown << true << false;
    QTest::newRow("question, control of a shown window") << int(Box::Question) << shown << true << true;
    // The main window at start: placed from its stored placement, not shown yet.
    QTest::newRow("error, placed window not shown yet") << int(Box::Error) << placed << false << true;
    QTest::newRow("message, placed window not shown yet") << int(Box::Message) << placed << false << false;
    // A window that the platform has not placed yet: the middle of its screen.
    QTest::newRow("error, window never placed") << int(Box::Error) << QRect() << false << true;
    QTest::newRow("message, no parent") << int(Box::Message) << QRect() << false << false;
}

// The box really shown (not the test answers of the seam): its middle is the middle of
// the parent's window, or of the screen.
void TestDialogs::messageBoxIsCentred()
{
    QFETCH(int, box);
    QFETCH(QRect, windowGeometry);
    QFETCH(bool, windowShown);
    QFETCH(bool, fromChild);
    ui::testing::setHeadless(false);

    QWidget window;
    auto* control = new QWidget(&window);
    control->setGeometry(10, 10, 100, 30);
    if (windowGeometry.isValid())
        window.setGeometry(windowGeometry);
    if (windowShown) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    const bool hasParent = windowGeometry.isValid() || fromChild;
    QWidget* parent = !hasParent ? nullptr : fromChild ? control : &window;
    const QPoint expected = windowGeometry.isValid() ? window.geometry().center()
                                                     : QGuiApplication::primaryScreen()->availableGeometry().center();

    QRect seen;
    QString seenText;
    QTimer::singleShot(0, this, [&] {
        auto* shownBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!shownBox)
            return;
        seen = shownBox->geometry();
        seenText = shownBox->text();
        shownBox->done(QMessageBox::Ok);
    });
    switch (Box(box)) {
    case Box::Error: ui::showError(parent, QStringLiteral("Where am I?")); break;
    case Box::Message: ui::showMessage(parent, QStringLiteral("Where am I?")); break;
    case Box::Question:
        ui::askQuestion(parent, QStringLiteral("Options changed"), QStringLiteral("Where am I?"),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        break;
    }
    QCOMPARE(seenText, QStringLiteral("Where am I?"));
    QVERIFY2(std::abs(seen.center().x() - expected.x()) <= 1 && std::abs(seen.center().y() - expected.y()) <= 1,
             qPrintable(QStringLiteral("box at (%1, %2) %3 x %4, middle expected at (%5, %6)")
                            .arg(seen.x())
                            .arg(seen.y())
                            .arg(seen.width())
                            .arg(seen.height())
                            .arg(expected.x())
                            .arg(expected.y())));
}

void TestDialogs::saveDialogTakesTheNameAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    // Qt's dialog would read quotes as separators of several names.
    QTest::newRow("quotes") << "VolumeLive \"Unplugged\""
                            << "VolumeLive \"Unplugged\".txt";
    QTest::newRow("quotes and a typed extension") << "It's a \"test\" ünï 名前.csv"
                                                  << "It's a \"test\" ünï 名前.csv";
    QTest::newRow("a dot ends the name") << "inlay."
                                         << "inlay.";
}

// The real dialog, answered by typing into its name field.
void TestDialogs::saveDialogTakesTheNameAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A file named after the last quoted part must not be taken (nor replaced unasked).
    QFile unrelated(dir.filePath(QStringLiteral("Unplugged.txt")));
    QVERIFY(unrelated.open(QIODevice::WriteOnly));
    unrelated.close();
    bool answered = false;
    QTimer::singleShot(300, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return;
        edit->setText(typed);
        answered = true;
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog keeps its accept() protected
    });
    ui::SaveFileOptions options;
    options.title = QStringLiteral("Save Report");
    options.filter = QStringLiteral("Textfiles (*.txt)|*.txt|All files (*.*)|*.*");
    options.fileName = QStringLiteral("All Volumes");
    options.folder = dir.path();
    options.extension = QStringLiteral(".txt");
    const QString chosen = ui::getSaveFileName(nullptr, options);
    QVERIFY(answered);
    QCOMPARE(chosen, QDir(dir.path()).absoluteFilePath(saved));
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
