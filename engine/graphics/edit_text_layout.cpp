// Edit text layout and drawing: character widths, line breaking, scrolling limits, glyph
// outlines with selection and caret, and the device-text image.
#include <algorithm>
#include <cstring>

#include "engine/core/dictionary.h"
#include "engine/core/display_tree.h"
#include "engine/core/host_services.h"
#include "engine/core/player.h"
#include "engine/graphics/bitmap.h"
#include "engine/graphics/edit_text.h"
#include "engine/graphics/font_glyphs.h"

namespace {

// Rebuilds a text field from its text each time it is drawn: buildEditTextEdges runs layoutField,
// then adds glyph outlines if the field has a font, or else one rectangle filled with an image of
// host-drawn text. Layout must go in order, since the host font supplies the widths, the widths
// decide the line starts, and the line count limits the scroll. Results stay in the EditTextField,
// where visibleLines, lineOf and lineEnd read them. Positions are held in twips until a matrix
// takes them to device units, which are finer than pixels by the sample shift.
int32_t sampleShiftOf(const EditTextField& f) {
    if (!f.player) return 0;
    const uint8_t q = f.player->display.qualityMode;
    return q == 1 ? 1 : q == 2 ? 2 : 0;
}

// Takes a matrix that maps to samples down to whole pixels, so with shift 2 a tx of 400 becomes
// 100. The b and c terms are left unshifted; drawing goes ahead only when both are zero.
FixedMatrix pixelMatrixOf(const FixedMatrix& world, int32_t shift) {
    FixedMatrix m = world;
    m.a >>= shift;
    m.d >>= shift;
    m.tx >>= shift;
    m.ty >>= shift;
    return m;
}

// Line break codes 13 and 10 pass through unmasked in a password field, so measure still gives
// them their own treatment.
uint16_t shownCharacter(const EditTextField& f, int32_t i) {
    return (f.flags & kEditPassword) && f.text[i] != 13 && f.text[i] != 10 ? uint16_t('*') : f.text[i];
}

bool usesOutlines(const EditTextField& f) { return f.font != nullptr; }

// Device font at the field's pixel size; made again when the size changes.
void ensureHostFont(EditTextField& f, const FixedMatrix& pixels) {
    // Height in twips times the vertical scale, plus one so it cannot reach zero for a tiny field:
    // 240 * 3276 / 65536 gives 11, so the font is made at 12 pixels.
    const int64_t size = int64_t(f.height) * pixels.d / 65536 + 1;
    const int32_t wanted = int32_t(std::clamp<int64_t>(size, 1, 1 << 16));
    // A null font never matches here, so a failed createFont is tried again at the next layout
    // even though the size was stored.
    if (f.hostFont && f.hostFontSize == wanted) return;
    if (f.hostFont) deleteFont(f.player, f.hostFont);
    f.hostFont = createFont(f.player, wanted);
    f.hostFontSize = wanted;
}

// A host font can come out taller than the field asked for, so its pixel height, at 20 twips each,
// sets a floor: height 240 with a 15 pixel font gives 300.
int32_t effectiveHeight(const EditTextField& f) {
    if (usesOutlines(f) || !f.hostFont) return f.height;
    return std::max(f.height, 20 * fontHeight(f.player, f.hostFont));
}

// Fills charWidths, ascent and lineHeight in twips. Needs the host font in place first when the
// field has no outline font.
void measure(EditTextField& f, const FixedMatrix& pixels) {
    const int32_t h = effectiveHeight(f);
    if (usesOutlines(f)) {
        const FontLayout layout = fontLayout(*f.font);
        f.ascent = int32_t(int64_t(h) * layout.ascent / 1024);
        f.lineHeight = f.ascent + int32_t(int64_t(h) * layout.descent / 1024) + f.leading;
        for (int32_t i = 0; i < f.length; ++i) {
            const int32_t glyph = glyphForCode(*f.font, shownCharacter(f, i));
            // Font metrics are in units of 1/1024 of the height, so an advance of 512 at height
            // 240 is 120 twips. A code with no glyph takes no room.
            f.charWidths[i] = glyph < 0 ? 0 : int32_t(int64_t(h) * glyphAdvance(*f.font, glyph) / 1024);
        }
    } else {
        f.ascent = h;
        f.lineHeight = h + f.leading;
        for (int32_t i = 0; i < f.length; ++i) {
            const uint16_t c = shownCharacter(f, i);
            const int32_t px = c == 13 || c == 10 ? 0 : textWidth(f.player, f.hostFont, &c, 1);
            // Host widths are pixels and are divided by the horizontal scale to get twips: 7
            // pixels at a = 3276 gives 140. A zero or negative scale gives zero width instead of a
            // division by zero.
            f.charWidths[i] = pixels.a > 0 ? int32_t(int64_t(px) * 65536 / pixels.a) : 0;
        }
    }
    // Negative leading could bring this to zero or below, and lines would then stack in place or
    // run upwards.
    if (f.lineHeight <= 0) f.lineHeight = 1;
}

// Appends a line start, doubling the array from 16 entries when it is full. Returns false if
// memory runs out, with the lines added so far still usable.
bool addLine(EditTextField& f, int32_t start) {
    if (f.lineCount == f.lineCapacity) {
        const int32_t grown = f.lineCapacity ? f.lineCapacity * 2 : 16;
        // The result goes to a local first because a failed realloc leaves the old block
        // allocated; overwriting lineStarts would lose it.
        auto* lines = static_cast<int32_t*>(hostRealloc(f.lineStarts, size_t(grown) * sizeof(int32_t)));
        if (!lines) {
            if (f.player) reportError(f.player, kOutOfMemory, kErrorEditText);
            return false;
        }
        f.lineStarts = lines;
        f.lineCapacity = grown;
    }
    f.lineStarts[f.lineCount++] = start;
    return true;
}

// Splits the text in one pass, starting a line after each 13 or 10 and, with word wrap, wherever
// the running width passes the available width. Even empty text gets one line.
void breakLines(EditTextField& f) {
    f.lineCount = 0;
    if (!addLine(f, 0)) return;
    const int64_t available = int64_t(f.textArea.xmax - f.textArea.xmin) - f.leftMargin - f.rightMargin;
    const bool wrap = f.flags & kEditWordWrap;
    int32_t start = 0, lastBreak = -1;
    int64_t x = f.indent;
    for (int32_t i = 0; i < f.length; ++i) {
        const uint16_t c = f.text[i];
        if (c == 13 || c == 10) {
            if (!addLine(f, i + 1)) return;
            start = i + 1;
            lastBreak = -1;
            // The indent belongs to the first line and to lines after a 13, not after a 10;
            // startsWithIndent must follow the same rule or drawing would disagree with the
            // breaks.
            x = c == 13 ? f.indent : 0;
            continue;
        }
        x += f.charWidths[i];
        // The i > start test leaves at least one character on each line, so a character wider than
        // the field cannot produce endless empty lines.
        if (wrap && x > available && i > start) {
            // Breaks after the last space or hyphen of this line, or before the current character
            // if there was none. With widths of 100 and 350 available, "ab cd" overflows at c, so
            // the next line starts at index 3.
            const int32_t next = lastBreak >= start ? lastBreak + 1 : i;
            if (!addLine(f, next)) return;
            start = next;
            lastBreak = -1;
            x = 0;
            // Characters carried down from the old line, up to and including i, have already been
            // passed by the loop, so their widths are summed again for the new line.
            for (int32_t k = start; k <= i; ++k) x += f.charWidths[k];
        }
        // Recorded after the overflow test, so a space that itself overflows is not taken as the
        // break point for its own line.
        if (c == ' ' || c == '-') lastBreak = i;
    }
    // Must come last, because maxScroll depends on the final line count; text that got shorter
    // pulls the scroll position back.
    f.vScroll = std::clamp(f.vScroll, 0, maxScroll(f));
}

bool startsWithIndent(const EditTextField& f, int32_t line) {
    const int32_t start = f.lineStarts[line];
    return start == 0 || f.text[start - 1] == 13;
}

// Where the drawn characters of a line start and end, and the x of the first (twips).
struct LineSpan {
    // Indices into the text with end exclusive; the two are equal when the line has nothing to
    // draw.
    int32_t first = 0, end = 0;
    int64_t x = 0;
};

LineSpan spanOf(const EditTextField& f, int32_t line) {
    LineSpan s;
    const int32_t start = f.lineStarts[line];
    // hScroll counts characters, not twips, and is capped at the line's end so a short line yields
    // an empty span.
    s.first = std::min(start + f.hScroll, lineEnd(f, line));
    const int64_t left = int64_t(f.textArea.xmin) + f.leftMargin + (startsWithIndent(f, line) ? f.indent : 0);
    const int64_t right = int64_t(f.textArea.xmax) - f.rightMargin;
    int64_t x = left;
    s.end = s.first;
    while (s.end < lineEnd(f, line)) {
        // Without word wrap, the first character that would cross the right margin ends the span.
        // Wrapped lines were already fitted by breakLines.
        if (!(f.flags & kEditWordWrap) && x + f.charWidths[s.end] > right) break;
        x += f.charWidths[s.end++];
    }
    const int64_t freeWidth = std::max<int64_t>(0, right - x);
    // Alignment 1 puts all the free width on the left and 2 puts half there, so 100 spare twips
    // move the line by 100 or 50.
    s.x = left + (f.align == 1 ? freeWidth : f.align == 2 ? freeWidth / 2 : 0);
    return s;
}

// Device text has the colour transform baked into its pixels, whereas outlines pass it along to
// addColourSource.
PackedRgba packedOf(const EditTextField& f, const ColorXform& cx) { return cxformApply(cx, f.colour); }

BoundsRect deviceRect(const FixedMatrix& world, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    // Limits of this size keep the narrowing to 32 bits from wrapping, and the difference of two
    // clamped values still fits too.
    auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -0x3FFFFFFF, 0x3FFFFFFF)); };
    return transformRect(world, BoundsRect{clamp32(x0), clamp32(x1), clamp32(y0), clamp32(y1)});
}

