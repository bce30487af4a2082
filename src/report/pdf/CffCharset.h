#pragma once

#include <QByteArray>

#include <vector>

namespace tarnwick::pdf {

// What a PDF reader needs to know of a bare CFF font program (the "CFF " table of an
// OpenType font) to pick glyphs by code: a CID-keyed font maps its codes (CIDs) to
// glyphs through its charset, any other CFF font takes the code as the glyph number.
struct CffCharset {
    bool valid = false;
    bool cidKeyed = false;
    int glyphCount = 0;
    // For a CID-keyed font: the CID of every glyph, by glyph number.
    std::vector<quint16> cids;
};

// Reads the header, the Top DICT and the charset of cff. Anything out of bounds or not
// understood leaves the result invalid.
CffCharset readCffCharset(const QByteArray& cff);

} // namespace tarnwick::pdf
