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
    FillSource* white = s.solid(255, 255, 255);
    ShapeEdge* edges = nullptr;
    EdgeBuilder b;
    b.pool = &s.edgePool;
    b.list = &edges;
    b.leftSource = white;
    addRectangle(b, BoundsRect{6, 16, 0, 8});
    s.object(edges, white);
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
