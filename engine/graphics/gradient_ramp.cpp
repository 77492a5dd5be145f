// Gradient ramps and gradient sources: linear and radial indices, painters.
#include "engine/graphics/gradient_ramp.h"

#include <algorithm>
#include <cstring>

#include "engine/core/host_services.h"
#include "engine/graphics/fill_painters.h"
#include "engine/graphics/gradient_lanes.h"
#include "engine/graphics/painter_pixels.h"
#include "engine/graphics/painter_simd.h"

namespace {

uint32_t channel(PackedRgba c, int shift) { return c >> shift & 0xFF; }

int32_t clamp32(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < -INT32_MAX ? -INT32_MAX : int32_t(v);
}

}  // namespace

void buildRamp(const GradientRecord* records, int32_t count, uint8_t* ramp) {
    int32_t next = 0;  // the first record not yet passed
    for (int32_t i = 0; i < kRampEntries; ++i) {
        while (next < count && i > records[next].ratio) ++next;
        uint32_t rgba[4];  // red, green, blue, alpha
        if (next == 0 || next == count) {
            PackedRgba c = records[next == 0 ? 0 : count - 1].colour;
            for (int k = 0; k < 4; ++k) rgba[k] = channel(c, 8 * k);
        } else {
            // r0 < i <= r1 holds here, so r1 > r0.
            const GradientRecord& a = records[next - 1];
            const GradientRecord& b = records[next];
            int32_t r0 = a.ratio, r1 = b.ratio;
            for (int k = 0; k < 4; ++k) {
                rgba[k] = r1 == r0 ? channel(a.colour, 8 * k)
                                   : (channel(a.colour, 8 * k) * uint32_t(r1 - i) +
                                      channel(b.colour, 8 * k) * uint32_t(i - r0)) /
                                         uint32_t(r1 - r0);
            }
        }
        PixelColor c = premultiplied(rgba[0], rgba[1], rgba[2], rgba[3]);
        uint8_t* e = ramp + 4 * i;
        e[0] = uint8_t(c.blue);
        e[1] = uint8_t(c.green);
        e[2] = uint8_t(c.red);
        e[3] = uint8_t(c.alpha);
    }
}

int32_t radialIndex(int64_t gx, int64_t gy) {
    // The length is never below the larger coordinate: far points need no division.
    if (gx > 0x403FFF || gx < -0x403FFF || gy > 0x403FFF || gy < -0x403FFF) return 256;
    int32_t r = VectorLength(clamp32(gx), clamp32(gy));
    if (r > 0x403FFF) return 256;
    return r < 0 ? 0 : r >> 14;
}

namespace {

// VectorLength of a point within 0x403FFF on both axes differs from the true length by at
// most 129 (the table's interpolation and the ratio's truncation, worst over every ratio,
// times the largest coordinate, plus one for the final truncation). A point whose true
// length is farther than this from both ends of a ring therefore has that ring's index;
// the bounds are kept as squares so the test needs no root.
constexpr int64_t kLengthSlack = 160;

struct RingBounds {
    uint64_t low[257], high[257];  // squared lengths: index k for low[k] <= m < high[k]
};

constexpr RingBounds makeRingBounds() {
    RingBounds b{};
    for (int64_t k = 0; k <= 256; ++k) {
        const int64_t lo = k * 0x4000 + kLengthSlack, hi = (k + 1) * 0x4000 - kLengthSlack;
        b.low[k] = k == 0 ? 0 : uint64_t(lo * lo);
        b.high[k] = k == 256 ? UINT64_MAX : uint64_t(hi * hi);
    }
    return b;
}

constexpr RingBounds kRingBounds = makeRingBounds();

}  // namespace

namespace {

// Within the rings' reach on an axis: |v| <= 0x403FFF.
inline bool nearAxis(int64_t v) { return uint64_t(v + 0x403FFF) <= 0x807FFE; }

// The index of a point with squared length m (both coordinates near the axes), stepping from
// guess; exact at ring ends through radialIndex(gx, gy).
inline int32_t ringOfSquare(uint64_t m, int32_t guess, int64_t gx, int64_t gy) {
    const RingBounds& b = kRingBounds;
    uint32_t k = uint32_t(std::clamp(guess, 0, 256));
    // A few rings either way; a point between two rings' sure parts takes the division.
    for (int step = 0; step < 3; ++step) {
        if (m < b.low[k]) {
            if (m < b.high[k - 1]) --k;  // k >= 1 here, as low[0] is 0
            else break;
        } else if (m >= b.high[k]) {
            if (m >= b.low[k + 1]) ++k;  // k <= 255 here, as high[256] is the largest
            else break;
        } else {
            return int32_t(k);
        }
    }
    return radialIndex(gx, gy);
}

inline int32_t ringNear(int64_t gx, int64_t gy, int32_t guess) {
    if (!nearAxis(gx) || !nearAxis(gy)) return 256;
    return ringOfSquare(uint64_t(gx * gx) + uint64_t(gy * gy), guess, gx, gy);
}

}  // namespace

