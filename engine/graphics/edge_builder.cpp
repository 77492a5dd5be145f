// Monotone splitting, flattening and range clipping of edges before they are stored.
#include "engine/graphics/edge_builder.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/host_services.h"

namespace {

constexpr int kMaxDepth = 16;
constexpr int32_t kTallest = 256;
constexpr int32_t kFar = kEdgeFar;
constexpr int32_t kNear = kEdgeNear;
constexpr int64_t kMaxFlatPieces = 64;

int16_t toShort(int32_t v) { return int16_t(std::clamp(v, -32767, 32767)); }

// A cleared edge: a spare one while there are some, else one from the pool.
ShapeEdge* newEdge(EdgeBuilder& b) {
    if (b.spareEdges && *b.spareEdges) {
        ShapeEdge* e = *b.spareEdges;
        *b.spareEdges = e->next;
        *e = ShapeEdge();
        return e;
    }
    return poolNew<ShapeEdge>(*b.pool);
}

void store(EdgeBuilder& b, const QuadCurve& c, int8_t dir) {
    ShapeEdge* e = newEdge(b);
    if (!e) {
        if (!b.failed && b.player) reportError(b.player, 768, 774);
        b.failed = true;
        return;
    }
    e->x0 = toShort(c.p0.x);
    e->y0 = toShort(c.p0.y);
    e->xc = toShort(c.pc.x);
    e->yc = toShort(c.pc.y);
    e->x1 = toShort(c.p1.x);
    e->y1 = toShort(c.p1.y);
    e->isLine = c.isLine || flatness(c) < 2 ? 1 : 0;
    e->rule = b.rule;
    e->dir = dir;
    e->leftSource = b.leftSource;
    e->rightSource = b.rightSource;
    if (e->y1 <= e->y0) {  // clamping flattened it
        poolDelete(e);
        return;
    }
    e->next = *b.list;
    *b.list = e;
    ++b.edgeCount;
}

// Stores a monotone curve as n lines between points of it at t = k / n. A chord over a
// parameter step h lies within |p0 - 2 pc + p1| h^2 / 4 of the curve: n is the least count
// that keeps this within half a sample (units are samples), the most an edge's ends may move
// by being placed on the sample grid anyway: an eighth of a pixel with 4x4 samples, a quarter
// with 2x2, where fewer pieces give the cheaper picture at no loss the grid does not cause.
void storeFlattened(EdgeBuilder& b, const QuadCurve& c, int8_t dir) {
    const int64_t ax = int64_t(c.p0.x) - 2 * int64_t(c.pc.x) + c.p1.x;
    const int64_t ay = int64_t(c.p0.y) - 2 * int64_t(c.pc.y) + c.p1.y;
    const int64_t bx = 2 * (int64_t(c.pc.x) - c.p0.x), by = 2 * (int64_t(c.pc.y) - c.p0.y);
    // |a| / (4 n^2) <= 1/2, squared: 16 n^4 >= 4 |a|^2. Far-flung curves take the most pieces.
    int64_t n = kMaxFlatPieces;
    if (std::max(std::abs(ax), std::abs(ay)) < (int64_t(1) << 24)) {
        const int64_t need = 4 * (ax * ax + ay * ay);
        n = 1;
        while (n < kMaxFlatPieces && 16 * n * n * n * n < need) ++n;
    }
    // p0 + b t + a t^2 with t = k / n, rounded to the nearest unit.
    auto pointAtStep = [&](int64_t k) {
        if (k == 0) return c.p0;
        if (k == n) return c.p1;
        const int64_t n2 = n * n;
        auto at = [&](int64_t p0, int64_t a, int64_t bb) {
            int64_t v = bb * k * n + a * k * k;
            int64_t q = (2 * v + (v >= 0 ? n2 : -n2)) / (2 * n2);
            return int32_t(p0 + q);
        };
        return Point{at(c.p0.x, ax, bx), at(c.p0.y, ay, by)};
    };
    // Stored from the bottom up, so the list runs down the curve: each line is followed by
    // the one that goes on from its end.
    Point to = c.p1;
    ShapeEdge* below = nullptr;
    for (int64_t k = n - 1; k >= 0; --k) {
        const Point from = pointAtStep(k);
        store(b, lineCurve(from, to), dir);
        ShapeEdge* stored = *b.list;
        if (below && stored != below && stored->next == below && continuesLine(stored, below)) below->joined = 1;
        below = stored;
        to = from;
    }
}

void splitAndAdd(EdgeBuilder& b, const QuadCurve& c, int depth) {
    QuadCurve first, second;
    splitHalf(c, first, second);
    addEdge(b, first, depth + 1);
    addEdge(b, second, depth + 1);
}

}  // namespace

