// Gradient ramp entries eight pixels at a time: indices computed in lanes, then the entries read
// as words or as colours set into or blended over a work row.
#include "engine/graphics/gradient_lanes.h"

#include <algorithm>
#include <cstdlib>

#include "engine/graphics/gradient_ramp.h"
#include "engine/graphics/painter_pixels.h"
#include "engine/graphics/painter_simd.h"
#include "engine/graphics/pixel_lanes.h"

#if ZINTRA_PIXEL_LANES

namespace {

using namespace lanes;

// Mapped coordinates within this reach fit 32-bit lanes with room for a step of four pixels.
constexpr int64_t kLaneReach = int64_t(1) << 30;

inline bool inReach(int64_t v) { return v > -kLaneReach && v < kLaneReach; }
// Fractions of 16.16 steps stay below 2^32 over spans shorter than this.
inline bool laneCount(int32_t count) { return count > 0 && count < (1 << 24); }

// The ramp words of the first n of eight entry indices (16-bit lanes, each within 0..256 also
// in lanes past the span's end).
ZINTRA_LANES_INLINE void readEntries(const uint8_t* ramp, V indices, uint32_t* out, int32_t n) {
    alignas(16) uint16_t offset[8];  // bytes into the ramp
    store(offset, shiftLeft16(indices, 2));
    if (n >= 8) {
        out[0] = load32(ramp + offset[0]);
        out[1] = load32(ramp + offset[1]);
        out[2] = load32(ramp + offset[2]);
        out[3] = load32(ramp + offset[3]);
        out[4] = load32(ramp + offset[4]);
        out[5] = load32(ramp + offset[5]);
        out[6] = load32(ramp + offset[6]);
        out[7] = load32(ramp + offset[7]);
    } else {
        for (int32_t k = 0; k < n; ++k) out[k] = load32(ramp + offset[k]);
    }
}

// The first n of eight ramp entries (indices in 16-bit lanes) as widened colours set into
// work, or blended over it.
template <bool kBlend>
ZINTRA_LANES_INLINE void putColours(const uint8_t* colours, V indices, PixelColor* work, int32_t n) {
    using painterLanes::blendTwoKeeping;
    static_assert(kWideEntryBytes == 16);
    alignas(16) uint16_t offset[8];  // bytes into the widened ramp
    store(offset, shiftLeft16(indices, 4));
    auto pair = [&](int32_t k) {
        const uint8_t* e0 = colours + offset[k];
        const uint8_t* e1 = colours + offset[k + 1];
        if constexpr (kBlend) {
            // The two entries' colours, then what blending them keeps.
            store(work + k, blendTwoKeeping(loadHalves(e0, e1), loadHalves(e0 + 8, e1 + 8), load(work + k)));
        } else {
            store(work + k, loadHalves(e0, e1));
        }
    };
    if (n >= 8) {
        pair(0);
        pair(2);
        pair(4);
        pair(6);
        return;
    }
    // Fewer than eight: the whole pairs, then the lone last one.
    switch (n >> 1) {
    case 3: pair(4); [[fallthrough]];
    case 2: pair(2); [[fallthrough]];
    case 1: pair(0); break;
    default: break;
    }
    if (n & 1) {
        const int32_t k = n - 1;
        const uint8_t* entry = colours + offset[k];
        V c = loadHalf(entry);
        storeHalf(work + k, kBlend ? blendTwoKeeping(c, loadHalf(entry + 8), loadHalf(work + k)) : c);
    }
}

// Hands each group of eight indices to the sink's form of output; next(false) may leave the
// upper four lanes of the group without meaning when the span ends within the lower four.
template <class NextIndices>
ZINTRA_LANES_INLINE void putAll(const uint8_t* ramp, int32_t count, RampSink sink, NextIndices next) {
    const uint8_t* colours = ramp + 4 * kRampEntries;
    // Whole groups of eight first, then the group the span ends in.
    const int32_t whole = count & ~7;
    if (sink.way == RampSink::kWords) {
        uint32_t* words = static_cast<uint32_t*>(sink.out);
        for (int32_t i = 0; i < whole; i += 8) readEntries(ramp, next(true), words + i, 8);
        if (whole < count) readEntries(ramp, next(count - whole > 4), words + whole, count - whole);
        return;
    }
    PixelColor* work = static_cast<PixelColor*>(sink.out);
    if (sink.way == RampSink::kBlend) {
        for (int32_t i = 0; i < whole; i += 8) putColours<true>(colours, next(true), work + i, 8);
        if (whole < count) putColours<true>(colours, next(count - whole > 4), work + whole, count - whole);
    } else {
        for (int32_t i = 0; i < whole; i += 8) putColours<false>(colours, next(true), work + i, 8);
        if (whole < count) putColours<false>(colours, next(count - whole > 4), work + whole, count - whole);
    }
}

// Four values v + i · step (i = 0..3) and the step of four, in 32-bit lanes (wrapping; exact
// while the values are in reach).
struct Stepped {
    V value, step;
};

ZINTRA_LANES_INLINE Stepped stepped(int64_t v, int64_t step) {
    const V s = splat32(int32_t(step));
    const V steps = add32(add32(moveUp32<1>(s), moveUp32<2>(s)), moveUp32<3>(s));  // 0, s, 2s, 3s
    return {add32(splat32(int32_t(uint32_t(uint64_t(v)))), steps), shiftLeft32(s, 2)};
}

inline V next(Stepped& s) {
    V v = s.value;
    s.value = add32(s.value, s.step);
    return v;
}

// The values ((k · (x + i)) >> 8) + row, i = 0, 1, ..., four at a time: k · x is split once
// into 256 · whole + fraction, and only fraction + k · i steps, exact in 32-bit lanes while
// |k| · (i + 8) stays within kStepReach.
constexpr int64_t kStepReach = (int64_t(1) << 31) - 512;

struct PixelMap {
    V whole;
    Stepped part;
};

ZINTRA_LANES_INLINE PixelMap pixelMap(int32_t k, int32_t x, int64_t row) {
    const int64_t base = int64_t(k) * x;
    return {splat32(int32_t((base >> 8) + row)), stepped(base & 255, k)};
}

inline V next(PixelMap& m) { return add32(m.whole, shiftRightSigned32(next(m.part), 8)); }

// Whether a span of count pixels with steps k and k2 keeps its steps exact in lanes (steps of
// more than two rings per pixel, which only the one-pixel loops take, fail).
inline bool stepsInReach(int32_t k, int32_t k2, int32_t count) {
    const int64_t most = std::max(std::abs(int64_t(k)), std::abs(int64_t(k2)));
    return most * (int64_t(count) + 8) <= kStepReach;
}

// With steps in reach, a span's coordinates (lanes past its end too) lie within 2^23 of its
// first: a first coordinate this far inside the lanes' reach keeps them all in it.
inline bool firstInReach(int64_t v) { return v > -(kLaneReach - (1 << 23)) && v < kLaneReach - (1 << 23); }

// Where the span's first and last mapped coordinate are in reach, every one between is.
inline bool spanInReach(int64_t first, int64_t step, int32_t count) {
    return inReach(first) && inReach(first + step * (count - 1));
}

inline int64_t pixelMapAt(int32_t k, int64_t x, int64_t row) { return ((int64_t(k) * x) >> 8) + row; }

// Linear entry indices of two groups of four coordinates: (g >> 15) + 128, within 0..256.
ZINTRA_LANES_INLINE V linearIndices(V g0, V g1) {
    const V offset = splat32(128);
    V i = narrowSaturated16(add32(shiftRightSigned32(g0, 15), offset),
                            add32(shiftRightSigned32(g1, 15), offset));
    return min16(max16(i, zero()), splat16(256));
}

// Radial entry indices by the squares of the whole-ring coordinates (x, y) (g >> 14 each):
// floor(sqrt(x² + y²)), 256 from 0xFFFF on. Coordinates beyond ±257 square past that, so
// they are held there; the float root is exact here, as no sum reaches 2^18.
inline V ringIndicesOfPairs(V xy) {
    V m = multiplyAddPairs16(xy, xy);
    V root = toInt(sqrtF(toFloat(m)));
    return select(greater32(m, splat32(0xFFFE)), splat32(256), root);
}

ZINTRA_LANES_INLINE V ringIndices(V gx0, V gx1, V gy0, V gy1) {
    const V low = splat16(-257), high = splat16(257);
    V x = min16(max16(narrowSaturated16(shiftRightSigned32(gx0, 14), shiftRightSigned32(gx1, 14)), low), high);
    V y = min16(max16(narrowSaturated16(shiftRightSigned32(gy0, 14), shiftRightSigned32(gy1, 14)), low), high);
    return narrowSaturated16(ringIndicesOfPairs(interleaveLow16(x, y)),
                             ringIndicesOfPairs(interleaveHigh16(x, y)));
}

// radialIndex of four points: the float length decides the ring wherever VectorLength's
// length (within the bounds above of the true length L) surely falls in one ring, given the
// float length's own error (a few parts in 10^7 of L); nearer a ring end, and only there, the
// integer length decides. In rings, VectorLength's lies between L · kRingLow - kRingEnd and
// L · kRingHigh + kRingEnd, with room for the float operations' roundings. Points far out
// have float lengths past the last ring, as their integer ones are.
constexpr float kRingLow = float((1.0 - kLengthBelow - 1e-6) / 16384.0);
constexpr float kRingHigh = float((1.0 + kLengthAbove + 1e-6) / 16384.0);
constexpr float kRingEnd = 2.0f / 16384.0f;

// The lanes flagged in unsure take the integer length's ring.
[[gnu::noinline]] V integerRings(V gx, V gy, V rings, V unsure) {
    alignas(16) int32_t x[4], y[4], i[4], u[4];
    store(x, gx);
    store(y, gy);
    store(i, rings);
    store(u, unsure);
    for (int k = 0; k < 4; ++k)
        if (u[k]) i[k] = radialIndex(x[k], y[k]);
    return load(i);
}

// yy: the square of gy's float.
ZINTRA_LANES_INLINE V radialIndices4(V gx, V gy, F yy) {
    F fx = toFloat(gx);
    // The ring is sure where both bounds truncate to it. Lengths next to 0 are sure too, as
    // no ring ends below 0.
    F length = sqrtF(addF(mulF(fx, fx), yy));
    V low = toInt(subF(mulF(length, splatF(kRingLow)), splatF(kRingEnd)));
    V sure = equal32(low, toInt(addF(mulF(length, splatF(kRingHigh)), splatF(kRingEnd))));
    return topBits8(sure) == 0xFFFF ? low : integerRings(gx, gy, low, bitAndNot(sure, splat32(-1)));
}

ZINTRA_LANES_INLINE V radialIndices4(V gx, V gy) {
    const F fy = toFloat(gy);
    return radialIndices4(gx, gy, mulF(fy, fy));
}

}  // namespace

