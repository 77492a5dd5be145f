// The stroker: every outline it makes is a closed, positively oriented polygon, so that under
// the winding rule overlapping pieces of one line unite instead of cancelling.
#include "engine/graphics/stroker.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kMaxPolygon = kStrokePieces;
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

// n / d rounded to the nearest integer (d > 0).
int64_t roundedDiv(int64_t n, int64_t d) { return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d); }

int32_t roundedUnits(int64_t v256) { return int32_t(roundedDiv(v256, 256)); }

// The length of d in 1/256 units: a whole-unit length of a short direction is off by up to
// a unit, which short pieces would pass on to their width.
int64_t length256(Point d) {
    const int64_t big = std::max(std::llabs(d.x), std::llabs(d.y));
    const int up = big < (1 << 22) ? 8 : 0;
    return int64_t(VectorLength(int32_t(d.x * (int64_t(1) << up)), int32_t(d.y * (int64_t(1) << up))))
           << (8 - up);
}

// The vector d scaled to length h (1/256 units), turned a quarter (the normal of a
// direction), each component rounded to the nearest unit.
Point normalOf(Point d, int64_t h256) {
    int64_t len256 = length256(d);
    if (len256 == 0) return {0, 0};
    return {int32_t(roundedDiv(-int64_t(d.y) * h256, len256)),
            int32_t(roundedDiv(int64_t(d.x) * h256, len256))};
}

Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point neg(Point a) { return {-a.x, -a.y}; }
bool same(Point a, Point b) { return a.x == b.x && a.y == b.y; }

// Distances across and along a piece in direction d, in units of its length.
int64_t acrossOf(Point d, Point e) { return -int64_t(e.x) * d.y + int64_t(e.y) * d.x; }
int64_t alongOf(Point d, Point e) { return std::llabs(int64_t(e.x) * d.x + int64_t(e.y) * d.y); }

// One side of a straight piece in direction d: whole-unit offsets, each within a unit of n,
// for its start (a), its middle point (b, middleAcross off the centre line) and its end (c),
// whose mean distance across, (a + 2b + c) / 4, comes closest to target / (1024 · length).
// Offsets along the piece cost a 32nd as much, and of equal choices the one nearest n wins.
// Without a middle point b is a. Answers what the side falls short of the target.
int64_t chooseSide(Point d, bool withMiddle, int64_t middleAcross, Point n, int64_t target,
                   Point& a, Point& b, Point& c) {
    // The nine places within a unit of n (x - 1..x + 1 in turn, then y), with what each is
    // across, and what it costs of its own: its way along and its distance from n in whole units.
    Point place[9];
    int64_t across[9], pull[9], weight[9];
    for (int j = 0; j < 9; ++j) {
        const int ox = j % 3 - 1, oy = j / 3 - 1;
        place[j] = {n.x + ox, n.y + oy};
        across[j] = acrossOf(d, place[j]);
        pull[j] = 512 * across[j];
        weight[j] = 8 * alongOf(d, place[j]) + std::abs(ox) + std::abs(oy);
    }
    // Every pair of an end place and a start place, the start place turning fastest; of equal
    // costs the first wins.
    int ends = 0;
    int64_t best = INT64_MAX, shortfall = 0;
    for (int qi = 0; qi < 9; ++qi) {
        const int64_t rest = target - pull[qi];
        for (int pi = 0; pi < 9; ++pi) {
            const int64_t error = rest - pull[pi];
            const int64_t cost = std::llabs(error) + weight[qi] + weight[pi];
            if (cost < best) {
                best = cost;
                shortfall = error;
                ends = qi * 9 + pi;
            }
        }
    }
    a = place[ends % 9];
    c = place[ends / 9];
    if (!withMiddle) {
        b = a;
        return shortfall;
    }
    // The middle point weighs twice and mends what the ends left.
    const int64_t endsAcross = across[ends % 9] + across[ends / 9];
    best = INT64_MAX;
    int middle = 0;
    for (int k = 0; k < 9; ++k) {
        int64_t error = target - 256 * (endsAcross + 2 * (middleAcross + across[k]));
        int64_t cost = std::llabs(error) + 16 * alongOf(d, place[k]) + std::abs(k % 3 - 1) + std::abs(k / 3 - 1);
        if (cost < best) {
            best = cost;
            shortfall = error;
            middle = k;
        }
    }
    b = place[middle];
    return shortfall;
}

// One side of an outline from a to b, through m when the piece has a middle point.
void addSide(Polygon& poly, Point a, Point m, Point b, bool withMiddle) {
    if (withMiddle) {
        addLine(poly, a, m);
        addLine(poly, m, b);
    } else {
        addLine(poly, a, b);
    }
}

// The outline of a thick straight piece: whole-unit offsets near the normals of length h at
// both ends and, on longer pieces, at the middle, on both sides, chosen so that the mean width
// comes closest to 2h. Rounding the normals alone loses up to 0.7 units of width, and
// parallel sides through whole units can only be a multiple of 0.7 units apart at 45 degrees.
void addThickLine(Polygon& poly, const QuadCurve& c, Point d, int64_t h256) {
    const Point n = normalOf(d, h256);
    const int64_t len256 = length256(d);
    const bool withMiddle = approxLength(d.x, d.y) >= 8;
    const Point m{int32_t((int64_t(c.p0.x) + c.p1.x) >> 1), int32_t((int64_t(c.p0.y) + c.p1.y) >> 1)};
    const int64_t middleAcross = acrossOf(d, sub(m, c.p0));
    Point pa, pb, pc, ma, mb, mc;
    if (len256 == 0) {
        pa = pb = pc = n;
        ma = mb = mc = neg(n);
    } else {
        // Each side lies h across on average; the minus side makes up what the plus side missed.
        const int64_t side = (h256 * len256) >> 6;  // 1024 · h · length
        const int64_t missed = chooseSide(d, withMiddle, middleAcross, n, side, pa, pb, pc);
        chooseSide(d, withMiddle, middleAcross, neg(n), -(side + missed), ma, mb, mc);
    }
    addSide(poly, add(c.p0, pa), add(m, pb), add(c.p1, pc), withMiddle);
    addLine(poly, add(c.p1, pc), add(c.p1, mc));
    addSide(poly, add(c.p1, mc), add(m, mb), add(c.p0, ma), withMiddle);
    addLine(poly, add(c.p0, ma), add(c.p0, pa));
}

