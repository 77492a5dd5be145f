// Font records read in place: offset tables, code tables, DefineFontInfo and layouts.
#include "engine/graphics/font_glyphs.h"

#include <algorithm>

#include "engine/core/dictionary.h"

namespace {

// Finds glyph outlines, character codes, names and metrics inside font tags without copying them.
// Two layouts are handled: tag 48 carries its offsets, codes and layout in one body, while other
// fonts take their codes, style and name from a separate info record. Lookups chain through the
// tag: the offset table leads to the code table, and the code table's end leads to the layout.
// Positions are computed in 64 bits and checked against the tag length before reading, and a
// failed check comes back as -1, 0 or null.
bool isFont2(const CharacterDef& font) { return font.tagCode == 48; }

uint32_t readLe(const uint8_t* p, int32_t size) {
    uint32_t v = 0;
    // Little-endian, so the walk starts at the last byte: 0x34, 0x12 gives 0x1234.
    for (int32_t i = size - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

int32_t offsetSize(const CharacterDef& font) {
    return isFont2(font) && (font.font.flagsAndLanguage & kFontWideOffsets) ? 4 : 2;
}

// Offset-table entry i, or -1 when the entry itself lies past the tag.
int64_t offsetEntry(const CharacterDef& font, int32_t i) {
    const int32_t size = offsetSize(font);
    const int64_t at = int64_t(i) * size;
    if (!font.body || i < 0 || at + size > font.bodyLength) return -1;
    return readLe(font.body + at, size);
}

// Where DefineFont2's code table starts (relative to the body), or -1.
int64_t codeTableStart(const CharacterDef& font) {
    if (!isFont2(font)) return -1;
    // The entry after the last glyph's offset holds the code table's position. A start equal to
    // the body length passes and simply gives an empty table.
    const int64_t start = offsetEntry(font, font.font.glyphCount);
    return start >= 0 && start <= font.bodyLength ? start : -1;
}

// The code table of the font: its bytes and the size of one code.
struct CodeTable {
    const uint8_t* data = nullptr;
    int32_t count = 0;
    int32_t size = 1;
};

CodeTable codeTableOf(const CharacterDef& font) {
    CodeTable t;
    const int32_t glyphs = glyphCount(font);
    if (isFont2(font)) {
        const int64_t start = codeTableStart(font);
        if (start < 0) return t;
        t.size = font.font.flagsAndLanguage & kFontWideCodes ? 2 : 1;
        t.data = font.body + start;
        // A cut-off table is shortened to the whole codes present: 100 glyphs with 150 bytes left
        // and 2-byte codes give 75.
        t.count = int32_t(std::min<int64_t>(glyphs, (font.bodyLength - start) / t.size));
        return t;
    }
    // DefineFontInfo: name length, name, flags, then the codes to the end of the tag.
    if (!font.font.infoBody || font.font.infoLength < 2) return t;
    const int32_t nameLength = font.font.infoBody[0];
    // With a 5-byte name the flags sit at byte 6 and the codes begin at byte 7.
    const int32_t flagsAt = 1 + nameLength;
    if (flagsAt >= font.font.infoLength) return t;
    t.size = font.font.infoBody[flagsAt] & 0x01 ? 2 : 1;
    t.data = font.font.infoBody + flagsAt + 1;
    t.count = std::min(glyphs, (font.font.infoLength - flagsAt - 1) / t.size);
    return t;
}

int64_t layoutStart(const CharacterDef& font) {
    if (!isFont2(font) || !(font.font.flagsAndLanguage & kFontHasLayout)) return -1;
    const int64_t codes = codeTableStart(font);
    if (codes < 0) return -1;
    const int32_t size = font.font.flagsAndLanguage & kFontWideCodes ? 2 : 1;
    // Uses the declared glyph count rather than the shortened one from codeTableOf, so a cut-off
    // table puts the layout past the tag, where the callers' bounds checks reject it.
    return codes + int64_t(font.font.glyphCount) * size;
}

int32_t readS16At(const CharacterDef& font, int64_t at) {
    if (at < 0 || at + 2 > font.bodyLength) return 0;
    return int16_t(readLe(font.body + at, 2));
}

}  // namespace

int32_t glyphCount(const CharacterDef& font) {
    if (font.kind != kFontKind || !font.body) return 0;
    if (isFont2(font)) return font.font.glyphCount;
    // DefineFont: the first offset says how long the table is.
    const int64_t first = offsetEntry(font, 0);
    // The first outline follows the table directly, so a first offset of 20 means ten 2-byte
    // entries. The test also catches the -1 of an unreadable entry.
    return first < 2 ? 0 : int32_t(first / 2);
}

bool glyphOutline(const CharacterDef& font, uint32_t index, GlyphOutline& out) {
    if (index >= uint32_t(glyphCount(font))) return false;
    const int64_t offset = offsetEntry(font, int32_t(index));
    if (offset < 0 || offset >= font.bodyLength) return false;
    out.data = font.body + offset;
    // The length runs to the end of the tag, not to the next glyph, so the outline's own records
    // must say where it stops.
    out.length = int32_t(font.bodyLength - offset);
    return true;
}

uint16_t fontStyle(const CharacterDef& font) {
    if (isFont2(font)) return font.font.flagsAndLanguage & 0xFF;
    if (!font.font.infoBody || font.font.infoLength < 1) return 0;
    const int32_t flagsAt = 1 + font.font.infoBody[0];
    if (flagsAt >= font.font.infoLength) return 0;
    const uint8_t f = font.font.infoBody[flagsAt];
    // The info record orders its bits differently: 0x06 there, bold and italic, becomes 0x03 here.
    return uint16_t((f & 0x01 ? kFontWideCodes : 0) | (f & 0x02 ? kFontBold : 0) |
                    (f & 0x04 ? kFontItalic : 0) | (f & 0x08 ? kFontShiftJis : 0));
}

const uint8_t* fontName(const CharacterDef& font, int32_t* length) {
    if (length) *length = 0;
    const uint8_t* name = nullptr;
    int32_t size = 0;
    if (isFont2(font)) {
        // The name lies between the flags and the glyph count, before the body.
        if (font.font.nameDistance < 3 || !font.body) return nullptr;
        const uint8_t* lengthByte = font.body - font.font.nameDistance;
        size = lengthByte[0];
        // The distance covers the length byte, the name and the 2-byte glyph count, so a 5-byte
        // name must lie 8 bytes before the body. A mismatch means the length byte can't be relied
        // on.
        if (size + 3 != font.font.nameDistance) return nullptr;
        name = lengthByte + 1;
    } else {
        if (!font.font.infoBody || font.font.infoLength < 1) return nullptr;
        size = font.font.infoBody[0];
        if (1 + size > font.font.infoLength) return nullptr;
        name = font.font.infoBody + 1;
    }
    if (length) *length = size;
    return size ? name : nullptr;
}

int32_t glyphForCode(const CharacterDef& font, uint16_t code) {
    const CodeTable t = codeTableOf(font);
    // An empty table makes high -1, so the loop is skipped and the answer is -1.
    int32_t low = 0, high = t.count - 1;
    while (low <= high) {
        const int32_t mid = (low + high) / 2;
        const uint32_t c = readLe(t.data + int64_t(mid) * t.size, t.size);
        if (c == code) return mid;
        if (c < code) low = mid + 1;
        else high = mid - 1;
    }
    return -1;
}

FontLayout fontLayout(const CharacterDef& font) {
    FontLayout l;
    const int64_t at = layoutStart(font);
    // Ascent, descent and leading take 6 bytes together. If they don't all fit, none is read.
    if (at < 0 || at + 6 > font.bodyLength) return l;
    l.ascent = int32_t(readLe(font.body + at, 2));
    l.descent = int32_t(readLe(font.body + at + 2, 2));
    l.leading = readS16At(font, at + 4);
    return l;
}

int32_t glyphAdvance(const CharacterDef& font, int32_t index) {
    const int64_t at = layoutStart(font);
    if (at < 0 || index < 0 || index >= glyphCount(font)) return 0;
    // Advances follow the three metrics, 2 signed bytes per glyph; one past the tag reads as 0.
    return readS16At(font, at + 6 + int64_t(index) * 2);
}
