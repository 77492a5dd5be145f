// Frames of three scenes drawn by the rasteriser into an RGB565 buffer, beside the same
// outlines filled by Qt's QPainter into a QImage of Format_RGB16, with the ratio of the two.
// Two anchor scenes (400 small curved shapes, 12 large overlapping transparent gradients) are
// also counted in instructions under callgrind, so that the ratio holds on a busy machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/instruction_counts.h"
#include "engine/graphics/bitmap.h"
#include "engine/graphics/edge_builder.h"
#include "engine/graphics/fill_source.h"
#include "engine/graphics/rasteriser.h"
#include "engine/graphics/shape_parser.h"
#include "engine/graphics/surface.h"
#include "engine/core/display_tree.h"
#include "engine/core/player.h"
#include "host/headless_host.h"
#include "tests/support/place_builder.h"
#include "tests/support/shape_builder.h"

#ifdef ZINTRA_BENCH_QT
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#endif

// Every heap allocation of the program is counted, so a frame can show that it makes none.
static std::atomic<long> allocations{0};
// The replaced malloc forwards to glibc's own entry point. Calling std::malloc there would come
// straight back to the replacement and recurse without end.
extern "C" void* __libc_malloc(size_t);
extern "C" void* malloc(size_t n) {
    // Relaxed order is enough: the count is only a tally, and no other data is published through
    // it. The increment is still atomic, so allocations made by other threads are not lost.
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
// Goes through the replaced malloc, so a C++ allocation is counted once, there. A size of 0
// becomes 1 because operator new must return a usable, non-null pointer even for an empty request,
// while malloc(0) may return null.
void* operator new(size_t n) {
    void* p = malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
// The memory came from glibc's allocator by way of malloc, so std::free is its match. Both forms
// of delete are replaced together with new, to keep allocation and release in one pair.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using fixture::Bytes;
using fixture::ShapeBuilder;

// ---- scenes: outlines in twips of a 240 x 320 stage, with their fills ----

enum class FillKind { Solid, Linear, Radial, Bitmap };

// A segment starts where the one before it ended, the first at the contour's x0, y0, so only its
// end is stored. Straight lines leave cx and cy at 0, so readers test curve before they use the
// control point.
struct Segment {
    bool curve;
    int32_t cx, cy, x, y;  // control (curves) and end point
};

// One closed outline: the builders below all end the last segment on x0, y0. A new builder should
// do the same, because shapeData adds no closing line of its own.
struct Contour {
    int32_t x0, y0;
    std::vector<Segment> segments;
};

// The box is more than a bound. Both sides stretch the gradient over it, so changing a box also
// changes the colours inside the outline. BoundsRect is filled in the order xmin, xmax, ymin,
// ymax, unlike the corner pairs that rectContour takes.
struct SceneShape {
    FillKind kind = FillKind::Solid;
    uint8_t r = 0, g = 0, b = 0, a = 255;
    uint8_t r2 = 0, g2 = 0, b2 = 0, a2 = 255;  // gradient end colour
    BoundsRect box;                             // twips
    std::vector<Contour> contours;
    FixedMatrix bitmapMatrix;                   // bitmap pixels to twips
};

struct Scene {
    std::string name;
    std::vector<SceneShape> shapes;
};

// A linear congruential generator whose state belongs to the caller, so a fixed seed gives the
// same scene on each run. The multiplication wraps modulo 2^32, which is defined for unsigned
// numbers. The low 8 bits are dropped because they repeat with very short periods in such a
// generator.
uint32_t lcg(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
}

Contour rectContour(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {x0, y0, {{false, 0, 0, x1, y0}, {false, 0, 0, x1, y1}, {false, 0, 0, x0, y1}, {false, 0, 0, x0, y0}}};
}

// Eight quadratic curves, one for each 45 degrees. The control points lie where the tangents of
// neighbouring end points meet, at r * tan 22.5 = 0.414 r, and the diagonal points at r * 0.707.
// With r = 100, k is 41 and d is 70, so the first curve runs from (100, 0) by (100, 41) to (70,
// 70). The last one ends on the start again.
Contour circleContour(int32_t cx, int32_t cy, int32_t r) {
    int32_t k = r * 414 / 1000, d = r * 707 / 1000;
    Contour c{cx + r, cy, {}};
    const int32_t pts[8][4] = {{r, k, d, d}, {k, r, 0, r}, {-k, r, -d, d}, {-r, k, -r, 0},
                               {-r, -k, -d, -d}, {-k, -r, 0, -r}, {k, -r, d, -d}, {r, -k, r, 0}};
    for (const auto& p : pts) c.segments.push_back({true, cx + p[0], cy + p[1], cx + p[2], cy + p[3]});
    return c;
}

// White over the whole stage: 240 x 320 pixels of 20 twips are 4800 x 6400. Each scene puts it
// first, and other code relies on that place: printChecksums erases the first shape, and
// seeThroughMix takes the bitmap from index 1.
SceneShape background() {
    SceneShape s;
    s.r = s.g = s.b = 255;
    s.box = {0, 4800, 0, 6400};
    s.contours.push_back(rectContour(0, 0, 4800, 6400));
    return s;
}

// A shape of random colour in a random square 100 to 340 twips across; its outline is the
// caller's.
struct SmallSquare {
    SceneShape shape;
    int32_t x, y, size;
};
// Each draw has its own statement, so colour, position and size take their numbers in a fixed
// order; reordering them would change the scenes. x reaches 4599 and the size 339, so a square may
// end at 4938, beyond the stage's 4800, and some shapes are clipped.
SmallSquare randomSmallSquare(uint32_t& seed) {
    SmallSquare q;
    q.shape.r = uint8_t(lcg(seed));
    q.shape.g = uint8_t(lcg(seed));
    q.shape.b = uint8_t(lcg(seed));
    q.x = int32_t(lcg(seed) % 4600);
    q.y = int32_t(lcg(seed) % 6200);
    q.size = 100 + int32_t(lcg(seed) % 240);
    q.shape.box = {q.x, q.x + q.size, q.y, q.y + q.size};
    return q;
}

Scene manySmallShapes() {
    Scene scene{"small shapes", {background()}};
    uint32_t seed = 12345;
    for (int i = 0; i < 600; ++i) {
        auto [s, x, y, size] = randomSmallSquare(seed);
        // Circles and triangles alternate, so curved and straight edges are mixed evenly: 300 of
        // each.
        if (i % 2) {
            s.contours.push_back(circleContour(x + size / 2, y + size / 2, size / 2));
        } else {
            // From the lower left corner to the middle of the top edge, to the lower right, and
            // back to the start.
            Contour t{x, y + size, {{false, 0, 0, x + size / 2, y}, {false, 0, 0, x + size, y + size}, {false, 0, 0, x, y + size}}};
            s.contours.push_back(t);
        }
        scene.shapes.push_back(s);
    }
    return scene;
}

Scene transparentGradients() {
    Scene scene{"transparent gradients", {background()}};
    // Each row is x0, y0, x1, y1. Some boxes leave the stage on one side, such as the one starting
    // at x = -600, so gradients must also be right when their start is clipped away.
    const int32_t boxes[6][4] = {{0, 0, 3600, 4000},     {1200, 800, 4800, 5200}, {400, 2400, 4400, 6400},
                                 {-600, 1600, 3000, 5600}, {1800, 0, 5400, 3600},  {600, 3000, 4200, 6800}};
    for (int i = 0; i < 6; ++i) {
        SceneShape s;
        s.kind = i % 2 ? FillKind::Radial : FillKind::Linear;
        // The alphas, 150 and 90 at the two ends, keep these fills from hiding what lies below, so
        // overlapping layers have to be blended. The red of the last shape is 60 * 5 = 300, which
        // wraps to 44 in eight bits.
        s.r = uint8_t(60 * i), s.g = 200, s.b = uint8_t(255 - 40 * i), s.a = 150;
        s.r2 = 250, s.g2 = uint8_t(30 * i), s.b2 = 40, s.a2 = 90;
        // The columns are swapped on purpose: the row holds corner pairs, the box takes xmin,
        // xmax, ymin, ymax.
        s.box = {boxes[i][0], boxes[i][2], boxes[i][1], boxes[i][3]};
        if (i % 2) {
            int32_t cx = (boxes[i][0] + boxes[i][2]) / 2, cy = (boxes[i][1] + boxes[i][3]) / 2;
            // The radius is half the width. The boxes are at least as high as they are wide, so
            // the circle stays inside.
            s.contours.push_back(circleContour(cx, cy, (boxes[i][2] - boxes[i][0]) / 2));
        } else {
            s.contours.push_back(rectContour(boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3]));
        }
        scene.shapes.push_back(s);
    }
    return scene;
}

// The anchor scenes of the speed goals.
Scene smallCurves() {
    Scene scene{"anchor 400 curves", {background()}};
    uint32_t seed = 4242;
    for (int i = 0; i < 400; ++i) {
        auto [s, x, y, size] = randomSmallSquare(seed);
        s.contours.push_back(circleContour(x + size / 2, y + size / 2, size / 2));
        scene.shapes.push_back(s);
    }
    return scene;
}

Scene twelveGradients() {
    Scene scene{"anchor 12 gradients", {background()}};
    uint32_t seed = 777;
    for (int i = 0; i < 12; ++i) {
        SceneShape s;
        s.kind = i % 2 ? FillKind::Radial : FillKind::Linear;
        s.r = uint8_t(lcg(seed)), s.g = uint8_t(lcg(seed)), s.b = uint8_t(lcg(seed)), s.a = 140;
        s.r2 = uint8_t(lcg(seed)), s.g2 = uint8_t(lcg(seed)), s.b2 = uint8_t(lcg(seed)), s.a2 = 80;
        // Widths of 2400 to 4799 and heights of 3200 to 6399 twips, that is from half the stage to
        // nearly all of it in each direction. The next line starts the boxes between -600 and 1799
        // across and -800 and 2399 down, so they overlap heavily.
        int32_t w = 2400 + int32_t(lcg(seed) % 2400), h = 3200 + int32_t(lcg(seed) % 3200);
        int32_t x = int32_t(lcg(seed) % 2400) - 600, y = int32_t(lcg(seed) % 3200) - 800;
        s.box = {x, x + w, y, y + h};
        // Either side may be the shorter one here, so half the smaller one is the radius that
        // keeps the circle inside its box.
        if (i % 2) s.contours.push_back(circleContour(x + w / 2, y + h / 2, std::min(w, h) / 2));
        else s.contours.push_back(rectContour(x, y, x + w, y + h));
        scene.shapes.push_back(s);
    }
    return scene;
}

constexpr int kBitmapSide = 128;

Scene rotatedBitmap() {
    Scene scene{"rotated bitmap", {background()}};
    SceneShape s;
    s.kind = FillKind::Bitmap;
    // 30 degrees, each bitmap pixel 2.5 screen pixels (50 twips), centred on the stage.
    const int32_t c = 56756, sn = 32768;  // cos 30, sin 30 in 16.16
    int32_t k = 50;
    // The order is a, b, c, d, tx, ty, with x = a * u + c * v + tx and y = b * u + d * v + ty. The
    // factor a is 56756 * 50 = 2837800, or 43.3 twips for each bitmap pixel in 16.16. The offsets
    // are set below, once the rotated corners are known.
    s.bitmapMatrix = {c * k, sn * k, -sn * k, c * k, 0, 0};
    // The bitmap's corners in twips.
    int32_t side = kBitmapSide * k;
    int32_t cx = 2400, cy = 3200;
    // Turns a point about the origin. u and v are already in twips, so only the rotation is
    // applied, not the factor k. For (6400, 0) the result is x = 5542, y = 3200.
    auto corner = [&](int32_t u, int32_t v, int32_t& x, int32_t& y) {
        x = int32_t((int64_t(c) * u - int64_t(sn) * v) >> 16);
        y = int32_t((int64_t(sn) * u + int64_t(c) * v) >> 16);
    };
    int32_t x[4], y[4];
    corner(0, 0, x[0], y[0]);
    corner(side, 0, x[1], y[1]);
    corner(side, side, x[2], y[2]);
    corner(0, side, x[3], y[3]);
    // The middle of a diagonal is the centre of the rotated square. The far corner is (2342,
    // 8742), so the centre is (1171, 4371) and the offsets become 1229 and -1171. Outline and
    // bitmap matrix must be moved by the same amounts, or the picture would slide within its
    // outline.
    int32_t mx = (x[0] + x[2]) / 2, my = (y[0] + y[2]) / 2;
    s.bitmapMatrix.tx = cx - mx;
    s.bitmapMatrix.ty = cy - my;
    Contour q{x[0] + cx - mx, y[0] + cy - my, {}};
    // i % 4 brings the fourth segment back to corner 0 and closes the outline.
    for (int i = 1; i <= 4; ++i) q.segments.push_back({false, 0, 0, x[i % 4] + cx - mx, y[i % 4] + cy - my});
    s.contours.push_back(q);
    // A loose bound: the rotated square covers about -1971 to 6771 across and -1171 to 7571 down.
    // The bitmap's placing comes from its matrix, not from this box.
    s.box = {-8000, 12800, -8000, 14400};
    scene.shapes.push_back(s);
    return scene;
}

// A frame for the checksums only: see-through solid circles over a see-through rotated
// bitmap.
Scene seeThroughMix() {
    Scene scene{"see-through mix", {background()}};
    Scene rotated = rotatedBitmap();
    SceneShape bitmap = rotated.shapes[1];
    // The value is not used as a strength of transparency. Anything but 255 makes shapeData write
    // bitmap id 2, which lookup answers with the see-through bitmap.
    bitmap.a = 128;  // the see-through bitmap
    scene.shapes.push_back(bitmap);
    uint32_t seed = 31;
    for (int i = 0; i < 60; ++i) {
        SceneShape s;
        // Alpha runs from 40 to 239, so none of the circles is fully opaque or invisible.
        s.r = uint8_t(lcg(seed)), s.g = uint8_t(lcg(seed)), s.b = uint8_t(lcg(seed)), s.a = uint8_t(40 + lcg(seed) % 200);
        int32_t x = int32_t(lcg(seed) % 4600), y = int32_t(lcg(seed) % 6200), size = 300 + int32_t(lcg(seed) % 1200);
        s.contours.push_back(circleContour(x, y, size / 2));
        s.box = {x - size / 2, x + size / 2, y - size / 2, y + size / 2};
        scene.shapes.push_back(s);
    }
    return scene;
}

// ---- our side ----

DecodedBitmap* benchBitmap() {
    // Built on the first call and then shared by each frame that asks for it, including Qt's,
    // which copies its pixels. It is kept until the program ends, so frames must not release it.
    static DecodedBitmap* bitmap = nullptr;
    if (bitmap) return bitmap;
    bitmap = newDecodedBitmap();
    allocateBitmapPixels(*bitmap, kBitmapArgb, kBitmapSide, kBitmapSide);
    for (int y = 0; y < kBitmapSide; ++y)
        for (int x = 0; x < kBitmapSide; ++x) {
            // Red rises with x and green with y, while blue switches between 0 and 255 in squares
            // of 16 pixels: at (20, 5) the cells are 1 and 0, so it is 255. A wrongly placed or
            // mirrored texture therefore shows at once.
            uint32_t v = 0xFF000000u | uint32_t(x * 2) << 16 | uint32_t(y * 2) << 8 | uint32_t(((x / 16) ^ (y / 16)) & 1 ? 255 : 0);
            // Rows are found through rowBytes, not width * 4, because the allocation decides the
            // row length. memcpy stores the four bytes without asking anything of the pointer's
            // alignment.
            std::memcpy(bitmap->pixels + y * bitmap->rowBytes + x * 4, &v, 4);
        }
    return bitmap;
}

// A see-through bitmap: premultiplied pixels of falling alpha, with a few whose colour lies
// above their alpha (as a hostile movie may store them).
DecodedBitmap* seeThroughBitmap() {
    static DecodedBitmap* bitmap = nullptr;
    if (bitmap) return bitmap;
    bitmap = newDecodedBitmap();
    allocateBitmapPixels(*bitmap, kBitmapArgb, kBitmapSide, kBitmapSide);
    bitmap->hasAlpha = true;
    for (int y = 0; y < kBitmapSide; ++y)
        for (int x = 0; x < kBitmapSide; ++x) {
            // Alpha falls from 255 at the top left to 255 - 127 - 63 = 65 at the bottom right, so
            // the mask never cuts anything off. Colours are scaled by (a + 1) / 256: at (100, 0)
            // alpha is 155 and red is 200 * 156 >> 8 = 121, which stays below alpha.
            uint32_t a = uint32_t(255 - x - y / 2) & 0xFF, r = uint32_t(x * 2) * (a + 1) >> 8, g = uint32_t(y * 2) * (a + 1) >> 8;
            // Where x + y is a multiple of 37, blue is 255 whatever the alpha. At (37, 0) alpha is
            // 218, so a blend that adds such a colour without a limit would run over; these pixels
            // make the checksums cover that.
            uint32_t v = a << 24 | r << 16 | g << 8 | ((x + y) % 37 == 0 ? 0xFFu : a / 2);
            std::memcpy(bitmap->pixels + y * bitmap->rowBytes + x * 4, &v, 4);
        }
    return bitmap;
}

// The parser's way from a bitmap id to its pixels. The ids are those that shapeData writes, 1 for
// the opaque bitmap and 2 for the see-through one, so the two functions must be changed together.
DecodedBitmap* lookup(void*, uint16_t id) { return id == 2 ? seeThroughBitmap() : benchBitmap(); }

// Turns a scene's shape into the bytes of a shape record, so our side takes the same road as a
// shape read from a movie: it is parsed, not handed over as ready edges.
Bytes shapeData(const SceneShape& s) {
    ShapeBuilder b;
    int fill;
    FixedMatrix g;
    int32_t w = s.box.xmax - s.box.xmin, h = s.box.ymax - s.box.ymin;
    // A gradient is defined on a square of 32768 units centred on the origin, and this matrix lays
    // it over the box. For a width of 4800 the factor is 9600, or 0.146 in 16.16. The product is
    // taken in 64 bits, since a width of 32768 twips or more would overflow 32.
    g.a = int32_t(int64_t(w) * 65536 / 32768);
    g.d = int32_t(int64_t(h) * 65536 / 32768);
    g.tx = (s.box.xmin + s.box.xmax) / 2;
    g.ty = (s.box.ymin + s.box.ymax) / 2;
    switch (s.kind) {
    case FillKind::Linear:
        fill = b.linearGradient(g, {{0, s.r, s.g, s.b, s.a}, {255, s.r2, s.g2, s.b2, s.a2}});
        break;
    case FillKind::Radial:
        fill = b.radialGradient(g, {{0, s.r, s.g, s.b, s.a}, {255, s.r2, s.g2, s.b2, s.a2}});
        break;
    case FillKind::Bitmap: fill = b.bitmapFill(s.a == 255 ? 1 : 2, s.bitmapMatrix, 0x41); break;
    default: fill = b.solidFill(s.r, s.g, s.b, s.a); break;
    }
    b.style(fill);
    for (const Contour& c : s.contours) {
        b.moveTo(c.x0, c.y0);
        for (const Segment& seg : c.segments) {
            if (seg.curve) b.curveTo(seg.cx, seg.cy, seg.x, seg.y);
            else b.lineTo(seg.x, seg.y);
        }
    }
    return b.shapeData();
}

// Parses the scene once and keeps its edges and sources, so that draw measures rasterising alone.
// An OurFrame is used where it was built: the surface points into the pixel vector, and the
// objects hold raw lists that the destructor frees. Do not copy it or resize pixels.
struct OurFrame {
    std::vector<uint8_t> pixels;
    RenderSurface surface;
    Rasterizer raster;
    RecordPool edgePool, sourcePool;
    struct Object {
        ShapeEdge* edges = nullptr;
        FillSource* sources = nullptr;
    };
    std::vector<Object> objects;

    // bits: the frame buffer's bits per pixel; backdrop: read the frame buffer below what is
    // drawn (as without a background fill).
    OurFrame(const Scene& scene, int32_t width, int32_t height, uint8_t quality, int32_t bits = 16,
             bool backdrop = false) {
        // Depths that are not whole bytes take the next whole one, so 12 bits use two bytes. Rows
        // are then rounded up to a multiple of 4: 17 pixels of 16 bits are 34 bytes and get 36.
        const int32_t bytes = (bits + 7) / 8, rowBytes = (width * bytes + 3) & ~3;
        pixels.assign(size_t(rowBytes) * height, 0);
        makeSurface(surface, width, height, pixels.data(), bits, rowBytes);
        initRasterizer(raster, nullptr);
        raster.ditherMode = quality == 0 ? 1 : 2;
        raster.backdropMode = backdrop;
        attachSurface(raster, surface, nullptr, quality);
        initPool(edgePool, int32_t(sizeof(ShapeEdge)), 600);
        initPool(sourcePool, int32_t(sizeof(FillSource)), 64);
        // Read after attachSurface, the call that receives the quality. The same shift goes into
        // the matrix and into the parser, and they have to agree, or the edges would be scaled for
        // another sample grid than the one they are built for.
        int32_t shift = raster.sampleShift;
        FixedMatrix m;
        // Scales twips to samples in 16.16. At width 240 and shift 0 this is 240 * 65536 / 4800 =
        // 3276, about 0.05 pixel to a twip; each step of the shift doubles it.
        m.a = int32_t((int64_t(width) << (16 + shift)) / 4800);
        m.d = int32_t((int64_t(height) << (16 + shift)) / 6400);
        for (const SceneShape& s : scene.shapes) {
            // The parser is given a pointer into these bytes, so they must live until
            // buildShapeEdges has returned. They may go at the end of the loop's turn, when only
            // edges and sources are kept.
            Bytes data = shapeData(s);
            Object o;
            ShapeParser* parser = new ShapeParser();
            initShapeParser(*parser, data.data(), int32_t(data.size()), fixture::kDefineShape3, m,
                            ColorXform{}, shift, transformRect(m, s.box), edgePool, &o.edges,
                            sourcePool, &o.sources, &raster.fills, nullptr);
            // Must be in place before the edges are built, so that a bitmap fill can find its
            // pixels.
            parser->findBitmap = lookup;
            buildShapeEdges(*parser, true);
            delete parser;
            // The parser wrote through the addresses of this local object, so it is copied into
            // the list only now, when both heads are final.
            objects.push_back(o);
        }
    }
    // Edges and sources go back before the pools they were taken from are destroyed, and the
    // rasteriser goes before the surface it was attached to.
    ~OurFrame() {
        for (Object& o : objects) {
            freeEdges(o.edges);
            freeSources(o.sources);
        }
        destroyRasterizer(raster);
        destroyPool(edgePool);
        destroyPool(sourcePool);
        releaseSurface(surface);
    }
    // Objects are added in scene order, the background first and later shapes over it. The edge
    // lists are used again by each call, so a frame needs no new parsing.
    void draw() {
        reset(raster);
        for (Object& o : objects) addObject(raster, o.edges, o.sources, nullptr);
        render(raster);
    }
};

// ---- Qt's side ----

#ifdef ZINTRA_BENCH_QT
struct QtFrame {
    QImage image;
    struct Item {
        QPainterPath path;
        QBrush brush;
        bool bitmap = false;
    };
    std::vector<Item> items;
    bool antialias;
    QImage texture;

    QtFrame(const Scene& scene, int width, int height, bool aa) : image(width, height, QImage::Format_RGB16), antialias(aa) {
        // Paths are scaled here, once, and the painter keeps its identity transform. Gradients and
        // brushes must therefore be given in screen pixels too.
        double sx = width / 4800.0, sy = height / 6400.0;
        texture = QImage(kBitmapSide, kBitmapSide, QImage::Format_ARGB32_Premultiplied);
        DecodedBitmap* b = benchBitmap();
        // Copied row by row because the two images may have different row lengths. The opaque
        // bitmap serves for each bitmap fill here, which is enough because the see-through scene
        // is drawn for checksums only.
        for (int y = 0; y < kBitmapSide; ++y) std::memcpy(texture.scanLine(y), b->pixels + y * b->rowBytes, size_t(kBitmapSide) * 4);
        for (const SceneShape& s : scene.shapes) {
            Item it;
            for (const Contour& c : s.contours) {
                it.path.moveTo(c.x0 * sx, c.y0 * sy);
                for (const Segment& seg : c.segments) {
                    if (seg.curve) it.path.quadTo(seg.cx * sx, seg.cy * sy, seg.x * sx, seg.y * sy);
                    else it.path.lineTo(seg.x * sx, seg.y * sy);
                }
                it.path.closeSubpath();
            }
            it.path.setFillRule(Qt::OddEvenFill);
            QColor c1(s.r, s.g, s.b, s.a), c2(s.r2, s.g2, s.b2, s.a2);
            double x0 = s.box.xmin * sx, x1 = s.box.xmax * sx, y0 = s.box.ymin * sy, y1 = s.box.ymax * sy;
            switch (s.kind) {
            case FillKind::Linear: {
                // Runs from the left to the right edge of the box, which is where shapeData's
                // matrix puts the two ends of the gradient.
                QLinearGradient g(x0, 0, x1, 0);
                g.setColorAt(0, c1);
                g.setColorAt(1, c2);
                it.brush = QBrush(g);
                break;
            }
            case FillKind::Radial: {
                QRadialGradient g((x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2);
                g.setColorAt(0, c1);
                g.setColorAt(1, c2);
                it.brush = QBrush(g);
                break;
            }
            case FillKind::Bitmap: {
                it.brush = QBrush(texture);
                const FixedMatrix& m = s.bitmapMatrix;
                // Takes bitmap pixels to twips and on to the screen, so the x parts are multiplied
                // by sx and the y parts by sy. At width 240, a is 43.3 * 0.05 = 2.17 screen pixels
                // for each bitmap pixel. The offsets are whole twips, not 16.16, and are not
                // divided.
                it.brush.setTransform(QTransform(m.a / 65536.0 * sx, m.b / 65536.0 * sy, m.c / 65536.0 * sx,
                                                 m.d / 65536.0 * sy, m.tx * sx, m.ty * sy));
                it.bitmap = true;
                break;
            }
            default: it.brush = QBrush(c1); break;
            }
            items.push_back(it);
        }
    }
    void draw() {
        // The painter begins and ends within the frame, so its set-up is part of the measured
        // time. Nothing is cleared first: the white background is the first item and covers the
        // image.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, antialias);
        // Stays on at each quality; only antialiasing follows it. Quality 1 and 2 are thus the
        // same work for Qt.
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setPen(Qt::NoPen);
        for (const Item& it : items) p.fillPath(it.path, it.brush);
    }
};
#endif

// ---- benchmarks and the summary table ----

std::map<std::string, double> msPerFrame;     // wall time
// Written together with the wall times by TableReporter under the same names, which begin with
// "ours/" or "qpainter/".
std::map<std::string, double> cpuMsPerFrame;  // CPU time of every thread of the process
// Keyed without the "ours/" prefix, as Qt's allocations are not reported. Later runs overwrite
// earlier ones, so the last repetition's figure stays.
std::map<std::string, double> allocsPerFrame;

// Gives names such as "rotated bitmap 240x320 q2". The text joins registration, timing, allocation
// and instruction counts, so they must all build it here.
std::string keyOf(const std::string& scene, int w, int h, int q) {
    return scene + " " + std::to_string(w) + "x" + std::to_string(h) + " q" + std::to_string(q);
}

void runOurs(benchmark::State& state, const Scene* scene, int w, int h, int q) {
    OurFrame frame(*scene, w, h, uint8_t(q));
    frame.draw();  // pools and buckets grow on the first frame
    // Taken after the warm-up frame, so the growth of the first draw does not count against the
    // steady state.
    long before = allocations.load();
    int64_t frames = 0;
    for (auto _ : state) {
        frame.draw();
        benchmark::DoNotOptimize(frame.pixels.data());
        ++frames;
    }
    double allocs = frames ? double(allocations.load() - before) / double(frames) : 0;
    state.counters["allocs/frame"] = allocs;
    allocsPerFrame[keyOf(scene->name, w, h, q)] = allocs;
}

#ifdef ZINTRA_BENCH_QT
// Draws one frame before timing, as runOurs does, so that neither side is charged for its first
// frame.
void runQt(benchmark::State& state, const Scene* scene, int w, int h, int q) {
    QtFrame frame(*scene, w, h, q > 0);
    frame.draw();
    for (auto _ : state) {
        frame.draw();
        benchmark::DoNotOptimize(frame.image.constBits());
    }
}
#endif

// A movie played through the player: 40 shapes, a dozen of them moving every frame, so each
// tick rebuilds edges and draws dirty regions.
Bytes playerMovie() {
    using namespace fixture;
    MovieBuilder m;
    m.tag(kSetBackgroundColor, Writer().rgb(250, 250, 240).take());
    uint32_t seed = 99;
    for (uint16_t id = 1; id <= 40; ++id) {
        ShapeBuilder b;
        int fill = b.solidFill(uint8_t(lcg(seed)), uint8_t(lcg(seed)), uint8_t(lcg(seed)), id % 3 ? 255 : 160);
        int line = b.lineStyle(40, 0, 0, 0);
        int32_t size = 200 + int32_t(lcg(seed) % 600);
        b.style(fill, -1, line).rect(0, 0, size, size);
        m.tag(kDefineShape3, b.body(id, BoundsRect{0, size, 0, size}));
        m.tag(kPlaceObject2, placeObject2(Place(id).id(id).matrix(translate(int32_t(lcg(seed) % 4000), int32_t(lcg(seed) % 5600)))));
    }
    m.showFrame();
    // Frame 1 places the shapes, and these 23 turns add the rest, 24 in all. Depths equal the ids,
    // so stepping by 3 from 1 to 40 moves fourteen shapes a frame while the others stay still.
    for (int f = 1; f < 24; ++f) {
        for (uint16_t d = 1; d <= 40; d += 3)
            m.tag(kPlaceObject2, placeObject2(Place(d).move().matrix(translate(int32_t(lcg(seed) % 4000), int32_t(lcg(seed) % 5600)))));
        m.showFrame();
    }
    return m.build();
}

// A movie of 40 curved shapes (a ring of curves with a line around it, and in a second style
// group a curved blob in another fill; every third one with a radial gradient): every frame
// eight of them turn, grow and move, and eight more only move.
Bytes curvesPlayerMovie() {
    using namespace fixture;
    MovieBuilder m;
    m.tag(kSetBackgroundColor, Writer().rgb(240, 245, 250).take());
    uint32_t seed = 7;
    for (uint16_t id = 1; id <= 40; ++id) {
        ShapeBuilder b;
        const int32_t r = 150 + int32_t(lcg(seed) % 350);
        // Only one branch runs, so a gradient shape takes one random number for its colour and a
        // solid one takes three. Every later shape depends on that count. The matrix factor of 3 r
        // gives a gradient radius of 16384 * 3 r / 65536, three quarters of r: 300 twips for r =
        // 400.
        int fill = id % 3 == 0 ? b.radialGradient(FixedMatrix{r * 3, 0, 0, r * 3, 0, 0},
                                                  {{0, 255, 255, 255, 255}, {255, uint8_t(lcg(seed)), 40, 90, 255}})
                               : b.solidFill(uint8_t(lcg(seed)), uint8_t(lcg(seed)), uint8_t(lcg(seed)), id % 4 ? 255 : 170);
        int line = b.lineStyle(uint16_t(20 + 20 * (id % 3)), 20, 20, 40);
        const int32_t k = r * 414 / 1000, d = r * 707 / 1000;
        const int32_t ring[8][4] = {{r, k, d, d}, {k, r, 0, r}, {-k, r, -d, d}, {-r, k, -r, 0},
                                    {-r, -k, -d, -d}, {-k, -r, 0, -r}, {k, -r, d, -d}, {r, -k, r, 0}};
        b.style(fill, -1, line).moveTo(r, 0);
        for (const auto& p : ring) b.curveTo(p[0], p[1], p[2], p[3]);
        // Style numbers start afresh in the new group, so the inner fill has to be made after this
        // call and the outer fill and line cannot be used below it.
        b.newStyles();
        int inner = b.solidFill(uint8_t(lcg(seed)), uint8_t(lcg(seed)), uint8_t(lcg(seed)));
        const int32_t h = r / 2;
        b.style(inner).moveTo(-h, 0).curveTo(-h, -h, 0, -h).curveTo(h, -h, h, 0).lineTo(0, h).curveTo(-h / 2, h, -h, 0);
        // The bounds leave 40 twips for the line, half of which lies outside the ring. The widest
        // is 60, so 30 are needed.
        m.tag(kDefineShape3, b.body(id, BoundsRect{-r - 40, r + 40, -r - 40, r + 40}));
        m.tag(kPlaceObject2, placeObject2(Place(id).id(id).matrix(translate(int32_t(lcg(seed) % 4400), int32_t(lcg(seed) % 6000)))));
    }
    m.showFrame();
    for (int f = 1; f < 24; ++f) {
        // Depths 1, 6, ... 36 here and 3, 8, ... 38 in the loop below: two sets of eight that
        // never meet, so no shape is placed twice in a frame. The scale runs from 0.6 to 1.39,
        // which makes shapes both shrink and grow.
        for (uint16_t d = 1; d <= 40; d += 5) {
            const double degrees = double(lcg(seed) % 360);
            const double scale = 0.6 + double(lcg(seed) % 80) / 100;
            const int32_t x = int32_t(lcg(seed) % 4400), y = int32_t(lcg(seed) % 6000);
            m.tag(kPlaceObject2, placeObject2(Place(d).move().matrix(turned(degrees, scale, x, y))));
        }
        for (uint16_t d = 3; d <= 40; d += 5)
            m.tag(kPlaceObject2, placeObject2(Place(d).move().matrix(translate(int32_t(lcg(seed) % 4400), int32_t(lcg(seed) % 6000)))));
        m.showFrame();
    }
    return m.build();
}

// A player showing the movie at a quality, every frame played once so that pools have grown.
SPlayer* warmPlayer(const Bytes& movie, HeadlessHost& host, std::vector<uint8_t>& pixels, int q) {
    int32_t error = 0;
    SPlayer* player = createPlayer(movie.data(), int32_t(movie.size()), &host, &error);
    // The buffer belongs to the caller, must outlive the player and may not be resized afterwards,
    // because the player is given its address. Its size matches the attachment below: 320 rows of
    // 480 bytes, two for each pixel.
    pixels.assign(240 * 320 * 2, 0);
    setQuality(player, q);
    attachFrameBuffer(player, 240, 320, 480, 16, pixels.data());
    startPlayer(player);
    // Both movies have 24 frames, so this goes round twice and the jump from the last frame back
    // to the first is warm as well.
    for (int i = 0; i < 48; ++i) postEvent(player, 2304, 0, 1);
    return player;
}

// Ticks of a player movie, none of them allocating once the player is warm.
void runTicks(benchmark::State& state, const Bytes& movie, int q, const std::string& key) {
    // Host and pixels are declared before the player uses them, and the player is destroyed by
    // hand at the end, while both still exist.
    HeadlessHost host;
    std::vector<uint8_t> pixels;
    SPlayer* player = warmPlayer(movie, host, pixels, q);
    long before = allocations.load();
    int64_t ticks = 0;
    for (auto _ : state) {
        postEvent(player, 2304, 0, 1);
        ++ticks;
    }
    double allocs = ticks ? double(allocations.load() - before) / double(ticks) : 0;
    state.counters["allocs/frame"] = allocs;
    allocsPerFrame[key] = allocs;
    destroyPlayer(player);
}

void runPlayer(benchmark::State& state, int q) {
    // Static, because the benchmark library calls this function several times, for its estimate
    // and for the real run, and the movie need not be built again.
    static const Bytes movie = playerMovie();
    // The key must match the one main puts in its table, character by character, or the allocation
    // column shows 0.
    runTicks(state, movie, q, "player tick q" + std::to_string(q));
}

void runCurvesPlayer(benchmark::State& state, int q) {
    static const Bytes movie = curvesPlayerMovie();
    runTicks(state, movie, q, "player curves tick q" + std::to_string(q));
}

// Keeps the smallest value seen for a key. Wall and CPU times are kept apart, so the two figures
// of a row may come from different repetitions.
void keepLeast(std::map<std::string, double>& map, const std::string& key, double value) {
    auto it = map.find(key);
    if (it == map.end() || value < it->second) map[key] = value;
}

// Gathers the times for main's table while the usual console output goes on. The maps are complete
// only once RunSpecifiedBenchmarks has returned.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Mean, median and deviation arrive as runs too. A deviation is usually far smaller
            // than a frame's time, so letting it through would make it the "quickest" result.
            if (r.run_type != Run::RT_Iteration) continue;
            double scale = 1;
            switch (r.time_unit) {
            case benchmark::kNanosecond: scale = 1e-6; break;
            case benchmark::kMicrosecond: scale = 1e-3; break;
            case benchmark::kSecond: scale = 1e3; break;
            default: break;
            }
            // The quickest repetition: the machine's other load only ever adds time.
            std::string name = r.run_name.function_name;
            // The name is the function name alone, without suffixes such as the number of
            // repetitions, so it equals the registered text that the table looks up.
            keepLeast(msPerFrame, name, r.GetAdjustedRealTime() * scale);
            keepLeast(cpuMsPerFrame, name, r.GetAdjustedCPUTime() * scale);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

namespace {

// Both keep the stage's 3 to 4 shape, so x and y scale alike. The second is four times as large
// each way, 16 times the pixels, which separates the cost of filling from the cost of edges.
const int kSizes[2][2] = {{240, 320}, {960, 1280}};

// The child run under callgrind: one frame of each anchor scene, each side.
void countAnchors(const Scene* anchors, int count) {
    for (int k = 0; k < count; ++k)
        for (const auto& size : kSizes)
            for (int q = 0; q <= 2; ++q) {
                std::string key = keyOf(anchors[k].name, size[0], size[1], q);
                // The frame is built outside the counted piece, so parsing is left out. Unlike the
                // timed runs, no warm-up frame is drawn first.
                OurFrame ours(anchors[k], size[0], size[1], uint8_t(q));
                bench::countPiece("ours/" + key, [&] { ours.draw(); });
#ifdef ZINTRA_BENCH_QT
                QtFrame qt(anchors[k], size[0], size[1], q > 0);
                bench::countPiece("qpainter/" + key, [&] { qt.draw(); });
#endif
            }
}

// Puts the instruction counts beside the wall times kept by TableReporter. A ratio below 1 means
// that our side needs less: 12 M against 30 M gives 0.40. With no counts at all, not even the
// heading is printed.
void printCounts(const Scene* anchors, int count, const std::map<std::string, uint64_t>& counts) {
    if (counts.empty()) return;
    std::printf("\n%-38s %12s %12s %8s %12s %12s %8s\n", "anchor scene, instructions per frame",
                "ours M", "qpainter M", "ours/qp", "ours ms", "qp ms", "ours/qp");
    for (int k = 0; k < count; ++k)
        for (const auto& size : kSizes)
            for (int q = 0; q <= 2; ++q) {
                std::string key = keyOf(anchors[k].name, size[0], size[1], q);
                auto ours = counts.find("ours/" + key), qt = counts.find("qpainter/" + key);
                if (ours == counts.end()) continue;
                // Without Qt's figure p is 0, and the ratio is printed as 0 in place of a division
                // by zero.
                double o = double(ours->second) / 1e6, p = qt != counts.end() ? double(qt->second) / 1e6 : 0;
                // Asks with count first, since a benchmark filter may have left the case untimed
                // and operator[] would add an empty entry to the map.
                double ow = msPerFrame.count("ours/" + key) ? msPerFrame["ours/" + key] : 0;
                double pw = msPerFrame.count("qpainter/" + key) ? msPerFrame["qpainter/" + key] : 0;
                std::printf("%-38s %12.2f %12.2f %8.2f %12.3f %12.3f %8.2f\n", key.c_str(), o, p,
                            p ? o / p : 0, ow, pw, pw ? ow / pw : 0);
            }
}

}  // namespace

namespace {

// Checksums of every scene's frame at each size, quality, frame depth and dither mode, and of
// the scene without its background over a patterned backdrop: drawing changes that must keep
// pixels are checked by comparing two runs' output.
void printChecksums(const Scene* scenes, int count) {
    const int32_t depths[] = {8, 12, 16, 24, 32};
    for (int k = 0; k < count; ++k)
        for (const auto& size : kSizes)
            for (int q = 0; q <= 2; ++q)
                for (int32_t bits : depths)
                    for (int dither = 0; dither <= 2; ++dither)
                        for (int backdrop = 0; backdrop <= 1; ++backdrop) {
                            // A copy, because the background may be removed from it while the
                            // other settings still need the whole scene.
                            Scene scene = scenes[k];
                            if (backdrop) scene.shapes.erase(scene.shapes.begin());
                            OurFrame frame(scene, size[0], size[1], uint8_t(q), bits, backdrop != 0);
                            // Replaces the mode that the constructor chose from the quality, so
                            // each mode is tried at each quality.
                            setDitherMode(frame.raster, uint8_t(dither));
                            // A backdrop that is not one colour, so reading it shows.
                            for (size_t i = 0; i < frame.pixels.size(); ++i) frame.pixels[i] = uint8_t(i * 7 + i / 97);
                            frame.draw();
                            // 64-bit FNV-1a: for each byte an exclusive or, then a multiplication
                            // that wraps. It runs over the whole buffer, so changes in the bytes
                            // that pad a row show as well.
                            uint64_t hash = 14695981039346656037ull;
                            for (uint8_t b : frame.pixels) hash = (hash ^ b) * 1099511628211ull;
                            std::printf("%s %d-bit dither %d%s %016llx\n",
                                        keyOf(scenes[k].name, size[0], size[1], q).c_str(), bits, dither,
                                        backdrop ? " backdrop" : "", (unsigned long long)hash);
                        }
}

}  // namespace

// --count-instructions: the child run under callgrind. --no-count: wall times only.
// --checksums: prints the frames' checksums and ends. --frame: one frame to profile (below).
int main(int argc, char** argv) {
#ifdef ZINTRA_BENCH_QT
    // Has to be set before the application object is made, which is when Qt picks its platform.
    // Offscreen drawing needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps referring to these for as long as the application lives. They are separate from
    // main's own, so Qt cannot take options out of the list that is read below.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QGuiApplication app(qtArgc, qtArgv);
#endif
    static const Scene anchors[] = {smallCurves(), twelveGradients()};
    // --frame curves|gradients WIDTH QUALITY: one frame of our side of an anchor scene (width
    // by 4/3 of it), counted as the piece "frame", for profiling it alone under callgrind.
    if (argc == 5 && std::string(argv[1]) == "--frame") {
        const std::string which = argv[2];
        const int width = std::atoi(argv[3]), quality = std::atoi(argv[4]);
        // atoi gives 0 for text that is not a number, so such a width falls below 16 and is
        // refused. The height is derived from the width: 240 gives 320.
        if ((which != "curves" && which != "gradients") || width < 16 || width > 4096 || quality < 0 || quality > 2) {
            std::fprintf(stderr, "--frame curves|gradients WIDTH(16-4096) QUALITY(0-2)\n");
            return 2;
        }
        OurFrame ours(anchors[which == "curves" ? 0 : 1], width, width * 4 / 3, uint8_t(quality));
        bench::countPiece("frame", [&] { ours.draw(); });
        return 0;
    }
    // --tick squares|curves QUALITY: 24 ticks of a player movie (every frame once), counted as
    // the piece "ticks", for comparing the cost of moving shapes under callgrind.
    if (argc == 4 && std::string(argv[1]) == "--tick") {
        const std::string which = argv[2];
        const int quality = std::atoi(argv[3]);
        if ((which != "squares" && which != "curves") || quality < 0 || quality > 2) {
            std::fprintf(stderr, "--tick squares|curves QUALITY(0-2)\n");
            return 2;
        }
        const Bytes movie = which == "squares" ? playerMovie() : curvesPlayerMovie();
        HeadlessHost host;
        std::vector<uint8_t> pixels;
        SPlayer* player = warmPlayer(movie, host, pixels, quality);
        // The player was warmed outside the piece, so creating it and its first two rounds are not
        // in the count.
        bench::countPiece("ticks", [&] {
            for (int i = 0; i < 24; ++i) postEvent(player, 2304, 0, 1);
        });
        destroyPlayer(player);
        return 0;
    }
    // Tested before any benchmark is registered, so the child does nothing but the counted frames.
    if (bench::isCountingChild(argc, argv)) {
        countAnchors(anchors, 2);
        return 0;
    }
    bool count = true;
    // Our own options are read before benchmark::Initialize, which takes out only the flags it
    // knows and leaves others in place.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--no-count") count = false;
    // Registered benchmarks hold pointers to these elements until they run. The anchors are copies
    // under the same names, so printCounts finds their wall times by the same keys.
    static const Scene scenes[] = {manySmallShapes(), transparentGradients(), rotatedBitmap(),
                                   anchors[0], anchors[1]};
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--checksums") {
            static const Scene checked[] = {scenes[0], scenes[1], scenes[2], scenes[3], scenes[4], seeThroughMix()};
            // The count must equal the number of elements above. Each scene gives 2 * 3 * 5 * 3 *
            // 2 = 180 lines, 1080 together.
            printChecksums(checked, 6);
            return 0;
        }
    const auto& sizes = kSizes;
    std::vector<std::string> keys;
    for (const Scene& scene : scenes)
        for (const auto& size : sizes)
            for (int q = 0; q <= 2; ++q) {
                std::string key = keyOf(scene.name, size[0], size[1], q);
                keys.push_back(key);
                benchmark::RegisterBenchmark(("ours/" + key).c_str(), runOurs, &scene, size[0], size[1], q)
                    ->Unit(benchmark::kMillisecond)
                    ->Repetitions(3)
                    ->ReportAggregatesOnly(false);
#ifdef ZINTRA_BENCH_QT
                // Qt's painter may hand work to other threads: their CPU time is counted too.
                benchmark::RegisterBenchmark(("qpainter/" + key).c_str(), runQt, &scene, size[0], size[1], q)
                    ->Unit(benchmark::kMillisecond)
                    ->MeasureProcessCPUTime()
                    ->Repetitions(3)
                    ->ReportAggregatesOnly(false);
#endif
            }
    // The player cases have no Qt counterpart, so their rows show dashes in Qt's columns.
    for (int q = 0; q <= 2; ++q) {
        std::string key = "player tick q" + std::to_string(q);
        benchmark::RegisterBenchmark(("ours/" + key).c_str(), runPlayer, q)->Unit(benchmark::kMillisecond);
        keys.push_back(key);
    }
    for (int q = 0; q <= 2; ++q) {
        std::string key = "player curves tick q" + std::to_string(q);
        benchmark::RegisterBenchmark(("ours/" + key).c_str(), runCurvesPlayer, q)->Unit(benchmark::kMillisecond);
        keys.push_back(key);
    }
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Ours runs on one thread, so its wall and CPU times agree; QPainter's are shown apart and
    // the ratio is taken to each.
    std::printf("\n%-38s %9s %11s %11s %7s %7s %13s\n", "scene", "ours ms", "qp wall ms",
                "qp cpu ms", "/wall", "/cpu", "allocs/frame");
    for (const std::string& key : keys) {
        auto ours = msPerFrame.find("ours/" + key);
        // A case that the benchmark filter left out has no time, and its row is skipped.
        if (ours == msPerFrame.end()) continue;
        auto qt = msPerFrame.find("qpainter/" + key);
        if (qt != msPerFrame.end()) {
            double qtCpu = cpuMsPerFrame["qpainter/" + key];
            std::printf("%-38s %9.3f %11.3f %11.3f %7.2f %7.2f %13.1f\n", key.c_str(), ours->second,
                        qt->second, qtCpu, ours->second / qt->second, ours->second / qtCpu,
                        allocsPerFrame[key]);
        } else {
            std::printf("%-38s %9.3f %11s %11s %7s %7s %13.1f\n", key.c_str(), ours->second, "-", "-",
                        "-", "-", allocsPerFrame[key]);
        }
    }
    // Comes after the timed runs, so counting cannot disturb them, and is not started at all with
    // --no-count.
    if (count) printCounts(anchors, 2, bench::countInstructions());
    benchmark::Shutdown();
    return 0;
}
