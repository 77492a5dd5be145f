// Movies built to hurt the drawing code: coordinates near the ends of the 32-bit range, very
// tall curves, deep and wide masks, huge shapes and bitmaps. Each is drawn at every quality
// without undefined behaviour, within bounded work and memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "engine/core/display_dirty.h"
#include "engine/core/display_tree.h"
#include "engine/core/loaded_movie.h"
#include "engine/graphics/bitmap.h"
#include "engine/graphics/fill_source.h"
#include "engine/graphics/raster_target.h"
#include "host/headless_host.h"
#include "tests/support/frame_screen.h"
#include "tests/support/image_builder.h"
#include "tests/support/place_builder.h"
#include "tests/support/raster_stage.h"
#include "tests/support/shape_builder.h"

namespace {

using namespace fixture;

// Plays the movie's first frames into a 40 x 40 buffer at a quality.
FrameScreen playAt(const Bytes& movie, int32_t quality, int frames = 2) {
    FrameScreen s(40, 40, 16);
    MoviePlayer player(movie, false);
    EXPECT_TRUE(player);
    if (!player) return s;
    s.start(player, quality);
    player.tick(frames - 1);
    return s;
}

TEST(HostileDrawing, CurvesScaledToTheEndsOfTheRangeAreDrawnWithoutOverflow) {
    for (int32_t q = 0; q <= 2; ++q) {
        // Scaled 16384 times, a curve starts just below the top of the 32-bit range and its
        // control point, one twip further down, wraps round to the bottom of it.
        const int64_t view = ((int64_t(40 << q) << 17) / 800 + 1) >> 1;
        const int64_t worldScale = (int64_t(0x3FFFFFFF) * view + 0x8000) >> 16;
        const int32_t start = int32_t(((int64_t(INT32_MAX) - 100) << 16) / worldScale);
        MovieBuilder m = whiteMovie(40, 40);
        ShapeBuilder s;
        s.style(s.solidFill(255, 0, 0)).moveTo(0, start).curveTo(1, start + 3, 2, start).lineTo(0, start);
        m.tag(kDefineShape3, s.body(1, BoundsRect{0, 2, start, start + 3}));
        FixedMatrix huge;
        huge.a = huge.d = 0x3FFFFFFF;
        m.tag(kPlaceObject2, placeObject2(Place(1).id(1).matrix(huge)));
        FixedMatrix skewed = huge;
        skewed.b = 0x3FFFFFFF;
        skewed.c = -0x3FFFFFFF;
        m.tag(kPlaceObject2, placeObject2(Place(2).id(1).matrix(skewed)));
        m.showFrame();
        playAt(m.build(), q);
    }
}

TEST(HostileDrawing, AFarOffBitmapFillMatrixNeitherOverflowsNorWraps) {
    // A tiny, skewed fill placed far off, in an object turned and scaled up: the translation
    // through the inverse passes 64 bits before it is held.
    MovieBuilder m = whiteMovie(40, 40);
    ShapeBuilder s;
    FixedMatrix fill;
    fill.a = fill.d = 1;
    fill.b = 1;
    fill.c = -1;
    fill.tx = 0x3FFFFFFF;
    fill.ty = -0x3FFFFFFF;
    s.style(s.bitmapFill(9, fill, 0x40)).rect(0, 0, 400, 400);
    m.tag(kDefineShape3, s.body(1, BoundsRect{0, 400, 0, 400}));
    FixedMatrix object;
    object.a = object.d = 0x3FFF0000;
    object.b = 0x3FFF0000;
    object.c = -0x3FFF0000;
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1).matrix(object)));
    m.tag(kPlaceObject2, placeObject2(Place(2).id(1)));
    m.showFrame();
    for (int32_t q = 0; q <= 2; ++q) {
        FrameScreen screen = playAt(m.build(), q);
        EXPECT_EQ(screen.rgb(10, 10), 0xFF0000u) << "a missing bitmap paints red, quality " << q;
    }
    // Every matrix of extreme terms, under the sanitizers: no signed overflow.
    const int32_t terms[] = {INT32_MAX, INT32_MIN, 1};
    auto extreme = [&](int k) {
        FixedMatrix e;
        e.a = terms[k % 3];
        e.b = terms[k / 3 % 3];
        e.c = terms[k / 9 % 3];
        e.d = terms[k / 27 % 3];
        e.tx = terms[k / 81 % 2];
        e.ty = terms[k / 162 % 2];
        return e;
    };
    int32_t saturated = 0;
    for (int i = 0; i < 324; ++i)
        for (int j = 0; j < 324; ++j) {
            const FixedMatrix inverse = bitmapFillInverse(extreme(i), extreme(j), (i + j) % 3);
            const FixedMatrix gradient = gradientFillInverse(extreme(i), extreme(j), (i * j) % 3);
            saturated += (inverse.tx == INT32_MAX || inverse.tx == INT32_MIN) ? 1 : 0;
            saturated += (gradient.ty == INT32_MAX || gradient.ty == INT32_MIN) ? 1 : 0;
        }
    EXPECT_GT(saturated, 0);
}