// Walks the visible lines and adds, for each character, a selection rectangle if needed and then
// its glyph. Black and white sources are made on first use and take an identity colour transform,
// so selection and caret ignore the field's tint.
void drawOutlines(GlyphBuild& b, EditTextField& f, const FixedMatrix& world, const ColorXform& cx) {
    FillSource* colour = addColourSource(b, f.colour, cx);
    FillSource* white = nullptr;
    FillSource* black = nullptr;
    const int32_t selFrom = std::min(f.anchor, f.cursor), selTo = std::max(f.anchor, f.cursor);
    const int32_t h = effectiveHeight(f);
    const bool caret = f.hasFocus && f.player && f.player->caret.phase && selFrom == selTo;
    const int32_t last = std::min(f.lineCount, f.vScroll + visibleLines(f));
    for (int32_t line = f.vScroll; line < last && !b.failed; ++line) {
        const LineSpan s = spanOf(f, line);
        const int64_t top = int64_t(f.textArea.ymin) + int64_t(line - f.vScroll) * f.lineHeight;
        const int64_t baseline = top + f.ascent;
        int64_t x = s.x;
        // Runs one step past the last character so a caret at the end of the line is drawn; the
        // break below stops before that index is read as text.
        for (int32_t i = s.first; i <= s.end; ++i) {
            if (caret && i == f.cursor) {
                if (!black) black = addColourSource(b, 0xFF000000u, ColorXform{});
                addDeviceRectangle(b, deviceRect(world, x, top, x + 20, top + f.lineHeight), black);
            }
            if (i == s.end) break;
            const bool selected = i >= selFrom && i < selTo;
            if (selected) {
                if (!black) black = addColourSource(b, 0xFF000000u, ColorXform{});
                if (!white) white = addColourSource(b, 0xFFFFFFFFu, ColorXform{});
                addDeviceRectangle(b, deviceRect(world, x, top, x + f.charWidths[i], top + f.lineHeight), black);
            }
            const int32_t glyph = glyphForCode(*f.font, shownCharacter(f, i));
            if (glyph >= 0)
                addGlyph(b, *f.font, uint32_t(glyph),
                         glyphMatrix(h, int32_t(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2)),
                                     int32_t(std::clamp<int64_t>(baseline, INT32_MIN / 2, INT32_MAX / 2)), world),
                         selected ? white : colour);
            x += f.charWidths[i];
        }
    }
}

