// Morph shapes drawn by a whole player: every style and edge interpolated at the placed ratio
// and drawn exactly like an ordinary shape holding the interpolated values.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/graphics/morph_ratio.h"
#include "tests/support/frame_screen.h"
#include "tests/support/image_builder.h"
#include "tests/support/morph_builder.h"
#include "tests/support/place_builder.h"

using fixture::Bytes;
using fixture::MorphBuilder;
using fixture::Rgba;
using fixture::ShapeBuilder;

namespace {

// The definitions and the placement have to agree on these ids: twoByTwo and the bitmap fills use
// the first, every shape body and draw() the second.
constexpr uint16_t kBitmapId = 1;
constexpr uint16_t kShapeId = 2;
// The members run left, right, top, bottom, the order in which boundsOf fills them. A pixel is 20
// twips.
const BoundsRect kStage{0, 800, 0, 800};  // 40 x 40 pixels

// The pixels of a one-frame movie that places a character (with a ratio) over white.
std::vector<uint8_t> draw(uint16_t code, const Bytes& body, uint16_t ratio, int32_t quality = 1,
                          const Bytes& bitmap = {}) {
    fixture::MovieHeader h;
    h.frame = kStage;
    fixture::MovieBuilder movie(h);
    movie.tag(fixture::kSetBackgroundColor, Bytes{255, 255, 255});
    // The bitmap has to be defined ahead of the shape whose fill names it. An empty one adds no
    // tag at all.
    if (!bitmap.empty()) movie.tag(fixture::kDefineBitsLossless, bitmap, true);
    movie.tag(code, body);
    movie.tag(fixture::kPlaceObject2, fixture::placeObject2(fixture::Place(1).id(kShapeId).ratio(ratio)));
    movie.showFrame();
    fixture::MoviePlayer player(movie.build(), false);
    EXPECT_TRUE(player);
    // At 16 bits a pixel takes two bytes, which firstDifference relies on.
    fixture::FrameScreen screen(40, 40, 16);
    // A movie that does not load has already failed the check above; the screen is then returned
    // without being drawn on.
    if (player) screen.start(player, quality);
    return screen.pixels;
}

// The first pixel where two frames differ, or -1.
int firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Steps through two-byte pixels and turns the byte position into a pixel number: on these
    // 40-pixel rows, 85 means row 2, column 5.
    for (size_t i = 0; i + 1 < a.size() && i + 1 < b.size(); i += 2)
        if (a[i] != b[i] || a[i + 1] != b[i + 1]) return int(i / 2);
    // Frames of different length that agree as far as both go are reported as differing at pixel
    // 0, so -1 is returned for equal frames alone.
    return a.size() == b.size() ? -1 : 0;
}

// Expected values come from the engine's own morphValue, so both sides round alike. The tests
// therefore check what is done with the interpolated values, not the formula.
int32_t at(int32_t a, int32_t b, uint16_t t) { return morphValue(a, b, t); }
uint8_t at8(uint8_t a, uint8_t b, uint16_t t) { return uint8_t(morphValue(a, b, t)); }

// A square (x0, y0)-(x1, y1) in twips whose right side is a curve through (cx, cy); the
// start has it as a line, which a curve keeps at its midpoint.
void outline(ShapeBuilder& s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t cx,
             int32_t cy, bool rightIsLine) {
    // The edges always run top, right, bottom, left. A morph pairs the first start edge with the
    // first end edge and so on, so both outlines need this same order.
    s.moveTo(x0, y0).lineTo(x1, y0);
    if (rightIsLine) s.lineTo(x1, y1);
    else s.curveTo(cx, cy, x1, y1);
    s.lineTo(x0, y1).lineTo(x0, y0);
}