TEST(HostileDrawing, DirtyRectanglesNearTheEndsOfTheRangeAreGrownWithoutOverflow) {
    DirtyList list;
    const BoundsRect visible{INT32_MIN + 1, INT32_MAX, INT32_MIN + 1, INT32_MAX};
    addDirtyRect(list, BoundsRect{INT32_MAX - 3, INT32_MAX, INT32_MAX - 5, INT32_MAX}, visible, 8);
    addDirtyRect(list, BoundsRect{INT32_MIN + 1, INT32_MIN + 4, INT32_MIN + 1, INT32_MIN + 2}, visible, 8);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.rects[0].xmax, INT32_MAX);
    EXPECT_EQ(list.rects[0].xmin, INT32_MAX - 11);
    EXPECT_EQ(list.rects[1].xmin, INT32_MIN + 1);
    prepareDirtyRects(list);
    EXPECT_EQ(list.count, 2);

    // The same through a movie: a shape scaled up 16384 times whose declared bounds end just
    // below the top of the range in device units (the view is 3277 / 65536 per twip).
    FixedMatrix scale;
    scale.a = scale.d = 0x3FFFFFFF;
    const int32_t worldScale = int32_t((int64_t(0x3FFFFFFF) * 3277 + 0x8000) >> 16);
    int32_t edge = int32_t((int64_t(INT32_MAX - 4) << 16) / worldScale);
    while (FixedMul(worldScale, edge) > INT32_MAX - 4) --edge;
    MovieBuilder m = whiteMovie(40, 40);
    ShapeBuilder s;
    s.style(s.solidFill(0, 0, 255)).rect(0, 0, 400, 400);
    m.tag(kDefineShape3, s.body(1, BoundsRect{0, edge, 0, edge}));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1).matrix(scale)));
    m.showFrame();
    EXPECT_EQ(playAt(m.build(), 0).rgb(5, 5), 0x0000FFu);
}

TEST(HostileDrawing, VeryTallCurvesAreDroppedBeforeTheyAreSplitFurther) {
    // Curves a billion twips tall, mostly far above and below the stage: only the pieces
    // near the stage are split, not 65,536 per curve.
    ShapeBuilder s;
    s.style(s.solidFill(0, 255, 0));
    for (int i = 0; i < 100; ++i) {
        const int32_t x = 20 * i;
        s.moveTo(x, -30000).curveTo(x + 200, 0, x, 30000).lineTo(x, -30000);
    }
    const Bytes data = s.shapeData();
    for (int32_t q = 0; q <= 2; ++q) {
        for (bool clipped : {false, true}) {
            TestStage stage(40, 40, 32, uint8_t(q));
            FixedMatrix m;  // a billion device units from top to bottom
            m.a = (kFixedOne << stage.shift()) / 20;
            m.d = INT32_MAX;
            ShapeEdge* edges = nullptr;
            FillSource* sources = nullptr;
            ShapeParser* parser = new ShapeParser();
            const BoundsRect bounds = clipped ? BoundsRect{0, 4000, -0x3FFFFFF, 0x3FFFFFF} : BoundsRect{};
            initShapeParser(*parser, data.data(), int32_t(data.size()), kDefineShape3, m, ColorXform{},
                            stage.shift(), bounds, stage.edgePool, &edges, stage.sourcePool, &sources,
                            &stage.raster.fills, nullptr);
            buildShapeEdges(*parser, true);
            EXPECT_LT(parser->builder.pieces, 100 * 400) << "quality " << q << (clipped ? " clipped" : "");
            EXPECT_GT(parser->builder.edgeCount, 0);
            delete parser;
            freeEdges(edges);
            freeSources(sources);
        }
    }
}

}  // namespace

