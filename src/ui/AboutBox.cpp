/*
 * Builds the about dialog and the SunkenLabel it uses for its text lines. The constructor puts
 * every widget at a fixed design position and connects the two link labels' mouseMoved and clicked
 * signals to the box's handlers. FormCreate then fills in the version and machine lines, widens
 * the window to the longest line through fitToLines, and only after that lets the FormPlacement
 * restore a stored position. SunkenLabel paints its own text twice. Once it is made a link, it
 * takes the mouse events itself and turns them into signals. The box's only hover state is the
 * text colour of its two links. Every way of closing passes through done, which saves the
 * placement before the dialog ends.
 */
#include "ui/AboutBox.h"

#include "ui/AboutInfo.h"
#include "ui/Artwork.h"
#include "ui/DesktopOpener.h"
#include "ui/FormPlacement.h"
#include "ui/FormSupport.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QUrl>

#include <algorithm>
#include <initializer_list>

namespace tarnwick {

namespace {

// The design: picture column on the left, texts from kTextLeft to the right margin.
constexpr int kMargin = 8;
// Left edge of every text line and of the lower bevel; fitToLines adds it and kMargin to a line's
// width.
constexpr int kTextLeft = 96;
// The least width the window gets; fitToLines only ever widens it.
constexpr int kDesignWidth = 440;
// The window's height is fixed at this value, and the button is placed up from it.
constexpr int kHeight = 287;
constexpr int kLineHeight = 17;
constexpr int kLinkGap = 16; // at least between a link's caption and the link

// FormMouseMove finds the blue link by comparing text colours with this value, so a link's colour
// must stay one of these two.
const QColor kHoverColor(0x00, 0x00, 0xFF);
const QColor kLinkColor(0x00, 0x00, 0x00);

// Width is left for fitToLines, which sizes every sunken line once the texts are known.
SunkenLabel* sunken(QWidget* parent, const char* name, const QString& text, int top)
{
    auto* label = ui::named(new SunkenLabel(text, parent), name);
    label->move(kTextLeft, top);
    return label;
}

QFont arialBold(int pixelSize)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixelSize);
    font.setBold(true);
    return font;
}

} // namespace

SunkenLabel::SunkenLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // paintEvent draws text() itself as single-line plain text, so the label must not take it as
    // rich text.
    setTextFormat(Qt::PlainText);
}

void SunkenLabel::setTextColor(const QColor& color)
{
    // Skips the repaint when nothing changes; the hover handlers call this on every mouse move.
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void SunkenLabel::setLink(bool on)
{
    m_link = on;
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
    // Without tracking, moves with no button held never reach mouseMoveEvent, and the hover colour
    // would not follow the mouse.
    setMouseTracking(on);
    if (on)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

QSize SunkenLabel::sizeHint() const
{
    // Room for the white copy one pixel below and to the right.
    return QLabel::sizeHint() + QSize(1, 1);
}

QSize SunkenLabel::minimumSizeHint() const
{
    return QLabel::minimumSizeHint() + QSize(1, 1);
}

void SunkenLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    // One pixel is taken off the right and bottom so the white copy drawn at (1,1) stays inside;
    // sizeHint adds that pixel back.
    const QRect area = contentsRect().adjusted(0, 0, -1, -1);
    const int flags = int(alignment()) | Qt::TextSingleLine;
    painter.setPen(Qt::white);
    painter.drawText(area.translated(1, 1), flags, text());
    // A disabled label ignores m_color, so a link disabled by openLink turns grey.
    painter.setPen(isEnabled() ? m_color : palette().color(QPalette::Disabled, QPalette::WindowText));
    painter.drawText(area, flags, text());
}

void SunkenLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_link) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    // Accepting keeps the move from reaching AboutBox::mouseMoveEvent, which would turn this link
    // black again right away.
    event->accept();
    Q_EMIT mouseMoved();
}

void SunkenLabel::mousePressEvent(QMouseEvent* event)
{
    if (!m_link) {
        QLabel::mousePressEvent(event);
        return;
    }
    // The press is accepted so that the matching release comes back to this label.
    event->accept();
}

void SunkenLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_link) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Only a left-button release still inside the label counts, so dragging off the link before
    // letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

const QString AboutBox::kAuthor = QStringLiteral("Olvenar Software");
const QString AboutBox::kHomepage = QStringLiteral("https://olvenar.example/tarnwick");
const QString AboutBox::kEmail = QStringLiteral("tarnwick@olvenar.example");

