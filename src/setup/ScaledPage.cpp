/*
 * Works out the half-scale positions in the page setup's drawing from the page size and the
 * margins, then paints that drawing. Each helper halves millimetres and rounds halves to the even
 * neighbour. paint() uses these helpers to place the inlay, the middle line and the column
 * numbers, so a change to a helper moves the drawing too.
 */
#include "setup/ScaledPage.h"

#include "core/Rounding.h"
#include "setup/PageGeometry.h"

#include <QFontMetrics>
#include <QPainter>

namespace tarnwick {

int ScaledPage::inlayX() const
{
    // A left margin of 7 mm gives 3.5, so 4; a margin of 5 mm gives 2.5, so 2.
    return roundHalfEven(left / 2.0);
}

int ScaledPage::inlayY() const
{
    return roundHalfEven(top / 2.0);
}

int ScaledPage::middleX() const
{
    // left + 120.5 mm is halfway across the 241 mm inlay: 7 mm gives 127.5, then 128, then 64
    // pixels.
    return roundHalfEven(roundHalfEven(left + 120.5) / 2.0);
}

int ScaledPage::paperWidth() const
{
    // 297 mm gives 148.5, which rounds to 148 pixels.
    return roundHalfEven(roundHalfEven(width) / 2.0);
}

int ScaledPage::paperHeight() const
{
    return roundHalfEven(roundHalfEven(length) / 2.0);
}

bool ScaledPage::fits() const
{
    return paperFitsInlay(width, length);
}

void ScaledPage::paint(QPainter& painter) const
{
    // Saved and restored, so the hints, font, pen and background mode set below do not reach the
    // caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.fillRect(QRect(0, 0, kBoxWidth, kBoxHeight), face);
    // The paper starts at the box's corner. The margins move only the inlay within it.
    painter.fillRect(QRect(0, 0, paperWidth(), paperHeight()), Qt::white);

    const int x0 = inlayX();
    const int y0 = inlayY();
    // The inlay is always 120 x 60 pixels, whatever the page size or fit.
    const QRect inlay(x0, y0, kInlayWidth, kInlayHeight);
    painter.fillRect(inlay, background);
    // The frame covers the outermost pixels of the inlay.
    painter.fillRect(QRect(x0, y0, kInlayWidth, 1), font);
    painter.fillRect(QRect(x0, y0 + kInlayHeight - 1, kInlayWidth, 1), font);
    painter.fillRect(QRect(x0, y0, 1, kInlayHeight), font);
    painter.fillRect(QRect(x0 + kInlayWidth - 1, y0, 1, kInlayHeight), font);

    const int xm = middleX();
    if (middleLine) {
        // Every other row is marked, so the 60 rows get 30 dots.
        for (int y = y0; y < y0 + kInlayHeight; y += 2)
            painter.fillRect(QRect(xm, y, 1, 1), font);
    }

    QFont numbers = digits;
    numbers.setPointSize(14);
    painter.setFont(numbers);
    painter.setPen(Qt::blue);
    // The opaque background and the fillRect before each number cover the middle-line dots under
    // the digits.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(background);
    const QFontMetrics metrics(numbers);
    const struct {
        int dx;
        const char* text;
    } columns[] = {{-45, "1"}, {-20, "2"}, {15, "3"}, {40, "4"}};
    for (const auto& column : columns) {
        const QString text = QString::fromLatin1(column.text);
        const QRect box(QPoint(xm + column.dx, y0 + 20), metrics.size(Qt::TextSingleLine, text));
        painter.fillRect(box, background);
        painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    painter.restore();
}

} // namespace tarnwick