namespace {

TEST(HostileDrawing, PaletteIndicesPastTheTableAreOpaqueBlackInsideAndOnEdges) {
    // A two-colour table and pixels that all name entry 5, on a square whose left edge lies
    // half way across pixel 10.
    Bytes table = {255, 0, 0, 0, 255, 0};
    Bytes rows(8 * 4, 5);  // 4 x 4 pixels, rows padded to 8 bytes
    MovieBuilder m = whiteMovie(40, 40);
    m.tag(kDefineBitsLossless, losslessBody(7, 3, 4, 4, 2, table, rows), true);
    ShapeBuilder s;
    FixedMatrix fill;
    matrixSetScale(fill, 100 * kFixedOne, 100 * kFixedOne);
    s.style(s.bitmapFill(7, fill, 0x41)).rect(210, 200, 600, 600);
    m.tag(kDefineShape3, s.body(1, BoundsRect{210, 600, 200, 600}));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1)));
    m.showFrame();
    for (int32_t q = 0; q <= 2; ++q) {
        FrameScreen screen = playAt(m.build(), q);
        EXPECT_EQ(screen.rgb(20, 20), 0u) << "inside, quality " << q;
        if (q > 0) {
            EXPECT_GT(screen.red(10, 20), 96u) << "edge, quality " << q;
            EXPECT_LT(screen.red(10, 20), 160u) << "edge, quality " << q;
        }
    }
}

}  // namespace

namespace {

Bytes maskMovie(int32_t masks, int32_t maskStepTwips, const FixedMatrix& firstMask) {
    MovieBuilder m = whiteMovie(100, 100);
    ShapeBuilder mask;
    mask.style(mask.solidFill(0, 0, 0)).rect(0, 0, 2000, 2000);
    m.tag(kDefineShape3, mask.body(1, BoundsRect{0, 2000, 0, 2000}));
    ShapeBuilder content;
    content.style(content.solidFill(255, 0, 0)).rect(0, 0, 2000, 2000);
    m.tag(kDefineShape3, content.body(2, BoundsRect{0, 2000, 0, 2000}));
    // Placed from the deepest down, so that each placement finds its place at once.
    m.tag(kPlaceObject2, placeObject2(Place(uint16_t(masks + 1)).id(2)));
    for (int32_t i = masks; i >= 1; --i) {
        FixedMatrix at = firstMask;
        at.tx += (i - 1) * maskStepTwips;
        m.tag(kPlaceObject2, placeObject2(Place(uint16_t(i)).id(1).matrix(at).clipDepth(65000)));
    }
    m.showFrame();
    return m.build();
}

TEST(HostileDrawing, MasksNestedDeeperThanTheChainLimitClipToTheInnermostMask) {
    // Mask i starts at pixel i: 70 of them leave the content visible from pixel 70 on.
    const Bytes movie = maskMovie(70, 20, translate(20, 0));
    for (int32_t q = 0; q <= 2; ++q) {
        MoviePlayer player(movie, false);
        FrameScreen s(100, 100, 16);
        s.start(player, q);
        EXPECT_EQ(s.rgb(50, 50), 0xFFFFFFu) << q;
        EXPECT_EQ(s.rgb(69, 50), 0xFFFFFFu) << q;
        EXPECT_EQ(s.rgb(70, 50), 0xFF0000u) << q;
        EXPECT_EQ(s.rgb(99, 50), 0xFF0000u) << q;
    }
}

TEST(HostileDrawing, SixtyThousandMasksOverOneAnotherAreDrawnWithoutExhaustingTheStack) {
    // Each mask also masks every later one; they lie off the stage, so nothing shows.
    const Bytes movie = maskMovie(60000, 0, translate(-100000, 0));
    MoviePlayer player(movie, false);
    ASSERT_TRUE(player);
    FrameScreen s(20, 20, 16);
    s.start(player, 0);
    EXPECT_EQ(s.rgb(10, 10), 0xFFFFFFu);
}

}  // namespace

