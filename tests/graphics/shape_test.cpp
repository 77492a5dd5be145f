// Shape definitions read into device edges and fill sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/support/raster_stage.h"
#include "tests/support/shape_builder.h"

namespace {

using fixture::Bytes;
using fixture::ShapeBuilder;

constexpr uint32_t kWhite = 0xFFFFFF;

struct Parsed {
    ShapeEdge* edges = nullptr;
    FillSource* sources = nullptr;
    bool ok = false;
    std::vector<ShapeEdge*> list() const {
        std::vector<ShapeEdge*> v;
        for (ShapeEdge* e = edges; e; e = e->next) v.push_back(e);
        return v;
    }
};

// Twips to device units: 1/20 per twip times the samples per pixel.
FixedMatrix twipsToDevice(int32_t shift = 0) {
    FixedMatrix m;
    m.a = m.d = ((0x10000 << shift) + 10) / 20;
    return m;
}

Parsed parse(TestStage& s, const Bytes& data, uint16_t tagCode, const FixedMatrix& m,
             bool asClip = false, BoundsRect devBounds = BoundsRect{},
             const ColorXform& cxform = ColorXform{}) {
    Parsed p;
    ShapeParser* parser = new ShapeParser();
    initShapeParser(*parser, data.data(), int32_t(data.size()), tagCode, m, cxform,
                    s.shift(), devBounds, s.edgePool, &p.edges, s.sourcePool, &p.sources,
                    &s.raster.fills, nullptr);
    parser->asClip = asClip;
    p.ok = buildShapeEdges(*parser, true);
    delete parser;
    return p;
}

// One red curve from the origin to the anchor, in device units as they stand.
Parsed parseCurve(TestStage& s, int32_t cx, int32_t cy, int32_t ax, int32_t ay) {
    ShapeBuilder b;
    int red = b.solidFill(255, 0, 0);
    b.style(red).moveTo(0, 0).curveTo(cx, cy, ax, ay);
    return parse(s, b.shapeData(), b.tagCode(), FixedMatrix{});
}

// The least distance from (x, y) to points of the curve 1/1024 of its parameter apart.
double distanceToCurve(const QuadCurve& c, double x, double y) {
    double best = 1e30;
    for (int k = 0; k <= 1024; ++k) {
        double t = k / 1024.0, u = 1 - t;
        double cx = u * u * c.p0.x + 2 * u * t * c.pc.x + t * t * c.p1.x;
        double cy = u * u * c.p0.y + 2 * u * t * c.pc.y + t * t * c.p1.y;
        best = std::min(best, std::hypot(cx - x, cy - y));
    }
    return best;
}

void release(Parsed& p) {
    freeEdges(p.edges);
    freeSources(p.sources);
}

TEST(Shape, MovesAndStyleChangesAloneMakeNoEdges) {
    TestStage s(8, 8);
    ShapeBuilder b;
    int red = b.solidFill(255, 0, 0);
    b.style(red).moveTo(100, 100).moveTo(200, 200).style(0, red);
    Parsed p = parse(s, b.shapeData(), b.tagCode(), twipsToDevice());
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.edges, nullptr);
    release(p);
}

TEST(Shape, ASingleRightFillBecomesAnEvenOddLeftSource) {
    TestStage s(8, 8);
    ShapeBuilder b;
    int red = b.solidFill(255, 0, 0);
    b.style(0, red).rect(0, 0, 100, 100);
    Parsed p = parse(s, b.shapeData(), b.tagCode(), twipsToDevice());
    std::vector<ShapeEdge*> edges = p.list();
    ASSERT_EQ(edges.size(), 2u);  // the horizontal sides are dropped
    for (ShapeEdge* e : edges) {
        EXPECT_EQ(e->rule, kRuleEvenOdd);
        EXPECT_EQ(e->leftSource, p.sources);
        EXPECT_EQ(e->rightSource, nullptr);
        EXPECT_EQ(e->y0, 0);
        EXPECT_EQ(e->y1, 5);
    }
    EXPECT_EQ(edges[0]->dir, -edges[1]->dir);
    release(p);
}

