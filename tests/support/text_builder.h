// Writes fonts, static texts and edit text definitions for tests and the demo movie.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/edit_text.h"
#include "tests/support/movie_builder.h"

namespace fixture {

// A glyph outline: closed polygons on the 1024-unit em square (y grows downwards, the
// baseline at 0), filled with fill style 1.
struct Glyph {
    std::vector<std::vector<Point>> contours;
    uint16_t code = 0;       // character code (DefineFont2 and DefineFontInfo)
    int16_t advance = 1024;  // layout advance
};
// The shape records of one glyph: fill and line bit widths, records, end.
Bytes glyphShape(const Glyph& g);
// A box glyph [x0, x1] x [y0, y1] in em units.
Glyph boxGlyph(uint16_t code, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int16_t advance);

struct FontLayoutDefinition {
    uint16_t ascent = 800;
    uint16_t descent = 224;
    int16_t leading = 0;
};

// DefineFont2 bodies; layout is written when withLayout (advances from the glyphs).
Bytes defineFont2(uint16_t id, const std::string& name, const std::vector<Glyph>& glyphs,
                  bool withLayout = true, bool wideOffsets = false, bool wideCodes = false,
                  const FontLayoutDefinition& layout = {});
// DefineFont (outlines only) and its DefineFontInfo (name and codes).
Bytes defineFont(uint16_t id, const std::vector<Glyph>& glyphs);
Bytes defineFontInfo(uint16_t id, const std::string& name, const std::vector<Glyph>& glyphs,
                     bool wideCodes = false);

struct TextRun {
    int fontId = -1;            // -1: keeps the font (and height)
    uint16_t height = 0;
    bool hasColour = false;
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool hasX = false, hasY = false;
    int16_t x = 0, y = 0;
    std::vector<std::pair<uint32_t, int32_t>> glyphs;  // (index, advance)
};
// A DefineText (tag 11) or DefineText2 (tag 33) body.
Bytes defineText(uint16_t id, const BoundsRect& bounds, const FixedMatrix& m,
                 const std::vector<TextRun>& runs, bool withAlpha = false);

struct EditTextDefinition {
    BoundsRect bounds{0, 2000, 0, 400};
    uint16_t flags = 0;         // besides the has-font/colour/max-length/text/layout bits
    int fontId = -1;            // -1: no font
    uint16_t height = 240;
    bool hasColour = false;
    uint8_t r = 0, g = 0, b = 0, a = 255;
    int maxLength = -1;         // -1: none
    bool hasLayout = false;
    uint8_t align = 0;
    uint16_t leftMargin = 0, rightMargin = 0, indent = 0;
    int16_t leading = 0;
    std::string variable;
    bool hasText = false;
    std::string text;
};
Bytes defineEditText(uint16_t id, const EditTextDefinition& definition);

}  // namespace fixture