void addEdge(EdgeBuilder& b, const QuadCurve& original, int depth) {
    if (b.failed) return;
    ++b.pieces;
    QuadCurve c = original;
    int8_t dir = 1;
    if (c.p1.y < c.p0.y) {
        std::swap(c.p0, c.p1);
        dir = -1;
    }
    if (!c.isLine && (c.pc.y < c.p0.y || c.pc.y > c.p1.y)) {
        // Differences in 64 bits: points may lie near both ends of the 32-bit range.
        if (c.pc.y < c.p0.y && int64_t(c.p0.y) - c.pc.y < 3) {
            c.pc.y = c.p0.y;
        } else if (c.pc.y > c.p1.y && int64_t(c.pc.y) - c.p1.y <= 2) {
            c.pc.y = c.p1.y;
        } else if (depth < kMaxDepth) {
            // Split the curve as given at its vertical extremum.
            int64_t ys = original.p0.y, ye = original.p1.y, yc = original.pc.y;
            int64_t den = ys + ye - 2 * yc;
            int32_t t = den == 0 ? 0x8000 : FixedDiv(int32_t(ys - yc), int32_t(std::clamp<int64_t>(den, INT32_MIN, INT32_MAX)));
            if (t <= 0 || t >= 0x10000) t = 0x8000;
            QuadCurve first, second;
            splitAt(original, t, first, second);
            // The new middle point is the extremum: both halves are monotone in y.
            first.pc.y = std::clamp(first.pc.y, std::min(first.p0.y, first.p1.y), std::max(first.p0.y, first.p1.y));
            second.pc.y = std::clamp(second.pc.y, std::min(second.p0.y, second.p1.y), std::max(second.p0.y, second.p1.y));
            addEdge(b, first, depth + 1);
            addEdge(b, second, depth + 1);
            return;
        } else {
            c.pc.y = std::clamp(c.pc.y, c.p0.y, c.p1.y);
        }
    }
    // Pieces that cannot show are dropped, or made one vertical line, before a tall curve is
    // split any further: wholly above or below what is kept (stored, they would be clamped
    // flat), or, when clipping to the range, wholly beside it.
    const BoundsRect box = curveBounds(c);
    const int32_t keep = b.clipToRange ? kNear : 32767;
    if (box.ymax < -keep || box.ymin > keep) return;
    const bool outside = b.clipToRange && (box.xmin < -kFar || box.xmax > kFar || box.ymin < -kFar ||
                                           box.ymax > kFar);
    if (outside && (box.xmax < -kNear || box.xmin > kNear)) {
        int32_t x = box.xmax < -kNear ? -kFar : kFar;
        int32_t y0 = std::clamp(c.p0.y, -kFar, kFar), y1 = std::clamp(c.p1.y, -kFar, kFar);
        QuadCurve v{{x, y0}, {x, int32_t((int64_t(y0) + y1) >> 1)}, {x, y1}, true};
        if (y0 != y1) store(b, v, dir);
        return;
    }
    if (!c.isLine && int64_t(c.p1.y) - c.p0.y > kTallest && depth < kMaxDepth) {
        splitAndAdd(b, original, depth);
        return;
    }
    if (c.p0.y == c.p1.y) return;
    if (outside && depth < kMaxDepth) {
        splitAndAdd(b, original, depth);
        return;
    }
    if (b.flattenShift > 0 && !c.isLine) storeFlattened(b, c, dir);
    else store(b, c, dir);
}

void freeEdges(ShapeEdge*& list) {
    while (list) {
        ShapeEdge* n = list->next;
        poolDelete(list);
        list = n;
    }
}
