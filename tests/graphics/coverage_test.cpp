// Supersampled drawing: edge pixels show the share of their area the outline covers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/raster_stage.h"

namespace {

struct Vertex {
    double x, y;
};

// The area of polygon inside the square [x0, x0 + 1) x [y0, y0 + 1), by clipping it to each
// side of the square in turn.
double areaInPixel(std::vector<Vertex> poly, double x0, double y0) {
    auto clip = [&](auto inside, auto cross) {
        std::vector<Vertex> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const Vertex a = poly[i], b = poly[(i + 1) % poly.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia) out.push_back(a);
            if (ia != ib) out.push_back(cross(a, b));
        }
        poly = out;
    };
    auto atX = [](double x) {
        return [x](Vertex a, Vertex b) { return Vertex{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)}; };
    };
    auto atY = [](double y) {
        return [y](Vertex a, Vertex b) { return Vertex{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y}; };
    };
    clip([&](Vertex v) { return v.x >= x0; }, atX(x0));
    clip([&](Vertex v) { return v.x <= x0 + 1; }, atX(x0 + 1));
    clip([&](Vertex v) { return v.y >= y0; }, atY(y0));
    clip([&](Vertex v) { return v.y <= y0 + 1; }, atY(y0 + 1));
    double twice = 0;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Vertex a = poly[i], b = poly[(i + 1) % poly.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::abs(twice) / 2;
}

// What lies under the polygon: white, and optionally a grey shape over pixel columns 0 to 7;
// the polygon's black ink may be seen through.
struct Under {
    bool grey = false;
    uint8_t inkAlpha = 255;
    bool hidden = false;  // a light shape over pixel columns 0 to 3 hides the polygon there
};

// A black polygon (corners in samples) over white; every pixel of the clip shows
// 255 * (1 - the share of it the polygon covers), within the rounding of shares to 1/256.
void expectExactCoverage(const std::vector<Point>& corners, uint8_t quality, const BoundsRect* clip,
                         const std::string& what, Under under = {}) {
    TestStage s(16, 12, 32, quality);
    s.begin(quality, clip);
    s.rectObject(s.solid(255, 255, 255), 0, 0, 16, 12);
    if (under.grey) s.rectObject(s.solid(128, 128, 128), 0, 0, 8, 12);
    FillSource* ink = s.solid(0, 0, 0, under.inkAlpha);
    ShapeEdge* edges = nullptr;
    EdgeBuilder b = s.builder(edges, ink, kRuleEvenOdd);
    for (size_t i = 0; i < corners.size(); ++i) addEdge(b, lineCurve(corners[i], corners[(i + 1) % corners.size()]));
    s.object(edges, ink);
    if (under.hidden) s.rectObject(s.solid(0, 0, 200), 0, 0, 4, 12);
    s.draw();
    const double n = double(1 << s.shift());
    std::vector<Vertex> poly;
    for (Point p : corners) poly.push_back({p.x / n, p.y / n});
    BoundsRect area = clip ? *clip : BoundsRect{0, 16, 0, 12};
    int partial = 0;
    for (int32_t y = area.ymin; y < area.ymax; ++y)
        for (int32_t x = area.xmin; x < area.xmax; ++x) {
            const double covered = areaInPixel(poly, x, y);
            if (covered > 0.01 && covered < 0.99) ++partial;
            const double below = under.grey && x < 8 ? 128 : 255;
            const double expected = under.hidden && x < 4 ? 200 : below * (1 - covered * under.inkAlpha / 255);
            EXPECT_NEAR(double(s.rgb(x, y) & 0xFF), expected, 2.0)
                << what << " quality " << int(quality) << " pixel " << x << "," << y << " covered " << covered;
        }
    if (!clip) {
        EXPECT_GT(partial, 0) << what;
    }
}

