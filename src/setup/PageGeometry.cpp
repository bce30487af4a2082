/*
 * Margin rules for the 241 x 120 mm inlay on a landscape page.
 */
#include "setup/PageGeometry.h"

#include "core/Rounding.h"

namespace tarnwick {

namespace {
constexpr int kInlayWidth = 241;
constexpr int kInlayHeight = 120;
} // namespace

InlayMargins centredMargins(double width, double length)
{
    // For A4 landscape, (297 - 241) / 2 = 28 and (210 - 120) / 2 = 45.
    const int side = roundHalfEven((width - kInlayWidth) / 2);
    const int top = roundHalfEven((length - kInlayHeight) / 2);
    return {side, top, side, top};
}

int derivedRight(double width, int left)
{
    return roundHalfEven(width) - kInlayWidth - left;
}

int derivedBottom(double length, int top)
{
    return roundHalfEven(length) - kInlayHeight - top;
}

bool paperFitsInlay(double width, double length)
{
    // Each side is rounded to whole millimetres, halved, then rounded again: a 210 mm side gives
    // 105 pixels, which is not more than 124.
    return roundHalfEven(roundHalfEven(width) / 2.0) > 124 && roundHalfEven(roundHalfEven(length) / 2.0) > 65;
}

} // namespace tarnwick