// ---- device text ----

bool idTaken(LoadedMovie& movie, uint16_t id) {
    // Each image needs two neighbouring ids, the bitmap at id and the shape at id + 1, so both
    // must be free.
    return findCharacter(movie, id) || findCharacter(movie, uint16_t(id + 1));
}

void releaseBitmapUse(DecodedBitmap* bitmap) { dropBitmap(bitmap); }

// The generated bitmap and shape characters that show the image.
bool registerImage(EditTextField& f) {
    if (f.imageId || !f.node || !f.node->character || !f.node->character->owner) return f.imageId != 0;
    LoadedMovie& movie = *f.node->character->owner;
    int32_t made = 0;
    for (EditTextField* o = f.player->editTexts.head; o; o = o->next)
        if (o != &f && o->imageId) ++made;
    // Guesses a slot from the number of other fields with images, so three of them give the first
    // id plus 6. If that pair is taken or too high, the loop below searches upwards from the first
    // id in steps of two.
    uint32_t id = kFirstImageId + 2u * uint32_t(made);
    if (id > 65504 || idTaken(movie, uint16_t(id)))
        for (id = kFirstImageId; id <= 65504 && idTaken(movie, uint16_t(id)); id += 2) {}
    if (id > 65504) return false;
    CharacterDef* bitmap = defineCharacter(movie, uint16_t(id));
    CharacterDef* shape = bitmap ? defineCharacter(movie, uint16_t(id + 1)) : nullptr;
    if (!bitmap || !shape) {
        // The pair is registered whole or not at all, so a bitmap character without its shape is
        // removed again.
        if (bitmap) freeCharacter(movie, uint16_t(id));
        return false;
    }
    bitmap->kind = kBitmapKind;
    // The bitmap character holds its own use of the image, given back through releaseBitmapUse, in
    // addition to the field's.
    retainBitmap(f.image);
    bitmap->bitmap.decoded = f.image;
    bitmap->bitmap.releaseDecoded = releaseBitmapUse;
    shape->kind = kShapeKind;
    shape->bounds = f.bounds;
    f.imageId = uint16_t(id);
    return true;
}