int32_t radialIndexNear(int64_t gx, int64_t gy, int32_t guess) { return ringNear(gx, gy, guess); }

int32_t ringIndex(uint32_t ring) {
    if (ring >= 0xFFFF) return 256;
    // The floor of the square root, digit by digit (drawing stays in integers): the ring whose
    // square is the last one not above the value, where the walk through the squares ends.
    uint32_t rest = ring, root = 0;
    for (uint32_t bit = 1u << 14; bit != 0; bit >>= 2) {
        const uint32_t trial = root + bit;
        root >>= 1;
        if (rest >= trial) {
            rest -= trial;
            root += bit;
        }
    }
    return int32_t(root);
}

namespace {

// Squared ring number of a point from its coordinates cut to whole rings, capped just above
// the last ring.
inline uint32_t ringSquare(int64_t gx, int64_t gy) {
    int64_t x = gx >> 14, y = gy >> 14;
    // Each of x and y within [-0x100, 0x100]; farther points lie beyond the last ring.
    if (uint64_t(x + 0x100) > 0x200 || uint64_t(y + 0x100) > 0x200) return 0x10000;
    int64_t m = x * x + y * y;
    return m > 0x10000 ? 0x10000u : uint32_t(m);
}

// Where a span's walk through the gradient stands: the mapped point of the next pixel and,
// for radial gradients, the last index and its change.
struct RampWalk {
    int64_t gx = 0, gy = 0;
    int32_t index = 0, change = 0;
    bool started = false;
};

RampWalk startWalk(const FillSource& source, int32_t x, int32_t y) {
    const FixedMatrix& m = source.matrix;
    // (x << 8, y << 8) through the inverse matrix; each product truncated on its own.
    int64_t px = int64_t(x) << 8, py = int64_t(y) << 8;
    RampWalk w;
    w.gx = ((int64_t(m.a) * px) >> 16) + m.tx;
    w.gy = ((int64_t(m.d) * py) >> 16) + m.ty;
    if (m.c != 0) w.gx += (int64_t(m.c) * py) >> 16;
    if (m.b != 0) w.gy += (int64_t(m.b) * px) >> 16;
    return w;
}

// The ramp entries of the next count pixels of the walk, as 0xAARRGGBB words (entries are
// bytes blue, green, red, alpha: one little-endian word). The whole span advances by the
// matrix's a >> 8 and b >> 8 per pixel, across chunks.
void walkRamp(const FillSource& source, RampWalk& w, int32_t count, uint32_t* out, PixelLoops loops) {
    const FixedMatrix& m = source.matrix;
    const uint8_t* ramp = source.ramp;
    const int64_t dx = m.a >> 8, dy = m.b >> 8;
    const bool inLanes = loops == PixelLoops::kLanes;
    if (source.styleFlags != kStyleRadial) {
        const int32_t done = inLanes ? linearSteppedInLanes(ramp, w.gx, dx, count, RampSink{out, RampSink::kWords}) : 0;
        w.gx += dx * done;
        for (int32_t i = done; i < count; ++i, w.gx += dx) out[i] = load32(ramp + 4 * linearIndex(w.gx));
        w.gy += dy * count;
        return;
    }
    int32_t i = 0;
    if (!w.started && count > 0) {
        // The span's first pixel takes the length itself; the steps after it whole rings.
        w.index = radialIndex(w.gx, w.gy);
        w.started = true;
        out[0] = load32(ramp + 4 * w.index);
        w.gx += dx;
        w.gy += dy;
        i = 1;
    }
    if (inLanes) {
        const int32_t done = radialSteppedInLanes(ramp, w.gx, w.gy, dx, dy, count - i, RampSink{out + i, RampSink::kWords});
        w.gx += dx * done;
        w.gy += dy * done;
        i += done;
    }
    for (; i < count; ++i, w.gx += dx, w.gy += dy) {
        int32_t next = ringIndexNear(ringSquare(w.gx, w.gy), w.index + w.change);
        w.change = next - w.index;
        w.index = next;
        out[i] = load32(ramp + 4 * w.index);
    }
}

// The entries of count pixels from column x, each from its own mapped point, in lanes: count
// or (where the lanes cannot hold the points) 0.
inline int32_t pixelsInLanes(const FillSource& source, int32_t x, GradientRow row, int32_t count, RampSink sink) {
    const FixedMatrix& m = source.matrix;
    return source.styleFlags == kStyleRadial
               ? radialOfPixelsInLanes(source.ramp, m.a, m.b, x, row.x, row.y, count, sink)
               : linearOfPixelsInLanes(source.ramp, m.a, x, row.x, count, sink);
}

// The ramp entries of count pixels, each from its own mapped point: what sampling every
// pixel on its own gives, without the span's incremental steps.
void rampWordsAtEachPixel(const FillSource& source, int32_t x, int32_t y, int32_t count,
                          uint32_t* out, PixelLoops loops) {
    const FixedMatrix& m = source.matrix;
    const uint8_t* ramp = source.ramp;
    const GradientRow row = gradientRow(source, y);
    const int64_t rowX = row.x, rowY = row.y;
    const bool radial = source.styleFlags == kStyleRadial;
    if (loops == PixelLoops::kLanes) {
        const int32_t done = pixelsInLanes(source, x, row, count, RampSink{out, RampSink::kWords});
        x += done;
        count -= done;
        out += done;
    }
    // The products a * px and b * px step exactly from pixel to pixel; each is truncated on
    // its own, as at a lone pixel.
    const int64_t px = int64_t(x) << 8;
    int64_t ax = int64_t(m.a) * px;
    const int64_t stepA = int64_t(m.a) << 8;
    if (!radial) {
        for (int32_t i = 0; i < count; ++i, ax += stepA)
            out[i] = load32(ramp + 4 * linearIndex((ax >> 16) + rowX));
        return;
    }
    int32_t index = 0, change = 0;  // the last pixel's index and its change
    if (m.b == 0) {
        // One row of the gradient: its square is the same at every pixel.
        if (!nearAxis(rowY)) {
            for (int32_t i = 0; i < count; ++i) out[i] = load32(ramp + 4 * 256);
            return;
        }
        const uint64_t yy = uint64_t(rowY * rowY);
        for (int32_t i = 0; i < count; ++i, ax += stepA) {
            const int64_t gx = (ax >> 16) + rowX;
            const int32_t next =
                nearAxis(gx) ? ringOfSquare(uint64_t(gx * gx) + yy, index + change, gx, rowY) : 256;
            change = next - index;
            index = next;
            out[i] = load32(ramp + 4 * index);
        }
        return;
    }
    int64_t bx = int64_t(m.b) * px;
    const int64_t stepB = int64_t(m.b) << 8;
    for (int32_t i = 0; i < count; ++i, ax += stepA, bx += stepB) {
        const int32_t next = ringNear((ax >> 16) + rowX, rowY + (bx >> 16), index + change);
        change = next - index;
        index = next;
        out[i] = load32(ramp + 4 * index);
    }
}

// Ramp words of count pixels from column x, a chunk at a time: each chunk is filled by
// fill(words, n, offset), then handed to use(words, n, offset).
template <typename FillChunk, typename UseChunk>
void inRampChunks(int32_t count, FillChunk fill, UseChunk use) {
    uint32_t words[kSpanChunk];
    for (int32_t done = 0; done < count; done += kSpanChunk) {
        int32_t n = count - done < kSpanChunk ? count - done : kSpanChunk;
        fill(words, n, done);
        use(words, n, done);
    }
}

// The span's walk, going on from chunk to chunk.
template <typename UseChunk>
void forEachRampChunk(const FillSource& source, int32_t x, int32_t y, int32_t count,
                      UseChunk use) {
    RampWalk walk = startWalk(source, x, y);
    inRampChunks(count, [&](uint32_t* words, int32_t n, int32_t) { walkRamp(source, walk, n, words, kPixelLoops); }, use);
}

// A linear gradient whose matrix has no c looks the same on every pixel row.
inline bool sameOnEveryRow(const FillSource& source) {
    return source.styleFlags != kStyleRadial && source.matrix.c == 0;
}

// The kept colours of pixel columns k · kRowBlock on, made now when missing or made with
// other matrix entries; none when no block can be had.
const uint8_t* rowBlock(FillSource& source, int32_t k) {
    if (source.rowBlocksA != source.matrix.a || source.rowBlocksTx != source.matrix.tx) {
        source.rowBlocksMade = 0;
        source.rowBlocksA = source.matrix.a;
        source.rowBlocksTx = source.matrix.tx;
    }
    uint8_t*& block = source.rowBlocks[k];
    if (source.rowBlocksMade & (1u << k)) return block;
    if (!block) block = static_cast<uint8_t*>(poolAlloc(source.context->rowPool));
    if (!block) return nullptr;
    uint32_t words[kRowBlock];
    rampWordsAtEachPixel(source, k * kRowBlock, 0, kRowBlock, words, kPixelLoops);
    keepColumns(words, kRowBlock, block);
    source.rowBlocksMade |= 1u << k;
    return block;
}

// Column c's colour is at block + 8c, what blending it keeps kKeptKeeps bytes further on.
inline const uint8_t* keptColour(const uint8_t* block, int32_t column) { return block + 8 * column; }

// Kept colours of count columns from column at blended into out over what below(i, pair)
// gives for pixel i (two pixels, or one in the low half), or belowOne(i) one pixel at a time.
template <class Below, class BelowOne>
ZINTRA_LANES_INLINE void keptOver(const uint8_t* block, int32_t at, int32_t count, PixelColor* out, PixelLoops loops, Below below,
              BelowOne belowOne) {
    int32_t i = 0;
    const uint8_t* colours = keptColour(block, at);
#if ZINTRA_PIXEL_LANES
    if (loops == PixelLoops::kLanes) {
        using namespace lanes;
        using painterLanes::blendTwoKeeping;
        auto blendPair = [&](int32_t k) ZINTRA_LANES_LAMBDA {
            const uint8_t* p = colours + 8 * (i + k);
            store(out + i + k, blendTwoKeeping(load(p), load(p + kKeptKeeps), below(i + k, true)));
        };
        for (; i + 8 <= count; i += 8) {
            blendPair(0);
            blendPair(2);
            blendPair(4);
            blendPair(6);
        }
        // Fewer than eight left: the whole pairs, then the lone last one.
        switch ((count - i) >> 1) {
        case 3: blendPair(4); [[fallthrough]];
        case 2: blendPair(2); [[fallthrough]];
        case 1: blendPair(0); break;
        default: break;
        }
        if (count > i && ((count - i) & 1)) {
            i = count - 1;
            const uint8_t* p = colours + 8 * i;
            storeHalf(out + i, blendTwoKeeping(loadHalf(p), loadHalf(p + kKeptKeeps), below(i, false)));
        }
        return;
    }
#endif
    for (; i < count; ++i) {
        PixelColor c;
        std::memcpy(&c, colours + 8 * i, sizeof c);
        out[i] = colourOfLanes(blendLanes(belowOne(i), lanesOf(c)));
    }
}


// Kept colours blended over work.
ZINTRA_LANES_INLINE void blendKept(const uint8_t* block, int32_t at, int32_t count, PixelColor* work, PixelLoops loops) {
    keptOver(
        block, at, count, work, loops,
        [work](int32_t i, bool two) ZINTRA_LANES_LAMBDA {
#if ZINTRA_PIXEL_LANES
            return two ? lanes::load(work + i) : lanes::loadHalf(work + i);
#else
            return i + int(two);  // not called: the one-pixel loop reads belowOne
#endif
        },
        [work](int32_t i) { return lanesOf(work[i]); });
}

// Each pixel from its own mapped point; rows alike take the kept colours, other spans go
// straight into work through the lanes where they can.
// Spans whose points the lanes cannot hold: ramp words a chunk at a time, set or blended.
template <bool kBlend>
[[gnu::noinline]] void eachPixelByWords(const FillSource& source, int32_t x, int32_t y, int32_t count, PixelColor* work) {
    inRampChunks(count,
                 [&](uint32_t* words, int32_t n, int32_t done) {
                     rampWordsAtEachPixel(source, x + done, y, n, words, kPixelLoops);
                 },
                 [&](const uint32_t* words, int32_t n, int32_t done) {
                     // Ramp entries are premultiplied, as blendArgbOver needs.
                     if (kBlend) blendArgbOver(words, n, work + done);
                     else coloursFromArgb(words, n, work + done);
                 });
}

template <bool kBlend>
void eachPixelGradient(FillSource& source, int32_t x, int32_t y, int32_t count, PixelColor* work) {
    int32_t done = 0;
    if (sameOnEveryRow(source) && x >= 0 && count <= kRowBlock * kRowBlocks - x) {
        while (done < count) {
            const int32_t column = x + done, offset = column % kRowBlock;
            const uint8_t* block = rowBlock(source, column / kRowBlock);
            if (!block) break;
            const int32_t n = std::min(count - done, kRowBlock - offset);
            if (kBlend) blendKept(block, offset, n, work + done, kPixelLoops);
            else setKeptColours(block, offset, n, work + done);
            done += n;
        }
        if (done == count) return;
    }
    if (kPixelLoops == PixelLoops::kLanes &&
        pixelsInLanes(source, x + done, gradientRow(source, y), count - done, RampSink{work + done, kBlend ? RampSink::kBlend : RampSink::kSet}) != 0)
        return;
    eachPixelByWords<kBlend>(source, x + done, y, count - done, work + done);
}

}  // namespace

