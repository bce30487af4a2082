#pragma once

#include <QByteArray>
#include <QPainterPath>

#include <vector>

namespace tarnwick::pdf {

// A bare CID-keyed CFF font program made from glyph outlines: glyph i (CID i; 0 is the
// missing glyph) is outlines[i], in thousandths of the em with y pointing up, filled by
// the nonzero rule, with the advance widths[i] (programs that take the font out of the
// document, as print filters do, read the widths from the font itself). What a face that PDF cannot hold (Type 1, CFF2, a bitmap face) is
// embedded as: the outlines Qt draws, in a font every reader renders like any other.
QByteArray cffFromOutlines(const std::vector<QPainterPath>& outlines, const std::vector<double>& widths,
                           const QByteArray& fontName);

} // namespace tarnwick::pdf
