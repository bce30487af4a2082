#pragma once

namespace tarnwick {

// The margin rules of the page setup, for a landscape page of width x length mm and an
// inlay of 241 x 120 mm. Every rounded value goes to the nearest whole number, halves
// to the even neighbour.
struct InlayMargins {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const InlayMargins&, const InlayMargins&) = default;
};

// The inlay centred on the page: equal side margins and equal top and bottom margins.
InlayMargins centredMargins(double width, double length);
// The right margin that follows from the left one, and the bottom from the top; both
// may be negative.
int derivedRight(double width, int left);
int derivedBottom(double length, int top);
// The fit check of the scaled page drawing (half scale): the paper must be more than
// 124 by 65 drawing pixels. Only the paper is tested, not the margins.
bool paperFitsInlay(double width, double length);

} // namespace tarnwick
