// A shape's kept outline builds the same edges and fill sources as reading its bytes afresh,
// under any matrix, and shapes whose bytes end early are not kept.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/dictionary.h"
#include "engine/graphics/outline_shape.h"
#include "tests/support/frame_screen.h"
#include "tests/support/place_builder.h"
#include "tests/support/raster_stage.h"
#include "tests/support/shape_builder.h"

namespace {

using namespace fixture;

// Owns the two lists of one build and gives them back when it goes out of scope. It is passed by
// reference, because a copy would free the same lists a second time. The records come from the
// caller's pools, so it has to be gone before those are destroyed.
struct Built {
    ShapeEdge* edges = nullptr;
    FillSource* sources = nullptr;
    bool ok = false;
    ~Built() {
        freeEdges(edges);
        freeSources(sources);
    }
};

// What changes between builds of one shape: where it is placed, how it is coloured, whether it is
// a mask, and the area its edges may reach.
struct BuildCase {
    FixedMatrix matrix;
    ColorXform cxform;
    bool asClip = false;
    BoundsRect devBounds;  // reaching outside +-32000 clips edges to the range
};

// The setup shared by both ways of building, so that they can differ only in the build call. The
// parser is given the addresses of the lists in out, which therefore has to stay where it is until
// the build is over.
void prepare(ShapeParser& p, const Bytes& data, uint16_t tagCode, const BuildCase& c,
             RecordPool& edgePool, RecordPool& sourcePool, TestStage& s, Built& out) {
    initShapeParser(p, data.data(), int32_t(data.size()), tagCode, c.matrix, c.cxform, s.shift(),
                    c.devBounds, edgePool, &out.edges, sourcePool, &out.sources, &s.raster.fills,
                    nullptr);
    // Set after initShapeParser, so nothing that call does to the field can undo it.
    p.asClip = c.asClip;
}

void parseBytes(const Bytes& data, uint16_t tagCode, const BuildCase& c, RecordPool& edgePool,
                RecordPool& sourcePool, TestStage& s, Built& out) {
    ShapeParser* p = new ShapeParser();
    prepare(*p, data, tagCode, c, edgePool, sourcePool, s, out);
    // A build that fails still leaves the records it made in out, and describe() compares those
    // too.
    out.ok = buildShapeEdges(*p, true);
    delete p;
}

void buildKept(const ShapeOutline& outline, const Bytes& data, uint16_t tagCode, const BuildCase& c,
               RecordPool& edgePool, RecordPool& sourcePool, TestStage& s, Built& out) {
    ShapeParser* p = new ShapeParser();
    prepare(*p, data, tagCode, c, edgePool, sourcePool, s, out);
    // The parser gets the same bytes and settings as in parseBytes. The edges are built from the
    // outline, so any difference in the result comes from there.
    out.ok = buildOutlineEdges(*p, outline);
    delete p;
}

// Two builds put their sources at different addresses, so an edge's side is named by its place in
// the list: 0 for the first source, -1 for no source, and -2 for a pointer that is not in the
// list, which would show up as a mismatch.
int32_t indexOf(const FillSource* list, const FillSource* s) {
    if (!s) return -1;
    int32_t i = 0;
    for (const FillSource* f = list; f; f = f->next, ++i)
        if (f == s) return i;
    return -2;
}

// Every field the rasteriser and the painters read, sources by their place in the list.
std::string describe(const Built& b) {
    // The result goes in first, so comparing two descriptions also compares whether the builds
    // succeeded.
    std::string out = b.ok ? "ok\n" : "failed\n";
    for (const FillSource* f = b.sources; f; f = f->next) {
        out += "source type " + std::to_string(f->type) + " layer " + std::to_string(f->layer) +
               " transparent " + std::to_string(f->transparent) + " colour " +
               std::to_string(f->colour.red) + "," + std::to_string(f->colour.green) + "," +
               std::to_string(f->colour.blue) + "," + std::to_string(f->colour.alpha) + " flags " +
               std::to_string(f->styleFlags) + " matrix " + std::to_string(f->matrix.a) + " " +
               std::to_string(f->matrix.b) + " " + std::to_string(f->matrix.c) + " " +
               std::to_string(f->matrix.d) + " " + std::to_string(f->matrix.tx) + " " +
               std::to_string(f->matrix.ty) + " stops";
        for (int32_t i = 0; i < f->gradientCount; ++i)
            out += " " + std::to_string(f->gradient[i].ratio) + ":" + std::to_string(f->gradient[i].colour);
        // Reads every 97th byte of the ramp instead of all of them. 97 leaves remainder 1 when
        // divided by 4, so successive samples take a different byte of the four-byte entries each
        // time.
        if (f->ramp)
            for (int32_t i = 0; i < kRampEntries * 4; i += 97) out += " r" + std::to_string(f->ramp[i]);
        out += "\n";
    }
    // Edges are written in list order, so two builds match only if they make the same edges in the
    // same order.
    for (const ShapeEdge* e = b.edges; e; e = e->next)
        out += std::to_string(e->x0) + "," + std::to_string(e->y0) + " " + std::to_string(e->xc) + "," +
               std::to_string(e->yc) + " " + std::to_string(e->x1) + "," + std::to_string(e->y1) +
               (e->isLine ? " line" : " curve") + " rule " + std::to_string(e->rule) + " dir " +
               std::to_string(e->dir) + " joined " + std::to_string(e->joined) + " sides " +
               std::to_string(indexOf(b.sources, e->leftSource)) + " " +
               std::to_string(indexOf(b.sources, e->rightSource)) + "\n";
    return out;
}

std::vector<BuildCase> buildCases() {
    std::vector<BuildCase> cases;
    // 3277 / 65536 is about 1/20, which turns twips into pixels. The others add an offset, unequal
    // scales, turns and a skew. Tests below pick cases by number, so new matrices belong at the
    // end of the whole list.
    for (const FixedMatrix& m : {FixedMatrix{3277, 0, 0, 3277, 0, 0}, FixedMatrix{3277, 0, 0, 3277, 37, -11},
                                 FixedMatrix{12000, 0, 0, 24100, 5, 9}, turned(30, 0.2, 40, 60),
                                 turned(-117, 1.7, 300, 200), FixedMatrix{9000, 2100, -4000, 7000, 13, 17}}) {
        BuildCase c;
        c.matrix = m;
        cases.push_back(c);
    }
    BuildCase faded = cases[3];
    // A multiplier of 256 leaves a channel unchanged, so 128 halves the alpha, while the red is
    // raised by 40.
    faded.cxform.aMul = 128;
    faded.cxform.rAdd = 40;
    // The flags are worked out from the fields, so this has to follow the changes to them.
    cxformUpdateFlags(faded.cxform);
    cases.push_back(faded);
    BuildCase clip = cases[4];
    clip.asClip = true;
    cases.push_back(clip);
    BuildCase huge;
    // At 60 times the size, and with bounds far outside the range, many edges have to be cut, so
    // the kept outline has to be cut in the same way.
    huge.matrix = turned(10, 60, -30000, -20000);
    huge.devBounds = BoundsRect{-120000, 60000, -50000, 90000};
    cases.push_back(huge);
    return cases;
}

struct ShapeCase {
    const char* name;
    Bytes data;
    // The tag code has to travel with the bytes, because it decides how styles are read, such as
    // whether a colour has an alpha byte.
    uint16_t tagCode;
};

std::vector<ShapeCase> shapeCases() {
    std::vector<ShapeCase> shapes;
    {
        ShapeBuilder b;
        int red = b.solidFill(255, 0, 0, 200);
        int line = b.lineStyle(20, 0, 0, 0);
        // One run with both lines and curves that returns to (100, 100), so the filled area is
        // closed.
        b.style(red, -1, line).moveTo(100, 100).lineTo(900, 140).curveTo(1300, 700, 700, 1200);
        b.curveTo(100, 1300, 120, 600).lineTo(100, 100);
        shapes.push_back({"lines and curves", b.shapeData(), b.tagCode()});
    }
    {
        // Three style groups: gradients, thick and thin lines, two fills on both sides, a fill
        // chosen only on the right, and selections that start over with new styles.
        ShapeBuilder b;
        int radial = b.radialGradient(FixedMatrix{900, 0, 0, 900, 400, 400},
                                      {{0, 255, 255, 255, 255}, {128, 20, 200, 90, 180}, {255, 0, 0, 80, 255}});
        int green = b.solidFill(0, 255, 0);
        int thick = b.lineStyle(140, 10, 20, 30);
        // Fills on both sides of the same edges, so each edge has to carry two sources, and the
        // thick line adds edges of its own.
        b.style(radial, green, thick).moveTo(0, 0).curveTo(400, -300, 800, 0).curveTo(1100, 400, 800, 800);
        b.lineTo(0, 800).lineTo(0, 0);
        b.newStyles();
        // The matrix has no straight scale, only the two cross terms, so this gradient is turned
        // by a quarter.
        int linear = b.linearGradient(FixedMatrix{0, 700, -700, 0, 200, 0}, {{0, 0, 0, 255, 255}, {255, 255, 0, 0, 255}});
        int thin = b.lineStyle(10, 200, 0, 200, 128);
        b.style(0, linear, thin).moveTo(200, 200).lineTo(600, 260).curveTo(650, 650, 200, 600).lineTo(200, 200);
        b.newStyles();
        int blue = b.solidFill(0, 0, 255);
        // Selects a fill and no line. Had the thin line stayed selected from the group before,
        // this outline would be stroked with a style that is not in the new table.
        b.style(blue).moveTo(-300, -300).curveTo(-100, -600, 100, -300).lineTo(-300, -300);
        shapes.push_back({"three style groups", b.shapeData(), b.tagCode()});
    }
    {
        ShapeBuilder b(kDefineShape);
        // Writes the style counts in their longer form, so the reader has to step over more bytes
        // before the first style.
        b.extendedCounts();
        int yellow = b.solidFill(255, 255, 0);
        // No bitmap with id 77 is ever defined here, so both builds have to treat the missing
        // picture alike.
        int missing = b.bitmapFill(77, FixedMatrix{20 << 16, 0, 0, 20 << 16, 0, 0});
        int line = b.lineStyle(60, 0, 90, 0);
        b.style(yellow, missing, line).rect(0, 0, 500, 300);
        b.style(missing, -1, 0).moveTo(600, 0).curveTo(900, 150, 600, 300).lineTo(600, 0);
        shapes.push_back({"extended counts and a missing bitmap", b.shapeData(), b.tagCode()});
    }
    return shapes;
}

TEST(Outline, KeptOutlinesBuildWhatTheBytesBuildUnderEveryMatrix) {
    for (const ShapeCase& shape : shapeCases()) {
        // The outline is read once and then used for every quality and matrix below, so no build
        // may leave a change in it.
        ShapeOutline* outline = readShapeOutline(shape.data.data(), int32_t(shape.data.size()), shape.tagCode,
                                                 kMovieOutlineBudget);
        ASSERT_NE(outline, nullptr) << shape.name;
        int withEdges = 0;  // masks whose one clip source is on both sides of an edge have none
        for (uint8_t quality = 0; quality <= 2; ++quality) {
            TestStage s(8, 8, 32, quality);
            const std::vector<BuildCase> cases = buildCases();
            for (size_t k = 0; k < cases.size(); ++k) {
                SCOPED_TRACE(std::string(shape.name) + " quality " + std::to_string(quality) + " case " +
                             std::to_string(k));
                // Both results live side by side in the same pools, so the second build cannot
                // simply get back the records of the first.
                Built fresh, kept;
                parseBytes(shape.data, shape.tagCode, cases[k], s.edgePool, s.sourcePool, s, fresh);
                buildKept(*outline, shape.data, shape.tagCode, cases[k], s.edgePool, s.sourcePool, s, kept);
                ASSERT_TRUE(fresh.ok);
                // Counts builds that made edges; without this, two empty results would pass as
                // equal.
                if (fresh.edges) ++withEdges;
                EXPECT_EQ(describe(kept), describe(fresh));
            }
        }
        // Three qualities times nine cases make 27 builds. The single mask case may come out empty
        // at each quality, which leaves 24.
        EXPECT_GE(withEdges, 24) << shape.name;
        freeShapeOutline(outline);
    }
}

TEST(Outline, RunningOutOfRecordsStopsBothBuildsAtTheSamePlace) {
    // The shape with three style groups has six styles: radial, green, thick, linear, thin and
    // blue. Each limit on sources below six therefore stops the build at a different style.
    const ShapeCase shape = shapeCases()[1];
    ShapeOutline* outline = readShapeOutline(shape.data.data(), int32_t(shape.data.size()), shape.tagCode,
                                             kMovieOutlineBudget);
    ASSERT_NE(outline, nullptr);
    TestStage s(8, 8, 32, 2);
    const BuildCase c = buildCases()[4];
    for (int32_t edges : {1, 7, 40, 100000})
        for (int32_t sources : {1, 2, 4, 6, 100}) {
            SCOPED_TRACE(std::to_string(edges) + " edges, " + std::to_string(sources) + " sources");
            RecordPool edgePool, sourcePool;
            // With 1 as the last argument a block holds one record, so the blockLimit values set
            // below are the numbers of edges and sources a build may use.
            initPool(edgePool, int32_t(sizeof(ShapeEdge)), 1);
            initPool(sourcePool, int32_t(sizeof(FillSource)), 1);
            edgePool.blockLimit = edges;
            sourcePool.blockLimit = sources;
            // One build at a time: each has the whole of the small pools.
            std::string fresh, kept;
            {
                Built b;
                parseBytes(shape.data, shape.tagCode, c, edgePool, sourcePool, s, b);
                // Only the largest edge limit is enough for this shape, even with sources to
                // spare; 40 edges still run out.
                EXPECT_EQ(b.ok, edges == 100000 && sources >= 6);  // six styles
                // Described even when the build failed: the records made before the pool ran dry
                // are what shows where it stopped.
                fresh = describe(b);
            }
            {
                Built b;
                buildKept(*outline, shape.data, shape.tagCode, c, edgePool, sourcePool, s, b);
                kept = describe(b);
            }
            EXPECT_EQ(kept, fresh);
            // The braces above have already ended the lifetime of both results, so their records
            // are back before the pools go.
            destroyPool(edgePool);
            destroyPool(sourcePool);
        }
    freeShapeOutline(outline);
}

TEST(Outline, ShapesEndingEarlyOrGarbledAreKeptOnlyWhenTheyReadToTheirEnd) {
    TestStage s(8, 8, 32, 2);
    const BuildCase c = buildCases()[3];
    const ShapeCase shape = shapeCases()[1];
    // Every cut: none of them reaches the end record, so none is kept; drawing reads them.
    for (size_t cut = 0; cut < shape.data.size(); ++cut) {
        // Copying the cut part into its own buffer makes its size the true end of the data, so a
        // read past the end is not hidden by the bytes that were cut off.
        const Bytes part(shape.data.begin(), shape.data.begin() + ptrdiff_t(cut));
        EXPECT_EQ(readShapeOutline(part.data(), int32_t(part.size()), shape.tagCode, kMovieOutlineBudget), nullptr)
            << cut;
    }
    // Bytes changed anywhere: when what they read as is kept, it builds what they build.
    uint32_t seed = 5;
    int kept = 0;
    for (int trial = 0; trial < 400; ++trial) {
        Bytes data = shape.data;
        // Changes one to four bytes, depending on the trial, so both light and heavier damage is
        // covered.
        for (int k = 0; k < 1 + trial % 4; ++k) {
            // A fixed sequence that wraps at 32 bits, so a failing trial number can be repeated.
            // The lowest bits of such a sequence repeat quickly, which is why the next line shifts
            // them away.
            seed = seed * 1664525u + 1013904223u;
            data[(seed >> 8) % data.size()] = uint8_t(seed >> 20);
        }
        ShapeOutline* outline = readShapeOutline(data.data(), int32_t(data.size()), shape.tagCode, kMovieOutlineBudget);
        // Refusing the changed bytes is a valid outcome. The check at the end makes sure this does
        // not happen to nearly all of them.
        if (!outline) continue;
        ++kept;
        Built fresh, again;
        parseBytes(data, shape.tagCode, c, s.edgePool, s.sourcePool, s, fresh);
        buildKept(*outline, data, shape.tagCode, c, s.edgePool, s.sourcePool, s, again);
        // The changed bytes need not build successfully. What counts is that both ways give the
        // same result and the same records, a failure included.
        EXPECT_EQ(describe(again), describe(fresh)) << trial;
        freeShapeOutline(outline);
    }
    // Without a lower limit the loop could skip all 400 trials and prove nothing.
    EXPECT_GT(kept, 50);
    // Past the budget nothing is kept.
    EXPECT_EQ(readShapeOutline(shape.data.data(), int32_t(shape.data.size()), shape.tagCode, 64), nullptr);
}

TEST(Outline, AShapeMovedByWholeUnitsGetsTheEdgesItsBuildWouldMake) {
    std::vector<ShapeCase> shapes = shapeCases();
    {
        // A stroked straight line along the pixel grid, which supersampled strokes snap to it.
        ShapeBuilder b;
        // 40 twips are 2 pixels under the plain matrices, one of the widths that snap.
        int line = b.lineStyle(40, 0, 0, 0);
        b.style(0, -1, line).moveTo(100, 100).lineTo(100, 900).lineTo(700, 900);
        shapes.push_back({"a snapped line", b.shapeData(), b.tagCode()});
    }
    {
        // A straight line 1.5 pixels wide (under the plain matrices below): never snapped.
        ShapeBuilder b;
        int line = b.lineStyle(30, 0, 0, 0);
        b.style(0, -1, line).moveTo(100, 100).lineTo(100, 900).lineTo(700, 900);
        shapes.push_back({"an unsnapped line", b.shapeData(), b.tagCode()});
    }
    {
        // Stroked curves and unstroked lines: no stroked line snaps, so any whole move keeps edges.
        ShapeBuilder b;
        int fill = b.solidFill(0, 90, 200);
        int line = b.lineStyle(70, 0, 0, 0);
        b.style(fill, -1, line).moveTo(-300, 0).curveTo(-300, -300, 0, -300).curveTo(300, -300, 300, 0);
        b.curveTo(300, 300, 0, 300).curveTo(-300, 300, -300, 0);
        // Line style 0 turns the stroke off, so these straight sides add edges that have no width
        // to snap.
        b.style(-1, -1, 0).moveTo(-100, -100).lineTo(100, -100).lineTo(0, 100).lineTo(-100, -100);
        shapes.push_back({"stroked curves", b.shapeData(), b.tagCode()});
    }
    uint32_t seed = 11;
    auto next = [&seed](int32_t span) {
        seed = seed * 1664525u + 1013904223u;
        // Gives a whole number from -span to span: for 300 the remainder runs from 0 to 600, and
        // 300 is taken away.
        return int32_t((seed >> 8) % uint32_t(2 * span + 1)) - span;
    };
    for (const ShapeCase& shape : shapes) {
        ShapeOutline* outline = readShapeOutline(shape.data.data(), int32_t(shape.data.size()), shape.tagCode,
                                                 kMovieOutlineBudget);
        ASSERT_NE(outline, nullptr) << shape.name;
        // Wide enough for the points of every shape in the list, which go out to x = 1300, y =
        // 1300 and y = -600.
        const BoundsRect declared{-400, 1400, -700, 1400};
        for (uint8_t quality = 0; quality <= 2; ++quality) {
            TestStage s(8, 8, 32, quality);
            int moved = 0, movedOffGrid = 0, plainOffGrid = 0;
            for (int trial = 0; trial < 60; ++trial) {
                BuildCase from;
                // Every third trial is turned and scaled by 0.1 to 0.49. The others stay upright,
                // with a scale that doubles at each quality: 3277, 6554, 13108.
                from.matrix = trial % 3 == 0 ? turned(next(180), 0.1 + 0.01 * (trial % 40), next(2000), next(2000))
                                             : FixedMatrix{3277 << quality, 0, 0, 3277 << quality, next(3000), next(3000)};
                BuildCase to = from;
                const int32_t step = trial % 2 ? 4 : 1;  // on the pixel grid of 4x4 samples, or anywhere
                // Only the offset differs between the two matrices. Scale and turn stay equal,
                // without which no single shift could carry one set of edges onto the other.
                to.matrix.tx += step * next(300);
                to.matrix.ty += step * next(300);
                if (trial == 7) to.matrix.tx = 40000;  // out of range: built afresh
                Point by;
                // Pairs that movesWhole turns down are skipped, not failed; the counts after the
                // loop make sure enough of them were accepted. For the rest, by holds the shift to
                // apply.
                if (!movesWhole(*outline, from.matrix, to.matrix, s.shift(), declared, by)) continue;
                SCOPED_TRACE(std::string(shape.name) + " quality " + std::to_string(quality) + " trial " +
                             std::to_string(trial));
                ++moved;
                // The low two bits are zero for multiples of 4, negative ones included: -4 & 3 is
                // 0, while -3 & 3 is 1.
                if ((by.x & 3) || (by.y & 3)) {
                    ++movedOffGrid;
                    if (trial % 3 != 0) ++plainOffGrid;
                }
                Built before, after;
                // One shape is built at the old place and one at the new. The old one is then
                // shifted and has to equal the new one in every record.
                parseBytes(shape.data, shape.tagCode, from, s.edgePool, s.sourcePool, s, before);
                parseBytes(shape.data, shape.tagCode, to, s.edgePool, s.sourcePool, s, after);
                ASSERT_TRUE(before.ok && after.ok);
                moveEdges(before.edges, by);
                const bool bitmap = std::string(shape.name).find("bitmap") != std::string::npos;
                // Edges need only the shift, but a gradient's matrix also depends on the
                // placement, so the sources are updated separately. For the shape with a bitmap
                // fill this returns false.
                EXPECT_EQ(moveSources(before.sources, *outline, to.matrix, s.shift()), !bitmap);
                // Where the sources were refused, before still has those of the old place, so
                // comparing it would say nothing.
                if (!bitmap) {
                    EXPECT_EQ(describe(before), describe(after));
                }
            }
            // At least a third of the 60 trials have to be accepted, or the comparison above would
            // hardly have been tried.
            EXPECT_GE(moved, 20) << shape.name << " quality " << int(quality);
            // Off the grid only where nothing snaps: without samples, or with no straight line
            // stroked at 1, 2 or 3 pixels (the plain matrices give the snapped line 2 pixels).
            const std::string name = shape.name;
            if (quality > 0 && name == "a snapped line") {
                EXPECT_EQ(plainOffGrid, 0);
            }
            if (quality == 0 || name == "an unsnapped line" || name == "stroked curves") {
                EXPECT_GE(movedOffGrid, 5) << name;
            }
        }
        freeShapeOutline(outline);
    }
    // An edge before the first move starts at the device origin, which does not move.
    ShapeBuilder b;
    // Draws a line before any move, so the first edge starts at the device origin whatever the
    // matrix is.
    b.style(b.solidFill(255, 0, 0)).lineTo(300, 0).lineTo(300, 300).lineTo(0, 0);
    const Bytes data = b.shapeData();
    ShapeOutline* outline = readShapeOutline(data.data(), int32_t(data.size()), b.tagCode(), kMovieOutlineBudget);
    ASSERT_NE(outline, nullptr);
    const FixedMatrix from{3277, 0, 0, 3277, 10, 10}, to{3277, 0, 0, 3277, 30, 10};
    Point by;
    // The matrices differ by exactly 20 units in x, which would be a whole move for other shapes.
    // Here the end of the first edge moves and its start does not, so shifting all edges alike
    // would put that start in the wrong place.
    EXPECT_FALSE(movesWhole(*outline, from, to, 0, BoundsRect{0, 300, 0, 300}, by));
    freeShapeOutline(outline);
}

// A movie of turning, growing and moving curved shapes with lines and two style groups.
Bytes movingShapes() {
    MovieBuilder m = whiteMovie(120, 120);
    for (uint16_t id = 1; id <= 4; ++id) {
        ShapeBuilder b;
        // Shape 2 is a gradient and shape 3 is partly transparent; the other two are opaque, so
        // each kind of source gets moved and rebuilt.
        int fill = id == 2 ? b.radialGradient(FixedMatrix{600, 0, 0, 600, 0, 0}, {{0, 255, 255, 255, 255}, {255, 0, 0, 160, 200}})
                           : b.solidFill(uint8_t(60 * id), 90, uint8_t(250 - 50 * id), id == 3 ? 150 : 255);
        // Widths go from 20 to 80 twips, 1 to 4 pixels, so the strokes are both thin and thick.
        int line = b.lineStyle(uint16_t(20 * id), 0, 0, 0);
        b.style(fill, -1, line).moveTo(-300, 0).curveTo(-300, -300, 0, -300).curveTo(300, -300, 300, 0);
        b.lineTo(0, 300).lineTo(-300, 0);
        b.newStyles();
        int inner = b.solidFill(250, 200, 0);
        b.style(inner).moveTo(-100, -100).curveTo(0, -200, 100, -100).lineTo(-100, -100);
        m.tag(kDefineShape3, b.body(id, BoundsRect{-400, 400, -400, 400}));
        // The id is also the depth, which lets the later placements reach a shape by its depth
        // alone.
        m.tag(kPlaceObject2, placeObject2(Place(id).id(id).matrix(translate(500 * id, 600))));
    }
    // Squares with straight lines that only move: 2 pixels wide (snapped to the pixel grid with
    // samples) and 1.5 pixels wide (never snapped).
    for (uint16_t id = 5; id <= 6; ++id) {
        ShapeBuilder b;
        b.style(b.solidFill(40, 200, 90), -1, b.lineStyle(id == 5 ? 40 : 30, 0, 0, 0)).rect(0, 0, 400, 300);
        m.tag(kDefineShape3, b.body(id, BoundsRect{0, 400, 0, 300}));
        m.tag(kPlaceObject2, placeObject2(Place(id).id(id).matrix(translate(100 * id, 1300))));
    }
    m.showFrame();
    for (int f = 1; f <= 8; ++f) {
        // Each step is 37 twips across and 29 up, 1.85 and 1.45 pixels, so these squares land both
        // on and between whole pixels.
        for (uint16_t d = 5; d <= 6; ++d)
            m.tag(kPlaceObject2, placeObject2(Place(d).move().matrix(translate(100 * d + 37 * f, 1300 - 29 * f))));
        for (uint16_t d = 1; d <= 4; ++d) {
            Place place(d);
            // Every other frame only moves (by whole pixels or anywhere): the turn and size of
            // the frame before.
            const int g = f % 2 ? f : f - 1;
            // g goes 1, 1, 3, 3, 5, 5, 7, 7 over the eight frames, so turn and size hold for two
            // frames while the position, which uses f, changes in each. Odd depths move 38 twips
            // across per frame, even ones 31.
            place.move().matrix(turned(37.0 * g * d, 0.5 + 0.2 * ((g + d) % 5), 200 + 250 * d + 31 * f + (d % 2) * 7 * f,
                                       400 + 83 * f));
            if (f == 3 || f == 6) {
                // New colours: gradients get new ramps.
                ColorXform cx;
                // Red is scaled by 188/256 in frame 3 and 248/256 in frame 6. Frame 3 also turns
                // the shapes and frame 6 only moves them, so new colours come both with and
                // without a new turn.
                cx.rMul = int16_t(128 + 20 * f);
                cx.bAdd = int16_t(30 * d);
                cx.aMul = f == 6 ? 200 : 256;
                cxformUpdateFlags(cx);
                place.cxform(cx);
            }
            // The placement is written out here, so any colour change has to be in it by now.
            m.tag(kPlaceObject2, placeObject2(place));
        }
        m.showFrame();
    }
    return m.build();
}

TEST(Outline, MovingShapesDrawTheSamePixelsAsShapesReadAndBuiltAfreshEveryFrame) {
    const Bytes movie = movingShapes();
    for (int32_t q = 0; q <= 2; ++q) {
        SCOPED_TRACE(q);
        MoviePlayer kept(movie, false), read(movie, false);
        FrameScreen keptScreen(120, 120, 16), readScreen(120, 120, 16);
        // Both players show their first frame while they still have their outlines; the two are
        // made to differ only after that.
        keptScreen.start(kept, q);
        readScreen.start(read, q);
        // The second player reads its shapes from their bytes from now on, and builds every
        // moved node from new records, as if nothing had been kept.
        read->display.hooks.staleRasterCache = nullptr;
        for (uint16_t id = 1; id <= 6; ++id) {
            CharacterDef* def = findCharacter(read->level0, id);
            ASSERT_NE(def, nullptr);
            // Shows that loading the movie did keep an outline for this shape. Otherwise both
            // players would read bytes and the comparison would prove nothing.
            EXPECT_NE(def->shape.outline, nullptr);
            freeShapeOutline(def->shape.outline);
            // The pointer is cleared once the outline is freed, so that later drawing finds none
            // and goes back to the bytes.
            def->shape.outline = nullptr;
        }
        for (int f = 1; f <= 8; ++f) {
            kept.tick();
            read.tick();
            // Checked after every tick, so a mistake carried along by moved edges shows in the
            // frame where it first appears.
            EXPECT_EQ(keptScreen.pixels, readScreen.pixels) << "frame " << f;
        }
        EXPECT_EQ(kept->level0.outlineBytes > 0, true);
        // Zero means that freeing the six outlines took their bytes off the movie's count, and
        // that no later frame kept a new one.
        EXPECT_EQ(read->level0.outlineBytes, 0);
    }
}

}  // namespace