// Keeps the same bitmap object when the size changes and remakes its pixels, so the registered
// character goes on pointing at it.
bool ensureImage(EditTextField& f, int32_t width, int32_t height) {
    if (f.image && f.imageWidth == width && f.imageHeight == height) return true;
    if (!f.image && !(f.image = newDecodedBitmap())) return false;
    if (!makeGeneratedBitmap(*f.image, width, height)) return false;
    // Stored only once the pixels exist, because the drawing loops use these sizes as their
    // bounds.
    f.imageWidth = width;
    f.imageHeight = height;
    return registerImage(f);
}

uint32_t* imageRow(EditTextField& f, int32_t y) {
    return reinterpret_cast<uint32_t*>(f.image->pixels + int64_t(y) * f.image->rowBytes);
}

// Applies fn to the words of columns [x0, x1) of rows [y0, y1) inside the image.
template <class Fn>
void eachWord(EditTextField& f, int64_t x0, int64_t y0, int64_t x1, int64_t y1, Fn fn) {
    const int32_t left = int32_t(std::clamp<int64_t>(x0, 0, f.imageWidth));
    const int32_t right = int32_t(std::clamp<int64_t>(x1, 0, f.imageWidth));
    const int32_t top = int32_t(std::clamp<int64_t>(y0, 0, f.imageHeight));
    const int32_t bottom = int32_t(std::clamp<int64_t>(y1, 0, f.imageHeight));
    for (int32_t y = top; y < bottom; ++y) {
        uint32_t* row = imageRow(f, y);
        for (int32_t x = left; x < right; ++x) fn(row[x]);
    }
}