void rampWordsAlongSpan(const FillSource& source, int32_t x, int32_t y, int32_t count,
                        uint32_t* out, PixelLoops loops) {
    RampWalk walk = startWalk(source, x, y);
    walkRamp(source, walk, count, out, loops);
}

void rampWordsOfPixels(const FillSource& source, int32_t x, int32_t y, int32_t count,
                       uint32_t* out, PixelLoops loops) {
    rampWordsAtEachPixel(source, x, y, count, out, loops);
}


void paintGradientDirect(FillSource& source, int32_t x0, int32_t x1) {
    FillContext& context = *source.context;
    if (!context.writer || x1 <= x0) return;
    forEachRampChunk(source, x0, context.y, x1 - x0,
                     [&context, x0](const uint32_t* words, int32_t n, int32_t done) {
                         coloursFromArgb(words, n, context.scratch);
                         context.writer(context.rasterizer, x0 + done, n, context.scratch);
                     });
}

void sampleGradientPixels(FillSource& source, int32_t x, int32_t y, int32_t count,
                          PixelColor* out) {
    eachPixelGradient<false>(source, x, y, count, out);
}

void blendGradientPixels(FillSource& source, int32_t x, int32_t y, int32_t count,
                         PixelColor* work) {
    eachPixelGradient<true>(source, x, y, count, work);
}

