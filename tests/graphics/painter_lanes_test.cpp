// Painter loops that take several pixels at once agree with the one-pixel loops: gradient
// ramp words for every kind of matrix (scaled, rotated, mirrored, tiny, huge, far off), and
// blending and widening of premultiplied words at every span length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/gradient_lanes.h"
#include "engine/graphics/gradient_ramp.h"
#include "engine/graphics/painter_simd.h"
#include "tests/graphics/painter_fixture.h"

namespace {

uint32_t nextRandom(uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed;
}

int32_t randomIn(uint32_t& seed, int32_t low, int32_t high) {
    return low + int32_t(nextRandom(seed) % uint32_t(high - low + 1));
}

// Inverse matrices of every shape: each maps device pixels into gradient units × 256.
std::vector<FixedMatrix> inverseMatrices() {
    std::vector<FixedMatrix> list = {
        {65536, 0, 0, 65536, 0, 0},
        {131072, 0, 0, 131072, -0x400000, -0x300000},   // the ramp spans a few dozen pixels
        {2000, 0, 0, 2000, -0x3F0000, 0x100},           // the ramp spans several screens
        {300000, 200000, -200000, 300000, 0x10000, -0x20000},
        {-700000, 90000, 40000, 650000, 0x380000, -0x200000},
        {0, 80000, -80000, 0, 0x200000, 0x200000},      // a quarter turn
        {INT32_MAX, 0, 0, INT32_MAX, 0, 0},             // huge steps: past 32-bit lanes
        {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN},
        {65536, 0, 0, 65536, 0x3FFF0000, 0x3FFF0000},   // far off, next to the lanes' reach
        {1 << 22, 0, 0, 1 << 22, -(1 << 30) + (1 << 22), 0},  // crossing the reach in a span
        {255, 255, -255, 255, 0x404000, 0x404000},      // fractions of a step at each pixel
    };
    uint32_t seed = 2024;
    for (int i = 0; i < 60; ++i) {
        FixedMatrix m;
        const int32_t scale = i < 20 ? 0x400000 : i < 40 ? 0x40000 : 0x4000;
        m.a = randomIn(seed, -scale, scale);
        m.b = i % 3 ? randomIn(seed, -scale, scale) : 0;
        m.c = i % 4 ? randomIn(seed, -scale, scale) : 0;
        m.d = randomIn(seed, -scale, scale);
        m.tx = randomIn(seed, -0x800000, 0x800000);
        m.ty = randomIn(seed, -0x800000, 0x800000);
        list.push_back(m);
    }
    return list;
}

FillSource builtGradient(PaintRow& row, uint8_t style, const GradientRecord* records, const FixedMatrix& m) {
    FillSource s;
    initSource(s, &row.context);
    setGradientFill(s, style, records, 2, m, false);
    buildSource(s);
    return s;
}

std::string describe(uint8_t style, const FixedMatrix& m, int32_t x, int32_t y) {
    return "style " + std::to_string(style) + " matrix " + std::to_string(m.a) + " " + std::to_string(m.b) + " " +
           std::to_string(m.c) + " " + std::to_string(m.d) + " " + std::to_string(m.tx) + " " + std::to_string(m.ty) +
           " at " + std::to_string(x) + ", " + std::to_string(y);
}

// Entry i of the ramp is the word i | 0xFF000000: each word names its index.
void numberRamp(uint8_t* ramp) {
    for (int32_t i = 0; i < kRampEntries; ++i) {
        ramp[4 * i] = uint8_t(i);
        ramp[4 * i + 1] = uint8_t(i >> 8);
        ramp[4 * i + 2] = 0;
        ramp[4 * i + 3] = 255;
    }
}

TEST(GradientLanes, EightAtOnceGiveTheWordsOfTheOnePixelLoops) {
    PaintRow row(kFormatArgb32, 4, 64);
    GradientRecord records[] = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
    const int32_t starts[] = {0, 3, 117, -40, 2000};
    const int32_t counts[] = {1, 7, 8, 9, 31, 256, 300};
    const int32_t rows[] = {0, 1, 77, -13, 4000};
    std::vector<uint32_t> one(300), eight(300);
    for (uint8_t style : {kStyleLinear, kStyleRadial}) {
        for (const FixedMatrix& m : inverseMatrices()) {
            FillSource s = builtGradient(row, style, records, m);
            ASSERT_NE(s.ramp, nullptr);
            numberRamp(s.ramp);
            for (int32_t y : rows)
                for (int32_t x : starts)
                    for (int32_t count : counts) {
                        rampWordsAlongSpan(s, x, y, count, one.data(), PixelLoops::kOnePixel);
                        rampWordsAlongSpan(s, x, y, count, eight.data(), PixelLoops::kLanes);
                        for (int32_t i = 0; i < count; ++i)
                            ASSERT_EQ(eight[i], one[i]) << "span, " << describe(style, m, x + i, y);
                        rampWordsOfPixels(s, x, y, count, one.data(), PixelLoops::kOnePixel);
                        rampWordsOfPixels(s, x, y, count, eight.data(), PixelLoops::kLanes);
                        for (int32_t i = 0; i < count; ++i)
                            ASSERT_EQ(eight[i], one[i]) << "pixels, " << describe(style, m, x + i, y);
                    }
            releaseSource(s);
        }
    }
}

// Points on a circle just inside and outside each ring's end, where the integer length and
// the float one may disagree: the per-pixel words still name radialIndex's entry.
TEST(GradientLanes, PointsNextToRingEndsTakeTheIntegerLength) {
    PaintRow row(kFormatArgb32, 4, 64);
    GradientRecord records[] = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
    std::vector<uint32_t> words(64);
    for (int32_t ring = 0; ring <= 257; ++ring) {  // ring 0: lengths next to zero
        for (int32_t offset : {-200, -161, -129, -40, -3, -1, 0, 1, 3, 40, 129, 161, 200}) {
            // A row at height h through the ring: pixel x maps to (x · 0x100 - 0x2000, h).
            const int64_t radius = int64_t(ring) * 0x4000 + offset;
            FixedMatrix m{65536, 0, 0, 65536, -0x2000, int32_t(radius)};
            FillSource s;
            initSource(s, &row.context);
            setGradientFill(s, kStyleRadial, records, 2, m, false);
            buildSource(s);
            numberRamp(s.ramp);
            rampWordsOfPixels(s, 0, 0, 64, words.data(), PixelLoops::kLanes);
            for (int32_t x = 0; x < 64; ++x) {
                const int32_t want = radialIndex(int64_t(x) * 0x100 - 0x2000, radius);
                ASSERT_EQ(int32_t(words[x] & 0xFFFF), want) << "ring " << ring << " offset " << offset << " x " << x;
            }
            releaseSource(s);
        }
    }
}

// A span painted into a work row from the ramp's widened colours, in lanes, gets the colours
// of the one-pixel walk: set where the gradient is opaque, blended where it is transparent.
TEST(GradientLanes, ComposedSpansGiveTheOnePixelColours) {
    PaintRow row(kFormatArgb32, 4, 64);
    const GradientRecord seeThrough[] = {{0, 0x10204080}, {255, 0xF0E0D0C0}};
    const GradientRecord opaque[] = {{0, 0xFF204080}, {255, 0xFFE0D0C0}};
    const int32_t starts[] = {0, 5, 130};
    const int32_t counts[] = {1, 2, 3, 8, 13, 256};
    std::vector<uint32_t> words(256);
    std::vector<PixelColor> below(256), got(256), want(256);
    uint32_t seed = 5;
    for (PixelColor& c : below)
        c = rgba(uint16_t(nextRandom(seed) >> 24), uint16_t(nextRandom(seed) >> 24), uint16_t(nextRandom(seed) >> 24), 255);
    for (uint8_t style : {kStyleLinear, kStyleRadial})
        for (const GradientRecord* records : {seeThrough, opaque})
            for (const FixedMatrix& m : inverseMatrices()) {
                FillSource s = builtGradient(row, style, records, m);
                ASSERT_NE(s.ramp, nullptr);
                for (int32_t y : {0, 33, -7}) {
                    row.onRow(y);
                    for (int32_t x : starts)
                        for (int32_t count : counts) {
                            got = below;
                            want = below;
                            s.composePainter(s, x, x + count, got.data());
                            rampWordsAlongSpan(s, x, y, count, words.data(), PixelLoops::kOnePixel);
                            if (s.transparent) blendArgbOver(words.data(), count, want.data(), PixelLoops::kOnePixel);
                            else coloursFromArgb(words.data(), count, want.data(), PixelLoops::kOnePixel);
                            for (int32_t i = 0; i < 256; ++i)
                                ASSERT_TRUE(sameColour(got[i], want[i])) << describe(style, m, x + i, y);
                        }
                }
                releaseSource(s);
            }
}

TEST(GradientLanes, TheFloatLengthGivesRadialIndexEverywhere) {
    uint32_t seed = 11;
    for (int32_t ring = 0; ring <= 258; ++ring)
        for (int32_t offset = -300; offset <= 300; ++offset) {
            const int64_t r = int64_t(ring) * 0x4000 + offset;
            // On the axis, on the diagonal and at a random angle.
            const int64_t d = r * 46341 / 65536;
            const int32_t angle = randomIn(seed, 0, 65535);
            const int64_t ax = int64_t(double(r) * std::cos(angle / 65536.0 * 6.2831853));
            const int64_t ay = int64_t(double(r) * std::sin(angle / 65536.0 * 6.2831853));
            for (auto [gx, gy] : {std::pair<int64_t, int64_t>{r, 0}, {0, -r}, {d, d}, {-d, d}, {ax, ay}})
                ASSERT_EQ(radialIndexByFloat(gx, gy), radialIndex(gx, gy)) << gx << ", " << gy;
        }
    for (int i = 0; i < 20000; ++i) {
        const int64_t gx = int64_t(int32_t(nextRandom(seed))) >> (nextRandom(seed) % 12);
        const int64_t gy = int64_t(int32_t(nextRandom(seed))) >> (nextRandom(seed) % 12);
        ASSERT_EQ(radialIndexByFloat(gx, gy), radialIndex(gx, gy)) << gx << ", " << gy;
    }
    EXPECT_EQ(radialIndexByFloat(int64_t(1) << 40, 0), 256);
    EXPECT_EQ(radialIndexByFloat(0, -(int64_t(1) << 40)), 256);
}

// The bound the float ring test rests on: at every ratio of the smaller coordinate to the
// larger (both ends of each of VectorLength's 65536 ratio steps), for lengths up to the
// last ring's end.
TEST(GradientLanes, VectorLengthStaysWithinItsBoundOfTheTrueLength) {
    for (int64_t big : {int64_t(0x403FFF), int64_t(0x2ABCDE), int64_t(0x2D6000), int64_t(0x10000), int64_t(777)}) {
        for (int64_t r = 0; r <= 0x10000; ++r) {
            // The least and the largest small coordinate whose ratio (small << 16) / big is r.
            const int64_t first = (r * big + 0xFFFF) >> 16, last = std::min(big, (((r + 1) * big + 0xFFFF) >> 16) - 1);
            for (int64_t small : {first, last}) {
                if (small < 0 || small > big) continue;
                const long double length = std::sqrt((long double)(big) * big + (long double)(small) * small);
                const long double got = VectorLength(int32_t(big), int32_t(small));
                ASSERT_LE(got, length * (1 + kLengthAbove)) << big << ", " << small;
                ASSERT_GE(got, length * (1 - kLengthBelow) - 1) << big << ", " << small;
                ASSERT_EQ(VectorLength(int32_t(-small), int32_t(big)), got) << big << ", " << small;
            }
        }
    }
}

// Where VectorLength strays farthest from the true length depends on the angle: points next
// to every ring end at angles across the octant (among them the ratios where it strays most
// above and below), through the lone pixel's test and through the lanes'.
TEST(GradientLanes, TheFloatLengthGivesRadialIndexNextToRingEndsAtEveryAngle) {
    PaintRow row(kFormatArgb32, 4, 8);
    GradientRecord records[] = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
    FillSource s = builtGradient(row, kStyleRadial, records, FixedMatrix{256, 0, 0, 65536, 0, 0});
    numberRamp(s.ramp);
    std::vector<int64_t> ratios = {1535, 1536, 1537, 38910, 38911, 38912};
    for (int64_t r = 0; r <= 0x10000; r += 1024) ratios.push_back(r);
    std::vector<uint32_t> words(8);
    for (int64_t ring = 1; ring <= 257; ++ring)
        for (int64_t r : ratios) {
            const double scale = std::sqrt(1.0 + double(r) * r / 4294967296.0);
            const int64_t centre = int64_t(double(ring * 0x4000) / scale), reach = ring / 2 + 8;
            for (int64_t big = centre - reach; big <= centre + reach; ++big)
                for (int64_t small : {(r * big + 0xFFFF) >> 16, std::min(big, (((r + 1) * big + 0xFFFF) >> 16) - 1)})
                    ASSERT_EQ(radialIndexByFloat(big, small), radialIndex(big, small)) << big << ", " << small;
            // Eight pixels of one row in lanes: pixel i maps to (big + i, small).
            for (int64_t big = centre - reach; big <= centre + reach; big += 8) {
                const int64_t small = (r * big + 0xFFFF) >> 16;
                s.matrix.tx = int32_t(big);
                s.matrix.ty = int32_t(small);
                rampWordsOfPixels(s, 0, 0, 8, words.data(), PixelLoops::kLanes);
                for (int32_t i = 0; i < 8; ++i)
                    ASSERT_EQ(int32_t(words[i] & 0xFFFF), radialIndex(big + i, small)) << big + i << ", " << small;
            }
        }
    releaseSource(s);
}

// A premultiplied word: no colour channel above alpha.
uint32_t premultipliedWord(uint32_t& seed) {
    const uint32_t alpha = nextRandom(seed) >> 24;
    uint32_t word = alpha << 24;
    for (int shift = 0; shift < 24; shift += 8) word |= ((nextRandom(seed) >> 24) * (alpha + 1) >> 8) << shift;
    return word;
}

TEST(PainterLanes, BlendingAndWideningGiveTheOnePixelColours) {
    uint32_t seed = 77;
    std::vector<uint32_t> words(40);
    std::vector<PixelColor> below(40), one(40), lanes(40);
    for (int32_t count = 0; count <= 37; ++count) {
        for (int round = 0; round < 20; ++round) {
            for (uint32_t& w : words) w = round == 0 ? 0xFF000000u * (count & 1) : premultipliedWord(seed);
            for (PixelColor& c : below)
                c = rgba(uint16_t(nextRandom(seed) >> 24), uint16_t(nextRandom(seed) >> 24),
                         uint16_t(nextRandom(seed) >> 24), uint16_t(nextRandom(seed) >> 24));
            one = below;
            lanes = below;
            blendArgbOver(words.data(), count, one.data(), PixelLoops::kOnePixel);
            blendArgbOver(words.data(), count, lanes.data(), PixelLoops::kLanes);
            for (int32_t i = 0; i < 40; ++i) ASSERT_TRUE(sameColour(one[i], lanes[i])) << count << " " << i;
            // One colour over the row: premultiplied ones in lanes, others (round 1) not.
            PixelColor c = colourFromArgb(words[0]);
            if (round == 1) c = rgba(200, 30, 255, 90);
            one = below;
            lanes = below;
            blendColourOver(c, count, one.data(), PixelLoops::kOnePixel);
            blendColourOver(c, count, lanes.data(), PixelLoops::kLanes);
            for (int32_t i = 0; i < 40; ++i) ASSERT_TRUE(sameColour(one[i], lanes[i])) << count << " " << i;
            // A row of colours over the row, some with a channel above their alpha.
            std::vector<PixelColor> colours(40);
            for (size_t i = 0; i < colours.size(); ++i)
                colours[i] = round % 3 == 2 && i % 5 == 1 ? rgba(250, 3, 40, 20) : colourFromArgb(words[i]);
            one = below;
            lanes = below;
            blendColoursOver(colours.data(), count, one.data(), PixelLoops::kOnePixel);
            blendColoursOver(colours.data(), count, lanes.data(), PixelLoops::kLanes);
            for (int32_t i = 0; i < 40; ++i) ASSERT_TRUE(sameColour(one[i], lanes[i])) << count << " " << i;
            fillColour(c, count, one.data(), PixelLoops::kOnePixel);
            fillColour(c, count, lanes.data(), PixelLoops::kLanes);
            for (int32_t i = 0; i < 40; ++i) ASSERT_TRUE(sameColour(one[i], lanes[i])) << count << " " << i;
            coloursFromArgb(words.data(), count, one.data(), PixelLoops::kOnePixel);
            coloursFromArgb(words.data(), count, lanes.data(), PixelLoops::kLanes);
            for (int32_t i = 0; i < 40; ++i) ASSERT_TRUE(sameColour(one[i], lanes[i])) << count << " " << i;
        }
    }
}

// Kept colours of rows alike, from every column of a block and at every length: set and
// blended as the words they were made from are, in lanes and one pixel at a time; nothing
// past the count is written, and nothing at all for a count below one.
TEST(PainterLanes, KeptColoursGiveTheColoursOfTheirWords) {
    uint32_t seed = 91;
    std::vector<uint32_t> words(kRowBlock);
    for (uint32_t& w : words) w = premultipliedWord(seed);
    std::vector<uint8_t> block(kKeptBlockBytes);
    keepColumns(words.data(), kRowBlock, block.data());
    std::vector<PixelColor> below(48), want(48), got(48);
    for (int32_t at : {0, 1, 2, 3, 100, 217})
        for (int32_t count = -1; count <= 37; ++count) {
            for (PixelColor& c : below)
                c = rgba(uint16_t(nextRandom(seed) >> 24), uint16_t(nextRandom(seed) >> 24),
                         uint16_t(nextRandom(seed) >> 24), uint16_t(nextRandom(seed) >> 24));
            for (PixelLoops loops : {PixelLoops::kOnePixel, PixelLoops::kLanes}) {
                want = below;
                got = below;
                coloursFromArgb(words.data() + at, count, want.data(), PixelLoops::kOnePixel);
                setKeptColours(block.data(), at, count, got.data(), loops);
                for (int32_t i = 0; i < 48; ++i) ASSERT_TRUE(sameColour(got[i], want[i])) << at << " " << count << " " << i;
                want = below;
                got = below;
                blendArgbOver(words.data() + at, count, want.data(), PixelLoops::kOnePixel);
                blendKeptColours(block.data(), at, count, got.data(), loops);
                for (int32_t i = 0; i < 48; ++i) ASSERT_TRUE(sameColour(got[i], want[i])) << at << " " << count << " " << i;
                // Over one colour, as if the row were filled with it first.
                const PixelColor below0 = below[0];
                for (int32_t i = 0; i < count; ++i) want[i] = below0;
                blendArgbOver(words.data() + at, count, want.data(), PixelLoops::kOnePixel);
                blendKeptOverColour(block.data(), at, count, below0, got.data(), loops);
                for (int32_t i = 0; i < 48; ++i) ASSERT_TRUE(sameColour(got[i], want[i])) << at << " " << count << " " << i;
            }
        }
}

}  // namespace