// One state of the morphing square. The control point (cx, cy) is ignored when the right side is
// drawn as a line.
struct SquareMorph {
    int32_t x0, y0, x1, y1, cx, cy;
};
// (360, 200) is the middle of the right side from (360, 40) to (360, 360). A curve with its
// control point there is the same straight line, which lets a line turn into a curve.
const SquareMorph kFrom{40, 40, 360, 360, 360, 200};     // right side a line
// The middle of this curve lies at x = (760 + 2 * 900 + 760) / 4 = 830, past the 800-twip stage,
// so at the end ratio the bulge is cut off by the screen edge.
const SquareMorph kTo{300, 260, 760, 700, 900, 480};     // right side bulging out

SquareMorph between(uint16_t t) {
    // Each coordinate is interpolated separately. Halfway, x0 is about 170 and x1 about 560.
    return {at(kFrom.x0, kTo.x0, t), at(kFrom.y0, kTo.y0, t), at(kFrom.x1, kTo.x1, t),
            at(kFrom.y1, kTo.y1, t), at(kFrom.cx, kTo.cx, t), at(kFrom.cy, kTo.cy, t)};
}

// A quadratic curve stays within its end points and control point, so the larger of x1 and cx
// covers the bulge without working out how far it really reaches.
BoundsRect boundsOf(const SquareMorph& m) { return {m.x0, std::max(m.x1, m.cx), m.y0, m.y1}; }

void edgesOf(ShapeBuilder& s, const SquareMorph& m, bool rightIsLine, int fill, int line) {
    s.style(fill, -1, line);
    outline(s, m.x0, m.y0, m.x1, m.y1, m.cx, m.cy, rightIsLine);
}

// The morph of kFrom to kTo with its styles, and the ordinary shape it should be at t.
struct MorphCase {
    // Both callbacks have to add the same styles in the same order, since the outlines select them
    // by number.
    std::function<void(MorphBuilder&)> morphStyles;
    std::function<void(ShapeBuilder&, uint16_t)> shapeStyles;  // the same styles at t
};

Bytes morphBody(const MorphCase& c, int fills, int lines) {
    MorphBuilder morph;
    c.morphStyles(morph);
    ShapeBuilder start, end;
    // These black fills and zero-width lines only bring the style count to that of the morph, so
    // the selections take the same number of bits. The styles that get drawn come from morph.
    for (int i = 0; i < fills; ++i) start.solidFill(0, 0, 0);  // index widths of the morph
    for (int i = 0; i < lines; ++i) start.lineStyle(0, 0, 0, 0);
    edgesOf(start, kFrom, true, fills ? 1 : 0, lines ? 1 : 0);
    // The end outline has edges but selects no styles, since those come from the start. Its right
    // side is a curve where the start has a line, so the pair has to be drawn as a curve.
    outline(end, kTo.x0, kTo.y0, kTo.x1, kTo.y1, kTo.cx, kTo.cy, false);
    return morph.body(kShapeId, boundsOf(kFrom), boundsOf(kTo), start, end);
}

Bytes shapeAt(const MorphCase& c, uint16_t t, int fills, int lines) {
    ShapeBuilder shape(fixture::kDefineShape3);
    c.shapeStyles(shape, t);
    SquareMorph m = between(t);
    // At ratio 0 the right side is written as a line, like the start outline. At the later ratios
    // tested its control point has left the straight side, so it has to be a curve.
    edgesOf(shape, m, t == 0, fills ? 1 : 0, lines ? 1 : 0);
    return shape.body(kShapeId, boundsOf(m));
}

FixedMatrix scaled(int32_t sx, int32_t sy, int32_t tx, int32_t ty) {
    FixedMatrix m;
    m.a = sx, m.d = sy, m.tx = tx, m.ty = ty;
    return m;
}

FixedMatrix between(const FixedMatrix& a, const FixedMatrix& b, uint16_t t) {
    // Only scale and offset are interpolated, which is enough because every matrix passed in was
    // made by scaled().
    return scaled(at(a.a, b.a, t), at(a.d, b.d, t), at(a.tx, b.tx, t), at(a.ty, b.ty, t));
}