void keepColumns(const uint32_t* words, int32_t count, uint8_t* block) {
    for (int32_t i = 0; i < count; ++i) {
        const PixelColor c = colourFromArgb(words[i]);
        const uint16_t k = uint16_t(256 - c.alpha);
        const PixelColor keep = makeColour(k, k, k, k);
        std::memcpy(block + 8 * i, &c, sizeof c);
        std::memcpy(block + kKeptKeeps + 8 * i, &keep, sizeof keep);
    }
}


void setKeptColours(const uint8_t* block, int32_t at, int32_t count, PixelColor* out, PixelLoops loops) {
    (void)loops;  // a copy either way
    std::memcpy(out, keptColour(block, at), sizeof(PixelColor) * size_t(count > 0 ? count : 0));
}


void blendKeptColours(const uint8_t* block, int32_t at, int32_t count, PixelColor* work, PixelLoops loops) {
    blendKept(block, at, count, work, loops);
}

namespace {

// Kept colours blended over count copies of below into out.
ZINTRA_LANES_INLINE void keptOverColour(const uint8_t* block, int32_t at, int32_t count, const PixelColor& below,
                                        PixelColor* out, PixelLoops loops) {
#if ZINTRA_PIXEL_LANES
    const lanes::V two = lanes::joinHalves(lanes::loadHalf(&below), lanes::loadHalf(&below));
#else
    const int two = 0;  // not read: the one-pixel loop reads one
#endif
    const uint64_t one = lanesOf(below);
    keptOver(
        block, at, count, out, loops, [two](int32_t, bool) ZINTRA_LANES_LAMBDA { return two; },
        [one](int32_t) { return one; });
}

}  // namespace