TEST(Shape, TwoFillsGiveEdgesWithBothSources) {
    TestStage s(8, 8);
    ShapeBuilder b;
    int red = b.solidFill(255, 0, 0);
    int blue = b.solidFill(0, 0, 255);
    b.style(red, blue).moveTo(0, 0).lineTo(0, 200);
    Parsed p = parse(s, b.shapeData(), b.tagCode(), twipsToDevice());
    std::vector<ShapeEdge*> edges = p.list();
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges[0]->rule, kRuleBoth);
    EXPECT_NE(edges[0]->leftSource, nullptr);
    EXPECT_NE(edges[0]->rightSource, nullptr);
    release(p);
}

TEST(Shape, CurvesAreFlattenedOrSplitIntoMonotonePieces) {
    TestStage s(8, 8);
    {
        // Bulges 2 units below its lower anchor: flattened onto it.
        Parsed p = parseCurve(s, 50, 102, 100, 100);
        std::vector<ShapeEdge*> edges = p.list();
        ASSERT_EQ(edges.size(), 1u);
        EXPECT_EQ(edges[0]->yc, 100);
        release(p);
    }
    {
        Parsed p = parseCurve(s, 300, 300, 0, 600);
        std::vector<ShapeEdge*> edges = p.list();
        ASSERT_GE(edges.size(), 3u);
        for (ShapeEdge* e : edges) {
            EXPECT_LE(e->y1 - e->y0, 256);
            EXPECT_GE(e->yc, e->y0);
            EXPECT_LE(e->yc, e->y1);
        }
        release(p);
    }
    {
        // A curve that turns back vertically is split at its extremum.
        Parsed p = parseCurve(s, 100, 200, 200, 0);
        std::vector<ShapeEdge*> edges = p.list();
        ASSERT_EQ(edges.size(), 2u);
        EXPECT_EQ(edges[0]->y1, edges[1]->y1);
        EXPECT_NEAR(edges[0]->y1, 100, 1);
        release(p);
    }
}

TEST(Shape, SupersampledCurvesAreStoredAsLinesWithinASampleOfTheCurve) {
    const QuadCurve curve{{0, 0}, {300, 300}, {0, 600}, false};
    for (uint8_t quality : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
        SCOPED_TRACE(int(quality));
        TestStage s(8, 8, 32, quality);
        Parsed p = parseCurve(s, 300, 300, 0, 600);
        std::vector<ShapeEdge*> edges = p.list();
        size_t lines = 0;
        int32_t height = 0;
        for (ShapeEdge* e : edges) {
            lines += e->isLine;
            height += e->y1 - e->y0;
            // Both ends and the middle of every line lie within a unit of the curve.
            if (quality > 0) for (double f : {0.0, 0.5, 1.0}) {
                double x = e->x0 + f * (e->x1 - e->x0), y = e->y0 + f * (e->y1 - e->y0);
                EXPECT_LE(distanceToCurve(curve, x, y), 1.0) << x << "," << y;
            }
        }
        // The pieces cover the curve's height once, without gaps or overlaps.
        EXPECT_EQ(height, 600);
        // Drawing without supersampling steps curves row by row; with it, every piece is a line.
        if (quality == 0) EXPECT_LT(lines, edges.size());
        else EXPECT_EQ(lines, edges.size());
        release(p);
    }
}

