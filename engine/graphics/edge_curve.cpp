// Quadratic curve operations on integer device coordinates.
#include <algorithm>

#include "engine/graphics/edge.h"

namespace {

// Splits, evaluates and measures quadratic curves on integers, for edges and hit tests. Halving by
// integer means is the base of the recursive searches: crossings halves until the point lies
// outside a piece's box or the piece is tiny, nearestIn until the piece is nearly flat. Lengths
// instead walk 16 chords between points from pointAt. Parameters are 16.16, with 0x10000 at the
// end of the curve, and sums and differences are mostly widened to 64 bits because points may lie
// far apart.
inline int32_t mean(int32_t a, int32_t b) { return int32_t((int64_t(a) + b) >> 1); }
inline Point meanPoint(Point a, Point b) { return {mean(a.x, b.x), mean(a.y, b.y)}; }
inline int32_t lerp(int32_t a, int32_t b, int32_t t) {
    return int32_t(a + ((int64_t(t) * (int64_t(b) - a)) >> 16));
}
inline Point lerpPoint(Point a, Point b, int32_t t) { return {lerp(a.x, b.x, t), lerp(a.y, b.y, t)}; }

}  // namespace

QuadCurve lineCurve(Point p0, Point p1) {
    QuadCurve c;
    c.p0 = p0;
    c.p1 = p1;
    c.pc = meanPoint(p0, p1);
    c.isLine = true;
    return c;
}

// De Casteljau at one half: both halves get the same rounded mid, so no gap opens between them.
// They are built in locals first, so c may be the same object as first or second.
void splitHalf(const QuadCurve& c, QuadCurve& first, QuadCurve& second) {
    Point m0 = meanPoint(c.p0, c.pc), m1 = meanPoint(c.pc, c.p1), mid = meanPoint(m0, m1);
    QuadCurve a{c.p0, m0, mid, c.isLine}, b{mid, m1, c.p1, c.isLine};
    first = a;
    second = b;
}

void splitAt(const QuadCurve& c, int32_t t, QuadCurve& first, QuadCurve& second) {
    Point m0 = lerpPoint(c.p0, c.pc, t), m1 = lerpPoint(c.pc, c.p1, t), mid = lerpPoint(m0, m1, t);
    QuadCurve a{c.p0, m0, mid, c.isLine}, b{mid, m1, c.p1, c.isLine};
    first = a;
    second = b;
}

Point pointAt(const QuadCurve& c, int32_t t) {
    // The midpoint needs one division by 4, where the general path rounds two terms separately.
    if (t == 0x8000)
        return {int32_t((int64_t(c.p0.x) + 2 * int64_t(c.pc.x) + c.p1.x) / 4),
                int32_t((int64_t(c.p0.y) + 2 * int64_t(c.pc.y) + c.p1.y) / 4)};
    // Evaluates p0 + b t + a t^2, each term rounded down by itself. With p0 = 0, pc = p1 = 100 and
    // t = 0x4000, a is -100 and b is 200: -7 + 50 gives 43, where the exact value is 43.75. At t =
    // 0x10000 the sum is exactly p1.
    auto axis = [t](int32_t p0, int32_t pc, int32_t p1) {
        int64_t a = int64_t(p0) - 2 * int64_t(pc) + p1;
        int64_t b = 2 * (int64_t(pc) - p0);
        int64_t tt = (int64_t(t) * t) >> 16;
        return int32_t(p0 + ((a * tt) >> 16) + ((b * t) >> 16));
    };
    return {axis(c.p0.x, c.pc.x, c.p1.x), axis(c.p0.y, c.pc.y, c.p1.y)};
}

// Distance of the control point from the chord's midpoint, which is twice the curve's own distance
// from it at t = 1/2.
int32_t flatness(const QuadCurve& c) {
    if (c.isLine) return 0;
    Point mid = meanPoint(c.p0, c.p1);
    // INT32_MIN is left out of the range so that the value can still be negated.
    auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN + 1, INT32_MAX)); };
    return approxLength(clamp32(int64_t(c.pc.x) - mid.x), clamp32(int64_t(c.pc.y) - mid.y));
}

BoundsRect curveBounds(const QuadCurve& c) {
    // rectFromPoint and rectExtend in place, down to a point whose x is the empty marker.
    BoundsRect r{c.p0.x, c.p0.x, c.p0.y, c.p0.y};
    auto extend = [&r](Point p) {
        if (rectIsEmpty(r)) {
            r = BoundsRect{p.x, p.x, p.y, p.y};
            return;
        }
        r.xmin = std::min(r.xmin, p.x);
        r.xmax = std::max(r.xmax, p.x);
        r.ymin = std::min(r.ymin, p.y);
        r.ymax = std::max(r.ymax, p.y);
    };
    extend(c.p1);
    // The control point bounds the curve without lying on it, so the box may be larger than the
    // curve.
    if (!c.isLine) extend(c.pc);
    return r;
}