// Draws each line through the host into a scratch block, merges it into the image, then marks
// selection and caret. Until the final pass, a zero top byte means a word is still raw host output
// or background; a nonzero one means its colour is settled.
void drawDeviceText(EditTextField& f, const FixedMatrix& pixels, PackedRgba colour) {
    std::memset(f.image->pixels, 0, size_t(f.image->rowBytes) * size_t(f.imageHeight));
    const bool blackText = (colour & 0xFFFFFF) == 0;
    // A zero word stands for background, so black text would be lost in it; it is drawn white and
    // turned black in the final pass.
    const uint32_t drawColour = blackText ? 0xFFFFFFu : (colour & 0xFFFFFF);
    const BoundsRect origin = transformRect(pixels, f.bounds);
    // Gives pixels counted from the image's left edge. At a = 3277, 200 twips become 10 before the
    // offset is added.
    auto px = [&](int64_t twips) { return (twips * pixels.a >> 16) + pixels.tx - origin.xmin; };
    auto py = [&](int64_t twips) { return (twips * pixels.d >> 16) + pixels.ty - origin.ymin; };
    const int32_t selFrom = std::min(f.anchor, f.cursor), selTo = std::max(f.anchor, f.cursor);
    const bool caret = f.hasFocus && f.player->caret.phase && selFrom == selTo;
    const int32_t last = std::min(f.lineCount, f.vScroll + visibleLines(f));
    uint16_t shown[256];
    for (int32_t line = f.vScroll; line < last; ++line) {
        const LineSpan s = spanOf(f, line);
        const int64_t top = int64_t(f.textArea.ymin) + int64_t(line - f.vScroll) * f.lineHeight;
        const int64_t rowTop = py(top), rowBottom = py(top + f.lineHeight);
        int64_t left = px(s.x);
        if ((f.flags & kEditBorder) && f.align == 0) left += 2;
        const int64_t right = px(int64_t(f.textArea.xmax) - f.rightMargin);
        // The shown buffer limits one line to 256 characters handed to the host.
        const int32_t n = std::min(s.end - s.first, int32_t(sizeof shown / sizeof shown[0]));
        for (int32_t i = 0; i < n; ++i) shown[i] = shownCharacter(f, s.first + i);
        // At least one pixel wide even if the text starts beyond the right margin, and no wider
        // than the image, which also bounds the scratch allocation.
        const int64_t w = std::min<int64_t>(std::max<int64_t>(right, left + 1) - left, f.imageWidth);
        const int64_t h = std::min<int64_t>(rowBottom - rowTop, f.imageHeight);
        if (n > 0 && w > 0 && h > 0) {
            auto* words = static_cast<uint32_t*>(hostAlloc(size_t(w * h) * sizeof(uint32_t)));
            if (words) {
                HostRect rect{0, 0, int32_t(w), int32_t(h)};
                const int32_t align = f.align == 1 ? 1 : f.align == 2 ? 2 : 0;
                if (drawText(f.player, f.hostFont, rect, shown, n, drawColour, align, 1, words) > 0) {
                    for (int64_t y = 0; y < h; ++y) {
                        const int64_t iy = rowTop + y;
                        if (iy < 0 || iy >= f.imageHeight) continue;
                        uint32_t* row = imageRow(f, int32_t(iy));
                        for (int64_t x = 0; x < w; ++x) {
                            const int64_t ix = left + x;
                            // Zero words are skipped so this line's background does not erase
                            // pixels a neighbouring line has already drawn.
                            if (ix >= 0 && ix < f.imageWidth && words[y * w + x]) row[ix] = words[y * w + x];
                        }
                    }
                }
                hostFree(words);
            } else {
                reportError(f.player, kOutOfMemory, kErrorEditText);
            }
        }
        // Selection and caret columns, measured the way the host measures.
        int64_t x = left;
        for (int32_t i = s.first; i <= s.end; ++i) {
            if (caret && i == f.cursor)
                eachWord(f, x, rowTop, x + 1, rowBottom, [](uint32_t& p) { p = 0xFF000000u; });
            if (i == s.end) break;
            const uint16_t c = shownCharacter(f, i);
            const int64_t cw = textWidth(f.player, f.hostFont, &c, 1);
            if (i >= selFrom && i < selTo)
                eachWord(f, x, rowTop, x + cw, rowBottom, [blackText](uint32_t& p) {
                    // For black text, a fully white glyph word becomes opaque white and a blank
                    // word opaque black; the set top byte then makes the final pass leave them
                    // alone.
                    if ((p >> 24) == 0 && blackText && (p & 0xFFFFFF) == 0xFFFFFF) p = 0xFFFFFFFFu;
                    else if ((p >> 24) == 0) p = 0xFF000000u;
                });
            x += cw;
        }
    }
    for (int32_t y = 0; y < f.imageHeight; ++y) {
        uint32_t* row = imageRow(f, y);
        for (int32_t x = 0; x < f.imageWidth; ++x) {
            uint32_t& p = row[x];
            if (p >> 24) continue;
            // Only words with a full low byte become black, so 0x00FFFFFF turns into 0xFF000000
            // while a grey edge such as 0x007F7F7F becomes transparent.
            if (blackText) p = (p & 0xFF) == 0xFF ? 0xFF000000u : 0;
            else p = (p & 0xFFFFFF) ? (0xFF000000u | p) : 0;
        }
    }
}

