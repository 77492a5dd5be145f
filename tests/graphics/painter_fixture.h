// One frame-buffer row and a fill context pointing at it, for painting spans in tests.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/graphics/bitmap.h"
#include "engine/graphics/fill_source.h"
#include "engine/graphics/surface.h"

// Gives a painter one row of memory to draw into and records what reaches the span writer. The row
// sits between two guard zones and starts filled with the guard byte, so a stray or missing write
// shows up as a changed or unchanged byte. Direct painters are checked through the row's bytes,
// while spans passed to the writer callback land in per-column arrays. The helpers below build and
// compare colours and make small bitmaps to paint from.
constexpr int32_t kRowGuard = 16;  // bytes before and after the row that must stay untouched
constexpr uint8_t kGuardByte = 0xA7;

struct PaintRow {
    FillContext context;
    int32_t width;
    int32_t bytesPerPixel;
    std::vector<uint8_t> memory;
    std::vector<PixelColor> written;  // what the writer was handed, by pixel column
    std::vector<int32_t> writtenCount;
    uint8_t map[4096];

    explicit PaintRow(int32_t format = kFormatArgb32, int32_t bytes = 4, int32_t w = 64,
                      uint8_t ditherMode = 0, bool smoothing = true)
        : width(w), bytesPerPixel(bytes), memory(size_t(w * bytes + 2 * kRowGuard), kGuardByte),
          written(size_t(w)), writtenCount(size_t(w)) {
        // Entry 0x888 gives 0x88 ^ 0x80 = 0x08.
        for (int i = 0; i < 4096; ++i) map[i] = uint8_t((i >> 4) ^ (i & 0xF) * 16);
        initFillContext(context, nullptr);
        // The Rasterizer pointer is really this PaintRow; capture casts it back, so nothing may
        // use it as a rasterizer.
        setFillSurface(context, reinterpret_cast<Rasterizer*>(this), capture, format, bytes, map,
                       ditherMode, smoothing);
        setFillRow(context, memory.data() + kRowGuard, 0);
    }
    ~PaintRow() { destroyFillContext(context); }
    // The context is given pointers to this object, its map and its memory, which a copy would
    // still share.
    PaintRow(const PaintRow&) = delete;
    PaintRow& operator=(const PaintRow&) = delete;

    // Every y reuses the same memory, so earlier pixels stay until painted over.
    void onRow(int32_t y) { setFillRow(context, memory.data() + kRowGuard, y); }
    const uint8_t* pixel(int32_t x) const { return memory.data() + kRowGuard + x * bytesPerPixel; }
    uint32_t word16(int32_t x) const { return pixel(x)[0] | pixel(x)[1] << 8; }
    uint32_t word32(int32_t x) const {
        const uint8_t* p = pixel(x);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    // A pixel painted entirely in guard bytes would also count as untouched.
    bool untouched(int32_t x) const {
        for (int32_t i = 0; i < bytesPerPixel; ++i)
            if (pixel(x)[i] != kGuardByte) return false;
        return true;
    }
    bool guardsIntact() const {
        for (int32_t i = 0; i < kRowGuard; ++i) {
            if (memory[size_t(i)] != kGuardByte || memory[memory.size() - 1 - size_t(i)] != kGuardByte)
                return false;
        }
        return true;
    }

    static void capture(Rasterizer* r, int32_t x0, int32_t count, const PixelColor* colours) {
        auto* self = reinterpret_cast<PaintRow*>(r);
        for (int32_t i = 0; i < count; ++i) {
            // No bounds check: x0 + i must lie within 0..width-1.
            self->written[size_t(x0 + i)] = colours[i];
            ++self->writtenCount[size_t(x0 + i)];
        }
    }
};

inline PixelColor rgba(uint16_t r, uint16_t g, uint16_t b, uint16_t a) {
    PixelColor c;
    c.red = r;
    c.green = g;
    c.blue = b;
    c.alpha = a;
    return c;
}

inline bool sameColour(const PixelColor& a, const PixelColor& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// A 32-bit bitmap made of the given 0xAARRGGBB words, row by row.
inline DecodedBitmap* argbBitmap(int32_t width, int32_t height, const std::vector<uint32_t>& words) {
    DecodedBitmap* b = newDecodedBitmap();
    allocateBitmapPixels(*b, kBitmapArgb, width, height);
    for (int32_t i = 0; i < width * height; ++i) {
        uint8_t* p = b->pixels + size_t(i) * 4;
        uint32_t v = words[size_t(i)];
        // Bytes run blue, green, red, alpha: 0xFF102030 is stored as 30 20 10 FF.
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
    }
    return b;
}