namespace {

// A host whose error report throws, as one out of memory might.
struct ThrowingHost : HeadlessHost {
    int32_t reports = 0;
    void reportError(int32_t, int32_t) override {
        ++reports;
        throw std::bad_alloc();
    }
};

// One shape of `lines` short strokes, placed `copies` times.
Bytes manyLinesMovie(int32_t lines, int32_t copies) {
    MovieBuilder m = whiteMovie(40, 40);
    ShapeBuilder s;
    int line = s.lineStyle(40, 0, 0, 255);
    s.style(-1, -1, line).moveTo(0, 0);
    for (int32_t i = 0; i < lines; ++i) s.lineTo((i % 2) ? 800 : 0, (i * 7) % 800);
    m.tag(kDefineShape3, s.body(1, BoundsRect{0, 800, 0, 800}));
    for (int32_t d = copies; d >= 1; --d) m.tag(kPlaceObject2, placeObject2(Place(uint16_t(d)).id(1)));
    m.showFrame();
    return m.build();
}

TEST(HostileDrawing, EdgesAndSourcesStayWithinTheBudgetAndObjectsPastItAreLeftOut) {
    const Bytes movie = manyLinesMovie(100000, 100);
    MoviePlayer player(movie, false);
    ASSERT_TRUE(player);
    FrameScreen s(40, 40, 16);
    s.start(player, 0);
    player.tick(2);
    const RecordPool& edges = player->display.edgePool;
    const RecordPool& sources = player->display.fillPool;
    EXPECT_LE(edges.blockCount, edges.blockLimit);
    EXPECT_LE(sources.blockCount, sources.blockLimit);
    EXPECT_LE(int64_t(edges.blockCount) * edges.perBlock * edges.recordSize, kEdgeBudgetBytes);
    bool reported = false;
    for (const auto& e : player.host.errors) reported = reported || (e.first == 768 && e.second == 774);
    EXPECT_TRUE(reported);
    EXPECT_LT(player.host.errors.size(), 50u) << "reported once per object left out, not per frame";
}

TEST(HostileDrawing, AnErrorReportThatThrowsDoesNotStopThePlayer) {
    const Bytes movie = manyLinesMovie(100000, 3);
    ThrowingHost host;
    int32_t error = 0;
    SPlayer* player = createPlayer(movie.data(), int32_t(movie.size()), &host, &error);
    ASSERT_NE(player, nullptr);
    FrameScreen s(40, 40, 16);
    setQuality(player, 0);
    attachFrameBuffer(player, 40, 40, s.stride(), 16, s.pixels.data());
    startPlayer(player);
    postEvent(player, kEventTick, 0, 1);
    EXPECT_GT(host.reports, 0);
    destroyPlayer(player);
}

}  // namespace

