// The stroker: every outline it makes is a closed, positively oriented polygon, so that under
// the winding rule overlapping pieces of one line unite instead of cancelling.
#include "engine/graphics/stroker.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kMaxPolygon = 24;
// Far beyond the 16-bit edge range, and small enough that offsets and widths never overflow.
constexpr int32_t kFarthest = 1 << 24;
constexpr int32_t kWidest = 1 << 20;

Point clampPoint(Point p) {
    return {std::clamp(p.x, -kFarthest, kFarthest), std::clamp(p.y, -kFarthest, kFarthest)};
}

struct Polygon {
    QuadCurve pieces[kMaxPolygon];
    int count = 0;
};

void addPiece(Polygon& p, const QuadCurve& c) {
    if (p.count < kMaxPolygon) p.pieces[p.count++] = c;
}

void addLine(Polygon& p, Point a, Point b) {
    if (a.x != b.x || a.y != b.y) addPiece(p, lineCurve(a, b));
}

int64_t cross(int64_t ax, int64_t ay, int64_t bx, int64_t by) { return ax * by - ay * bx; }

// Emits the polygon, reversed when its signed area is negative.
void emit(EdgeBuilder& out, Polygon& p) {
    int64_t area = 0;
    for (int i = 0; i < p.count; ++i) {
        const QuadCurve& c = p.pieces[i];
        area += cross(c.p0.x, c.p0.y, c.pc.x, c.pc.y) + cross(c.pc.x, c.pc.y, c.p1.x, c.p1.y);
    }
    for (int i = 0; i < p.count; ++i) {
        QuadCurve c = p.pieces[i];
        if (area < 0) std::swap(c.p0, c.p1);
        addEdge(out, c);
    }
}

// The vector d scaled to length h, turned a quarter (the normal of a direction).
Point normalOf(Point d, int32_t h) {
    int64_t len = VectorLength(d.x, d.y);
    if (len == 0) return {0, 0};
    return {int32_t(-int64_t(d.y) * h / len), int32_t(int64_t(d.x) * h / len)};
}

Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point neg(Point a) { return {-a.x, -a.y}; }
bool same(Point a, Point b) { return a.x == b.x && a.y == b.y; }

// Arc pieces around centre from a to b (both at radius h), sweeping at most 180 degrees the
// short way; a straight connection when they are close or the sweep is tiny.
void addArc(Polygon& p, Point centre, Point a, Point b, int32_t h) {
    if (approxDistance(a, b) <= 3) {
        addLine(p, a, b);
        return;
    }
    int32_t angleA = FixedAtan2(a.y - centre.y, a.x - centre.x);
    int32_t angleB = FixedAtan2(b.y - centre.y, b.x - centre.x);
    int64_t sweep = int64_t(angleB) - angleA;
    while (sweep > (180 << 16)) sweep -= 360 << 16;
    while (sweep <= -(180 << 16)) sweep += 360 << 16;
    int64_t magnitude = sweep < 0 ? -sweep : sweep;
    if (magnitude < (1 << 16) || magnitude > (180 << 16)) {
        addLine(p, a, b);
        return;
    }
    int32_t n = int32_t((magnitude + (44 << 16)) / (45 << 16));
    if (n < 1) n = 1;
    int32_t step = int32_t(sweep / n);
    int32_t halfCos = FixedCos(step / 2);
    int64_t radius = halfCos > 0 ? (int64_t(h) << 16) / halfCos : h;
    Point controls[8];
    for (int32_t k = 0; k < n && k < 8; ++k) {
        int32_t angle = angleA + step * k + step / 2;
        controls[k] = {centre.x + int32_t((radius * FixedCos(angle)) >> 16),
                       centre.y + int32_t((radius * FixedSin(angle)) >> 16)};
    }
    Point from = a;
    for (int32_t k = 0; k < n && k < 8; ++k) {
        Point to = k == n - 1 ? b
                              : Point{int32_t((int64_t(controls[k].x) + controls[k + 1].x) >> 1),
                                      int32_t((int64_t(controls[k].y) + controls[k + 1].y) >> 1)};
        QuadCurve c{from, controls[k], to, false};
        addPiece(p, c);
        from = to;
    }
}

void addDisc(EdgeBuilder& out, Point centre, int32_t h) {
    if (h <= 0) return;
    Polygon p;
    Point east{centre.x + h, centre.y}, west{centre.x - h, centre.y};
    Point north{centre.x, centre.y - h}, south{centre.x, centre.y + h};
    addArc(p, centre, east, south, h);
    addArc(p, centre, south, west, h);
    addArc(p, centre, west, north, h);
    addArc(p, centre, north, east, h);
    emit(out, p);
}

// ---- thick strokes ----

