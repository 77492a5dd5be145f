// The rasteriser: visibility, compositing, fill rules, clipping and coverage.
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/raster_stage.h"

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kBlack = 0, kWhite = 0xFFFFFF;

TEST(Raster, ARegionWithoutObjectsLeavesTheBufferAlone) {
    TestStage s(8, 8);
    std::fill(s.pixels.begin(), s.pixels.end(), 0x5A);
    s.draw();
    for (uint8_t v : s.pixels) EXPECT_EQ(v, 0x5A);
}

std::vector<std::pair<int32_t, int32_t>> blueSpans;

void countingPainter(FillSource&, int32_t x0, int32_t x1) { blueSpans.push_back({x0, x1}); }

TEST(Raster, AnOpaqueFillHidesWhatLiesBelowItWithoutPaintingIt) {
    TestStage s(20, 4);
    FillSource* blue = s.solid(0, 0, 255);
    FillSource* red = s.solid(255, 0, 0);
    s.rectObject(blue, 0, 0, 12, 4);
    s.rectObject(red, 6, 0, 20, 4);
    s.draw();
    for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(s.rgb(x, 1), x < 6 ? kBlue : kRed) << x;

    blueSpans.clear();
    s.begin(0);
    blue->directPainter = countingPainter;
    s.object(nullptr, nullptr);
    addObject(s.raster, s.edgeLists[0], blue, nullptr);
    addObject(s.raster, s.edgeLists[1], red, nullptr);
    s.draw();
    ASSERT_FALSE(blueSpans.empty());
    for (auto span : blueSpans) {
        EXPECT_EQ(span.first, 0);
        EXPECT_EQ(span.second, 6);
    }
}

TEST(Raster, HalfTransparentWhiteOverBlackIsMidGreyInEveryFormat) {
    const int32_t formats[] = {12, 16, 24, 32};
    for (int32_t bits : formats) {
        TestStage s(8, 2, bits);
        s.rectObject(s.solid(0, 0, 0), 0, 0, 8, 2);
        s.rectObject(s.solid(255, 255, 255, 128), 0, 0, 8, 2);
        s.draw();
        s.raster.row = s.pixels.data();
        PixelColor back;
        backdropReaderFor(s.surface.format)(&s.raster, 3, 1, &back);
        // Each format keeps its own precision of 127 or 128.
        int32_t tolerance = bits == 12 ? 16 : bits == 16 ? 8 : 0;
        EXPECT_NEAR(back.red, 128, tolerance + 1) << bits;
        EXPECT_NEAR(back.green, 128, tolerance + 1) << bits;
        if (bits >= 24) {
            EXPECT_TRUE(back.red == 127 || back.red == 128) << bits;
        }
    }
}

TEST(Raster, IndexedSurfacesShowSolidAndBlendedFillsThroughOnePalette) {
    for (uint8_t dither : {0, 1, 2}) {
        TestStage s(8, 4, 8);
        s.raster.ditherMode = dither;
        s.begin(0);
        s.rectObject(s.solid(0, 0, 0), 0, 0, 8, 4);
        s.rectObject(s.solid(255, 0, 0), 0, 0, 4, 4);
        s.rectObject(s.solid(255, 255, 255, 128), 4, 0, 8, 4);
        s.draw();
        const uint32_t* palette = s.surface.palette;
        EXPECT_EQ(palette[s.pixels[1]], 0xFF0000u) << int(dither);
        uint32_t grey = palette[s.pixels[6]];
        for (int shift : {0, 8, 16}) {
            int32_t c = int32_t((grey >> shift) & 0xFF);
            EXPECT_GT(c, 60) << int(dither);
            EXPECT_LT(c, 200) << int(dither);
        }
    }
}

