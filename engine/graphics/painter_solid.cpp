// Solid fills: the colour converted once to the frame format and written by truncation.
#include "engine/graphics/fill_painters.h"
#include "engine/graphics/painter_pixels.h"
#include "engine/graphics/painter_simd.h"
#include "engine/graphics/pixel_lanes.h"
#include "engine/graphics/surface.h"

namespace {

// The frame format changed since the painters were chosen: choose again and paint with them.
// Out of line, so that the painters' usual path saves no registers for it.
[[gnu::noinline]] void repaint(FillSource& s, int32_t x0, int32_t x1) {
    // The pointer is read after the check, so the painter that paintersCurrent may just have
    // chosen is the one that runs.
    if (paintersCurrent(s)) s.directPainter(s, x0, x1);
}

// Channels are cut to their top bits, never rounded. Red 255, green 128, blue 64 in 565 gives
// 0xF800 | 0x0400 | 0x0008 = 0xFC08, the same word write565 makes, so solid fills and undithered
// spans match.
uint32_t solidPattern(const PixelColor& c, int32_t format) {
    uint32_t r = c.red & 0xFF, g = c.green & 0xFF, b = c.blue & 0xFF, a = c.alpha & 0xFF;
    switch (format) {
    // The byte is itself the index into the 3-3-2 palette, so no colour map is needed: 255, 128,
    // 64 gives 0xE0 | 0x10 | 1 = 0xF1.
    case kFormatIndexed: return (r & 0xE0) | (g & 0xE0) >> 3 | b >> 6;
    case kFormatRgb444: return (r & 0xF0) << 4 | (g & 0xF0) | b >> 4;
    case kFormatRgb555: return (r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3;
    case kFormatRgb565: return (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3;
    case kFormatBgr24: return b | g << 8 | r << 16;
    default: return a << 24 | r << 16 | g << 8 | b;
    }
}

void solidDirect8(FillSource& s, int32_t x0, int32_t x1) {
    // Both the pattern and the bytes per pixel belong to paintFormat, so on a mismatch nothing may
    // be written before the painters are chosen again.
    if (s.paintFormat != s.context->format) return repaint(s, x0, x1);
    uint8_t* p = s.context->row + x0;
    for (int32_t x = x0; x < x1; ++x) *p++ = uint8_t(s.pattern);
}

void solidDirect16(FillSource& s, int32_t x0, int32_t x1) {
    if (s.paintFormat != s.context->format) return repaint(s, x0, x1);
    uint8_t* p = s.context->row + size_t(x0) * 2;
    const uint16_t v = uint16_t(s.pattern);
    int32_t n = x1 - x0;
#if ZINTRA_PIXEL_LANES
    // Eight or four pixels a store, 32 a loop step (long spans are backgrounds); the last
    // store of a span ends at its end, over pixels already set to the same value.
    using namespace lanes;
    // With n = 45, one loop step leaves 13, the store of eight leaves 5, and the store at end - 16
    // writes those 5 and rewrites 3. That is why p need not move after the store of eight.
    if (n >= 8) {
        const V w = splat16(int16_t(v));
        uint8_t* end = p + 2 * size_t(n);
        for (; n >= 32; n -= 32, p += 64) {
            store(p, w);
            store(p + 16, w);
            store(p + 32, w);
            store(p + 48, w);
        }
        if (n >= 16) {
            store(p, w);
            store(p + 16, w);
            n -= 16, p += 32;
        }
        if (n >= 8) store(p, w), n -= 8;
        if (n > 0) store(end - 16, w);
        return;
    }
    // Four to seven pixels take two half stores that may overlap: for n = 5 they cover pixels 0 to
    // 3 and 1 to 4.
    if (n >= 4) {
        const V w = splat16(int16_t(v));
        storeHalf(p, w);
        storeHalf(p + 2 * size_t(n) - 8, w);
        return;
    }
#endif
    for (; n > 0; --n, p += 2) store16(p, v);
}

void solidDirect24(FillSource& s, int32_t x0, int32_t x1) {
    if (s.paintFormat != s.context->format) return repaint(s, x0, x1);
    uint8_t* p = s.context->row + size_t(x0) * 3;
    for (int32_t x = x0; x < x1; ++x, p += 3) {
        p[0] = uint8_t(s.pattern);
        p[1] = uint8_t(s.pattern >> 8);
        p[2] = uint8_t(s.pattern >> 16);
    }
}

void solidDirect32(FillSource& s, int32_t x0, int32_t x1) {
    if (s.paintFormat != s.context->format) return repaint(s, x0, x1);
    uint8_t* p = s.context->row + size_t(x0) * 4;
    for (int32_t x = x0; x < x1; ++x, p += 4) store32(p, s.pattern);
}

void solidCompose(FillSource& s, int32_t x0, int32_t x1, PixelColor* work) {
    const PixelColor c = s.colour;
    // An opaque colour replaces the work pixels unread, while a transparent one is combined with
    // what they already hold.
    if (!s.transparent) {
        for (int32_t i = 0; i < x1 - x0; ++i) work[i] = c;
    } else {
        blendColourOver(c, x1 - x0, work);
    }
}

void noDirect(FillSource&, int32_t, int32_t) {}
void noCompose(FillSource&, int32_t, int32_t, PixelColor*) {}

}  // namespace

// Painters that do nothing let callers go through both pointers without a null test.
void useNoPainters(FillSource& source) {
    source.directPainter = noDirect;
    source.composePainter = noCompose;
}

void buildSolidPainters(FillSource& source) {
    const FillContext& context = *source.context;
    // Pattern and direct painter must come from the same format, since the painter writes the
    // pattern's low bytes as they are.
    source.pattern = solidPattern(source.colour, context.format);
    source.composePainter = solidCompose;
    switch (context.format) {
    case kFormatIndexed: source.directPainter = solidDirect8; break;
    case kFormatRgb444:
    case kFormatRgb555:
    case kFormatRgb565: source.directPainter = solidDirect16; break;
    case kFormatBgr24: source.directPainter = solidDirect24; break;
    case kFormatArgb32:
    case kFormatArgb32b: source.directPainter = solidDirect32; break;
    // An unknown format paints nothing directly, but composing still works because it does not
    // depend on the frame format.
    default: source.directPainter = noDirect; break;
    }
}