int32_t radialIndexByFloat(int64_t gx, int64_t gy) {
    // Float coordinates are exact below 2^24; points farther out go the integer way.
    if (gx <= -(1 << 24) || gx >= (1 << 24) || gy <= -(1 << 24) || gy >= (1 << 24)) return radialIndex(gx, gy);
    const float fx = float(gx), fy = float(gy);
    // As in lanes: sure where both bounds of the ring give the same one.
    const float length = sqrtOne(fx * fx + fy * fy);
    const int32_t ring = int32_t(length * kRingLow - kRingEnd);
    if (ring != int32_t(length * kRingHigh + kRingEnd)) return radialIndex(gx, gy);
    return ring > 256 ? 256 : ring;
}

int32_t linearSteppedInLanes(const uint8_t* ramp, int64_t gx, int64_t dx, int32_t count,
                             RampSink sink) {
    if (!laneCount(count) || !spanInReach(gx, dx, count)) return 0;
    Stepped g = stepped(gx, dx);
    putAll(ramp, count, sink, [&](bool) ZINTRA_LANES_LAMBDA {
        V g0 = next(g);
        return linearIndices(g0, next(g));
    });
    return count;
}

int32_t radialSteppedInLanes(const uint8_t* ramp, int64_t gx, int64_t gy, int64_t dx, int64_t dy,
                             int32_t count, RampSink sink) {
    if (!laneCount(count) || !spanInReach(gx, dx, count) || !spanInReach(gy, dy, count)) return 0;
    Stepped x = stepped(gx, dx), y = stepped(gy, dy);
    putAll(ramp, count, sink, [&](bool) ZINTRA_LANES_LAMBDA {
        V x0 = next(x), y0 = next(y);
        V x1 = next(x), y1 = next(y);
        return ringIndices(x0, x1, y0, y1);
    });
    return count;
}