TEST(Coverage, EdgePixelsShowTheExactShareTheirOutlineCovers) {
    struct Case {
        const char* what;
        std::vector<Point> corners;  // in samples of 4 x 4 per pixel
    };
    const std::vector<Case> cases = {
        {"triangle", {{5, 3}, {51, 17}, {13, 43}}},
        {"thin sliver", {{2, 2}, {60, 9}, {60, 10}}},
        {"rotated square", {{32, 2}, {58, 22}, {38, 46}, {12, 26}}},
        {"shallow and steep", {{1, 20}, {63, 23}, {40, 47}, {39, 1}}},
        {"out past every side", {{-30, 10}, {90, -7}, {70, 60}, {20, 70}}},
    };
    const BoundsRect clip{3, 11, 2, 9};
    for (const Case& c : cases) {
        for (uint8_t q : {kQualityMedium, kQualityHigh}) {
            // Quality 1 has 2 x 2 samples: the same outline at half the coordinates.
            std::vector<Point> corners = c.corners;
            if (q == kQualityMedium)
                for (Point& p : corners) p = {p.x / 2, p.y / 2};
            expectExactCoverage(corners, q, nullptr, c.what);
            expectExactCoverage(corners, q, &clip, std::string(c.what) + " in a clip");
        }
    }
}

// Edge pixels over another shape blend with its colour, and an ink seen through weighs its
// alpha by the share, inside and across the other shape's edge; under an opaque shape they
// do not show.
TEST(Coverage, EdgePixelsBlendWithTheShapeBelowThem) {
    struct Case {
        const char* what;
        Under under;
    };
    const std::vector<Case> cases = {
        {"over a grey shape", {true, 255}},
        {"seen through over white", {false, 128}},
        {"seen through over a grey shape", {true, 128}},
        {"partly hidden by a shape above", {true, 255, true}},
    };
    const std::vector<Point> triangle = {{5, 3}, {51, 17}, {13, 43}};
    const std::vector<Point> square = {{32, 2}, {58, 22}, {38, 46}, {12, 26}};
    for (const Case& c : cases)
        for (uint8_t q : {kQualityMedium, kQualityHigh})
            for (const auto* corners : {&triangle, &square}) {
                std::vector<Point> at = *corners;
                if (q == kQualityMedium)
                    for (Point& p : at) p = {p.x / 2, p.y / 2};
                expectExactCoverage(at, q, nullptr, c.what, c.under);
            }
}

// A shape's edge pixels over an opaque one are blended exactly as they are under a clear
// shape covering the frame, which sends every pixel through the blend of all its sources.
TEST(Coverage, EdgePixelsOverAnOpaqueShapeBlendAsUnderAClearShape) {
    struct Case {
        const char* what;
        uint8_t ink[4], base[3], second[3];  // the base's left half, its right half
    };
    const std::vector<Case> cases = {
        {"black over white", {0, 0, 0, 255}, {255, 255, 255}, {255, 255, 255}},
        {"colour over colours", {200, 40, 90, 255}, {17, 240, 128}, {250, 3, 77}},
        {"seen through", {200, 40, 90, 128}, {17, 240, 128}, {250, 3, 77}},
        {"faint", {255, 255, 255, 9}, {0, 0, 0}, {90, 90, 90}},
    };
    const std::vector<Point> triangle = {{5, 3}, {51, 17}, {13, 43}};
    const std::vector<Point> square = {{32, 2}, {58, 22}, {38, 46}, {12, 26}};
    for (const Case& c : cases)
        for (uint8_t q : {kQualityMedium, kQualityHigh}) {
            auto draw = [&](bool clearOnTop) {
                TestStage s(16, 12, 32, q);
                s.rectObject(s.solid(c.base[0], c.base[1], c.base[2]), 0, 0, 8, 12);
                s.rectObject(s.solid(c.second[0], c.second[1], c.second[2]), 8, 0, 16, 12);
                for (const auto* corners : {&triangle, &square}) {
                    FillSource* ink = s.solid(c.ink[0], c.ink[1], c.ink[2], c.ink[3]);
                    ShapeEdge* edges = nullptr;
                    EdgeBuilder b = s.builder(edges, ink, kRuleEvenOdd);
                    const int32_t at = corners == &square ? 1 : 0;  // apart by a pixel
                    for (size_t i = 0; i < corners->size(); ++i) {
                        Point p0 = (*corners)[i], p1 = (*corners)[(i + 1) % corners->size()];
                        if (q == kQualityMedium) p0 = {p0.x / 2, p0.y / 2}, p1 = {p1.x / 2, p1.y / 2};
                        addEdge(b, lineCurve({p0.x + (at << s.shift()), p0.y}, {p1.x + (at << s.shift()), p1.y}));
                    }
                    s.object(edges, ink);
                }
                if (clearOnTop) s.rectObject(s.solid(255, 255, 255, 0), 0, 0, 16, 12);
                s.draw();
                std::vector<uint32_t> out;
                for (int32_t y = 0; y < 12; ++y)
                    for (int32_t x = 0; x < 16; ++x) out.push_back(s.pixel32(x, y));
                return out;
            };
            const std::vector<uint32_t> top = draw(false), under = draw(true);
            for (size_t i = 0; i < top.size(); ++i)
                ASSERT_EQ(top[i], under[i]) << c.what << " quality " << int(q) << " pixel " << i % 16 << "," << i / 16;
        }
}