const FixedMatrix kGradFrom = scaled(kFixedOne / 8, kFixedOne / 8, 200, 200);
// The end scales differ between x and y, so swapping the two axes would change the picture.
// Halfway, the x scale is 5/16.
const FixedMatrix kGradTo = scaled(kFixedOne / 2, kFixedOne / 3, 500, 480);
// At scale 40 a bitmap pixel covers 40 twips, or 2 screen pixels. At the end it covers 160 by 100
// twips, 8 pixels by 5.
const FixedMatrix kBitmapFrom = scaled(40 * kFixedOne, 40 * kFixedOne, 40, 40);
const FixedMatrix kBitmapTo = scaled(160 * kFixedOne, 100 * kFixedOne, 300, 260);

// Channels 0, 0xF8 and 0xFC survive RGB565 unchanged.
Bytes twoByTwo() {
    // Each pixel is alpha, red, green, blue: red and green in the first row, blue and black in the
    // second. Four different pixels make a shifted or flipped bitmap show.
    Bytes rows = {0xFF, 0xF8, 0, 0, 0xFF, 0, 0xFC, 0, 0xFF, 0, 0, 0xF8, 0xFF, 0, 0, 0};
    return fixture::losslessBody(kBitmapId, 5, 2, 2, 0, {}, rows);
}

const MorphCase kSolidAndLine{
    [](MorphBuilder& m) {
        m.solidFill({255, 0, 0, 255}, {0, 255, 0, 128});
        m.lineStyle(20, 120, {0, 0, 255, 255}, {0, 0, 0, 255});
    },
    [](ShapeBuilder& s, uint16_t t) {
        // A channel with the same value at both ends is written as a plain number. Alpha goes from
        // 255 to 128, so midway it is about 191.
        s.solidFill(at8(255, 0, t), at8(0, 255, t), 0, at8(255, 128, t));
        // The width morphs along with the colour: halfway between 20 and 120 twips is 70.
        s.lineStyle(uint16_t(at(20, 120, t)), 0, 0, at8(255, 0, t), 255);
    }};

const MorphCase kGradient{
    [](MorphBuilder& m) {
        // Each record holds a start position and colour, then an end position and colour. The
        // stops move towards each other, from 0 and 255 to 40 and 200.
        m.gradient(0x10, kGradFrom, kGradTo,
                   {{0, {255, 0, 0, 255}, 40, {0, 0, 255, 255}},
                    {255, {0, 255, 0, 255}, 200, {255, 255, 0, 255}}});
    },
    [](ShapeBuilder& s, uint16_t t) {
        s.linearGradient(between(kGradFrom, kGradTo, t),
                         {{at8(0, 40, t), at8(255, 0, t), 0, at8(0, 255, t), 255},
                          {at8(255, 200, t), at8(0, 255, t), 255, 0, 255}});
    }};

const MorphCase kBitmap{
    [](MorphBuilder& m) { m.bitmapFill(kBitmapId, kBitmapFrom, kBitmapTo, 0x41); },
    [](ShapeBuilder& s, uint16_t t) { s.bitmapFill(kBitmapId, between(kBitmapFrom, kBitmapTo, t), 0x41); }};

struct StyleCase {
    const char* name;
    const MorphCase* morph;
    // These have to equal the number of fills and lines the callbacks add, because morphBody sets
    // its index widths from them.
    int fills, lines;
    bool bitmap;
};