Point directionOf(const QuadCurve& c, bool atEnd) {
    Point first = sub(c.pc, c.p0), second = sub(c.p1, c.pc);
    if (c.isLine) return sub(c.p1, c.p0);
    if (atEnd) return (second.x || second.y) ? second : first;
    return (first.x || first.y) ? first : second;
}

void thickPiece(Stroker& s, const QuadCurve& c) {
    int32_t h = s.width / 2;
    if (h < 1) h = 1;
    Point d0 = directionOf(c, false), d1 = directionOf(c, true);
    Point n0 = normalOf(d0, h), n1 = normalOf(d1, h);
    Polygon p;
    if (c.isLine) {
        addLine(p, add(c.p0, n0), add(c.p1, n0));
        addLine(p, add(c.p1, n0), sub(c.p1, n0));
        addLine(p, sub(c.p1, n0), sub(c.p0, n0));
        addLine(p, sub(c.p0, n0), add(c.p0, n0));
    } else {
        // Offset control points where the offset tangents meet.
        int64_t h2 = int64_t(h) * h;
        int64_t dot = int64_t(n0.x) * n1.x + int64_t(n0.y) * n1.y;
        Point offset;
        if (h2 + dot > h2 / 4) {
            offset = {int32_t((int64_t(n0.x) + n1.x) * h2 / (h2 + dot)),
                      int32_t((int64_t(n0.y) + n1.y) * h2 / (h2 + dot))};
        } else {
            offset = {int32_t((int64_t(n0.x) + n1.x) / 2), int32_t((int64_t(n0.y) + n1.y) / 2)};
        }
        addPiece(p, QuadCurve{add(c.p0, n0), add(c.pc, offset), add(c.p1, n1), false});
        addLine(p, add(c.p1, n1), sub(c.p1, n1));
        addPiece(p, QuadCurve{sub(c.p1, n1), sub(c.pc, offset), sub(c.p0, n0), false});
        addLine(p, sub(c.p0, n0), add(c.p0, n0));
    }
    emit(*s.out, p);
}

// Halves a curve while splitAgain holds for it at its depth, and strokes each final piece.
void strokeSubdivided(Stroker& s, const QuadCurve& c, int depth,
                      bool (*splitAgain)(const QuadCurve&, int),
                      void (*strokePiece)(Stroker&, const QuadCurve&)) {
    if (splitAgain(c, depth)) {
        QuadCurve a, b;
        splitHalf(c, a, b);
        strokeSubdivided(s, a, depth + 1, splitAgain, strokePiece);
        strokeSubdivided(s, b, depth + 1, splitAgain, strokePiece);
        return;
    }
    strokePiece(s, c);
}

// A thick piece is split while its control point bends far from its chord.
bool splitThick(const QuadCurve& c, int depth) {
    if (c.isLine || depth >= 5) return false;
    Point mid{int32_t((int64_t(c.p0.x) + c.p1.x) >> 1), int32_t((int64_t(c.p0.y) + c.p1.y) >> 1)};
    int32_t bend = approxDistance(c.pc, mid);
    return bend >= 7 && approxDistance(c.p0, c.p1) < 2 * bend;
}

// The round join at point j on the outer side of the turn from direction a to direction b.
void thickJoin(Stroker& s, Point j, Point a, Point b) {
    int32_t h = std::max(1, s.width / 2);
    int64_t turn = cross(a.x, a.y, b.x, b.y);
    int64_t along = int64_t(a.x) * b.x + int64_t(a.y) * b.y;
    if (turn == 0 && along >= 0) return;  // straight on
    if (turn == 0) {
        addDisc(*s.out, j, h);  // the line turns back
        return;
    }
    int32_t side = turn > 0 ? -1 : 1;
    Point na = normalOf(a, h), nb = normalOf(b, h);
    if (side < 0) {
        na = neg(na);
        nb = neg(nb);
    }
    Polygon p;
    addLine(p, j, add(j, na));
    addArc(p, j, add(j, na), add(j, nb), h);
    addLine(p, add(j, nb), j);
    emit(*s.out, p);
}

// ---- thin strokes ----