// Two contours of one source sharing a pixel column: even-odd leaves their overlap empty,
// non-zero winding fills it; the pixels they cut get the share of what remains filled.
TEST(Coverage, OverlapsFollowTheFillRuleWithinAPixel) {
    for (uint8_t rule : {kRuleWinding, kRuleEvenOdd}) {
        TestStage s(6, 2, 32, kQualityHigh);
        s.rectObject(s.solid(255, 255, 255), 0, 0, 6, 2);
        FillSource* ink = s.solid(0, 0, 0);
        ShapeEdge* edges = nullptr;
        EdgeBuilder b = s.builder(edges, ink, rule);
        // Samples 1..13 and 7..23 of 24: they overlap over pixel 1 (samples 4..8) from 7.
        addRectangle(b, BoundsRect{1, 13, 0, 8});
        addRectangle(b, BoundsRect{7, 23, 0, 8});
        s.object(edges, ink);
        s.draw();
        // Pixel 0: samples 1..4 covered (3/4). Pixel 1: 4..8 by the first, 7..8 by both.
        EXPECT_NEAR(double(s.rgb(0, 0) & 0xFF), 255 * 0.25, 1.5);
        const double pixel1 = rule == kRuleWinding ? 1.0 : 3.0 / 4;
        EXPECT_NEAR(double(s.rgb(1, 0) & 0xFF), 255 * (1 - pixel1), 1.5) << int(rule);
        // Pixels 2 and 3 (samples 8..16): overlapping from 8 to 13.
        const double pixel2 = rule == kRuleWinding ? 1.0 : 0.0;
        EXPECT_NEAR(double(s.rgb(2, 0) & 0xFF), 255 * (1 - pixel2), 1.5) << int(rule);
        const double pixel3 = rule == kRuleWinding ? 1.0 : 3.0 / 4;  // 12..13 both, 13..16 one
        EXPECT_NEAR(double(s.rgb(3, 0) & 0xFF), 255 * (1 - pixel3), 1.5) << int(rule);
        EXPECT_EQ(s.rgb(4, 1) & 0xFF, 0x00u);
    }
}

// A curved disc: no pixel is further from the share the true outline covers than the share
// of one of 2x2 samples, though curves are drawn as lines whose ends lie on the sample grid.
TEST(Coverage, CurvedEdgePixelsStayWithinOneOfTwoByTwoSamplesOfTheTrueShare) {
    for (uint8_t quality : {kQualityMedium, kQualityHigh}) {
        SCOPED_TRACE(int(quality));
        TestStage s(16, 12, 32, quality);
        s.rectObject(s.solid(255, 255, 255), 0, 0, 16, 12);
        FillSource* ink = s.solid(0, 0, 0);
        ShapeEdge* edges = nullptr;
        EdgeBuilder b = s.builder(edges, ink, kRuleEvenOdd);
        b.flattenShift = s.shift();
        const double n = double(1 << s.shift()), pi = std::acos(-1.0);
        const double cx = 8.2, cy = 6.1, radius = 5.3;
        auto sample = [&](double angle, double rr) {
            return Point{int32_t(std::lround((cx + rr * std::cos(angle)) * n)),
                         int32_t(std::lround((cy + rr * std::sin(angle)) * n))};
        };
        // Eight quadratic pieces; the true outline followed through 400 points of each.
        std::vector<Vertex> outline;
        for (int k = 0; k < 8; ++k) {
            const QuadCurve c{sample(k * pi / 4, radius), sample((k + 0.5) * pi / 4, radius / std::cos(pi / 8)),
                              sample((k + 1) * pi / 4, radius)};
            addEdge(b, c);
            for (int i = 0; i < 400; ++i) {
                const double t = i / 400.0, u = 1 - t;
                outline.push_back({(u * u * c.p0.x + 2 * u * t * c.pc.x + t * t * c.p1.x) / n,
                                   (u * u * c.p0.y + 2 * u * t * c.pc.y + t * t * c.p1.y) / n});
            }
        }
        s.object(edges, ink);
        s.draw();
        double worst = 0;
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const double covered = areaInPixel(outline, x, y);
                const double error = std::abs(double(s.rgb(x, y) & 0xFF) - 255 * (1 - covered));
                EXPECT_LE(error, 255 * 0.25 + 2) << "pixel " << x << "," << y << " covered " << covered;
                worst = std::max(worst, error);
            }
        RecordProperty("worst" + std::to_string(quality), std::to_string(worst));
    }
}