AboutBox::AboutBox(const char* objectName, const QString& caption, const QString& subtitle, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QLatin1StringView(objectName));
    setWindowTitle(caption);
    // A tool window with a title and only a close button, kept above other windows.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowStaysOnTopHint);
    setWindowIcon(artwork::programIcon());
    // Moves over free parts of the window reach FormMouseMove; the other controls keep
    // theirs, since they do not follow the mouse.
    setMouseTracking(true);

    Bevel2 = ui::named(new QFrame(this), "Bevel2");
    Bevel2->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel2->setGeometry(kMargin, kMargin, 74, 240);
    Image1 = ui::named(new QLabel(this), "Image1");
    Image1->setGeometry(kMargin + 4, kMargin + 4, 66, 232);
    Image1->setPixmap(artwork::aboutPicture());

    // Width 0 for now; fitToLines gives both title lines the text width.
    Label1 = ui::label(this, "Label1", QStringLiteral("Olvenar"), QRect(kTextLeft, 4, 0, 46));
    Label1->setFont(arialBold(37));
    QPalette navy = Label1->palette();
    navy.setColor(QPalette::WindowText, QColor(20, 30, 110));
    Label1->setPalette(navy);
    Label2 = ui::label(this, "Label2", subtitle, QRect(kTextLeft, 50, 0, 38));
    Label2->setFont(arialBold(29));

    // Empty until FormCreate sets the version line.
    LMDSimpleLabel4 = sunken(this, "LMDSimpleLabel4", QString(), 94);
    LMDSimpleLabel5 = sunken(this, "LMDSimpleLabel5", kAuthor, 112);
    LMDSimpleLabel6 = sunken(this, "LMDSimpleLabel6", QStringLiteral("Our homepage:"), 136);
    LMDSimpleLabel9 = sunken(this, "LMDSimpleLabel9", kHomepage, 136);
    LMDSimpleLabel7 = sunken(this, "LMDSimpleLabel7", QStringLiteral("My e-mail address:"), 154);
    LMDSimpleLabel8 = sunken(this, "LMDSimpleLabel8", kEmail, 154);
    // Both links sit at the right edge, start black and react to the mouse.
    for (SunkenLabel* link : {LMDSimpleLabel9, LMDSimpleLabel8}) {
        link->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        link->setTextColor(kLinkColor);
        link->setLink(true);
    }
    Bevel1 = ui::named(new QFrame(this), "Bevel1");
    Bevel1->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    Bevel1->setGeometry(kTextLeft, 176, 0, 2);
    LMDSimpleLabel1 = sunken(this, "LMDSimpleLabel1", QString(), 186);
    LMDSimpleLabel2 = sunken(this, "LMDSimpleLabel2", QString(), 204);
    LMDSimpleLabel3 = sunken(this, "LMDSimpleLabel3", QString(), 222);

    Button1 = ui::named(new QPushButton(QStringLiteral("OK"), this), "Button1");
    Button1->setDefault(true);
    Button1->setAutoDefault(true);

    connect(LMDSimpleLabel9, &SunkenLabel::mouseMoved, this, &AboutBox::LMDSimpleLabel9MouseMove);
    connect(LMDSimpleLabel8, &SunkenLabel::mouseMoved, this, &AboutBox::LMDSimpleLabel8MouseMove);
    connect(LMDSimpleLabel9, &SunkenLabel::clicked, this, &AboutBox::LMDSimpleLabel9Click);
    connect(LMDSimpleLabel8, &SunkenLabel::clicked, this, &AboutBox::LMDSimpleLabel8Click);
    connect(Button1, &QPushButton::clicked, this, &AboutBox::Button1Click);

    // Made before FormCreate, which needs it to restore the stored placement.
    FormStorage1 = std::make_unique<FormPlacement>(this, QStringLiteral("TarnwickAbout"));
    FormCreate();
}

AboutBox::~AboutBox() = default;

int AboutBox::execute()
{
    return ui::ModalHook<AboutBox>::execute(*this);
}

void AboutBox::FormCreate()
{
    const about::SystemLines lines = about::systemLines();
    LMDSimpleLabel1->setText(lines.os);
    LMDSimpleLabel2->setText(lines.company);
    LMDSimpleLabel3->setText(lines.processor);
    LMDSimpleLabel4->setText(about::programVersionLine());
    // The size follows the lines, so it is settled before the placement centres the
    // window or fits a stored placement to it.
    fitToLines();
    // Runs after fitToLines so the stored or centred placement fits the final size.
    FormStorage1->restoreAtCreation();
}