// Arc pieces around centre from a to b (both at radius h, in 1/256 units), sweeping at most
// 180 degrees the short way; a straight connection when they are close or the sweep is tiny.
void addArc(Polygon& p, Point centre, Point a, Point b, int64_t h256) {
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
    int64_t radius256 = halfCos > 0 ? (h256 << 16) / halfCos : h256;
    Point controls[8];
    for (int32_t k = 0; k < n && k < 8; ++k) {
        int32_t angle = angleA + step * k + step / 2;
        controls[k] = {centre.x + int32_t(roundedDiv(radius256 * FixedCos(angle), int64_t(1) << 24)),
                       centre.y + int32_t(roundedDiv(radius256 * FixedSin(angle), int64_t(1) << 24))};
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

// A round cap or dot: four quarter arcs. Its pieces are worked out about the origin once per
// radius and moved to each centre (the arcs depend on their points' differences alone).
void addDisc(Stroker& s, EdgeBuilder& out, Point centre, int64_t h256) {
    const int32_t h = roundedUnits(h256);
    if (h <= 0) return;
    if (s.discHalf256 != h256) {
        Polygon about;
        const Point origin{0, 0}, east{h, 0}, west{-h, 0}, north{0, -h}, south{0, h};
        addArc(about, origin, east, south, h256);
        addArc(about, origin, south, west, h256);
        addArc(about, origin, west, north, h256);
        addArc(about, origin, north, east, h256);
        s.discHalf256 = h256;
        s.discPieceCount = about.count;
        for (int i = 0; i < about.count; ++i) s.discPieces[i] = about.pieces[i];
    }
    Polygon p;
    for (int i = 0; i < s.discPieceCount; ++i) {
        const QuadCurve& c = s.discPieces[i];
        addPiece(p, QuadCurve{add(c.p0, centre), add(c.pc, centre), add(c.p1, centre), c.isLine});
    }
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
    const int64_t h256 = s.half256;
    Point d0 = directionOf(c, false), d1 = directionOf(c, true);
    Polygon p;
    if (c.isLine) {
        addThickLine(p, c, d0, h256);
    } else {
        Point n0 = normalOf(d0, h256), n1 = normalOf(d1, h256);
        // Offset control points where the offset tangents meet.
        const int32_t h = std::max(1, roundedUnits(h256));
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
    const int64_t h = s.half256;
    int64_t turn = cross(a.x, a.y, b.x, b.y);
    int64_t along = int64_t(a.x) * b.x + int64_t(a.y) * b.y;
    if (turn == 0 && along >= 0) return;  // straight on
    if (turn == 0) {
        addDisc(s, *s.out, j, h);  // the line turns back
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
    if (!c.isLine || !snapsToGrid(s.width, s.sampleShift)) return;
    int32_t w = s.width;
    auto fix = [w](int32_t v) { return w == 8 ? ((v + 2) & ~3) : ((v & ~3) | 2); };
    if (c.p0.x == c.p1.x && std::abs(int64_t(c.p1.y) - c.p0.y) > 12) {
        c.p0.x = c.p1.x = c.pc.x = fix(c.p0.x);
    } else if (c.p0.y == c.p1.y && std::abs(int64_t(c.p1.x) - c.p0.x) > 12) {
        c.p0.y = c.p1.y = c.pc.y = fix(c.p0.y);
    }
}

}  // namespace

int32_t strokeWidth(int32_t width, int64_t width256, int32_t sampleShift) {
    if (width256 > 0) width = int32_t(std::min<int64_t>(roundedDiv(width256, 256), kWidest));
    return std::clamp(width, 1 << sampleShift, kWidest);
}

bool snapsToGrid(int32_t width, int32_t sampleShift) {
    return sampleShift > 0 && (width == 4 || width == 8 || width == 12);
}

void beginLine(Stroker& s, int32_t width, FillSource* source, int64_t width256) {
    if (s.open) endLine(s);
    int32_t least = 1 << s.sampleShift;
    s.width = strokeWidth(width, width256, s.sampleShift);
    if (width256 <= 0) width256 = int64_t(std::clamp(width, 0, kWidest)) << 8;
    // Half the width, and at least one unit; what the thin rules widen by stays whole.
    s.half256 = std::max<int64_t>(std::clamp<int64_t>(width256, int64_t(least) << 8, int64_t(kWidest) << 8) / 2, 256);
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
            addDisc(s, out, s.last, s.half256);  // a gap: cap the end
            addDisc(s, out, c.p0, s.half256);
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
        const int64_t h = s.half256;
        if (same(s.start, s.last) && s.segments > 1) {
            thickJoin(s, s.start, s.lastDir, s.startDir);
        } else {
            addDisc(s, out, s.start, h);
            addDisc(s, out, s.last, h);
        }
    } else if (s.thinOpen && same(s.thinEnd, s.thinStart)) {
        thinJoin(out, s.thinStart, s.thinEndLo, s.thinEndHi, s.thinStartLo, s.thinStartHi);
    } else if (s.segments == 0 && s.hasDot) {
        if (s.thick) addDisc(s, out, s.dotAt, s.half256);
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