// The lines of a flattened curve are followed one from the other: a clip cutting through
// them anywhere, or the edge list linked on to other objects' edges after it was added (as
// regions link their objects), draws the pixels of the whole frame.
TEST(Coverage, FlattenedCurvesDrawTheSameInEveryClip) {
    auto draw = [](uint8_t quality, const BoundsRect* clip, bool relink) {
        TestStage s(16, 12, 32, quality);
        s.begin(quality, clip);
        s.rectObject(s.solid(255, 255, 255), 0, 0, 16, 12);
        FillSource* grey = s.solid(90, 90, 90);
        ShapeEdge* greyEdges = nullptr;
        EdgeBuilder g = s.builder(greyEdges, grey, kRuleEvenOdd);
        addRectangle(g, BoundsRect{0, 5 << s.shift(), 3 << s.shift(), 9 << s.shift()});
        s.object(greyEdges, grey);
        FillSource* ink = s.solid(0, 0, 0);
        ShapeEdge* edges = nullptr;
        EdgeBuilder b = s.builder(edges, ink, kRuleEvenOdd);
        b.flattenShift = s.shift();
        const double n = double(1 << s.shift()), pi = std::acos(-1.0);
        auto at = [&](double angle, double rr) {
            return Point{int32_t(std::lround((8.2 + rr * std::cos(angle)) * n)),
                         int32_t(std::lround((6.1 + rr * std::sin(angle)) * n))};
        };
        for (int k = 0; k < 8; ++k)
            addEdge(b, QuadCurve{at(k * pi / 4, 5.3), at((k + 0.5) * pi / 4, 5.3 / std::cos(pi / 8)),
                                 at((k + 1) * pi / 4, 5.3)});
        s.object(edges, ink);
        if (relink) {
            ShapeEdge* last = edges;
            while (last->next) last = last->next;
            last->next = greyEdges;
            s.edgeLists[1] = nullptr;  // freed through the disc's list
        }
        s.draw();
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 16; ++x) out.push_back(s.rgb(x, y));
        return out;
    };
    for (uint8_t q : {kQualityMedium, kQualityHigh}) {
        const std::vector<uint32_t> whole = draw(q, nullptr, false);
        EXPECT_EQ(draw(q, nullptr, true), whole) << "relinked, quality " << int(q);
        for (int32_t cut = 1; cut < 12; ++cut)
            for (const BoundsRect clip : {BoundsRect{0, 16, cut, 12}, BoundsRect{0, 16, 0, cut}, BoundsRect{2, 13, cut, cut + 1}}) {
                const std::vector<uint32_t> part = draw(q, &clip, false);
                for (int32_t y = clip.ymin; y < clip.ymax; ++y)
                    for (int32_t x = clip.xmin; x < clip.xmax; ++x)
                        ASSERT_EQ(part[size_t(y * 16 + x)], whole[size_t(y * 16 + x)])
                            << "quality " << int(q) << " clip rows " << clip.ymin << ".." << clip.ymax
                            << " pixel " << x << "," << y;
            }
    }
}