TEST(MorphShape, EveryStyleKindAtStartMidwayAndEndDrawsAsTheInterpolatedShape) {
    const StyleCase cases[] = {
        {"solid fill and line", &kSolidAndLine, 1, 1, false},
        {"linear gradient", &kGradient, 1, 0, false},
        {"bitmap", &kBitmap, 1, 0, true},
    };
    for (const StyleCase& c : cases) {
        // The bitmap and the morph are built once per style kind: only the placement carries the
        // ratio.
        const Bytes bitmap = c.bitmap ? twoByTwo() : Bytes{};
        const Bytes morph = morphBody(*c.morph, c.fills, c.lines);
        // The ratio is a 16-bit fraction: 0 is the start, 65535 the end, and 32768 just past the
        // middle.
        for (uint16_t ratio : {uint16_t(0), uint16_t(32768), uint16_t(65535)}) {
            for (int32_t quality : {0, 1}) {
                SCOPED_TRACE(testing::Message() << c.name << " at " << ratio << " quality " << quality);
                auto morphed = draw(fixture::kDefineMorphShape, morph, ratio, quality, bitmap);
                auto shape = draw(fixture::kDefineShape3, shapeAt(*c.morph, ratio, c.fills, c.lines),
                                  0, quality, bitmap);
                EXPECT_EQ(firstDifference(morphed, shape), -1);
                // Two zero bytes give the definition id 0, so the placement of kShapeId finds
                // nothing and the frame stays white. Without this check, two blank frames would
                // pass as equal.
                EXPECT_NE(morphed, draw(fixture::kDefineShape3, Bytes{0, 0}, 0, quality));  // drew
            }
        }
    }
}

TEST(MorphShape, ARatioChangeRebuildsTheShape) {
    fixture::MovieHeader h;
    h.frame = kStage;
    fixture::MovieBuilder movie(h);
    movie.tag(fixture::kSetBackgroundColor, Bytes{255, 255, 255});
    movie.tag(fixture::kDefineMorphShape, morphBody(kSolidAndLine, 1, 1));
    movie.tag(fixture::kPlaceObject2, fixture::placeObject2(fixture::Place(1).id(kShapeId).ratio(0)));
    movie.showFrame();
    // Changes the object already at this depth and gives nothing but a new ratio, so the ratio
    // alone has to cause the rebuild. With the first frame's edges the left side would stay at 40
    // twips instead of about 170.
    movie.tag(fixture::kPlaceObject2, fixture::placeObject2(fixture::Place(1).move().ratio(32768)));
    movie.showFrame();
    fixture::MoviePlayer player(movie.build(), false);
    ASSERT_TRUE(player);
    fixture::FrameScreen screen(40, 40, 16);
    screen.start(player, 1);
    player.tick();
    EXPECT_EQ(firstDifference(screen.pixels,
                              draw(fixture::kDefineShape3, shapeAt(kSolidAndLine, 32768, 1, 1), 0)),
              -1);
}

TEST(MorphShape, LinesOfWidthZeroAtBothEndsAreNotDrawn) {
    const MorphCase hairline{
        [](MorphBuilder& m) {
            m.solidFill({255, 0, 0, 255}, {255, 0, 0, 255});
            // The edges do select this line style, so it is the zero width, not a missing
            // selection, that must keep it from being drawn.
            m.lineStyle(0, 0, {0, 0, 255, 255}, {0, 0, 255, 255});
        },
        [](ShapeBuilder& s, uint16_t) { s.solidFill(255, 0, 0); }};
    const Bytes morph = morphBody(hairline, 1, 1);
    ShapeBuilder plain(fixture::kDefineShape3);
    plain.solidFill(255, 0, 0);
    // The expected shape has no line style at all. Ratio 20000 is about 31% of the way, so its
    // right side is a curve.
    edgesOf(plain, between(20000), false, 1, -1);
    EXPECT_EQ(firstDifference(draw(fixture::kDefineMorphShape, morph, 20000),
                              draw(fixture::kDefineShape3, plain.body(kShapeId, boundsOf(between(20000))), 0)),
              -1);
}

