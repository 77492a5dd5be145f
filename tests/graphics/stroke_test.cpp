// Lines drawn as outlines: thin ribbons, thick offsets with round joins and caps, dots.
#include <gtest/gtest.h>

#include "tests/support/raster_stage.h"

namespace {

// Strokes paths on a small white stage and checks single pixels of the result. A test calls
// beginLine, then addSegment for each piece, then endLine; the Stroker passes its outline to an
// EdgeBuilder, which collects edges in a list on the stage. finish() turns that list into one
// black object and draws it, so it comes after the last endLine. Coordinates and widths are in
// samples: one per pixel at quality 0, two at 1, four at 2.
constexpr uint32_t kWhite = 0xFFFFFF;

// The builder and the stroker hold pointers to members of this same object, so a copied stage
// would still write to the old one.
struct StrokeStage : TestStage {
    FillSource* ink;
    ShapeEdge* edges = nullptr;
    EdgeBuilder builder;
    Stroker stroker;
    StrokeStage(int32_t w, int32_t h, uint8_t quality) : TestStage(w, h, 32, quality) {
        rectObject(solid(255, 255, 255), 0, 0, w, h);
        ink = solid(0, 0, 0);
        builder.pool = &edgePool;
        builder.list = &edges;
        stroker.out = &builder;
        stroker.sampleShift = shift();
    }
    void finish() {
        object(edges, ink);
        draw();
    }
    // Counts fully black pixels only; one that is partly covered and comes out grey is left out.
    int32_t darkInColumn(int32_t x) const {
        int32_t n = 0;
        for (int32_t y = 0; y < height; ++y) n += rgb(x, y) == 0 ? 1 : 0;
        return n;
    }
    int32_t darkInRow(int32_t y) const {
        int32_t n = 0;
        for (int32_t x = 0; x < width; ++x) n += rgb(x, y) == 0 ? 1 : 0;
        return n;
    }
};

TEST(Stroke, ThinLinesAreAsWideAsAsked) {
    for (int32_t w = 1; w <= 3; ++w) {
        StrokeStage s(20, 20, 0);
        beginLine(s.stroker, w, s.ink);
        addSegment(s.stroker, lineCurve({2, 10}, {18, 10}));
        endLine(s.stroker);
        s.finish();
        EXPECT_EQ(s.darkInColumn(10), w) << w;
    }
    for (int32_t w = 1; w <= 3; ++w) {
        StrokeStage s(20, 20, 0);
        beginLine(s.stroker, w, s.ink);
        addSegment(s.stroker, lineCurve({10, 18}, {10, 2}));  // upwards
        endLine(s.stroker);
        s.finish();
        EXPECT_EQ(s.darkInRow(10), w) << w;
    }
}

TEST(Stroke, ConnectedThinSegmentsLeaveNoGaps) {
    StrokeStage s(20, 20, 0);
    beginLine(s.stroker, 1, s.ink);
    addSegment(s.stroker, lineCurve({2, 2}, {17, 2}));
    addSegment(s.stroker, lineCurve({17, 2}, {17, 17}));
    addSegment(s.stroker, lineCurve({17, 17}, {2, 2}));
    endLine(s.stroker);
    s.finish();
    for (int32_t x = 3; x < 17; ++x) EXPECT_EQ(s.rgb(x, 2), 0u) << x;
    for (int32_t y = 3; y < 17; ++y) EXPECT_EQ(s.rgb(17, y), 0u) << y;
    // The diagonal passes x = 10 at y = 10 and the top side is at y = 2, so this pixel is inside
    // the triangle and shows that the outline is not filled.
    EXPECT_EQ(s.rgb(10, 5), kWhite);
}

TEST(Stroke, ThinRibbonsLieWhereTheDirectionOfTheLinePutsThem) {
    // Width 3 exposes the direction: the same horizontal line covers rows 8 to 10 when drawn
    // rightwards and 9 to 11 when drawn leftwards, while widths 1 and 2 cover the same rows both
    // ways.
    struct Case {
        int32_t width;
        bool rightwards;
        int32_t firstRow, lastRow;
    } cases[] = {
        {1, true, 10, 10}, {1, false, 10, 10}, {2, true, 9, 10},
        {2, false, 9, 10}, {3, true, 8, 10},   {3, false, 9, 11},
    };
    for (const Case& c : cases) {
        StrokeStage s(20, 20, 0);
        beginLine(s.stroker, c.width, s.ink);
        if (c.rightwards) addSegment(s.stroker, lineCurve({2, 10}, {18, 10}));
        else addSegment(s.stroker, lineCurve({18, 10}, {2, 10}));
        endLine(s.stroker);
        s.finish();
        for (int32_t y = 0; y < 20; ++y) {
            bool inside = y >= c.firstRow && y <= c.lastRow;
            EXPECT_EQ(s.rgb(10, y) == 0, inside) << c.width << " " << c.rightwards << " row " << y;
        }
    }
}

TEST(Stroke, ThickSupersampledLinesAlongAnAxisSnapToPixels) {
    // At 4x a vertical line at x = 41 samples: widths 4 and 12 move to a pixel's middle,
    // width 8 to a pixel boundary, so whole pixel columns are covered.
    struct Case {
        // Widths are in samples. From 41, width 4 centres on 42 and covers 40 to 44, column 10;
        // width 8 centres on 40 and covers 36 to 44, columns 9 and 10; width 12 centres on 42 and
        // covers 36 to 48, columns 9 to 11.
        int32_t width, firstColumn, lastColumn;
    } cases[] = {{4, 10, 10}, {8, 9, 10}, {12, 9, 11}};
    for (const Case& c : cases) {
        StrokeStage s(20, 20, 2);
        beginLine(s.stroker, c.width, s.ink);
        addSegment(s.stroker, lineCurve({41, 8}, {41, 72}));
        endLine(s.stroker);
        s.finish();
        for (int32_t x = 0; x < 20; ++x) {
            bool inside = x >= c.firstColumn && x <= c.lastColumn;
            EXPECT_EQ(s.rgb(x, 10), inside ? 0u : kWhite) << c.width << " column " << x;
        }
    }
}

TEST(Stroke, ThinLinesTurningAnyWayKeepTheirCorner) {
    // Ordered clockwise on a screen whose y grows downwards, so that adding 1 to the index turns
    // right and adding 3, modulo 4, turns left.
    const Point directions[4] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    const Point j{10, 10};
    for (int32_t w = 1; w <= 3; ++w) {
        for (int in = 0; in < 4; ++in) {
            for (int turn : {1, 3}) {  // right and left turns
                Point a = directions[in], b = directions[(in + turn) % 4];
                StrokeStage s(20, 20, 0);
                beginLine(s.stroker, w, s.ink);
                addSegment(s.stroker, lineCurve({j.x - 7 * a.x, j.y - 7 * a.y}, j));
                addSegment(s.stroker, lineCurve(j, {j.x + 7 * b.x, j.y + 7 * b.y}));
                endLine(s.stroker);
                s.finish();
                EXPECT_EQ(s.rgb(j.x, j.y), 0u) << w << " " << in << " " << turn;
                if (w == 1) {  // at most one pixel per step along the path and the corner
                    int32_t dark = 0;
                    for (int32_t y = 0; y < 20; ++y)
                        for (int32_t x = 0; x < 20; ++x) dark += s.rgb(x, y) == 0 ? 1 : 0;
                    EXPECT_LE(dark, 15) << in << " " << turn;
                }
            }
        }
    }
}

TEST(Stroke, AClosedThinPathIsJoinedWhereItBegan) {
    for (int32_t w = 1; w <= 3; ++w) {
        StrokeStage s(20, 20, 0);
        const Point corners[4] = {{10, 10}, {10, 3}, {3, 3}, {3, 10}};  // up, left, down, right
        beginLine(s.stroker, w, s.ink);
        // For k = 3 the modulo gives corner 0, so the last segment ends exactly at (10, 10), where
        // the first began.
        for (int k = 0; k < 4; ++k) addSegment(s.stroker, lineCurve(corners[k], corners[(k + 1) % 4]));
        endLine(s.stroker);
        s.finish();
        for (const Point& c : corners) EXPECT_EQ(s.rgb(c.x, c.y), 0u) << w << " " << c.x << "," << c.y;
    }
}

TEST(Stroke, AThinPointBecomesASquare) {
    StrokeStage s(10, 10, 0);
    beginLine(s.stroker, 2, s.ink);
    // Start and end coincide; width 2 gives the square from 4 to 5 on both axes, so 3 and 6 stay
    // white.
    addSegment(s.stroker, lineCurve({4, 4}, {4, 4}));
    endLine(s.stroker);
    s.finish();
    EXPECT_EQ(s.rgb(4, 4), 0u);
    EXPECT_EQ(s.rgb(5, 5), 0u);
    EXPECT_EQ(s.rgb(6, 6), kWhite);
    EXPECT_EQ(s.rgb(3, 3), kWhite);
}

TEST(Stroke, ThickLinesHaveRoundCapsAndJoins) {
    StrokeStage s(40, 40, 2);
    const int32_t k = 4;  // samples per pixel
    beginLine(s.stroker, 8 * k, s.ink);  // 8 pixels wide
    addSegment(s.stroker, lineCurve({10 * k, 10 * k}, {30 * k, 10 * k}));
    addSegment(s.stroker, lineCurve({30 * k, 10 * k}, {30 * k, 30 * k}));
    endLine(s.stroker);
    s.finish();
    EXPECT_EQ(s.rgb(20, 10), 0u);
    EXPECT_EQ(s.rgb(20, 7), 0u);
    EXPECT_EQ(s.rgb(20, 15), kWhite);
    EXPECT_EQ(s.rgb(7, 10), 0u);     // the start cap reaches 4 pixels out
    EXPECT_EQ(s.rgb(4, 10), kWhite);
    // Measured from the join at (30, 10) with radius 4: the far corner (32, 8) of this pixel is
    // 2.83 away, inside the arc. The next pixel, (32, 7), runs from 2.83 to 4.24 and so is cut by
    // the arc, where a square join would fill it.
    EXPECT_EQ(s.rgb(31, 8), 0u);     // the outer side of the join is round...
    EXPECT_GT(s.rgb(32, 7) & 0xFF, 0u);    // partly inside the arc
    EXPECT_LT(s.rgb(32, 7) & 0xFF, 0xFFu);
    EXPECT_EQ(s.rgb(34, 6), kWhite);  // ...not a square corner
    // The end cap: a half disc of radius 4 around (30, 30) covers 0.958 of pixel (30, 33),
    // 1 - integral over x in [0, 1] of (4 - sqrt(16 - x^2)); its arcs, curves through whole
    // samples, bulge out a little further. It ends 4 pixels out.
    const double ink = 1 - (s.rgb(30, 33) & 0xFF) / 255.0;
    EXPECT_GE(ink, 0.95);
    EXPECT_EQ(s.rgb(30, 34), kWhite);
}

TEST(Stroke, AClosedThickPathIsJoinedWhereItBegan) {
    StrokeStage s(40, 40, 1);
    const int32_t k = 2;
    beginLine(s.stroker, 6 * k, s.ink);
    addSegment(s.stroker, lineCurve({10 * k, 10 * k}, {30 * k, 10 * k}));
    addSegment(s.stroker, lineCurve({30 * k, 10 * k}, {30 * k, 30 * k}));
    addSegment(s.stroker, lineCurve({30 * k, 30 * k}, {10 * k, 30 * k}));
    addSegment(s.stroker, lineCurve({10 * k, 30 * k}, {10 * k, 10 * k}));
    endLine(s.stroker);
    s.finish();
    EXPECT_EQ(s.rgb(20, 20), kWhite);  // overlapping outlines do not cancel inside
    EXPECT_EQ(s.rgb(10, 20), 0u);
    EXPECT_EQ(s.rgb(20, 10), 0u);
    // This pixel lies outside the square at the corner where the path starts and ends: its far
    // corner (9, 9) is 1.41 from (10, 10), within the radius of 3, while pixel (6, 6) is at least
    // 4.24 away.
    EXPECT_EQ(s.rgb(9, 9), 0u);
    EXPECT_EQ(s.rgb(6, 6), kWhite);
}

TEST(Stroke, ThickCurvesKeepTheirWidth) {
    StrokeStage s(40, 40, 2);
    const int32_t k = 4;
    beginLine(s.stroker, 4 * k, s.ink);
    // The middle point is the control point. Halfway along, y is (35 + 2 * -5 + 35) / 4 = 15, and
    // a width of 4 pixels puts ink from about 13 to 17, which leaves rows 11 and 20 white.
    addSegment(s.stroker, QuadCurve{{5 * k, 35 * k}, {20 * k, -5 * k}, {35 * k, 35 * k}, false});
    endLine(s.stroker);
    s.finish();
    EXPECT_EQ(s.rgb(20, 15), 0u);      // the apex of the curve is at y = 15
    EXPECT_EQ(s.rgb(20, 20), kWhite);
    EXPECT_EQ(s.rgb(20, 11), kWhite);
}

TEST(Stroke, ZeroLengthSegmentsAreIgnoredAndHugeOnesAreSafe) {
    StrokeStage s(20, 20, 0);
    beginLine(s.stroker, 30, s.ink);
    addSegment(s.stroker, lineCurve({5, 5}, {5, 5}));
    // The difference between these ends, 2^32 - 1 on each axis, does not fit in 32 bits.
    addSegment(s.stroker, lineCurve({INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}));
    endLine(s.stroker);
    beginLine(s.stroker, INT32_MAX, s.ink);
    addSegment(s.stroker, QuadCurve{{0, 0}, {INT32_MAX, 0}, {0, INT32_MAX}, false});
    endLine(s.stroker);
    s.finish();
    SUCCEED();
}

}  // namespace
