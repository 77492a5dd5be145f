// Device fonts through fontconfig and FreeType. Faces are opened once per file and shared;
// each DeviceFont only remembers its pixel size, set on the face before each use.
#include "platform/device_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <vector>

// Turns a family name into a file through fontconfig, the file into an FT_Face, and UCS-2 text
// into widths or horizontal pixel runs. openDeviceFont does the first two steps and fixes the line
// metrics; deviceTextWidth and drawDeviceText then take one code unit at a time through loadGlyph,
// with no kerning or shaping. The library, the faces and the family matches sit in one static
// FontLibrary without a lock, so calls must come from one thread at a time. Faces stay open when a
// DeviceFont is closed, because other fonts may be using them.
struct DeviceFont {
    FT_Face face = nullptr;
    int32_t pixelSize = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    // Advances by code unit in pages of 256, -1 until measured; a page is made on first use.
    std::vector<std::vector<int16_t>> advancePages = std::vector<std::vector<int16_t>>(256);
};

namespace {

struct OpenFace {
    std::string file;
    int index = 0;
    FT_Face face = nullptr;
};

struct FontLibrary {
    FT_Library library = nullptr;
    // Set when FreeType cannot start: it is not tried again, and faceFor then answers null for
    // every match.
    bool failed = false;
    std::vector<OpenFace> faces;
    std::vector<std::pair<std::string, std::pair<std::string, int>>> matches;  // family -> file
    bool warnedNoCjk = false;
};

FontLibrary& fontLibrary() {
    static FontLibrary lib;
    if (!lib.library && !lib.failed && FT_Init_FreeType(&lib.library) != 0) lib.failed = true;
    return lib;
}

std::pair<std::string, int> matchFamily(const std::string& family) {
    FontLibrary& lib = fontLibrary();
    for (const auto& [name, match] : lib.matches)
        if (name == family) return match;
    std::pair<std::string, int> match{"", 0};
    FcPattern* pattern = FcPatternCreate();
    if (pattern) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        // FcFontMatch needs both substitutions first: they apply the configured aliases and fill
        // in the properties the pattern leaves open. It then gives the closest font, not only an
        // exact match.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* found = FcFontMatch(nullptr, pattern, &result)) {
            FcChar8* file = nullptr;
            int index = 0;
            // The string belongs to the found pattern, so it is copied into match before that
            // pattern is destroyed.
            if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file)
                match.first = reinterpret_cast<const char*>(file);
            // One font file can hold several faces (a collection); the index tells which one was
            // matched.
            if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch) match.second = index;
            FcPatternDestroy(found);
        }
        FcPatternDestroy(pattern);
    }
    // A failed match is kept too, with an empty file name, so fontconfig is asked once for each
    // spelling of a family.
    lib.matches.emplace_back(family, match);
    return match;
}

FT_Face faceFor(const std::pair<std::string, int>& match) {
    FontLibrary& lib = fontLibrary();
    if (lib.failed || match.first.empty()) return nullptr;
    for (const OpenFace& f : lib.faces)
        if (f.file == match.first && f.index == match.second) return f.face;
    FT_Face face = nullptr;
    if (FT_New_Face(lib.library, match.first.c_str(), match.second, &face) != 0) return nullptr;
    // FreeType selects a Unicode charmap itself when the face has one. Any other face gets its
    // first charmap, since without one every lookup would give glyph 0.
    if (!face->charmap && face->num_charmaps > 0) FT_Set_Charmap(face, face->charmaps[0]);
    lib.faces.push_back(OpenFace{match.first, match.second, face});
    // Glyph index 0 means that the face lacks the character. A face that has it leaves the flag
    // alone, so a later face can still bring the warning.
    if (!lib.warnedNoCjk && FT_Get_Char_Index(face, 0x4E2D) == 0) {
        lib.warnedNoCjk = true;
        std::fprintf(stderr,
                     "zintra: fonts: %s has no Chinese characters; they show as boxes "
                     "(install fonts-arphic-uming)\n",
                     match.first.c_str());
    }
    return face;
}

// The width of 0 means the same as the height. Another DeviceFont may have resized the shared face
// since this font's last use, so this has to run before a batch of loads. A null font gives false.
bool activate(DeviceFont* font) {
    return font && FT_Set_Pixel_Sizes(font->face, 0, FT_UInt(font->pixelSize)) == 0;
}

uint32_t codePoint(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit; }

// Loads a character's glyph hinted for one-bit rendering; false when the face fails it.
bool loadGlyph(FT_Face face, uint16_t unit, bool render) {
    // An unmapped character gives index 0, which loads the face's missing-glyph shape instead of
    // failing.
    FT_UInt index = FT_Get_Char_Index(face, codePoint(unit));
    // Measuring and drawing use the same mono target because hinting can change an advance; with
    // different targets the measured width could differ from the drawn one.
    FT_Int32 flags = FT_LOAD_TARGET_MONO | (render ? FT_LOAD_RENDER : 0);
    if (FT_Load_Glyph(face, index, flags) != 0) return false;
    if (render && face->glyph->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO) != 0)
        return false;
    return true;
}