// Many edges starting in one pixel row join the edges already there in any order they come
// in, each where it belongs: every one is drawn once, whether it lies left or right of the
// edges already active, and whether the row brings a few or many. Black quads over white,
// which starts in the same row (the row above, where only the shapes begun earlier show, is
// not looked at); a pixel shows white weighed by each shape's uncovered share.
TEST(Coverage, EdgesStartingInOneRowAreEachDrawnOnceInEveryOrder) {
    constexpr int32_t kSlots = 44, kOld = 22;  // two shapes begun a row earlier lie at slot kOld
    struct Case {
        const char* what;
        int32_t count;  // the slots used: 0 .. count - 1 but kOld
        int order;      // 0 left to right, 1 right to left, 2 from both ends inwards
    };
    const std::vector<Case> cases = {
        {"few, left to right", 8, 0},      {"few, right to left", 8, 1},    {"few, from both ends", 8, 2},
        {"many, left to right", kSlots, 0}, {"many, right to left", kSlots, 1}, {"many, from both ends", kSlots, 2},
        {"few beside the old shapes", kOld + 6, 2},
    };
    for (uint8_t q : {kQualityMedium, kQualityHigh}) {
        for (const Case& c : cases) {
            TestStage s(2 * kSlots + 4, 6, 32, q);
            s.rectObject(s.solid(255, 255, 255), 0, 1, s.width, 6);
            // Corners in quarter pixels. Slot i: a quad two pixels wide, its top in pixel row 1
            // at one of its four sample rows, leaning right down to row 5. At slot kOld, from
            // row 0: a thin upright quad, and a quad leaning far left whose right side starts
            // right of everything and passes the upright one in row 1.
            auto quad = [](int32_t i) {
                const int32_t y0 = 4 + i % 4, x = 8 * i;
                return std::vector<Point>{{x + 1, y0}, {x + 5, y0}, {x + 7, 20}, {x + 3, 20}};
            };
            const int32_t ox = 8 * kOld;
            std::vector<std::vector<Point>> shapes = {{{ox + 1, 2}, {ox + 3, 2}, {ox + 3, 20}, {ox + 1, 20}},
                                                      {{ox + 2, 2}, {ox + 5, 2}, {ox - 2, 10}, {ox - 9, 10}}};
            std::vector<int32_t> slots;
            for (int32_t i = 0; i < c.count; ++i)
                if (i != kOld) slots.push_back(i);
            if (c.order == 1) std::reverse(slots.begin(), slots.end());
            if (c.order == 2) {
                std::vector<int32_t> ends;
                for (size_t a = 0, b = slots.size(); a < b; ++a) {
                    ends.push_back(slots[a]);
                    if (a + 1 < b) ends.push_back(slots[--b]);
                }
                slots = ends;
            }
            for (int32_t i : slots) shapes.push_back(quad(i));
            const int32_t k = 2 - s.shift();
            std::vector<std::vector<Vertex>> polys;
            for (std::vector<Point> corners : shapes) {
                FillSource* ink = s.solid(0, 0, 0);
                ShapeEdge* edges = nullptr;
                EdgeBuilder b = s.builder(edges, ink, kRuleEvenOdd);
                std::vector<Vertex> poly;
                for (Point& p : corners) {
                    p = {p.x >> k, p.y >> k};
                    poly.push_back({p.x / double(1 << s.shift()), p.y / double(1 << s.shift())});
                }
                for (size_t j = 0; j < corners.size(); ++j)
                    addEdge(b, lineCurve(corners[j], corners[(j + 1) % corners.size()]));
                s.object(edges, ink);
                polys.push_back(poly);
            }
            s.draw();
            for (int32_t y = 1; y < 6; ++y)
                for (int32_t x = 0; x < s.width; ++x) {
                    double uncovered = 1;
                    for (const std::vector<Vertex>& poly : polys) uncovered *= 1 - areaInPixel(poly, x, y);
                    ASSERT_NEAR(double(s.rgb(x, y) & 0xFF), 255 * uncovered, 2.0)
                        << c.what << " quality " << int(q) << " pixel " << x << "," << y;
                }
        }
    }
}

}  // namespace
