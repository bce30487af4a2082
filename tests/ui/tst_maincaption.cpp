/*
 * Checks how MainCaption joins a company name, an application name and a caption into a window
 * title, and how it splits a title back into the caption it draws. The data-driven pair passes
 * each row to composeTitle. It then hands the composed title back to captionFromTitle with the
 * same company and app name, so every row checks both directions. The widget test shows that
 * changing any caption part on a bar attached to a window recomposes that window's title at once.
 */
#include "ui/MainCaption.h"

#include <QTest>

using tarnwick::MainCaption;

class TestMainCaption : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void composeTitle_data();
    void composeTitle();
    void captionFollowsWindowTitle();
};

// Each row holds company, app name, caption, the expected title and the caption expected back from
// that title. Parts are joined with single spaces, and an empty part is dropped together with its
// space. A caption that already begins with a space keeps it, so the "active database" row has two
// spaces after the app name.
void TestMainCaption::composeTitle_data()
{
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("drawnCaption");

    QTest::newRow("design") << "Olvenar"
                            << "CD - Tarnwick"
                            << "data.db"
                            << "Olvenar CD - Tarnwick data.db"
                            << "data.db";
    QTest::newRow("active database") << "Olvenar"
                                     << "CD - Tarnwick"
                                     << " [Active Database: /m/data.db]"
                                     << "Olvenar CD - Tarnwick  [Active Database: /m/data.db]"
                                     << " [Active Database: /m/data.db]";
    QTest::newRow("during a build") << "Olvenar"
                                    << "Press <Esc> to cancel build..."
                                    << "x"
                                    << "Olvenar Press <Esc> to cancel build... x"
                                    << "x";
    QTest::newRow("no app name") << "Olvenar"
                                 << ""
                                 << "data.db"
                                 << "Olvenar data.db"
                                 << "data.db";
    QTest::newRow("only caption") << ""
                                  << ""
                                  << "data.db"
                                  << "data.db"
                                  << "data.db";
    QTest::newRow("no caption") << "Olvenar"
                                << "CD - Tarnwick"
                                << ""
                                << "Olvenar CD - Tarnwick"
                                << "";
}

void TestMainCaption::composeTitle()
{
    QFETCH(QString, company);
    QFETCH(QString, appName);
    QFETCH(QString, caption);
    QFETCH(QString, title);
    QFETCH(QString, drawnCaption);
    QCOMPARE(MainCaption::composeTitle(company, appName, caption), title);
    // The caption must come back exactly, leading space included, even when the app name is a
    // build prompt full of punctuation such as "<Esc>" and "...".
    QCOMPARE(MainCaption::captionFromTitle(title, company, appName), drawnCaption);
}

void TestMainCaption::captionFollowsWindowTitle()
{
    QWidget window;
    MainCaption bar(&window, &window);
    bar.setCompanyText(QStringLiteral("Olvenar"));
    bar.setAppNameText(QStringLiteral("CD - Tarnwick"));
    bar.setCaptionText(QStringLiteral(" [Active Database: a.db]"));
    QCOMPARE(window.windowTitle(), QStringLiteral("Olvenar CD - Tarnwick  [Active Database: a.db]"));
    // Only the app name changes here, as it does during a build. The title is rebuilt from all
    // three parts, so company and caption stay in place.
    bar.setAppNameText(QStringLiteral("Press <Esc> to cancel build..."));
    QCOMPARE(window.windowTitle(), QStringLiteral("Olvenar Press <Esc> to cancel build...  [Active Database: a.db]"));
}

QTEST_MAIN(TestMainCaption)
#include "tst_maincaption.moc"