TEST(MorphShape, ExtraMovesInTheEndEdgesStillPairEdgesInOrder) {
    MorphBuilder morph;
    morph.solidFill({0, 0, 255, 255}, {0, 0, 255, 255});
    ShapeBuilder start, end;
    start.solidFill(0, 0, 0);
    edgesOf(start, kFrom, true, 1, -1);
    // The same end square, its pen moved to each corner before each side.
    end.moveTo(kTo.x0, kTo.y0).lineTo(kTo.x1, kTo.y0);
    // Each move goes to where the pen already is, so the outline stays the same while the end has
    // eight records to the start's five. Pairing by record instead of by edge would match the
    // wrong sides.
    end.moveTo(kTo.x1, kTo.y0).curveTo(kTo.cx, kTo.cy, kTo.x1, kTo.y1);
    end.moveTo(kTo.x1, kTo.y1).lineTo(kTo.x0, kTo.y1);
    end.moveTo(kTo.x0, kTo.y1).lineTo(kTo.x0, kTo.y0);
    const MorphCase blue{[](MorphBuilder& m) { m.solidFill({0, 0, 255, 255}, {0, 0, 255, 255}); },
                         [](ShapeBuilder& s, uint16_t) { s.solidFill(0, 0, 255); }};
    EXPECT_EQ(firstDifference(draw(fixture::kDefineMorphShape,
                                   morph.body(kShapeId, boundsOf(kFrom), boundsOf(kTo), start, end), 40000),
                              draw(fixture::kDefineShape3, shapeAt(blue, 40000, 1, 0), 0)),
              -1);
}

// Definitions that do not pair up or lie about their sizes draw within their data.
TEST(MorphShape, HostileDefinitionsStayWithinTheirData) {
    MorphBuilder morph;
    morph.solidFill({255, 0, 0, 255}, {0, 255, 0, 255});
    ShapeBuilder start, fewer, newStyles;
    start.solidFill(0, 0, 0);
    edgesOf(start, kFrom, true, 1, -1);
    fewer.moveTo(0, 0).lineTo(100, 0);  // one edge where the start has four
    newStyles.solidFill(0, 0, 0);
    // The start outline brings in a new style table halfway through its edges, then goes on with
    // one more edge.
    newStyles.style(1).moveTo(0, 0).lineTo(10, 0).newStyles();
    newStyles.solidFill(1, 2, 3);
    newStyles.lineTo(10, 10);
    const Bytes good = morph.body(kShapeId, boundsOf(kFrom), boundsOf(kTo), start, start);
    // In turn: an end with too few edges, an end with no data at all, and a start whose styles
    // change midway.
    std::vector<Bytes> bodies = {
        morph.body(kShapeId, boundsOf(kFrom), boundsOf(kTo), start, fewer),
        morph.body(kShapeId, boundsOf(kFrom), boundsOf(kTo), start.recordData(), Bytes{}),
        morph.body(kShapeId, boundsOf(kFrom), boundsOf(kTo), newStyles.shapeData(), start.recordData()),
    };
    fixture::Writer rects;
    rects.rect(boundsOf(kFrom)).rect(boundsOf(kTo));
    // The offset field follows the two-byte id and the two rectangles. Rectangles are packed to a
    // size that depends on their values, so the same two are written out and measured.
    const size_t offsetAt = 2 + rects.take().size();
    Bytes farOffset = good;
    // The low byte comes first, so this stores 0x7FFFFFFF, the largest signed 32-bit number;
    // adding any position to it overflows.
    for (size_t i = 0; i < 4; ++i) farOffset[offsetAt + i] = i == 3 ? 0x7F : 0xFF;
    bodies.push_back(farOffset);
    Bytes hugeCounts = good;
    hugeCounts.resize(offsetAt + 4);
    fixture::Writer tail;
    // A count byte of 255 means the real count follows in 16 bits, here 65535 fills. The data then
    // ends inside the first of them.
    tail.u8(255).u16(65535).u8(0x10).u8(0).u8(0).u8(255);  // a gradient claiming 255 records
    for (uint8_t b : tail.take()) hugeCounts.push_back(b);
    bodies.push_back(hugeCounts);
    // Cuts the good body at every third length, starting with an empty one, so that the data ends
    // inside each section in turn.
    for (size_t cut = 0; cut < good.size(); cut += 3) bodies.emplace_back(good.begin(), good.begin() + long(cut));
    for (const Bytes& body : bodies) {
        for (uint16_t ratio : {uint16_t(0), uint16_t(30000), uint16_t(65535)})
            draw(fixture::kDefineMorphShape, body, ratio);  // no crash, no read outside the data
    }
}

}  // namespace
