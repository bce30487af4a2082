#pragma once

#include <QColor>
#include <QDialog>
#include <QLabel>

#include <memory>

class QFrame;
class QPushButton;
class QUrl;

namespace tarnwick {

class FormPlacement;

// A label whose text looks pressed into the window: drawn in white one pixel below and
// to the right, and in the label's text colour on top (grey while disabled). As a link it
// is underlined, shows the pointing hand, and reports mouse moves over it and clicks.
class SunkenLabel : public QLabel {
    Q_OBJECT
public:
    explicit SunkenLabel(const QString& text, QWidget* parent = nullptr);

    QColor textColor() const { return m_color; }
    void setTextColor(const QColor& color);

    bool isLink() const { return m_link; }
    // Off again: a plain label that takes no notice of the mouse.
    void setLink(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void mouseMoved();
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_color = Qt::black;
    bool m_link = false;
};

// The about box: product picture, product family and name, version line, the author with
// links to the homepage and e-mail address, and three lines about the machine. The main
// window's box and the SQL builder's box are this window with their own name, caption
// and subtitle; both keep one placement, "TarnwickAbout".
//
// The lines are composed when the box is made. The links open through the desktop's
// opener; a link it reports it could not open is disabled once the opener has ended.
// A link turns blue while the mouse is over it and the other link black; the mouse over
// free parts of the window turns a blue link black, and over any other control changes
// nothing.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    ~AboutBox() override;

    // Shows the box modally (or hands it to the test hook ui::ModalHook<AboutBox>).
    int execute();

    // The handlers.
    void FormMouseMove();
    void LMDSimpleLabel9MouseMove();
    void LMDSimpleLabel8MouseMove();
    void LMDSimpleLabel9Click();
    void LMDSimpleLabel8Click();
    void Button1Click();

    void done(int result) override;

    static const QString kAuthor;
    static const QString kHomepage;
    static const QString kEmail;

    QFrame* Bevel2 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    SunkenLabel* LMDSimpleLabel4 = nullptr; // version
    SunkenLabel* LMDSimpleLabel5 = nullptr; // author
    SunkenLabel* LMDSimpleLabel6 = nullptr;
    SunkenLabel* LMDSimpleLabel9 = nullptr; // homepage link
    SunkenLabel* LMDSimpleLabel7 = nullptr;
    SunkenLabel* LMDSimpleLabel8 = nullptr; // e-mail link
    QFrame* Bevel1 = nullptr;
    SunkenLabel* LMDSimpleLabel1 = nullptr; // operating system
    SunkenLabel* LMDSimpleLabel2 = nullptr; // company and user
    SunkenLabel* LMDSimpleLabel3 = nullptr; // processor and memory
    QPushButton* Button1 = nullptr;

protected:
    AboutBox(const char* objectName, const QString& caption, const QString& subtitle, QWidget* parent);

    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void FormCreate();
    void FormCloseQuery();
    // The window as wide as its longest line needs, the links at its right edge.
    void fitToLines();
    void openLink(SunkenLabel* link, const QUrl& url);
    static void hover(SunkenLabel* over, SunkenLabel* other);

    std::unique_ptr<FormPlacement> FormStorage1;
};

} // namespace tarnwick