// The drawing follows a flattened curve from line to line by the joined marks alone, so a
// line is marked only where it goes on from the line before it in the list: from its end,
// with the same sides, rule and direction, also where clamping to the 16-bit range or the
// range clip moves the pieces.
TEST(Shape, FlattenedLinesAreMarkedJoinedOnlyWhereTheyGoOnFromTheLineBefore) {
    struct Case {
        const char* what;
        QuadCurve curve;
        bool clipToRange;
    };
    const std::vector<Case> cases = {
        {"small", {{0, 0}, {300, 300}, {0, 600}, false}, false},
        {"leftwards and up", {{900, 700}, {20, 640}, {40, -50}, false}, false},
        {"past the 16-bit range", {{-40000, 100}, {30000, 250}, {50000, 400}, false}, false},
        // Its lowest pieces are clamped flat and dropped: the piece above them is stored next
        // to the lines of the curve before it, which do not go on from it.
        {"down past the 16-bit range", {{0, 32700}, {90, 32800}, {100, 32900}, false}, false},
        {"clipped to the range", {{-90000, 0}, {10000, 20000}, {90000, 30000}, false}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestStage s(8, 8, 32, kQualityHigh);
        FillSource* ink = s.solid(0, 0, 0);
        FillSource* other = s.solid(255, 0, 0);
        ShapeEdge* edges = nullptr;
        EdgeBuilder b = s.builder(edges, ink, kRuleEvenOdd);
        b.flattenShift = 2;
        b.clipToRange = c.clipToRange;
        addEdge(b, QuadCurve{{0, 0}, {300, 300}, {0, 600}, false});
        addEdge(b, c.curve);
        // A second curve of another source starting where the first ends is never joined to it.
        b.leftSource = other;
        addEdge(b, QuadCurve{c.curve.p1, {c.curve.p1.x + 40, c.curve.p1.y + 40}, {c.curve.p1.x, c.curve.p1.y + 80}, false});
        int joined = 0;
        const ShapeEdge* before = nullptr;
        for (const ShapeEdge* e = edges; e; before = e, e = e->next) {
            if (!e->joined) continue;
            ++joined;
            ASSERT_NE(before, nullptr);
            EXPECT_TRUE(continuesLine(before, e)) << "line from " << e->x0 << "," << e->y0;
        }
        EXPECT_GT(joined, 0);  // the curve before it is followed from line to line
        freeEdges(edges);
    }
}

TEST(Shape, NewStyleArraysAreLayeredAboveTheEarlierOnes) {
    TestStage s(8, 8);
    ShapeBuilder b;
    b.solidFill(255, 0, 0);
    int green = b.solidFill(0, 255, 0);
    int line = b.lineStyle(20, 0, 0, 0);
    b.style(green, -1, line).rect(0, 0, 100, 100);
    b.newStyles();
    int blue = b.solidFill(0, 0, 255);
    int grey = b.lineStyle(40, 9, 9, 9);
    b.style(blue, -1, grey).rect(0, 0, 200, 200);
    Parsed p = parse(s, b.shapeData(), b.tagCode(), twipsToDevice());
    EXPECT_TRUE(p.ok);
    // Fill i of a group: base + i; line i: base + fill count + i; the base grows by the
    // styles of every earlier group.
    std::vector<uint32_t> layers;
    for (FillSource* f = p.sources; f; f = f->next) layers.insert(layers.begin(), f->layer);
    EXPECT_EQ(layers, (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    std::vector<int> fillsUsed(6), linesUsed(6);
    for (ShapeEdge* e : p.list()) {
        ASSERT_NE(e->leftSource, nullptr);
        uint32_t layer = e->leftSource->layer;
        ASSERT_LE(layer, 5u);
        ++(e->rule == kRuleEvenOdd ? fillsUsed : linesUsed)[layer];
    }
    EXPECT_EQ(fillsUsed, (std::vector<int>{0, 0, 2, 0, 2, 0}));  // green, then blue
    EXPECT_GT(linesUsed[3], 0);
    EXPECT_GT(linesUsed[5], 0);
    EXPECT_EQ(linesUsed[1] + linesUsed[2] + linesUsed[4], 0);
    release(p);
}

TEST(Shape, SelectionsNotGivenWithNewStylesSelectNothing) {
    TestStage s(8, 8);
    ShapeBuilder b;
    int red = b.solidFill(255, 0, 0);
    int line = b.lineStyle(20, 0, 0, 0);
    b.style(red, -1, line).moveTo(0, 0).lineTo(0, 100);
    b.newStyles();
    b.solidFill(0, 0, 255);
    b.solidFill(0, 255, 0);
    b.lineStyle(20, 0, 0, 0);
    // The old indices would name styles of the new arrays they were not chosen from.
    b.lineTo(100, 200);
    Parsed p = parse(s, b.shapeData(), b.tagCode(), twipsToDevice());
    EXPECT_TRUE(p.ok);
    for (ShapeEdge* e : p.list()) EXPECT_LE(e->y1, 5) << "an edge after the new styles";
    EXPECT_FALSE(p.list().empty());
    release(p);
}

TEST(Shape, SolidColoursAreTransformedThenPremultiplied) {
    ColorXform halfAlpha;
    halfAlpha.flags = 1;
    halfAlpha.aMul = 128;
    struct Case {
        uint16_t tag;
        uint8_t alpha;
        ColorXform cxform;
        PixelColor expected;  // blue, green, red, alpha
        bool transparent;
    } cases[] = {
        {fixture::kDefineShape3, 255, {}, {50, 100, 200, 255}, false},
        {fixture::kDefineShape3, 254, {}, {49, 99, 199, 254}, true},
        {fixture::kDefineShape3, 128, {}, {25, 50, 100, 128}, true},
        {fixture::kDefineShape3, 0, {}, {0, 0, 0, 0}, true},
        {fixture::kDefineShape2, 7, {}, {50, 100, 200, 255}, false},  // no alpha byte
        {fixture::kDefineShape3, 255, halfAlpha, {25, 50, 100, 127}, true},
    };
    for (const Case& c : cases) {
        TestStage s(8, 8);
        ShapeBuilder b(c.tag);
        int fill = b.solidFill(200, 100, 50, c.alpha);
        int line = b.lineStyle(20, 200, 100, 50, c.alpha);
        b.style(fill, -1, line).rect(0, 0, 100, 100);
        Parsed p = parse(s, b.shapeData(), c.tag, twipsToDevice(), false, BoundsRect{}, c.cxform);
        int seen = 0;
        for (FillSource* f = p.sources; f; f = f->next, ++seen) {
            EXPECT_EQ(f->colour.red, c.expected.red) << int(c.alpha) << " layer " << f->layer;
            EXPECT_EQ(f->colour.green, c.expected.green) << int(c.alpha);
            EXPECT_EQ(f->colour.blue, c.expected.blue) << int(c.alpha);
            EXPECT_EQ(f->colour.alpha, c.expected.alpha) << int(c.alpha);
            EXPECT_EQ(f->transparent, c.transparent) << int(c.alpha);
        }
        EXPECT_EQ(seen, 2);
        release(p);
    }
}

TEST(Shape, ExtendedStyleCountsAreReadInEveryVersion) {
    for (uint16_t tag : {fixture::kDefineShape, fixture::kDefineShape2, fixture::kDefineShape3}) {
        TestStage s(8, 8);
        ShapeBuilder b(tag);
        b.extendedCounts();
        int red = b.solidFill(255, 0, 0);
        b.style(red).rect(0, 0, 100, 100);
        Parsed p = parse(s, b.shapeData(), tag, twipsToDevice());
        EXPECT_EQ(p.list().size(), 2u) << tag;
        ASSERT_NE(p.sources, nullptr);
        EXPECT_EQ(p.sources->colour.red, 255);
        release(p);
    }
}

TEST(Shape, OutOfRangeStyleIndicesSelectNothing) {
    TestStage s(8, 8);
    ShapeBuilder three;
    three.solidFill(255, 0, 0);
    three.solidFill(0, 255, 0);
    three.solidFill(0, 0, 255);
    three.style(3).rect(0, 0, 100, 100);
    Bytes data = three.shapeData();
    // The same records after a style array that holds one fill (index bits stay 2).
    const size_t stylesEnd = 1 + 3 * 5 + 1 + 1;
    ASSERT_EQ(data[stylesEnd - 1], 0x20);
    Bytes one = {1, 0x00, 255, 0, 0, 255, 0, 0x20};
    one.insert(one.end(), data.begin() + long(stylesEnd), data.end());
    Parsed p = parse(s, one, three.tagCode(), twipsToDevice());
    EXPECT_EQ(p.edges, nullptr);
    release(p);
}

TEST(Shape, RecordsPastTheEndStopTheShape) {
    TestStage s(8, 8);
    ShapeBuilder b;
    int red = b.solidFill(255, 0, 0);
    b.style(red).rect(0, 0, 400, 400);
    Bytes data = b.shapeData(false);
    for (size_t cut = 0; cut <= data.size(); ++cut) {
        Bytes part(data.begin(), data.begin() + long(cut));
        Parsed p = parse(s, part, b.tagCode(), twipsToDevice());
        EXPECT_LE(p.list().size(), 2u);
        release(p);
    }
}

TEST(Shape, AThinLineUnderAShrinkingMatrixStaysOneUnitWide) {
    TestStage s(16, 16);
    s.rectObject(s.solid(255, 255, 255), 0, 0, 16, 16);
    ShapeBuilder b;
    int line = b.lineStyle(1, 0, 0, 0);
    b.style(-1, -1, line).moveTo(0, 1000).lineTo(16000, 1000);
    FixedMatrix shrink;
    shrink.a = shrink.d = 0x10000 / 1000;  // 16000 twips -> 16 units
    Parsed p = parse(s, b.shapeData(), b.tagCode(), shrink);
    ASSERT_NE(p.edges, nullptr);
    s.object(p.edges, p.sources);
    s.draw();
    int dark = 0;
    for (int32_t y = 0; y < 16; ++y) dark += s.rgb(8, y) == 0 ? 1 : 0;
    EXPECT_EQ(dark, 1);
    s.edgeLists.back() = nullptr;
    s.sourceLists.back() = nullptr;
    release(p);
}

TEST(Shape, ThickLinesCoverTheirWidthWithRoundEnds) {
    TestStage s(40, 20, 32, kQualityHigh);
    s.rectObject(s.solid(255, 255, 255), 0, 0, 40, 20);
    ShapeBuilder b;
    int line = b.lineStyle(160, 0, 0, 0);  // 8 pixels
    b.style(-1, -1, line).moveTo(200, 200).lineTo(600, 200);
    Parsed p = parse(s, b.shapeData(), b.tagCode(), twipsToDevice(2));
    s.object(p.edges, p.sources);
    s.draw();
    EXPECT_EQ(s.rgb(20, 10), 0u);
    EXPECT_EQ(s.rgb(20, 7), 0u);
    EXPECT_EQ(s.rgb(20, 12), 0u);
    EXPECT_EQ(s.rgb(20, 15), kWhite);
    EXPECT_EQ(s.rgb(7, 10), 0u);     // the round cap reaches left of the start
    EXPECT_EQ(s.rgb(4, 3), kWhite);  // but not its corner
    s.edgeLists.back() = nullptr;
    s.sourceLists.back() = nullptr;
    release(p);
}

TEST(Shape, AMissingBitmapPaintsOpaqueRed) {
    TestStage s(8, 8);
    ShapeBuilder b;
    int fill = b.bitmapFill(0, FixedMatrix{}, 0x41);
    b.style(fill).rect(0, 0, 160, 160);
    Parsed p = parse(s, b.shapeData(), b.tagCode(), twipsToDevice());
    ASSERT_NE(p.sources, nullptr);
    EXPECT_EQ(p.list().size(), 2u);
    EXPECT_EQ(p.sources->type, kFillSolid);
    EXPECT_NE(p.sources->directPainter, nullptr);
    s.object(p.edges, p.sources);
    s.draw();
    EXPECT_EQ(s.rgb(3, 3), 0xFF0000u);
    s.edgeLists.back() = nullptr;
    s.sourceLists.back() = nullptr;
    release(p);
}

TEST(Shape, MasksTurnEveryFillIntoOneClipSource) {
    TestStage s(8, 8);
    ShapeBuilder b;
    int red = b.solidFill(255, 0, 0);
    int blue = b.solidFill(0, 0, 255);
    int line = b.lineStyle(40, 0, 0, 0);
    b.style(red, -1, line).rect(0, 0, 80, 80).style(blue).rect(80, 0, 160, 80);
    Parsed p = parse(s, b.shapeData(), b.tagCode(), twipsToDevice(), true);
    ASSERT_NE(p.sources, nullptr);
    EXPECT_EQ(p.sources->next, nullptr);
    EXPECT_EQ(p.sources->type, kFillClip);
    for (ShapeEdge* e : p.list()) EXPECT_EQ(e->leftSource, p.sources);
    release(p);
}

TEST(Shape, HugeShapesAreClippedToTheEdgeRange) {
    TestStage s(8, 8);
    ShapeBuilder b;
    int red = b.solidFill(255, 0, 0);
    b.style(red).moveTo(-2000000, 0).lineTo(100, 4000).lineTo(-2000000, 8000);
    FixedMatrix identity;
    BoundsRect big{-2000000, 100, 0, 8000};
    Parsed p = parse(s, b.shapeData(), b.tagCode(), identity, false, big);
    for (ShapeEdge* e : p.list()) {
        EXPECT_GE(e->x0, -32000);
        EXPECT_GE(e->x1, -32000);
    }
    EXPECT_FALSE(p.list().empty());
    release(p);
}

TEST(Shape, OnlyShapesReachingOutsideTheRangeAreClipped) {
    TestStage s(8, 8);
    ShapeBuilder b;
    int red = b.solidFill(255, 0, 0);
    b.style(red).moveTo(0, 0).lineTo(50000, 100).lineTo(0, 200);
    FixedMatrix identity;
    // Bounds that claim to stay inside: the edges are stored as they are, clamped to 16 bits.
    Parsed inside = parse(s, b.shapeData(), b.tagCode(), identity, false, BoundsRect{0, 100, 0, 200});
    bool clamped = false;
    for (ShapeEdge* e : inside.list()) clamped = clamped || e->x0 == 32767 || e->x1 == 32767;
    EXPECT_TRUE(clamped);
    release(inside);
    Parsed outside = parse(s, b.shapeData(), b.tagCode(), identity, false, BoundsRect{0, 50000, 0, 200});
    for (ShapeEdge* e : outside.list()) {
        EXPECT_LE(e->x0, 32000);
        EXPECT_LE(e->x1, 32000);
    }
    release(outside);
}

TEST(Curve, Operations) {
    QuadCurve c{{0, 0}, {100, 0}, {100, 100}, false};
    QuadCurve a, b;
    splitHalf(c, a, b);
    EXPECT_EQ(a.p1.x, 75);
    EXPECT_EQ(a.p1.y, 25);
    EXPECT_EQ(b.p0.x, 75);
    Point mid = pointAt(c, 0x8000);
    EXPECT_EQ(mid.x, 75);
    EXPECT_EQ(mid.y, 25);
    EXPECT_EQ(flatness(lineCurve({0, 0}, {10, 10})), 0);
    EXPECT_GT(flatness(c), 2);
    EXPECT_EQ(crossings(c, Point{50, 50}), 1);   // the curve lies to the right
    EXPECT_EQ(crossings(c, Point{150, 50}), 0);
    EXPECT_EQ(crossings(c, Point{50, 100}), 0);  // y at the open end
    EXPECT_NEAR(curveLength(lineCurve({0, 0}, {30, 40})), 50, 1);
    EXPECT_EQ(parameterAtLength(lineCurve({0, 0}, {0, 100}), 50), 0x8000);
    EXPECT_EQ(parameterAtLength(c, 100000), 0x10000);
    int32_t d;
    nearestPoint(lineCurve({0, 0}, {100, 0}), Point{50, 30}, &d);
    EXPECT_NEAR(d, 30, 1);
}

}  // namespace