int32_t linearOfPixelsInLanes(const uint8_t* ramp, int32_t a, int32_t x, int64_t rowX,
                              int32_t count, RampSink sink) {
    if (!laneCount(count) || !stepsInReach(a, 0, count) || !firstInReach(pixelMapAt(a, x, rowX))) return 0;
    PixelMap g = pixelMap(a, x, rowX);
    putAll(ramp, count, sink, [&](bool) ZINTRA_LANES_LAMBDA {
        V g0 = next(g);
        return linearIndices(g0, next(g));
    });
    return count;
}

namespace {

ZINTRA_LANES_INLINE int32_t radialOfPixels(const uint8_t* ramp, int32_t a, int32_t b, int32_t x, int64_t rowX,
                                           int64_t rowY, int32_t count, RampSink sink) {
    if (!laneCount(count) || !stepsInReach(a, b, count) || !firstInReach(pixelMapAt(a, x, rowX)) ||
        !firstInReach(pixelMapAt(b, x, rowY)))
        return 0;
    if (b == 0) {
        // Unrotated: one gradient row, whose y and its square serve every pixel.
        PixelMap gx = pixelMap(a, x, rowX);
        const V gy = splat32(int32_t(rowY));
        const F fy = toFloat(gy), yy = mulF(fy, fy);
        putAll(ramp, count, sink, [&](bool eight) ZINTRA_LANES_LAMBDA {
            V rings = radialIndices4(next(gx), gy, yy), upper = rings;
            if (eight) upper = radialIndices4(next(gx), gy, yy);
            return min16(narrowSaturated16(rings, upper), splat16(256));
        });
        return count;
    }
    PixelMap gx = pixelMap(a, x, rowX), gy = pixelMap(b, x, rowY);
    putAll(ramp, count, sink, [&](bool eight) ZINTRA_LANES_LAMBDA {
        V x0 = next(gx), y0 = next(gy);
        V rings = radialIndices4(x0, y0), upper = rings;
        if (eight) {
            V x1 = next(gx), y1 = next(gy);
            upper = radialIndices4(x1, y1);
        }
        return min16(narrowSaturated16(rings, upper), splat16(256));
    });
    return count;
}

}  // namespace