void writeGlyph(const FT_Bitmap& bitmap, int32_t left, int32_t top, int32_t clipLeft,
                int32_t clipTop, int32_t clipRight, int32_t clipBottom, GlyphSpanWriter write,
                void* context) {
    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
    for (uint32_t row = 0; row < bitmap.rows; ++row) {
        const int32_t y = top + int32_t(row);
        if (y < clipTop || y >= clipBottom) continue;
        // The cast keeps the product signed: an unsigned row times a negative pitch would wrap
        // around.
        const unsigned char* bits = bitmap.buffer + int64_t(row) * bitmap.pitch;
        // -1 stands for no open run, which relies on a clip whose left edge is not negative.
        int32_t runStart = -1;
        // One column past the width is visited, always off, so that a run touching the right edge
        // is written too. With left 10, the mono byte 0x6E (01101110) gives two runs: 2 pixels
        // from x 11 and 3 pixels from x 14.
        for (uint32_t col = 0; col <= bitmap.width; ++col) {
            bool on = false;
            if (col < bitmap.width)
                on = mono ? (bits[col >> 3] >> (7 - (col & 7))) & 1 : bits[col] >= 128;
            const int32_t x = left + int32_t(col);
            if (on && x >= clipLeft && x < clipRight) {
                if (runStart < 0) runStart = x;
                continue;
            }
            if (runStart >= 0) write(context, runStart, y, x - runStart);
            runStart = -1;
        }
    }
}

}  // namespace

DeviceFont* openDeviceFont(const std::string& family, int32_t pixelSize) {
    FT_Face face = faceFor(matchFamily(family));
    // Reached when fontconfig named no file or FreeType could not open the one it named.
    if (!face) face = faceFor(matchFamily("sans-serif"));
    if (!face) return nullptr;
    DeviceFont* font = new DeviceFont;
    font->face = face;
    font->pixelSize = std::clamp(pixelSize, 1, 512);
    // A line is one em tall, as the phone's bitmap fonts are: the em is split between ascent
    // and descent in the face's proportions.
    const int64_t above = std::max<int64_t>(face->ascender, 1);
    // FreeType gives the descender as a negative number when it lies below the baseline; a
    // positive one counts as 0.
    const int64_t below = std::max<int64_t>(-int64_t(face->descender), 0);
    // Rounded to the nearest pixel: size 16 with ascender 880 and descender -120 gives (14080 +
    // 500) / 1000 = 14. The descent is the remainder, 2, so the two always add up to the pixel
    // size.
    font->ascent = int32_t((font->pixelSize * above + (above + below) / 2) / (above + below));
    font->descent = font->pixelSize - font->ascent;
    return font;
}

void closeDeviceFont(DeviceFont* font) { delete font; }

int32_t deviceFontPixelSize(const DeviceFont* font) { return font ? font->pixelSize : 0; }
int32_t deviceFontHeight(const DeviceFont* font) { return font ? font->ascent + font->descent : 0; }
int32_t deviceFontAscent(const DeviceFont* font) { return font ? font->ascent : 0; }

int32_t deviceTextWidth(DeviceFont* font, const uint16_t* text, int32_t n) {
    if (!text || n <= 0 || !font) return 0;
    // Fields measure every character of their text at each layout: advances are kept.
    int64_t width = 0;
    bool active = false;  // the face is shared: its size is set before the first load
    for (int32_t i = 0; i < n; ++i) {
        // The high byte picks the page and the low byte the entry: U+4E2D is entry 0x2D of page
        // 0x4E.
        std::vector<int16_t>& page = font->advancePages[text[i] >> 8];
        if (page.empty()) page.assign(256, -1);
        int16_t& advance = page[text[i] & 0xFF];
        // Text whose advances are all known never touches the face. If the size cannot be set, the
        // entry stays -1 and a later call tries again.
        if (advance < 0 && !active && !(active = activate(font))) return 0;
        // Advances come in 1/64 pixel, and adding 32 rounds them: 672 (10.5 pixels) gives 704 >> 6
        // = 11. A glyph that fails to load is stored as 0 and not tried again.
        if (advance < 0)
            advance = loadGlyph(font->face, text[i], false)
                          ? int16_t(std::clamp<long>((font->face->glyph->advance.x + 32) >> 6, 0, 0x7FFF))
                          : 0;
        width += advance;
    }
    return int32_t(std::min<int64_t>(width, INT32_MAX));
}

void drawDeviceText(DeviceFont* font, const uint16_t* text, int32_t n, int32_t x,
                    int32_t baseline, int32_t clipLeft, int32_t clipTop, int32_t clipRight,
                    int32_t clipBottom, GlyphSpanWriter write, void* context) {
    if (!text || n <= 0 || !write || !activate(font)) return;
    int64_t pen = x;
    for (int32_t i = 0; i < n && pen < clipRight; ++i) {
        // A glyph that fails moves the pen by nothing, which matches the 0 that deviceTextWidth
        // counts for it.
        if (!loadGlyph(font->face, text[i], true)) continue;
        // The face has one glyph slot, which the next load overwrites, so the bitmap is written
        // out before the loop goes on.
        const FT_GlyphSlot g = font->face->glyph;
        // A glyph wholly left of the clip is still loaded, because its advance moves the pen, but
        // its pixels are skipped.
        if (pen + g->bitmap_left + int64_t(g->bitmap.width) > clipLeft)
            writeGlyph(g->bitmap, int32_t(pen) + g->bitmap_left, baseline - g->bitmap_top, clipLeft,
                       clipTop, clipRight, clipBottom, write, context);
        pen += (g->advance.x + 32) >> 6;
    }
}

std::string deviceFontFile(const std::string& family) { return matchFamily(family).first; }