void blendKeptOverColour(const uint8_t* block, int32_t at, int32_t count, const PixelColor& below, PixelColor* out,
                         PixelLoops loops) {
    keptOverColour(block, at, count, below, out, loops);
}

void blendLinearPixels(FillSource& source, int32_t x, int32_t y, int32_t count, PixelColor* work) {
    // Most spans of rows alike lie within one block of kept colours.
    const int32_t offset = x & (kRowBlock - 1);
    if (sameOnEveryRow(source) && x >= 0 && x < kRowBlock * kRowBlocks && count <= kRowBlock - offset) {
        if (const uint8_t* block = rowBlock(source, x / kRowBlock)) {
            blendKept(block, offset, count, work, kPixelLoops);
            return;
        }
    }
    blendGradientPixels(source, x, y, count, work);
}

bool blendGradientOverColour(FillSource& source, int32_t x, int32_t count, const PixelColor& below, PixelColor* out) {
    if (!sameOnEveryRow(source) || x < 0 || count > kRowBlock * kRowBlocks - x) return false;
    // Most spans lie within one block.
    if (const int32_t offset = x & (kRowBlock - 1); count <= kRowBlock - offset) {
        const uint8_t* block = rowBlock(source, x / kRowBlock);
        if (!block) return false;
        keptOverColour(block, offset, count, below, out, kPixelLoops);
        return true;
    }
    for (int32_t done = 0; done < count;) {
        const int32_t column = x + done, offset = column % kRowBlock;
        const uint8_t* block = rowBlock(source, column / kRowBlock);
        if (!block) return false;
        const int32_t n = std::min(count - done, kRowBlock - offset);
        blendKeptOverColour(block, offset, n, below, out + done);
        done += n;
    }
    return true;
}