int sign(int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

void thinOffsets(int32_t w, int s, int32_t& lo, int32_t& hi) {
    if (w <= 1) {
        lo = 0;
        hi = 1;
    } else if (w == 2) {
        lo = -s;
        hi = s;
    } else {
        lo = -2 * s;
        hi = s;
    }
    if (lo > hi) std::swap(lo, hi);
    if (lo == hi) hi = lo + 1;  // a zero delta still gets its width
}

// The region between the ends of two ribbons meeting at j: the convex hull of their four
// offset corners (a ribbon's end edge runs from j + lo to j + hi).
void thinJoin(EdgeBuilder& out, Point j, Point aLo, Point aHi, Point bLo, Point bHi) {
    if ((same(aLo, bLo) && same(aHi, bHi)) || (same(aLo, bHi) && same(aHi, bLo))) return;
    Point q[4] = {add(j, aLo), add(j, aHi), add(j, bLo), add(j, bHi)};
    std::sort(q, q + 4, [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto turn = [](Point o, Point a, Point b) {
        return cross(int64_t(a.x) - o.x, int64_t(a.y) - o.y, int64_t(b.x) - o.x, int64_t(b.y) - o.y);
    };
    Point hull[8];
    int n = 0;
    for (int pass = 0; pass < 2; ++pass) {  // lower chain, then upper chain
        int base = n;
        for (int k = 0; k < 4; ++k) {
            Point v = q[pass == 0 ? k : 3 - k];
            while (n >= base + 2 && turn(hull[n - 2], hull[n - 1], v) <= 0) --n;
            hull[n++] = v;
        }
        --n;  // the last point starts the other chain
    }
    if (n < 3) return;
    Polygon p;
    for (int k = 0; k < n; ++k) addLine(p, hull[k], hull[(k + 1) % n]);
    emit(out, p);
}

void thinPiece(Stroker& s, const QuadCurve& c) {
    int64_t dx = int64_t(c.p1.x) - c.p0.x, dy = int64_t(c.p1.y) - c.p0.y;
    bool majorX = std::llabs(dx) >= std::llabs(dy);
    int sg = sign(majorX ? dx : dy);
    int32_t lo, hi;
    thinOffsets(s.width, sg, lo, hi);
    Point o1 = majorX ? Point{0, lo} : Point{lo, 0};
    Point o2 = majorX ? Point{0, hi} : Point{hi, 0};
    if (!s.thinOpen) {
        s.thinOpen = true;
        s.thinStart = c.p0;
        s.thinStartLo = o1;
        s.thinStartHi = o2;
    } else if (same(s.thinEnd, c.p0)) {
        thinJoin(*s.out, c.p0, s.thinEndLo, s.thinEndHi, o1, o2);
    }
    s.thinEnd = c.p1;
    s.thinEndLo = o1;
    s.thinEndHi = o2;
    Polygon p;
    addPiece(p, QuadCurve{add(c.p0, o1), add(c.pc, o1), add(c.p1, o1), c.isLine});
    addLine(p, add(c.p1, o1), add(c.p1, o2));
    addPiece(p, QuadCurve{add(c.p1, o2), add(c.pc, o2), add(c.p0, o2), c.isLine});
    addLine(p, add(c.p0, o2), add(c.p0, o1));
    emit(*s.out, p);
}

bool monotoneWithOneAxis(const QuadCurve& c) {
    if (c.isLine) return true;
    auto between = [](int32_t a, int32_t m, int32_t b) { return (m >= std::min(a, b)) && (m <= std::max(a, b)); };
    if (!between(c.p0.x, c.pc.x, c.p1.x) || !between(c.p0.y, c.pc.y, c.p1.y)) return false;
    bool first = std::abs(int64_t(c.pc.x) - c.p0.x) >= std::abs(int64_t(c.pc.y) - c.p0.y);
    bool second = std::abs(int64_t(c.p1.x) - c.pc.x) >= std::abs(int64_t(c.p1.y) - c.pc.y);
    return first == second;
}

// A thin piece is split until each part runs monotone along one major axis.
bool splitThin(const QuadCurve& c, int depth) {
    return !monotoneWithOneAxis(c) && depth < 8 && approxDistance(c.p0, c.p1) > 1;
}

// The rule and sources an edge builder gives the edges it adds.
struct EdgeStyle {
    uint8_t rule;
    FillSource* left;
    FillSource* right;
};

// Strokes add their outlines under the winding rule with the line's source on the left; the
// builder's own style is handed back for restoreStyle.
EdgeStyle useStrokeStyle(EdgeBuilder& out, FillSource* source) {
    EdgeStyle saved{out.rule, out.leftSource, out.rightSource};
    out.rule = kRuleWinding;
    out.leftSource = source;
    out.rightSource = nullptr;
    return saved;
}

void restoreStyle(EdgeBuilder& out, const EdgeStyle& saved) {
    out.rule = saved.rule;
    out.leftSource = saved.left;
    out.rightSource = saved.right;
}

void square(EdgeBuilder& out, Point at, int32_t w) {
    addRectangle(out, BoundsRect{at.x, at.x + w, at.y, at.y + w});
}

// Thick straight lines along a pixel row or column are moved onto pixel centres or edges.
void snap(Stroker& s, QuadCurve& c) {
    if (!c.isLine || s.sampleShift == 0) return;
    int32_t w = s.width;
    if (w != 4 && w != 8 && w != 12) return;
    auto fix = [w](int32_t v) { return w == 8 ? ((v + 2) & ~3) : ((v & ~3) | 2); };
    if (c.p0.x == c.p1.x && std::abs(int64_t(c.p1.y) - c.p0.y) > 12) {
        c.p0.x = c.p1.x = c.pc.x = fix(c.p0.x);
    } else if (c.p0.y == c.p1.y && std::abs(int64_t(c.p1.x) - c.p0.x) > 12) {
        c.p0.y = c.p1.y = c.pc.y = fix(c.p0.y);
    }
}

}  // namespace

void beginLine(Stroker& s, int32_t width, FillSource* source) {
    if (s.open) endLine(s);
    int32_t least = 1 << s.sampleShift;
    s.width = std::clamp(width, least, kWidest);
    s.thick = s.width > 3;
    s.source = source;
    s.open = true;
    s.segments = 0;
    s.hasDot = false;
    s.thinOpen = false;
}

void addSegment(Stroker& s, const QuadCurve& original) {
    if (!s.open || !s.out) return;
    QuadCurve segment{clampPoint(original.p0), clampPoint(original.pc), clampPoint(original.p1), original.isLine};
    if (same(segment.p0, segment.pc) && same(segment.pc, segment.p1)) {
        if (s.segments == 0 && !s.hasDot) {
            s.hasDot = true;
            s.dotAt = segment.p0;
        }
        return;
    }
    EdgeBuilder& out = *s.out;
    EdgeStyle saved = useStrokeStyle(out, s.source);
    QuadCurve c = segment;
    Point d0 = directionOf(c, false), d1 = directionOf(c, true);
    if (s.thick) {
        snap(s, c);
        if (s.segments > 0 && same(s.last, c.p0)) thickJoin(s, c.p0, s.lastDir, d0);
        else if (s.segments > 0) {
            addDisc(out, s.last, std::max(1, s.width / 2));  // a gap: cap the end
            addDisc(out, c.p0, std::max(1, s.width / 2));
        }
        strokeSubdivided(s, c, 0, splitThick, thickPiece);
    } else {
        strokeSubdivided(s, c, 0, splitThin, thinPiece);
    }
    if (s.segments == 0) {
        s.start = c.p0;
        s.startDir = d0;
    }
    s.last = c.p1;
    s.lastDir = d1;
    ++s.segments;
    restoreStyle(out, saved);
}

void endLine(Stroker& s) {
    if (!s.open) return;
    s.open = false;
    if (!s.out) return;
    EdgeBuilder& out = *s.out;
    EdgeStyle saved = useStrokeStyle(out, s.source);
    if (s.segments > 0 && s.thick) {
        int32_t h = std::max(1, s.width / 2);
        if (same(s.start, s.last) && s.segments > 1) {
            thickJoin(s, s.start, s.lastDir, s.startDir);
        } else {
            addDisc(out, s.start, h);
            addDisc(out, s.last, h);
        }
    } else if (s.thinOpen && same(s.thinEnd, s.thinStart)) {
        thinJoin(out, s.thinStart, s.thinEndLo, s.thinEndHi, s.thinStartLo, s.thinStartHi);
    } else if (s.segments == 0 && s.hasDot) {
        if (s.thick) addDisc(out, s.dotAt, std::max(1, s.width / 2));
        else square(out, s.dotAt, s.width);
    }
    s.hasDot = false;
    s.thinOpen = false;
    restoreStyle(out, saved);
    s.segments = 0;
}

void addRectangle(EdgeBuilder& out, const BoundsRect& r) {
    if (rectIsEmpty(r) || r.xmax <= r.xmin || r.ymax <= r.ymin) return;
    Polygon p;
    addLine(p, {r.xmin, r.ymin}, {r.xmax, r.ymin});
    addLine(p, {r.xmax, r.ymin}, {r.xmax, r.ymax});
    addLine(p, {r.xmax, r.ymax}, {r.xmin, r.ymax});
    addLine(p, {r.xmin, r.ymax}, {r.xmin, r.ymin});
    emit(out, p);
}

void addFrame(EdgeBuilder& out, const BoundsRect& r, int32_t width) {
    if (rectIsEmpty(r) || width <= 0) return;
    int32_t w = width;
    if (int64_t(r.xmax) - r.xmin <= 2 * w || int64_t(r.ymax) - r.ymin <= 2 * w) {
        addRectangle(out, r);
        return;
    }
    addRectangle(out, {r.xmin, r.xmax, r.ymin, r.ymin + w});
    addRectangle(out, {r.xmin, r.xmax, r.ymax - w, r.ymax});
    addRectangle(out, {r.xmin, r.xmin + w, r.ymin + w, r.ymax - w});
    addRectangle(out, {r.xmax - w, r.xmax, r.ymin + w, r.ymax - w});
}
