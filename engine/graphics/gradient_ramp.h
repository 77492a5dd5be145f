// Gradient ramps: 257 premultiplied colours built from up to eight (ratio, colour) records.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/graphics/fill_source.h"
#include "engine/graphics/gradient_lanes.h"
#include "engine/graphics/pixel_lanes.h"

// Fills ramp (kRampEntries entries of blue, green, red, alpha) from count >= 1 records taken
// in their stored order.
void buildRamp(const GradientRecord* records, int32_t count, uint8_t* ramp);

// Ramp words (0xAARRGGBB) of count pixels from column x of row y of a built gradient source:
// the mapped point stepped along the span from its first pixel, as the span painters do, or
// each pixel's own mapped point, as sampleGradientPixels does.
void rampWordsAlongSpan(const FillSource& source, int32_t x, int32_t y, int32_t count,
                        uint32_t* out, PixelLoops loops);
void rampWordsOfPixels(const FillSource& source, int32_t x, int32_t y, int32_t count,
                       uint32_t* out, PixelLoops loops);

// Kept colours of rows alike (fill_source.h): count columns of ramp words made into a block;
// count columns from column at of a block set into out, or blended over work.
void keepColumns(const uint32_t* words, int32_t count, uint8_t* block);
void setKeptColours(const uint8_t* block, int32_t at, int32_t count, PixelColor* out,
                    PixelLoops loops = kPixelLoops);
void blendKeptColours(const uint8_t* block, int32_t at, int32_t count, PixelColor* work,
                      PixelLoops loops = kPixelLoops);
void blendKeptOverColour(const uint8_t* block, int32_t at, int32_t count, const PixelColor& below,
                         PixelColor* out, PixelLoops loops = kPixelLoops);

// Ramp index of a point in gradient units × 256.
inline int32_t linearIndex(int64_t gx) {
    // Above 0x407FFF the entry would be 257 or more, below -0x400000 negative.
    const int64_t index = (gx >> 15) + 128;
    return int32_t(index < 0 ? 0 : index > 256 ? 256 : index);
}
int32_t radialIndex(int64_t gx, int64_t gy);
// radialIndex, without the length's division while the point lies well inside the ring of
// guess (any value; the last pixel's index is a good one).
int32_t radialIndexNear(int64_t gx, int64_t gy, int32_t guess);
// Ramp index of a squared ring number (0 to 0x10000) along a radial span: the entry i with
// squares[i] <= ring < squares[i + 1] (squares: i * i clamped to 0xFFFF), 256 from 0xFFFF on.
// It is where the walk from the previous pixel's entry through the table of squares ends,
// wherever the walk starts.
int32_t ringIndex(uint32_t ring);

// ringIndex, found by stepping at most two entries either way from a guess (along a span
// the entry changes by about as much from pixel to pixel); farther jumps take the root.
inline int32_t ringIndexNear(uint32_t ring, int32_t guess) {
    if (ring >= 0xFFFF) return 256;
    // Below 0xFFFF the entry is at most 255, since 256 * 256 lies above.
    uint32_t r = guess > 255 ? 255u : guess < 0 ? 0u : uint32_t(guess);
    if (r * r > ring) {
        for (int step = 0; step < 2; ++step) {
            --r;  // r >= 1 while r * r > ring
            if (r * r <= ring) return int32_t(r);
        }
        return ringIndex(ring);
    }
    for (int step = 0; step < 2; ++step) {
        if ((r + 1) * (r + 1) > ring) return int32_t(r);
        ++r;
    }
    return (r + 1) * (r + 1) > ring ? int32_t(r) : ringIndex(ring);
}

// Where pixel row y of a gradient starts: the mapped point of column 0, each product
// truncated on its own.
struct GradientRow {
    int64_t x, y;
};

inline GradientRow gradientRow(const FillSource& source, int32_t y) {
    const FixedMatrix& m = source.matrix;
    const int64_t py = int64_t(y) << 8;
    return {(m.c != 0 ? (int64_t(m.c) * py) >> 16 : 0) + m.tx, ((int64_t(m.d) * py) >> 16) + m.ty};
}

// The widened ramp entry (the colour, then what blending it keeps) of pixel (x, y) of a
// gradient with a ramp: the entry at the pixel's own mapped point, (x << 8, y << 8) through
// the inverse matrix, each product truncated on its own, taking only the products the
// gradient's kind needs.
inline const uint8_t* gradientEntryAt(const FillSource& source, int32_t x, int32_t y) {
    const FixedMatrix& m = source.matrix;
    const int64_t px = int64_t(x) << 8, py = int64_t(y) << 8;
    int64_t gx = ((int64_t(m.a) * px) >> 16) + m.tx;
    if (m.c != 0) gx += (int64_t(m.c) * py) >> 16;
    int32_t index;
    if (source.styleFlags == kStyleRadial) {
        int64_t gy = ((int64_t(m.d) * py) >> 16) + m.ty;
        if (m.b != 0) gy += (int64_t(m.b) * px) >> 16;
        index = radialIndexByFloat(gx, gy);
    } else {
        index = linearIndex(gx);
    }
    return source.ramp + 4 * kRampEntries + kWideEntryBytes * index;
}

// The colour of one pixel of a gradient with a ramp.
inline PixelColor gradientColourAt(const FillSource& source, int32_t x, int32_t y) {
    PixelColor c;
    std::memcpy(&c, gradientEntryAt(source, x, y), sizeof c);
    return c;
}