void drawDevice(GlyphBuild& b, EditTextField& f, const FixedMatrix& world, const FixedMatrix& pixels,
                const ColorXform& cx) {
    const BoundsRect device = transformRect(pixels, f.bounds);
    const int64_t width = int64_t(device.xmax) - device.xmin, height = int64_t(device.ymax) - device.ymin;
    // Each side is checked before the product, and the host font before any drawing that would use
    // it.
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
        width * height > kMaxBitmapPixels || !f.hostFont)
        return;
    if (!ensureImage(f, int32_t(width), int32_t(height))) {
        reportError(f.player, kOutOfMemory, kErrorEditText);
        return;
    }
    drawDeviceText(f, pixels, packedOf(f, cx));
    // The image is sized in pixels but placed with the world matrix, so it covers the field at
    // sample resolution.
    addImageRectangle(b, transformRect(world, f.bounds), f.image);
}

}  // namespace

void layoutField(EditTextField& f, const FixedMatrix& world) {
    const FixedMatrix pixels = pixelMatrixOf(world, sampleShiftOf(f));
    if (!usesOutlines(f) && f.player) ensureHostFont(f, pixels);
    measure(f, pixels);
    breakLines(f);
}

// Counts lines whose baseline fits: the first needs just the ascent, each further one a full line
// height. An area 1000 high with ascent 200 and line height 250 gives 800 / 250 + 1 = 4. The
// result is at least 1.
int32_t visibleLines(const EditTextField& f) {
    const int32_t lineHeight = std::max(f.lineHeight, 1);
    const int64_t room = int64_t(f.textArea.ymax - f.textArea.ymin) - f.ascent;
    return int32_t(std::max<int64_t>(1, (room < 0 ? 0 : room) / lineHeight + 1));
}

int32_t maxScroll(const EditTextField& f) { return std::max(0, f.lineCount - visibleLines(f)); }

int32_t lineOf(const EditTextField& f, int32_t index) {
    int32_t line = 0;
    for (int32_t low = 0, high = f.lineCount - 1; low <= high;) {
        const int32_t mid = (low + high) / 2;
        if (f.lineStarts[mid] <= index) line = mid, low = mid + 1;
        else high = mid - 1;
    }
    return line;
}

int32_t lineEnd(const EditTextField& f, int32_t line) {
    if (line + 1 >= f.lineCount) return f.length;
    const int32_t next = f.lineStarts[line + 1];
    return next > 0 && (f.text[next - 1] == 13 || f.text[next - 1] == 10) ? next - 1 : next;
}

void buildEditTextEdges(GlyphBuild& b, DisplayNode& node, const FixedMatrix& world,
                        const ColorXform& cx) {
    EditTextField* field = node.editText;
    if (!field || !field->player) return;
    EditTextField& f = *field;
    if (world.b != 0 || world.c != 0) {
        // Rotated or skewed fields are not drawn.
        if (f.hostFont) deleteFont(f.player, f.hostFont);
        // Cleared so that ensureHostFont makes a new font once the field is upright again, rather
        // than using or deleting the old one.
        f.hostFont = nullptr;
        return;
    }
    const FixedMatrix pixels = pixelMatrixOf(world, b.sampleShift);
    layoutField(f, world);
    if (usesOutlines(f)) drawOutlines(b, f, world, cx);
    else drawDevice(b, f, world, pixels, cx);
    if (f.flags & kEditBorder) {
        FillSource* black = addColourSource(b, 0xFF000000u, ColorXform{});
        // The frame is one pixel thick measured in samples, so shift 2 gives 4. It follows the
        // field's bounds, not the text area.
        addDeviceFrame(b, transformRect(world, f.bounds), 1 << b.sampleShift, black);
    }
}