TEST(Raster, TransparentFillsWithoutBackgroundBlendOverTheBuffer) {
    TestStage s(4, 1);
    for (int32_t x = 0; x < 4; ++x) {
        uint32_t v = 0xFF000000u | kBlue;
        std::memcpy(s.pixels.data() + x * 4, &v, 4);
    }
    s.raster.backdropMode = true;
    s.begin(0);
    s.rectObject(s.solid(255, 0, 0, 128), 0, 0, 4, 1);
    s.draw();
    uint32_t p = s.rgb(1, 0);
    EXPECT_NEAR(int((p >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR(int(p & 0xFF), 127, 1);
}

TEST(Raster, SupersampledVerticalEdgeAtHalfAPixelGivesHalfCoverage) {
    TestStage s(4, 2, 32, kQualityHigh);
    s.rectObject(s.solid(0, 0, 0), 0, 0, 4, 2);
    // White from sample column 4 * 1 + 2 (the middle of pixel 1) to the right.
    s.sampleRectObject(s.solid(255, 255, 255), BoundsRect{6, 16, 0, 8});
    s.draw();
    EXPECT_EQ(s.rgb(0, 0), kBlack);
    EXPECT_EQ(s.rgb(1, 0) & 0xFF, 127u);
    EXPECT_EQ(s.rgb(2, 0), kWhite);
    EXPECT_EQ(s.rgb(3, 1), kWhite);
}

TEST(Raster, QualitiesAgreeOnFullyCoveredPixels) {
    for (uint8_t q = 0; q <= 2; ++q) {
        TestStage s(10, 10, 32, q);
        s.rectObject(s.solid(255, 255, 255), 0, 0, 10, 10);
        s.rectObject(s.solid(255, 0, 0), 2, 2, 8, 8);
        s.draw();
        EXPECT_EQ(s.rgb(1, 1), kWhite) << int(q);
        EXPECT_EQ(s.rgb(2, 2), kRed) << int(q);
        EXPECT_EQ(s.rgb(7, 7), kRed) << int(q);
        EXPECT_EQ(s.rgb(8, 8), kWhite) << int(q);
    }
}

TEST(Raster, WindingContoursUniteAndEvenOddContoursCancel) {
    for (uint8_t rule : {kRuleWinding, kRuleEvenOdd}) {
        TestStage s(12, 4);
        s.rectObject(s.solid(255, 255, 255), 0, 0, 12, 4);
        FillSource* ink = s.solid(0, 0, 0);
        ShapeEdge* edges = nullptr;
        EdgeBuilder b;
        b.pool = &s.edgePool;
        b.list = &edges;
        b.rule = rule;
        b.leftSource = ink;
        addRectangle(b, BoundsRect{0, 8, 0, 4});
        addRectangle(b, BoundsRect{4, 12, 0, 4});
        s.object(edges, ink);
        s.draw();
        EXPECT_EQ(s.rgb(2, 1), kBlack);
        EXPECT_EQ(s.rgb(6, 1), rule == kRuleWinding ? kBlack : kWhite) << int(rule);
        EXPECT_EQ(s.rgb(10, 1), kBlack);
    }
}

TEST(Raster, EdgesAboveTheClipAreAdvancedIntoIt) {
    TestStage s(16, 16);
    BoundsRect clip{0, 16, 8, 16};
    s.begin(0, &clip);
    FillSource* ink = s.solid(255, 0, 0);
    ShapeEdge* edges = nullptr;
    EdgeBuilder b;
    b.pool = &s.edgePool;
    b.list = &edges;
    b.leftSource = ink;
    // A triangle from (0,0) down to the bottom: its right side slants.
    addEdge(b, lineCurve({0, 0}, {0, 16}));
    addEdge(b, lineCurve({0, 0}, {16, 16}));
    s.object(edges, ink);
    s.draw();
    EXPECT_EQ(s.rgb(3, 7), 0u);     // outside the clip: untouched
    EXPECT_EQ(s.rgb(3, 8), kRed);   // at row 8 the slanted side is at column 8
    EXPECT_EQ(s.rgb(7, 8), kRed);
    EXPECT_EQ(s.rgb(9, 8), 0u);
}

TEST(Raster, ClipLayersLimitTheFillsThatFollow) {
    TestStage s(10, 2);
    s.rectObject(s.solid(255, 255, 255), 0, 0, 10, 2);
    FillSource* clip = poolNew<FillSource>(s.sourcePool);
    initSource(*clip, &s.raster.fills);
    setClipFill(*clip);
    buildSource(*clip);
    s.rectObject(clip, 3, 0, 6, 2);
    s.rectObject(s.solid(255, 0, 0), 0, 0, 10, 2, kRuleEvenOdd, clip);
    s.draw();
    EXPECT_EQ(s.rgb(2, 0), kWhite);
    EXPECT_EQ(s.rgb(3, 0), kRed);
    EXPECT_EQ(s.rgb(5, 1), kRed);
    EXPECT_EQ(s.rgb(6, 0), kWhite);
}

TEST(Raster, CurvesAreSteppedWithinTheirAnchors) {
    TestStage s(32, 32, 32, kQualityMedium);
    s.rectObject(s.solid(255, 255, 255), 0, 0, 32, 32);
    FillSource* ink = s.solid(0, 0, 0);
    ShapeEdge* edges = nullptr;
    EdgeBuilder b;
    b.pool = &s.edgePool;
    b.list = &edges;
    b.leftSource = ink;
    // A half disc: a curve bulging right from (8,0) to (8,64) in samples, closed by a line.
    addEdge(b, QuadCurve{{16, 0}, {56, 32}, {16, 64}, false});
    addEdge(b, lineCurve({16, 64}, {16, 0}));
    s.object(edges, ink);
    s.draw();
    EXPECT_EQ(s.rgb(12, 16), kBlack);   // inside the bulge
    EXPECT_EQ(s.rgb(4, 16), kWhite);    // left of the line
    EXPECT_EQ(s.rgb(25, 16), kWhite);   // beyond the extremum (x = 36 samples = 18 px)
}

}  // namespace

TEST(Raster, ErrorDiffusionStartsAfreshInEveryRegion) {
    // The same half-covering fill drawn in rows 8 to 11, once after another region was drawn
    // with the same rasteriser and once by a fresh one: the pictures of those rows agree.
    auto drawRows = [](TestStage& s, int32_t y0, int32_t y1) {
        BoundsRect clip{0, 16, y0, y1};
        s.begin(0, &clip);
        s.rectObject(s.solid(0, 0, 0), 0, 0, 16, 16);
        s.rectObject(s.solid(140, 140, 140, 140), 0, 0, 16, 16);
        s.draw();
        s.clear();
    };
    TestStage after(16, 16, 8);
    after.raster.ditherMode = 2;
    drawRows(after, 0, 4);
    drawRows(after, 8, 12);
    TestStage fresh(16, 16, 8);
    fresh.raster.ditherMode = 2;
    drawRows(fresh, 8, 12);
    for (int32_t y = 8; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(after.pixels[size_t(y) * 16 + x], fresh.pixels[size_t(y) * 16 + x]) << x << "," << y;
}

namespace {

// premultiplied source s over d, as two words of 8-bit lanes: (s + ((256 - s.a) * d >> 8))
// masked per lane.
uint32_t overWords(uint32_t s, uint32_t d, uint32_t alpha) {
    return (s + (((256 - alpha) * d) >> 8)) & 0x00FF00FF;
}
PixelColor over(PixelColor s, PixelColor d) {
    uint32_t lo = overWords(s.blue | uint32_t(s.green) << 16, d.blue | uint32_t(d.green) << 16, s.alpha);
    uint32_t hi = overWords(s.red | uint32_t(s.alpha) << 16, d.red | uint32_t(d.alpha) << 16, s.alpha);
    return PixelColor{uint16_t(lo & 0xFF), uint16_t(lo >> 16), uint16_t(hi & 0xFF), uint16_t(hi >> 16)};
}
PixelColor premultiplied(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return PixelColor{uint16_t((b * (a + 1)) >> 8), uint16_t((g * (a + 1)) >> 8),
                      uint16_t((r * (a + 1)) >> 8), a};
}

}  // namespace

TEST(Raster, SupersampledStacksAreCompositedFirstThenBlendedOverTheBackdrop) {
    // Two transparent fills over a buffer without background: every quality builds the
    // pixel's colour from the lower fill up; with supersampling that colour is then blended
    // over what the buffer holds, whereas a plain span starts from the buffer.
    const uint32_t back = 0xFF000000u | 90u << 16 | 200u << 8 | 40u;
    const PixelColor backColour{40, 200, 90, 255};
    const PixelColor lower = premultiplied(200, 100, 250, 30), upper = premultiplied(10, 240, 60, 20);
    for (uint8_t quality : {0, 1, 2}) {
        TestStage s(8, 4, 32, quality);
        for (int32_t i = 0; i < 8 * 4; ++i) std::memcpy(s.pixels.data() + i * 4, &back, 4);
        s.raster.backdropMode = true;
        s.begin(quality);
        s.rectObject(s.solid(200, 100, 250, 30), 0, 0, 8, 4);
        s.rectObject(s.solid(10, 240, 60, 20), 0, 0, 8, 4);
        s.draw();
        PixelColor want = quality == 0 ? over(upper, over(lower, backColour))
                                       : over(over(upper, lower), backColour);
        uint32_t got = s.pixel32(3, 1);
        EXPECT_EQ((got >> 16) & 0xFF, want.red) << int(quality);
        EXPECT_EQ((got >> 8) & 0xFF, want.green) << int(quality);
        EXPECT_EQ(got & 0xFF, want.blue) << int(quality);
    }
}

namespace {

std::vector<std::pair<int32_t, int32_t>> writes;
SpanWriter realWriter = nullptr;
void recordingWriter(Rasterizer* r, int32_t x0, int32_t count, const PixelColor* colours) {
    writes.emplace_back(x0, count);
    realWriter(r, x0, count, colours);
}

}  // namespace

TEST(Raster, SupersampledRowsAreWrittenFromLeftToRight) {
    // A shape starting inside pixel 1 at quality 2: its partial first pixel goes out before
    // the whole pixels after it, so error diffusion runs in reading order.
    TestStage s(16, 1, 32, 2);
    s.begin(2);
    // In samples: pixel 1 from its third sample on.
    s.sampleRectObject(s.solid(255, 0, 0, 128), BoundsRect{6, 40, 0, 4});
    writes.clear();
    realWriter = s.raster.writer;
    s.raster.writer = recordingWriter;
    s.raster.fills.writer = recordingWriter;
    s.draw();
    ASSERT_FALSE(writes.empty());
    for (size_t i = 1; i < writes.size(); ++i)
        EXPECT_GE(writes[i].first, writes[i - 1].first + writes[i - 1].second) << i;
}

TEST(Raster, SupersampledGradientsTakeEachPixelsOwnColour) {
    // A gradient under a half-transparent white, at quality 2: each whole pixel is the white
    // over the gradient's colour at that very pixel, for gradients of any slope.
    const GradientRecord records[] = {{0, 0xFF2040E0u}, {255, 0xFFE08010u}};
    uint32_t seed = 12345;
    auto next = [&seed](int32_t range) {
        seed = seed * 1103515245u + 12345u;
        return int32_t((seed >> 8) % uint32_t(2 * range + 1)) - range;
    };
    for (int round = 0; round < 24; ++round) {
        TestStage s(64, 4, 32, 2);
        s.begin(2);
        FixedMatrix inverse{30000 + next(29000), next(9000), next(9000), 30000 + next(29000),
                            next(0x300000), next(0x300000)};
        for (uint8_t style : {kStyleLinear, kStyleRadial}) {
            FillSource* gradient = poolNew<FillSource>(s.sourcePool);
            initSource(*gradient, &s.raster.fills);
            setGradientFill(*gradient, style, records, 2, inverse, false);
            buildSource(*gradient);
            s.rectObject(gradient, 0, 0, 64, 4);
            s.rectObject(s.solid(255, 255, 255, 128), 0, 0, 64, 4);
            s.draw();
            const PixelColor white = premultiplied(255, 255, 255, 128);
            for (int32_t x = 0; x < 64; ++x) {
                PixelColor want = over(white, sampleOne(*gradient, x, 1));
                uint32_t got = s.pixel32(x, 1);
                ASSERT_EQ((got >> 16) & 0xFF, want.red) << round << " x " << x;
                ASSERT_EQ((got >> 8) & 0xFF, want.green) << round << " x " << x;
                ASSERT_EQ(got & 0xFF, want.blue) << round << " x " << x;
            }
            s.clear();
            s.begin(2);
        }
    }
}

TEST(Raster, AGradientWithoutRecordsInAStackDrawsNothingOfItsOwn) {
    // No records, no ramp: in a supersampled stack it adds nothing, and nothing reads a ramp.
    for (uint8_t quality : {0, 1, 2}) {
        TestStage s(16, 4, 32, quality);
        s.begin(quality);
        FillSource* empty = poolNew<FillSource>(s.sourcePool);
        initSource(*empty, &s.raster.fills);
        setGradientFill(*empty, kStyleLinear, nullptr, 0, FixedMatrix{}, false);
        buildSource(*empty);
        s.rectObject(s.solid(0, 0, 255), 0, 0, 16, 4);
        s.rectObject(empty, 0, 0, 16, 4);
        s.rectObject(s.solid(255, 255, 255, 128), 0, 0, 16, 4);
        s.draw();
        const PixelColor want = over(premultiplied(255, 255, 255, 128), PixelColor{255, 0, 0, 255});
        uint32_t got = s.pixel32(5, 1);
        EXPECT_EQ((got >> 16) & 0xFF, want.red) << int(quality);
        EXPECT_EQ(got & 0xFF, want.blue) << int(quality);
    }
}