int32_t crossings(const QuadCurve& c, Point p, int depth) {
    BoundsRect box = curveBounds(c);
    // Rows are half open, ymin in and ymax out, so a ray through the joint of two stacked edges
    // counts one of them, not both.
    if (box.xmax < p.x || p.y < box.ymin || p.y >= box.ymax) return 0;
    if (rectContains(box, p) && depth < 12 && rectDiagonal(box) > 4 && !c.isLine) {
        QuadCurve a, b;
        splitHalf(c, a, b);
        return crossings(a, p, depth + 1) + crossings(b, p, depth + 1);
    }
    if (c.isLine && rectContains(box, p) && c.p0.y != c.p1.y) {
        // A line inside its box: the side of the point decides.
        int64_t x = c.p0.x + (int64_t(p.y) - c.p0.y) * (int64_t(c.p1.x) - c.p0.x) /
                                 (int64_t(c.p1.y) - c.p0.y);
        if (x < p.x) return 0;
    }
    // Only the end points' rows count here; the box may also cover rows reached by the control
    // point alone.
    int32_t lo = std::min(c.p0.y, c.p1.y), hi = std::max(c.p0.y, c.p1.y);
    return (c.p0.y != c.p1.y && p.y >= lo && p.y < hi) ? 1 : 0;
}

int32_t curveLength(const QuadCurve& c) {
    if (c.isLine) return VectorLength(c.p1.x - c.p0.x, c.p1.y - c.p0.y);
    int64_t total = 0;
    Point prev = c.p0;
    for (int k = 1; k <= 16; ++k) {
        Point q = pointAt(c, k << 12);
        total += VectorLength(q.x - prev.x, q.y - prev.y);
        prev = q;
    }
    return int32_t(std::min<int64_t>(total, INT32_MAX));
}

// Walks the same 16 chords as curveLength, so lengths measured there map back consistently.
// Lengths beyond the end give 0x10000.
int32_t parameterAtLength(const QuadCurve& c, int32_t length) {
    if (length <= 0) return 0;
    if (c.isLine) {
        int32_t total = curveLength(c);
        return total <= 0 ? 0 : std::clamp(FixedDiv(length, total), 0, 0x10000);
    }
    int64_t walked = 0;
    Point prev = c.p0;
    for (int k = 1; k <= 16; ++k) {
        Point q = pointAt(c, k << 12);
        int32_t piece = VectorLength(q.x - prev.x, q.y - prev.y);
        if (walked + piece >= length && piece > 0) {
            int32_t frac = FixedDiv(int32_t(length - walked), piece);
            // A step is 0x1000 wide, so the 16.16 fraction loses 4 bits. Halfway through the third
            // chord: 0x2000 + 0x800 = 0x2800.
            return std::clamp(((k - 1) << 12) + (frac >> 4), 0, 0x10000);
        }
        walked += piece;
        prev = q;
    }
    return 0x10000;
}

namespace {

int32_t distanceTo(Point a, Point b) {
    return VectorLength(int32_t(std::clamp<int64_t>(int64_t(a.x) - b.x, INT32_MIN, INT32_MAX)),
                        int32_t(std::clamp<int64_t>(int64_t(a.y) - b.y, INT32_MIN, INT32_MAX)));
}

void nearestIn(const QuadCurve& c, Point p, int32_t t0, int32_t t1, int depth, int32_t& bestT,
               int32_t& bestD) {
    // Sixteen halvings bring the range t0..t1 down to one unit, so going deeper could not refine
    // the parameter.
    if (flatness(c) > 4 && depth < 16) {
        QuadCurve a, b;
        splitHalf(c, a, b);
        int32_t tm = t0 + (t1 - t0) / 2;
        nearestIn(a, p, t0, tm, depth + 1, bestT, bestD);
        nearestIn(b, p, tm, t1, depth + 1, bestT, bestD);
        return;
    }
    // A flat piece: the nearest point of its chord.
    int64_t dx = int64_t(c.p1.x) - c.p0.x, dy = int64_t(c.p1.y) - c.p0.y;
    int64_t len2 = dx * dx + dy * dy;
    int64_t num = (int64_t(p.x) - c.p0.x) * dx + (int64_t(p.y) - c.p0.y) * dy;
    // Clamping keeps the projection on the chord; a chord of no length uses its start.
    int64_t f = len2 > 0 ? std::clamp<int64_t>((num << 16) / len2, 0, 0x10000) : 0;
    Point q{int32_t(c.p0.x + ((dx * f) >> 16)), int32_t(c.p0.y + ((dy * f) >> 16))};
    int32_t d = distanceTo(q, p);
    // Strictly less, so among equally near points the one with the lowest parameter wins.
    if (d < bestD) {
        bestD = d;
        bestT = int32_t(t0 + (((int64_t(t1) - t0) * f) >> 16));
    }
}

}  // namespace

int32_t nearestPoint(const QuadCurve& c, Point p, int32_t* distance) {
    int32_t bestT = 0, bestD = INT32_MAX;
    nearestIn(c, p, 0, 0x10000, 0, bestT, bestD);
    if (distance) *distance = bestD;
    return bestT;
}