void AboutBox::fitToLines()
{
    int width = kDesignWidth;
    for (QLabel* line : std::initializer_list<QLabel*>{Label1, Label2, LMDSimpleLabel4, LMDSimpleLabel5,
                                                       LMDSimpleLabel1, LMDSimpleLabel2, LMDSimpleLabel3})
        width = std::max(width, kTextLeft + line->sizeHint().width() + kMargin);
    const std::pair<SunkenLabel*, SunkenLabel*> links[] = {{LMDSimpleLabel6, LMDSimpleLabel9},
                                                           {LMDSimpleLabel7, LMDSimpleLabel8}};
    for (const auto& [caption, link] : links)
        width =
            std::max(width, kTextLeft + caption->sizeHint().width() + kLinkGap + link->sizeHint().width() + kMargin);
    setFixedSize(width, kHeight);

    // At the design width this is 440 − 96 − 8 = 336 pixels.
    const int textWidth = width - kTextLeft - kMargin;
    for (QLabel* line : {Label1, Label2})
        line->resize(textWidth, line->height());
    for (SunkenLabel* line : {LMDSimpleLabel4, LMDSimpleLabel5, LMDSimpleLabel1, LMDSimpleLabel2, LMDSimpleLabel3})
        line->resize(textWidth, kLineHeight);
    Bevel1->resize(textWidth, Bevel1->height());
    // A link covers its text only, so that the mouse is over it only where the text is.
    for (const auto& [caption, link] : links) {
        caption->resize(caption->sizeHint().width(), kLineHeight);
        const int linkWidth = link->sizeHint().width();
        // The link's right edge lands at the right margin; its row, set in the constructor, is
        // kept.
        link->setGeometry(width - kMargin - linkWidth, link->y(), linkWidth, kLineHeight);
    }
    // A 75 by 25 button in the bottom right corner, inside the margins.
    Button1->setGeometry(width - kMargin - 75, kHeight - kMargin - 25, 75, 25);
}

void AboutBox::hover(SunkenLabel* over, SunkenLabel* other)
{
    // Setting the other link black as well means these handlers leave at most one link blue.
    over->setTextColor(kHoverColor);
    other->setTextColor(kLinkColor);
}

void AboutBox::LMDSimpleLabel9MouseMove()
{
    hover(LMDSimpleLabel9, LMDSimpleLabel8);
}

void AboutBox::LMDSimpleLabel8MouseMove()
{
    hover(LMDSimpleLabel8, LMDSimpleLabel9);
}

void AboutBox::FormMouseMove()
{
    for (SunkenLabel* link : {LMDSimpleLabel9, LMDSimpleLabel8}) {
        // Only a blue link is reset; a black one is left untouched.
        if (link->textColor() == kHoverColor)
            link->setTextColor(kLinkColor);
    }
}

void AboutBox::mouseMoveEvent(QMouseEvent* event)
{
    // Only moves over the window itself arrive here: a control under the mouse takes
    // the move, or (not following the mouse) drops it.
    FormMouseMove();
    // Passed on to QDialog after the colours are reset.
    QDialog::mouseMoveEvent(event);
}

void AboutBox::openLink(SunkenLabel* link, const QUrl& url)
{
    // The callback learns whether the desktop opened the URL; the link is kept as it is when it
    // did.
    ui::openThroughDesktop(url, link, [link](bool opened) {
        if (opened)
            return;
        // Nothing on this desktop opens it: the label stays, as text only.
        link->setLink(false);
        // setLink(false) hands mouse events back to QLabel and drops the hand cursor; disabling
        // also greys the text.
        link->setEnabled(false);
    });
}

void AboutBox::LMDSimpleLabel9Click()
{
    // The homepage label's text is used as the URL unchanged.
    openLink(LMDSimpleLabel9, QUrl(LMDSimpleLabel9->text()));
}

void AboutBox::LMDSimpleLabel8Click()
{
    // The address gets the mailto scheme so that the desktop's mail program opens it.
    openLink(LMDSimpleLabel8, QUrl(QStringLiteral("mailto:") + LMDSimpleLabel8->text()));
}

void AboutBox::Button1Click()
{
    accept();
}

// In QDialog, accept, reject and the window's close button all end in done, so the placement is
// saved on every way out.
void AboutBox::done(int result)
{
    FormCloseQuery();
    QDialog::done(result);
}

void AboutBox::FormCloseQuery()
{
    FormStorage1->saveAtCloseOrSay();
}

} // namespace tarnwick