int32_t radialOfPixelsInLanes(const uint8_t* ramp, int32_t a, int32_t b, int32_t x, int64_t rowX,
                              int64_t rowY, int32_t count, RampSink sink) {
    return radialOfPixels(ramp, a, b, x, rowX, rowY, count, sink);
}

void blendRadialPixels(FillSource& source, int32_t x, int32_t y, int32_t count, PixelColor* work) {
    const FixedMatrix& m = source.matrix;
    const GradientRow row = gradientRow(source, y);
    if (radialOfPixels(source.ramp, m.a, m.b, x, row.x, row.y, count, RampSink{work, RampSink::kBlend}) == 0)
        blendGradientPixels(source, x, y, count, work);
}

#else

int32_t radialIndexByFloat(int64_t gx, int64_t gy) { return radialIndex(gx, gy); }
void blendRadialPixels(FillSource& source, int32_t x, int32_t y, int32_t count, PixelColor* work) {
    blendGradientPixels(source, x, y, count, work);
}
int32_t linearSteppedInLanes(const uint8_t*, int64_t, int64_t, int32_t, RampSink) { return 0; }
int32_t radialSteppedInLanes(const uint8_t*, int64_t, int64_t, int64_t, int64_t, int32_t, RampSink) { return 0; }
int32_t linearOfPixelsInLanes(const uint8_t*, int32_t, int32_t, int64_t, int32_t, RampSink) { return 0; }
int32_t radialOfPixelsInLanes(const uint8_t*, int32_t, int32_t, int32_t, int64_t, int64_t, int32_t, RampSink) {
    return 0;
}

#endif
