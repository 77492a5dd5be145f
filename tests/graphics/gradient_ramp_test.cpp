// Gradient ramps and gradient sources: ramp entries, premultiplication, linear and radial
// indices, gradients without records.
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/gradient_ramp.h"
#include "engine/graphics/painter_pixels.h"
#include "engine/graphics/painter_simd.h"
#include "tests/graphics/painter_fixture.h"

namespace {

constexpr PackedRgba kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000;

struct Entry {
    int red, green, blue, alpha;
};

Entry entryAt(const uint8_t* ramp, int i) {
    const uint8_t* e = ramp + 4 * i;
    return {e[2], e[1], e[0], e[3]};
}

void expectEntry(const uint8_t* ramp, int i, Entry want) {
    Entry got = entryAt(ramp, i);
    EXPECT_EQ(got.red, want.red) << "entry " << i;
    EXPECT_EQ(got.green, want.green) << "entry " << i;
    EXPECT_EQ(got.blue, want.blue) << "entry " << i;
    EXPECT_EQ(got.alpha, want.alpha) << "entry " << i;
}

TEST(GradientRamp, RedToBlueMixesByIntegerDivision) {
    GradientRecord records[] = {{0, kRed}, {255, kBlue}};
    uint8_t ramp[kRampEntries * 4];
    buildRamp(records, 2, ramp);
    expectEntry(ramp, 0, {255, 0, 0, 255});
    expectEntry(ramp, 128, {127, 0, 128, 255});
    expectEntry(ramp, 255, {0, 0, 255, 255});
    expectEntry(ramp, 256, {0, 0, 255, 255});
}

TEST(GradientRamp, SingleRecordFillsEveryEntry) {
    GradientRecord records[] = {{90, kGreen}};
    uint8_t ramp[kRampEntries * 4];
    buildRamp(records, 1, ramp);
    for (int i = 0; i < kRampEntries; ++i) expectEntry(ramp, i, {0, 255, 0, 255});
}

TEST(GradientRamp, RecordsAreTakenInStoredOrderWithoutSorting) {
    // Ratios 200, 100, 255: up to 200 the first colour; past 200 both earlier records are
    // passed and entries mix the second and third between their ratios 100 and 255.
    GradientRecord records[] = {{200, kRed}, {100, kGreen}, {255, kBlue}};
    uint8_t ramp[kRampEntries * 4];
    buildRamp(records, 3, ramp);
    expectEntry(ramp, 0, {255, 0, 0, 255});
    expectEntry(ramp, 200, {255, 0, 0, 255});
    expectEntry(ramp, 201, {0, 255 * 54 / 155, 255 * 101 / 155, 255});
    expectEntry(ramp, 256, {0, 0, 255, 255});
}

TEST(GradientRamp, EntriesArePremultiplied) {
    GradientRecord records[] = {{0, 0x800064C8}, {255, 0x00FFFFFF}};  // (200, 100, 0, 128), white alpha 0
    uint8_t ramp[kRampEntries * 4];
    buildRamp(records, 2, ramp);
    expectEntry(ramp, 0, {200 * 129 >> 8, 100 * 129 >> 8, 0, 128});
    expectEntry(ramp, 255, {0, 0, 0, 0});
}

TEST(GradientRamp, LinearAndRadialIndicesStopAtTheEnds) {
    EXPECT_EQ(linearIndex(0), 128);
    EXPECT_EQ(linearIndex(-0x400000), 0);
    EXPECT_EQ(linearIndex(-0x400001), 0);
    EXPECT_EQ(linearIndex(0x407FFF), 256);
    EXPECT_EQ(linearIndex(int64_t(1) << 40), 256);
    EXPECT_EQ(linearIndex(-(int64_t(1) << 40)), 0);
    EXPECT_EQ(radialIndex(0, 0), 0);
    EXPECT_EQ(radialIndex(0x200000, 0), 128);
    EXPECT_EQ(radialIndex(0x404000, 0), 256);
    EXPECT_EQ(radialIndex(int64_t(1) << 40, -(int64_t(1) << 40)), 256);
}

// The division-free test near a guessed ring answers what radialIndex does, however far the
// guess, most of all for points just inside or outside a ring's ends.
TEST(GradientRamp, RadialIndexNearAgreesWithRadialIndex) {
    uint32_t seed = 2024;
    auto next = [&seed]() { return seed = seed * 1664525u + 1013904223u; };
    auto check = [](int64_t gx, int64_t gy) {
        const int32_t want = radialIndex(gx, gy);
        for (int32_t guess : {want - 3, want - 1, want, want + 1, want + 2, 0, 256, -5, 900})
            ASSERT_EQ(radialIndexNear(gx, gy, guess), want) << gx << ", " << gy << " from " << guess;
    };
    // Along the axes and the diagonal every length around each ring's ends.
    for (int64_t k = 0; k <= 257; ++k)
        for (int64_t d = -300; d <= 300; ++d) {
            const int64_t v = k * 0x4000 + d;
            check(v, 0);
            check(-v, v / 7);
            check(v * 46341 / 65536, -(v * 46341 / 65536));
        }
    // Points a few units either side of a ring's circle, all around it.
    for (int i = 0; i < 200000; ++i) {
        const int64_t k = next() % 258, x = int64_t(next() % 0x404000) * (next() & 1 ? 1 : -1);
        const int64_t radius = k * 0x4000;
        if (x > radius) continue;
        int64_t y = 0;  // the floor of sqrt(radius^2 - x^2)
        for (int64_t bit = int64_t(1) << 23; bit; bit >>= 1)
            if ((y + bit) * (y + bit) <= radius * radius - x * x) y += bit;
        check(x, y + int64_t(next() % 400) - 200);
    }
    for (int i = 0; i < 200000; ++i)
        check(int64_t(next() % 0x900000) - 0x480000, int64_t(next() % 0x900000) - 0x480000);
    check(int64_t(1) << 40, 3);
}

// The walk through the table of squares from any starting entry ends where ringIndex says.
TEST(GradientRamp, RingIndexIsWhereEveryWalkEnds) {
    uint16_t squares[258];
    for (int32_t i = 0; i < 258; ++i) squares[i] = uint16_t(i * i > 0xFFFF ? 0xFFFF : i * i);
    auto walk = [&](int32_t index, uint32_t ring) {
        while (index > 0 && ring < squares[index]) --index;
        while (index <= 255 && ring >= squares[index + 1]) ++index;
        return index;
    };
    for (uint32_t ring = 0; ring <= 0x10000; ++ring) {
        int32_t expected = walk(128, ring);
        ASSERT_EQ(ringIndex(ring), expected) << "ring " << ring;
        for (int32_t start : {0, 1, 255, 256})
            ASSERT_EQ(walk(start, ring), expected) << "ring " << ring << " from " << start;
        for (int32_t guess = -1; guess <= 512; ++guess)
            ASSERT_EQ(ringIndexNear(ring, guess), expected) << "ring " << ring << " from " << guess;
    }
}

// A source whose inverse matrix maps pixel x to gradient units (x - centre) · 128, so that
// the linear index of pixel x is x - centre + 128.
FillSource gradientSource(PaintRow& row, uint8_t type, const GradientRecord* records, int count,
                          int32_t centre) {
    FillSource s;
    initSource(s, &row.context);
    FixedMatrix object;                   // shape units are device pixels
    FixedMatrix fill;
    matrixSetScale(fill, 512, 512);       // the 32768-unit square is 256 pixels wide
    fill.tx = centre;
    fill.ty = 0;
    setGradientFill(s, type, records, count, gradientFillInverse(object, fill, 0), false);
    buildSource(s);
    return s;
}

TEST(GradientSource, LinearSpanReadsTheRampAtEachPixel) {
    PaintRow row(kFormatArgb32, 4, 400);
    GradientRecord records[] = {{0, kRed}, {255, kBlue}};
    FillSource s = gradientSource(row, kStyleLinear, records, 2, 200);
    ASSERT_NE(s.ramp, nullptr);
    s.directPainter(s, 0, 400);
    for (int x : {0, 71, 72, 100, 200, 327, 328, 399}) {
        int index = x - 72;
        index = index < 0 ? 0 : index > 256 ? 256 : index;
        Entry e = entryAt(s.ramp, index);
        EXPECT_EQ(row.written[x].red, e.red) << x;
        EXPECT_EQ(row.written[x].blue, e.blue) << x;
        EXPECT_EQ(row.writtenCount[x], 1);
    }
    releaseSource(s);
}

TEST(GradientSource, RadialCentreUsesEntryZeroAndOutsideTheLast) {
    PaintRow row(kFormatArgb32, 4, 400);
    GradientRecord records[] = {{0, kRed}, {255, kBlue}};
    FillSource s = gradientSource(row, kStyleRadial, records, 2, 200);
    PixelColor centre = sampleOne(s, 200, 0);
    EXPECT_TRUE(sameColour(centre, rgba(255, 0, 0, 255)));
    PixelColor outside = sampleOne(s, 399, 300);
    EXPECT_TRUE(sameColour(outside, rgba(0, 0, 255, 255)));
    releaseSource(s);
}

// Where the walk through the squares ends for m, from the entry the last pixels predicted.
int walkSquares(int from, int64_t m) {
    auto square = [](int i) { return int64_t(i) * i > 0xFFFF ? 0xFFFF : int64_t(i) * i; };
    int index = from < 0 ? 0 : from > 256 ? 256 : from;
    while (index > 0 && m < square(index)) --index;
    while (index <= 255 && m >= square(index + 1)) ++index;
    return index;
}

TEST(GradientSource, RadialSpanWalksTheSquaresOfTheWholeRingCoordinates) {
    PaintRow row(kFormatArgb32, 4, 400);
    // Black to red: the red channel of entry i is i (256 gives 255 as well).
    GradientRecord records[] = {{0, 0xFF000000}, {255, 0xFF0000FF}};
    const FixedMatrix fills[] = {
        {512, 0, 0, 512, 200, 150},
        {300, 200, -200, 300, 50, 30},
        {-700, 90, 40, 650, 380, -20},
        {40, 0, 0, 40, 100, 100},  // a small, steep gradient
    };
    for (const FixedMatrix& fill : fills) {
        FillSource s;
        initSource(s, &row.context);
        FixedMatrix inverse = gradientFillInverse(FixedMatrix(), fill, 0);
        setGradientFill(s, kStyleRadial, records, 2, inverse, false);
        buildSource(s);
        for (int32_t y : {0, 37, 150, 299}) {
            row.onRow(y);
            s.directPainter(s, 0, 400);
            // The span starts at the mapped point of pixel 0 and advances by a >> 8, b >> 8.
            int64_t gx = ((int64_t(inverse.c) * (y << 8)) >> 16) + inverse.tx;
            int64_t gy = ((int64_t(inverse.d) * (y << 8)) >> 16) + inverse.ty;
            // The first pixel takes the exact radius; each further one walks from the last
            // index plus its change to the ring of m = (gy >> 14)^2 + (gx >> 14)^2.
            int index = radialIndex(gx, gy), change = 0;
            for (int32_t x = 0; x < 400; ++x, gx += inverse.a >> 8, gy += inverse.b >> 8) {
                if (x > 0) {
                    int64_t cx = gx >> 14, cy = gy >> 14;
                    int64_t m = cx * cx + cy * cy;
                    int next = walkSquares(index + change, m);
                    change = next - index;
                    index = next;
                }
                int want = index > 255 ? 255 : index;
                ASSERT_EQ(row.written[x].red, want) << "x " << x << " y " << y;
            }
        }
        releaseSource(s);
    }
}

TEST(GradientSource, NoRecordsPaintsNothing) {
    PaintRow row(kFormatRgb565, 2, 16);
    FillSource s;
    initSource(s, &row.context);
    setGradientFill(s, kStyleLinear, nullptr, 0, FixedMatrix(), false);
    buildSource(s);
    EXPECT_TRUE(s.transparent);
    s.directPainter(s, 0, 16);
    for (int x = 0; x < 16; ++x) EXPECT_TRUE(row.untouched(x));
    PixelColor work[16];
    for (PixelColor& w : work) w = rgba(1, 2, 3, 255);
    s.composePainter(s, 0, 16, work);
    EXPECT_TRUE(sameColour(work[15], rgba(1, 2, 3, 255)));
    releaseSource(s);
}

TEST(GradientSource, OnlyEightRecordsAreKept) {
    GradientRecord records[12];
    for (int i = 0; i < 12; ++i) records[i] = {uint8_t(i * 20), kRed};
    records[11].colour = kBlue;
    PaintRow row;
    FillSource s;
    initSource(s, &row.context);
    setGradientFill(s, kStyleLinear, records, 12, FixedMatrix(), false);
    EXPECT_EQ(s.gradientCount, 8);
    buildSource(s);
    Entry last = entryAt(s.ramp, 256);
    EXPECT_EQ(last.red, 255);  // the ninth and later records are not used
    releaseSource(s);
}

// Linear gradients without a c term keep one row of words for every pixel row; what they (and
// radial gradients) give stays what each pixel's own point gives, across block ends, past the
// kept columns, and after the matrix changes.
TEST(GradientSource, RowsAlikeKeepTheirWordsAndFollowAMatrixChange) {
    PaintRow row(kFormatArgb32, 4, 64);
    GradientRecord records[] = {{0, 0x80FF0000}, {128, 0xFF00FF00}, {255, 0x400000FF}};
    for (uint8_t style : {kStyleLinear, kStyleRadial}) {
        FillSource s;
        initSource(s, &row.context);
        setGradientFill(s, style, records, 3, FixedMatrix{9000, 0, 0, 65536, -0x300000, 0}, true);
        buildSource(s);
        const struct {
            int32_t x, count;
        } spans[] = {{0, 16}, {250, 20}, {255, 1}, {2040, 20}, {2048, 5}, {3000, 9}, {700, 256}};
        std::vector<uint32_t> words(256);
        std::vector<PixelColor> got(256), want(256);
        auto check = [&](const char* what) {
            for (int32_t y : {0, 7, 300, -2})
                for (const auto& span : spans) {
                    rampWordsOfPixels(s, span.x, y, span.count, words.data(), PixelLoops::kOnePixel);
                    for (int32_t i = 0; i < span.count; ++i) want[i] = colourFromArgb(words[i]);
                    sampleGradientPixels(s, span.x, y, span.count, got.data());
                    for (int32_t i = 0; i < span.count; ++i)
                        ASSERT_TRUE(sameColour(got[i], want[i])) << what << " set at " << span.x + i << ", " << y;
                    for (int32_t i = 0; i < span.count; ++i) got[i] = want[i] = rgba(10, 20, 30, 255);
                    blendGradientPixels(s, span.x, y, span.count, got.data());
                    blendArgbOver(words.data(), span.count, want.data(), PixelLoops::kOnePixel);
                    for (int32_t i = 0; i < span.count; ++i)
                        ASSERT_TRUE(sameColour(got[i], want[i])) << what << " blended at " << span.x + i << ", " << y;
                }
        };
        check("first");
        s.matrix.a = -20000;
        check("new a");
        s.matrix.tx = 0x100000;
        check("new tx");
        s.matrix.c = 3000;  // now the rows differ
        check("with c");
        releaseSource(s);
    }
}

}  // namespace
