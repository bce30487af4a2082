#pragma once

#include <QColor>
#include <QFont>

class QPainter;

namespace tarnwick {

// The page setup's drawing of the page at half scale: one pixel for two millimetres,
// in a box of 250 x 150 pixels.
struct ScaledPage {
    double width = 297;  // the page's horizontal side, mm
    double length = 210; // its vertical side, mm
    int left = 7;        // margins, mm
    int top = 10;
    QColor face;       // the box around the paper
    QColor background; // the inlay
    QColor font;       // frame, middle line
    bool middleLine = true;
    QFont digits; // the column numbers, at 14 points

    static constexpr int kBoxWidth = 250;
    static constexpr int kBoxHeight = 150;
    static constexpr int kInlayWidth = 120; // 240 mm
    static constexpr int kInlayHeight = 60; // 120 mm

    // The inlay's top left corner and the middle line's column, in pixels.
    int inlayX() const;
    int inlayY() const;
    int middleX() const;
    // The paper's drawn size in pixels.
    int paperWidth() const;
    int paperHeight() const;
    // The fit check: only the paper is tested, not the margins.
    bool fits() const;

    // Paints the box: the face, the white paper, the inlay in its colour with a
    // one-pixel frame, the dotted middle line (every other pixel from the top, when it
    // is shown) and the numbers of the four columns in blue on the inlay's colour.
    void paint(QPainter& painter) const;
};

} // namespace tarnwick
