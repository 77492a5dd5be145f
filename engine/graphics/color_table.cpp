// Colour-transform tables for bitmap fills.
#include "engine/graphics/color_table.h"

#include "engine/graphics/painter_pixels.h"

namespace {

// Entry i = clamp(add + i·mul / 256), as a running sum of mul from add·256.
void fillChannel(uint8_t* table, int32_t mul, int32_t add) {
    // The sum carries 8 fraction bits: with mul 128 and add 10, entry 100 is (2560 + 12800) >> 8 =
    // 60.
    int32_t sum = add * 256;
    for (int32_t i = 0; i < 256; ++i, sum += mul) {
        int32_t v = sum >> 8;
        table[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

uint32_t clampChannel(uint32_t v) { return v > 255 ? 255 : v; }

}  // namespace

// A part whose flag is missing counts as mul 256 or add 0, which leaves the channel unchanged.
void buildColorTable(ColorTable& table, const ColorXform& cx, bool transparent) {
    const bool mul = (cx.flags & kCxHasMul) != 0;
    const bool add = (cx.flags & kCxHasAdd) != 0;
    auto m = [mul](int16_t v) { return mul ? int32_t(v) : 256; };
    auto a = [add](int16_t v) { return add ? int32_t(v) : 0; };
    fillChannel(table.red, m(cx.rMul), a(cx.rAdd));
    fillChannel(table.green, m(cx.gMul), a(cx.gAdd));
    fillChannel(table.blue, m(cx.bMul), a(cx.bAdd));
    fillChannel(table.alpha, m(cx.aMul), a(cx.aAdd));
    table.unpremultiply = (m(cx.aMul) < 256 || a(cx.aAdd) < 0 || transparent) ? 1 : 0;
}

PixelColor applyColorTable(const ColorTable& table, PixelColor c) {
    uint32_t r = clampChannel(c.red), g = clampChannel(c.green), b = clampChannel(c.blue);
    uint32_t a = clampChannel(c.alpha);
    // Here the colours go through the tables still premultiplied.
    if (!table.unpremultiply) {
        return makeColour(table.red[r], table.green[g], table.blue[b], table.alpha[a]);
    }
    // Alpha 0 cannot be divided by, so the colour counts as black; an alpha add can still make it
    // visible.
    if (a == 0) {
        r = g = b = 0;
    } else {
        // A colour channel above alpha (not valid premultiplied data) saturates.
        uint32_t k = 65280 / a;
        r = clampChannel(r * k >> 8);
        g = clampChannel(g * k >> 8);
        b = clampChannel(b * k >> 8);
    }
    uint32_t alpha = table.alpha[a];
    if (alpha == 0) return makeColour(0, 0, 0, 0);
    // Multiplying by alpha + 1 keeps full alpha exact: 255 * 256 >> 8 = 255. With unchanged
    // tables, red 64 at alpha 128 becomes 127 above and 127 * 129 >> 8 = 63 here, one lost to
    // rounding.
    return makeColour(uint32_t(table.red[r]) * (alpha + 1) >> 8,
                      uint32_t(table.green[g]) * (alpha + 1) >> 8,
                      uint32_t(table.blue[b]) * (alpha + 1) >> 8, alpha);
}
