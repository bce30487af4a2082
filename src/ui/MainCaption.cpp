/*
 * Draws the main window's title strip and keeps the window title in step with its three texts.
 * Each setter stores its text and calls updateTitle, which writes the composed title to the window
 * and asks for a repaint. paintEvent fills a gradient, reads the title back from the window and
 * splits the caption out of it with captionFromTitle. It then draws company, application name and
 * caption side by side, each in its own font and colour. An activation change repaints the strip,
 * since the gradient's colour depends on whether the window is active.
 */
#include "ui/MainCaption.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace tarnwick {

MainCaption::MainCaption(QWidget* window, QWidget* parent) : QWidget(parent), m_window(window)
{
    setObjectName(QStringLiteral("MainCaption"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MainCaption::setCompanyText(const QString& text)
{
    m_company = text;
    updateTitle();
}

void MainCaption::setAppNameText(const QString& text)
{
    m_appName = text;
    updateTitle();
}

void MainCaption::setCaptionText(const QString& text)
{
    m_caption = text;
    updateTitle();
}

// Blanks are added only between texts that are not empty: ("Acme", "", "Songs") gives "Acme
// Songs", and three empty texts give an empty title.
QString MainCaption::composeTitle(const QString& company, const QString& appName, const QString& caption)
{
    QString title;
    for (const QString* part : {&company, &appName, &caption}) {
        if (part->isEmpty())
            continue;
        if (!title.isEmpty())
            title += u' ';
        title += *part;
    }
    return title;
}

// Each part is cut at its first occurrence anywhere in what is left. For example "Acme Player
// Songs" with "Acme" and "Player" gives " Player Songs", then "Player Songs", then " Songs", and
// finally "Songs".
QString MainCaption::captionFromTitle(const QString& title, const QString& company, const QString& appName)
{
    QString rest = title;
    for (const QString* part : {&company, &appName}) {
        if (part->isEmpty())
            continue;
        const qsizetype at = rest.indexOf(*part);
        if (at < 0)
            continue;
        rest.remove(0, at + part->size());
        if (rest.startsWith(u' '))
            rest.remove(0, 1);
    }
    return rest;
}

QSize MainCaption::sizeHint() const
{
    // The height is the application font's bold line height plus 6 pixels, and the width hint is
    // fixed at 400.
    QFont bold = QApplication::font();
    bold.setBold(true);
    return {400, QFontMetrics(bold).height() + 6};
}

void MainCaption::updateTitle()
{
    // Without a window only the strip's own texts change, and paintEvent then composes the title
    // itself.
    if (m_window)
        m_window->setWindowTitle(composeTitle(m_company, m_appName, m_caption));
    update();
}

void MainCaption::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        update();
    QWidget::changeEvent(event);
}

void MainCaption::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool active = !m_window || m_window->isActiveWindow();
    // 255 steps from blue (navy when inactive) to black, left to right.
    const QColor start = active ? QColor(0, 0, 255) : QColor(0, 0, 128);
    const int w = width();
    // Integer division spreads the width over 255 bands, so a 510-pixel strip gives bands 2 pixels
    // wide. The factor runs from 1 at step 0 to 0 at step 254, so the last band is black.
    for (int step = 0; step < 255; ++step) {
        const int x0 = w * step / 255;
        const int x1 = w * (step + 1) / 255;
        const double f = 1.0 - step / 254.0;
        p.fillRect(QRect(x0, 0, x1 - x0, height()),
                   QColor(int(start.red() * f), int(start.green() * f), int(start.blue() * f)));
    }

    // The caption is taken from the window title rather than from m_caption, so a title set
    // elsewhere is what gets drawn.
    const QString title = m_window ? m_window->windowTitle() : composeTitle(m_company, m_appName, m_caption);
    const QString caption = captionFromTitle(title, m_company, m_appName);

    QFont companyFont(QStringLiteral("Sans Serif"), 8);
    companyFont.setStyleHint(QFont::SansSerif);
    companyFont.setBold(true);
    companyFont.setItalic(true);
    QFont appFont = QApplication::font();
    appFont.setBold(true);
    QFont captionFont(QStringLiteral("Sans Serif"), 8);
    captionFont.setStyleHint(QFont::SansSerif);
    captionFont.setBold(true);

    struct Piece {
        QString text;
        QFont font;
        QColor color;
    };
    const Piece pieces[] = {
        {m_company, companyFont, QColor(0, 255, 0)},
        {m_appName, appFont, palette().color(QPalette::HighlightedText)},
        {caption, captionFont, palette().color(QPalette::ToolTipBase)},
    };
    int x = 4;
    for (const Piece& piece : pieces) {
        if (piece.text.isEmpty())
            continue;
        p.setFont(piece.font);
        p.setPen(piece.color);
        const QFontMetrics fm(piece.font);
        p.drawText(QRect(x, 0, w - x, height()), Qt::AlignVCenter | Qt::AlignLeft, piece.text);
        // Each piece starts after the previous text's advance plus the width of one blank,
        // matching the blanks that composeTitle puts in.
        x += fm.horizontalAdvance(piece.text) + fm.horizontalAdvance(u' ');
    }
}

} // namespace tarnwick