namespace {

TEST(HostileDrawing, ThousandsOfOverlappingCopiesCostWorkInProportionToTheirNumber) {
    constexpr int32_t kCopies = 8000;
    MovieBuilder m = whiteMovie(40, 40);
    ShapeBuilder red, blue;
    red.style(red.solidFill(255, 0, 0)).rect(100, 100, 700, 700);
    blue.style(blue.solidFill(0, 0, 255)).rect(100, 100, 700, 700);
    m.tag(kDefineShape3, red.body(1, BoundsRect{100, 700, 100, 700}));
    m.tag(kDefineShape3, blue.body(2, BoundsRect{100, 700, 100, 700}));
    m.tag(kPlaceObject2, placeObject2(Place(uint16_t(kCopies)).id(2)));
    for (int32_t d = kCopies - 1; d >= 1; --d) m.tag(kPlaceObject2, placeObject2(Place(uint16_t(d)).id(1)));
    m.showFrame();
    for (int32_t q = 0; q <= 2; ++q) {
        MoviePlayer player(m.build(), false);
        ASSERT_TRUE(player);
        FrameScreen s(40, 40, 16);
        s.start(player, q);
        EXPECT_EQ(s.rgb(20, 20), 0x0000FFu) << q;
        EXPECT_EQ(s.rgb(2, 2), 0xFFFFFFu) << q;
        const int64_t rows = int64_t(40) << q;
        EXPECT_LT(player->raster.raster.walked, 16 * kCopies * rows) << q;
    }
}

TEST(HostileDrawing, SpritesThatEachPlaceTheLastTwiceDrawTheirFirstFrameWithinBoundedWork) {
    // Sprite k shows sprite k - 1 twice, a little further on: 2^13 instances of one square
    // under sprite 14, in an order no shortcut of the fill list follows.
    MovieBuilder m = whiteMovie(40, 40);
    ShapeBuilder square;
    square.style(square.solidFill(0, 128, 0)).rect(0, 0, 400, 400);
    m.tag(kDefineShape3, square.body(1, BoundsRect{0, 400, 0, 400}));
    for (uint16_t k = 2; k <= 14; ++k) {
        MovieBuilder inner;
        inner.tag(kPlaceObject2, placeObject2(Place(1).id(uint16_t(k - 1))));
        inner.tag(kPlaceObject2, placeObject2(Place(2).id(uint16_t(k - 1)).matrix(translate(10, 10))));
        inner.showFrame();
        m.tag(kDefineSprite, spriteBody(k, inner, 1));
    }
    m.tag(kPlaceObject2, placeObject2(Place(1).id(14)));
    m.showFrame();
    MoviePlayer player(m.build(), false);
    ASSERT_TRUE(player);
    FrameScreen s(40, 40, 16);
    s.start(player, 2);
    EXPECT_LE(player->raster.raster.walked, kRegionWork + (int64_t(1) << 16));
    EXPECT_LE(player->display.fillPool.blockCount, player->display.fillPool.blockLimit);
}

}  // namespace

namespace {

TEST(HostileDrawing, TruncatedJpegsDecodeWithinTheMoviesBitmapBudget) {
    // A 2048 x 2048 JPEG cut just after its scan header, 100 times, each filling one strip.
    Bytes jpeg = jpegImage(flatImage(2048, 2048, 0, 0, 255));
    size_t cut = 0;
    for (size_t i = 0; i + 3 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            cut = i + 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]);
            break;
        }
    ASSERT_GT(cut, 0u);
    jpeg.resize(cut);
    MovieBuilder m = whiteMovie(40, 40);
    constexpr int kImages = 100;
    for (int i = 0; i < kImages; ++i) m.tag(kDefineBitsJpeg2, defineBitsBody(uint16_t(10 + i), jpeg), true);
    ShapeBuilder s;
    FixedMatrix tiny;
    matrixSetScale(tiny, kFixedOne / 16, kFixedOne / 16);
    for (int i = 0; i < kImages; ++i) {
        tiny.tx = i * 8;
        s.style(s.bitmapFill(uint16_t(10 + i), tiny, 0x41)).rect(i * 8, 0, i * 8 + 8, 800);
    }
    m.tag(kDefineShape3, s.body(1, BoundsRect{0, 800, 0, 800}));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1)));
    m.showFrame();
    MoviePlayer player(m.build(), false);
    ASSERT_TRUE(player);
    FrameScreen screen(40, 40, 16);
    screen.start(player, 0);
    const LoadedMovie& movie = player->level0;
    EXPECT_GT(movie.decodedBitmapBytes, 0);
    EXPECT_LE(movie.decodedBitmapBytes, kMovieBitmapBudget);
    EXPECT_EQ(screen.rgb(39, 20), 0xFF0000u) << "a bitmap past the budget stays empty and paints red";
    bool reported = false;
    for (const auto& e : player.host.errors) reported = reported || (e.first == 768 && e.second == 774);
    EXPECT_TRUE(reported);
}

}  // namespace
