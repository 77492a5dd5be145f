// Text records: font, colour, position and height changes, then runs of glyph entries.
#include "engine/graphics/static_text.h"

#include "engine/core/dictionary.h"
#include "engine/core/tag_reader.h"

namespace {

// Turns a text character's body into glyph edges: a matrix and two field widths are read once,
// then records follow until a zero flags byte. Font, colour, height and pen position carry over
// between records, so a record states only what changes. Glyph entries go to addGlyph under that
// state.
enum : uint8_t {
    kHasX = 0x01,
    kHasY = 0x02,
    kHasColour = 0x04,
    kHasFont = 0x08,
};

}  // namespace

void buildTextEdges(GlyphBuild& b, const CharacterDef& text, const FixedMatrix& world,
                    const ColorXform& cx) {
    if (!text.body || text.bodyLength <= 0) return;
    TagReader r;
    initReader(r, text.body, text.bodyLength);
    const FixedMatrix base = matrixConcat(readMatrix(r), world);
    const int glyphBits = readU8(r);
    const int advanceBits = readU8(r);
    const bool withAlpha = text.tagCode == 33;
    // Each width is a whole byte and could reach 255, more than the 32-bit values below can hold.
    if (r.overrun || glyphBits > 32 || advanceBits > 32) return;

    const CharacterDef* font = nullptr;
    FillSource* colour = nullptr;
    int32_t x = 0, y = 0, height = 0;
    for (;;) {
        const uint8_t flags = readU8(r);
        if (flags == 0 || r.overrun || b.failed) break;
        if (flags & kHasFont) {
            const uint16_t id = readU16(r);
            const CharacterDef* def = text.owner ? findCharacter(*text.owner, id) : nullptr;
            font = def && def->kind == kFontKind ? def : nullptr;
        }
        if (flags & kHasColour) {
            PackedRgba c = readRgbPacked(r, withAlpha);
            if (!withAlpha) c |= 0xFF000000u;
            colour = addColourSource(b, c, cx);
            if (!colour) break;  // out of memory: the rest of the text is abandoned
        }
        if (flags & kHasX) x = readS16(r);
        if (flags & kHasY) y = readS16(r);
        // The height shares the font's flag but is stored after both positions, so it can't be
        // read beside the font id.
        if (flags & kHasFont) height = readU16(r);
        const int32_t count = readU8(r);
        alignBits(r);
        if (r.overrun) break;
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t index = readBits(r, glyphBits);
            const int32_t advance = readSignedBits(r, advanceBits);
            if (r.overrun) break;
            if (font && colour) addGlyph(b, *font, index, glyphMatrix(height, x, y, base), colour);
            // Added unsigned so that huge advances wrap instead of overflowing; from x 100, an
            // advance of 240 puts the next glyph at 340.
            x = int32_t(uint32_t(x) + uint32_t(advance));
        }
        // Entries are packed by bits, while the next record's flags start on a whole byte.
        alignBits(r);
        if (r.overrun) break;
    }
}
