// Font characters: glyph outlines, the character-code table, names, styles and layout metrics,
// all read in place and bounded by the font's tag.
#pragma once

#include <cstdint>

struct CharacterDef;

enum : uint16_t {
    kFontBold = 0x01,
    kFontItalic = 0x02,
    kFontWideCodes = 0x04,
    kFontWideOffsets = 0x08,
    kFontShiftJis = 0x40,
    kFontHasLayout = 0x80,
};

struct GlyphOutline {
    const uint8_t* data = nullptr;  // shape records (fill and line bit widths first)
    int32_t length = 0;             // bytes up to the end of the font's tag
};

// Glyphs the font declares and whose offset entry lies inside the tag.
int32_t glyphCount(const CharacterDef& font);
// The outline of glyph index; false (nothing) for an index past the count or an offset
// outside the tag.
bool glyphOutline(const CharacterDef& font, uint32_t index, GlyphOutline& out);

// The font's flags (DefineFont2's, or DefineFontInfo's mapped to the same bits).
uint16_t fontStyle(const CharacterDef& font);
// The font's name (not NUL-terminated) and its length; none when the font has no name.
const uint8_t* fontName(const CharacterDef& font, int32_t* length);

// The glyph index of a character code, by bisection of the code table (which is sorted);
// -1 when the font has no glyph for it.
int32_t glyphForCode(const CharacterDef& font, uint16_t code);

// Layout of a DefineFont2 with layout; every value is 0 when the font has none or it lies
// past the tag.
struct FontLayout {
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t leading = 0;
};
FontLayout fontLayout(const CharacterDef& font);
// The advance of a glyph on the 1024-unit em square (0 without layout).
int32_t glyphAdvance(const CharacterDef& font, int32_t index);