// The span's colours straight into work, in lanes: false (work untouched) where the lanes
// cannot hold the span's mapped points.
bool composeInLanes(const FillSource& source, RampWalk w, int32_t count, PixelColor* work) {
    const FixedMatrix& m = source.matrix;
    const int64_t dx = m.a >> 8, dy = m.b >> 8;
    const RampSink sink{work, source.transparent ? RampSink::kBlend : RampSink::kSet};
    if (source.styleFlags != kStyleRadial) return linearSteppedInLanes(source.ramp, w.gx, dx, count, sink) != 0;
    // The first pixel takes the length itself, the steps after it whole rings.
    if (count > 1 &&
        radialSteppedInLanes(source.ramp, w.gx + dx, w.gy + dy, dx, dy, count - 1, RampSink{work + 1, sink.way}) == 0)
        return false;
    const uint32_t first = load32(source.ramp + 4 * radialIndexByFloat(w.gx, w.gy));
    if (sink.way == RampSink::kBlend) blendArgbOver(&first, 1, work);
    else coloursFromArgb(&first, 1, work);
    return true;
}

void paintGradientCompose(FillSource& source, int32_t x0, int32_t x1, PixelColor* work) {
    const int32_t y = source.context->y;
    uint32_t words[kSpanChunk];
    for (int32_t x = x0; x < x1; x += kSpanChunk) {
        const int32_t n = x1 - x < kSpanChunk ? x1 - x : kSpanChunk;
        RampWalk walk = startWalk(source, x, y);
        if (kPixelLoops == PixelLoops::kLanes && composeInLanes(source, walk, n, work + (x - x0))) continue;
        walkRamp(source, walk, n, words, kPixelLoops);
        // Ramp entries are premultiplied, as blendArgbOver needs.
        if (source.transparent) blendArgbOver(words, n, work + (x - x0));
        else coloursFromArgb(words, n, work + (x - x0));
    }
}

void buildGradientPainters(FillSource& source) {
    if (source.gradientCount <= 0) {
        // Nothing to take colours from: the fill paints nothing.
        source.transparent = true;
        useNoPainters(source);
        return;
    }
    if (!source.ramp) {
        source.ramp = static_cast<uint8_t*>(poolAlloc(source.context->rampPool));
        if (!source.ramp) {
            reportError(source.context->player, kOutOfMemory, kErrorDecompress);
            source.transparent = true;
            useNoPainters(source);
            return;
        }
        buildRamp(source.gradient, source.gradientCount, source.ramp);
        // The same entries widened, for the loops that blend several pixels at once.
        for (int32_t i = 0; i < kRampEntries; ++i) {
            const PixelColor c = colourFromArgb(load32(source.ramp + 4 * i));
            const uint16_t k = uint16_t(256 - c.alpha);
            const PixelColor keep = makeColour(k, k, k, k);
            uint8_t* wide = source.ramp + 4 * kRampEntries + kWideEntryBytes * i;
            std::memcpy(wide, &c, sizeof c);
            std::memcpy(wide + sizeof c, &keep, sizeof keep);
        }
    }
    source.directPainter = paintGradientDirect;
    source.composePainter = paintGradientCompose;
}
