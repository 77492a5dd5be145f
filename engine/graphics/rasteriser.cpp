// Scan conversion of all objects of a region in one pass, fill visibility and coverage.
#include "engine/graphics/rasteriser.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "engine/core/host_services.h"
#include "engine/graphics/compose_list.h"

struct ActiveEdge {
    ActiveEdge* next;
    ActiveEdge* prev;
    int32_t x;        // sample column at the current row
    int32_t yEnd;
    bool isCurve;
    int64_t x16, slope;           // lines: 16.16 x and its change per row
    int64_t cx, cy, dx, dy, ddx, ddy;  // curves: 16.16 position, differences (0.24 scaled)
    int64_t prevX, prevY;
    int32_t stepsLeft;
    int64_t lineX0, lineDx;       // supersampled lines: x at any row, exactly (1/256 sample)
    int32_t lineY0, lineDy;
    int32_t row;                  // supersampled: the sample row the edge has reached
    uint8_t lineSide;             // supersampled lines: where it lies against the clip's columns
    const ShapeEdge* shape;       // supersampled lines: the line followed now
    FillSource* cellLeft;         // supersampled: the sources its cells carry (none: no cells)
    FillSource* cellRight;
    uint32_t cellOrder;           // the top layer first among the cells of a column
    int32_t cellDir;              // dir, as wide as the heights it signs
    bool parity;                  // even-odd rather than non-zero winding
    FillSource* left;             // without supersampling: what crossing the edge turns on or off
    FillSource* right;
    int8_t dir;
    uint8_t rule;
};

constexpr int32_t kFewNewEdges = 32;
// Where a supersampled line lies against the clip's columns: every column it crosses inside,
// all of it left of them (it covers the first column's left side), all right of them or of no
// source (it leaves no cells) or across a side.
enum : uint8_t { kLineInside, kLineLeft, kLineRight, kLineAcross };
constexpr int kMaxSpanSources = 255;

namespace {

constexpr int32_t kOutOfMemory = 768;
constexpr int32_t kRasterMemory = 774;

void outOfMemory(Rasterizer& r) {
    if (r.player) reportError(r.player, kOutOfMemory, kRasterMemory);
}

// ---- fill visibility ----

inline bool isOpaque(const FillSource* s) { return !s->transparent; }

// A clip link is satisfied when every clip source on its chain is active.
inline bool clipSatisfied(const FillSource* s) {
    int guard = 0;
    for (const FillSource* c = s->clipLink; c; c = c->clipLink) {
        if (c->active == 0 || ++guard > 64) return false;
    }
    return true;
}

inline bool paintable(const FillSource* s) { return s->type != kFillClip && clipSatisfied(s); }

// Collects the visible sources at the current place, top first; stops after the first opaque.
int collectVisible(Rasterizer& r, FillSource** out, int limit, bool overwriteLast) {
    int n = 0;
    for (FillSource* s = r.activeFills; s; s = s->activeNext) {
        ++r.walked;
        if (!paintable(s)) continue;
        if (n < limit) {
            out[n++] = s;
        } else if (overwriteLast) {
            out[limit - 1] = s;
        } else {
            break;
        }
        if (isOpaque(s)) break;
    }
    return n;
}

// ---- spans without supersampling ----

void paintSpanDirect(Rasterizer& r, int32_t x0, int32_t x1) {
    FillSource* vis[kMaxSpanSources];
    int n = collectVisible(r, vis, kMaxSpanSources, false);
    if (n == 0) return;
    if (isOpaque(vis[0]) && vis[0]->directPainter) {
        vis[0]->directPainter(*vis[0], x0, x1);
        return;
    }
    compositeSpan(r, vis, n, x0, x1);
}

void paintSpan(Rasterizer& r, int32_t x) {
    int32_t x0 = std::max(r.spanX, r.deviceClip.xmin);
    int32_t x1 = std::min(x, r.deviceClip.xmax);
    r.spanX = x;
    if (x0 < x1) paintSpanDirect(r, x0, x1);
}

// ---- fill rules ----

// Sources that hide everything below them: opaque, unclipped, not a clip.
inline bool hides(const FillSource* s) { return isOpaque(s) && !s->clipLink && s->type != kFillClip; }

// Where s belongs: the entry after which it goes (none: at the head). Sources are found a
// place at the head, at the tail or after the last one turned on without a walk: piles of
// overlapping objects turn their sources on in one of these orders.
FillSource* placeOf(Rasterizer& r, const FillSource* s) {
    if (!r.activeFills || s->layer > r.activeFills->layer) return nullptr;
    if (r.activeTail->layer > s->layer) return r.activeTail;
    FillSource* hint = r.lastTurnedOn;
    if (hint && hint->layer > s->layer && (!hint->activeNext || hint->activeNext->layer < s->layer))
        return hint;
    FillSource* prev = nullptr;
    for (FillSource* e = r.activeFills; e && e->layer > s->layer; e = e->activeNext) {
        ++r.walked;
        prev = e;
    }
    return prev;
}

// A source is visible where the topmost source that hides lies below it (layers are unique).
bool uncovered(const Rasterizer& r, const FillSource* s) {
    return !r.topHider || r.topHider == s || r.topHider->layer < s->layer;
}

// Links s into the active list after prev (none: at the head).
void linkFill(Rasterizer& r, FillSource* s, FillSource* prev) {
    FillSource* after = prev ? prev->activeNext : r.activeFills;
    s->activePrev = prev;
    s->activeNext = after;
    if (prev) prev->activeNext = s;
    else r.activeFills = s;
    if (after) after->activePrev = s;
    else r.activeTail = s;
    r.lastTurnedOn = s;
}

void unlinkFill(Rasterizer& r, FillSource* s) {
    if (r.lastTurnedOn == s) r.lastTurnedOn = s->activePrev;
    if (s->activePrev) s->activePrev->activeNext = s->activeNext;
    else r.activeFills = s->activeNext;
    if (s->activeNext) s->activeNext->activePrev = s->activePrev;
    else r.activeTail = s->activePrev;
    s->activeNext = s->activePrev = nullptr;
}

void turnOn(Rasterizer& r, FillSource* s, int32_t x) {
    FillSource* prev = placeOf(r, s);
    if (uncovered(r, s)) paintSpan(r, x);
    linkFill(r, s, prev);
    if (hides(s) && (!r.topHider || s->layer > r.topHider->layer)) r.topHider = s;
}

bool onActiveList(const Rasterizer& r, const FillSource* s) {
    return s->activePrev || s->activeNext || r.activeFills == s;
}

void turnOff(Rasterizer& r, FillSource* s, int32_t x) {
    if (!onActiveList(r, s)) return;
    if (uncovered(r, s)) paintSpan(r, x);
    if (r.topHider == s) {
        // The next source that hides lies below it.
        FillSource* e = s->activeNext;
        while (e && !hides(e)) e = e->activeNext, ++r.walked;
        r.topHider = e;
    }
    unlinkFill(r, s);
}

void toggle(Rasterizer& r, FillSource* s, int32_t x) {
    if (!s) return;
    if (s->active) {
        turnOff(r, s, x);
        s->active = 0;
    } else {
        turnOn(r, s, x);
        s->active = 1;
    }
}

void wind(Rasterizer& r, FillSource* s, int32_t dir, int32_t x) {
    if (!s) return;
    if (s->active) {
        if (s->active + dir == 0) turnOff(r, s, x);
        s->active += dir;
    } else {
        turnOn(r, s, x);
        s->active = dir;
    }
}

void crossEdge(Rasterizer& r, ActiveEdge* e) {
    switch (e->rule) {
    case kRuleBoth:
        toggle(r, e->left, e->x);
        toggle(r, e->right, e->x);
        break;
    case kRuleEvenOdd: toggle(r, e->left, e->x); break;
    default: wind(r, e->left, e->dir, e->x); break;
    }
}

// ---- edges ----

inline int32_t columnOf(int64_t v16) { return int32_t((v16 + 0x8000) >> 16); }

void stepCurveTo(ActiveEdge* e, int32_t row, bool interpolate) {
    int64_t target = int64_t(row) << 16;
    bool stepped = false;
    while (e->cy < target && e->stepsLeft > 0) {
        e->prevX = e->cx;
        e->prevY = e->cy;
        e->cy += e->dy >> 8;
        e->dy += e->ddy;
        e->cx += e->dx >> 8;
        e->dx += e->ddx;
        --e->stepsLeft;
        stepped = true;
    }
    int64_t x = e->cx;
    if (interpolate && stepped && e->cy > target && e->cy != e->prevY)
        x = e->prevX + (e->cx - e->prevX) * (target - e->prevY) / (e->cy - e->prevY);
    e->x16 = x;
    e->x = columnOf(x);
}

// The end, sources, direction and rule of an edge.
inline void takeSides(ActiveEdge* a, const ShapeEdge* s) {
    a->yEnd = s->y1;
    a->left = s->leftSource;
    a->right = s->rightSource;
    a->dir = s->dir;
    a->rule = s->rule;
}

// Forward differences over 2 (y1 - y0) steps, stepped on to row.
void startCurve(ActiveEdge* a, const ShapeEdge* s, int32_t row) {
    const int32_t n = 2 * (s->y1 - s->y0);
    const int64_t step = 0x1000000 / n;
    const int64_t step2 = (step * step) >> 24;
    a->dx = step * (s->xc - s->x0) * 2;
    a->ddx = step2 * (s->x0 - 2 * s->xc + s->x1) * 2;
    a->dy = step * (s->yc - s->y0) * 2;
    a->ddy = step2 * (s->y0 - 2 * s->yc + s->y1) * 2;
    a->cx = int64_t(s->x0) << 16;
    a->cy = int64_t(s->y0) << 16;
    a->prevX = a->cx;
    a->prevY = a->cy;
    a->stepsLeft = n;
    stepCurveTo(a, row, true);
}

void setupEdge(ActiveEdge* a, const ShapeEdge* s, int32_t row) {
    takeSides(a, s);
    int32_t dy = s->y1 - s->y0;
    if (s->isLine) {
        a->isCurve = false;
        a->slope = (int64_t(s->x1 - s->x0) << 16) / dy;
        a->x16 = (int64_t(s->x0) << 16) + int64_t(row - s->y0) * a->slope;
        a->x = columnOf(a->x16);
        return;
    }
    a->isCurve = true;
    startCurve(a, s, row);
}

void advanceEdge(ActiveEdge* e, int32_t row) {
    if (!e->isCurve) {
        e->x16 += e->slope;
        e->x = columnOf(e->x16);
    } else {
        stepCurveTo(e, row, true);
    }
}

void insertEdge(Rasterizer& r, ActiveEdge* a, ActiveEdge*& hint) {
    ActiveEdge* at = hint ? hint : r.activeEdges;
    if (!at) {
        a->prev = a->next = nullptr;
        r.activeEdges = a;
        hint = a;
        return;
    }
    while (at->prev && at->x > a->x) at = at->prev, ++r.walked;
    while (at->next && at->next->x <= a->x) at = at->next, ++r.walked;
    if (at->x > a->x) {  // before the head
        a->prev = nullptr;
        a->next = at;
        at->prev = a;
        r.activeEdges = a;
    } else {
        a->prev = at;
        a->next = at->next;
        if (at->next) at->next->prev = a;
        at->next = a;
    }
    hint = a;
}

// A list of new edges through next, sorted by x; edges of equal x keep their order.
ActiveEdge* sortByX(Rasterizer& r, ActiveEdge* list, int32_t count) {
    if (count < 2) return list;
    ActiveEdge* second = list;
    for (int32_t i = 1; i < count / 2; ++i) second = second->next;
    ActiveEdge* rest = second->next;
    second->next = nullptr;
    ActiveEdge* a = sortByX(r, list, count / 2);
    ActiveEdge* b = sortByX(r, rest, count - count / 2);
    ActiveEdge* head = nullptr;
    ActiveEdge** link = &head;
    while (a && b) {
        ++r.walked;
        ActiveEdge*& from = b->x < a->x ? b : a;
        *link = from;
        link = &from->next;
        from = from->next;
    }
    *link = a ? a : b;
    return head;
}

// Merges sorted new edges into the active list in one walk; at equal x the edges already
// active come first, as inserting them one by one would leave them.
void mergeIntoActive(Rasterizer& r, ActiveEdge* fresh) {
    ActiveEdge* a = r.activeEdges;
    ActiveEdge* head = nullptr;
    ActiveEdge** link = &head;
    ActiveEdge* prev = nullptr;
    while (a || fresh) {
        ++r.walked;
        ActiveEdge*& from = (fresh && (!a || fresh->x < a->x)) ? fresh : a;
        ActiveEdge* e = from;
        from = from->next;
        e->prev = prev;
        *link = e;
        link = &e->next;
        prev = e;
    }
    *link = nullptr;
    r.activeEdges = head;
}

// Moves e one place toward the head.
void swapWithPrevious(Rasterizer& r, ActiveEdge* e) {
    ActiveEdge* p = e->prev;
    ActiveEdge* before = p->prev;
    ActiveEdge* after = e->next;
    if (before) before->next = e;
    else r.activeEdges = e;
    e->prev = before;
    e->next = p;
    p->prev = e;
    p->next = after;
    if (after) after->prev = p;
}

void removeEdge(Rasterizer& r, ActiveEdge* e) {
    if (e->prev) e->prev->next = e->next;
    else r.activeEdges = e->next;
    if (e->next) e->next->prev = e->prev;
    e->next = r.spareEdges;
    r.spareEdges = e;
}

ActiveEdge* takeEdge(Rasterizer& r) {
    ActiveEdge* e = r.spareEdges;
    if (e) {
        r.spareEdges = e->next;
        return e;
    }
    e = static_cast<ActiveEdge*>(poolAlloc(r.activeEdgePool));
    if (!e) outOfMemory(r);
    return e;
}

// Activates the edges of the bucket rows [from, to). A few new edges are inserted one by one
// from where the last went; more are sorted and merged in one walk, since insertions that
// alternate between distant places would each walk the list.
template <typename Setup>
void takeBuckets(Rasterizer& r, int32_t from, int32_t to, Setup setup) {
    ShapeEdge* const* rows = r.buckets - r.deviceClip.ymin;
    int32_t count = 0;
    for (int32_t y = from; y < to && count <= kFewNewEdges; ++y)
        for (ShapeEdge* s = rows[y]; s && count <= kFewNewEdges; s = s->bucketNext) ++count;
    if (count == 0) return;
    const bool merge = count > kFewNewEdges;
    ActiveEdge* hint = nullptr;
    ActiveEdge* fresh = nullptr;
    ActiveEdge** tail = &fresh;
    count = 0;
    for (int32_t y = from; y < to; ++y)
        for (ShapeEdge* s = rows[y]; s; s = s->bucketNext) {
            ActiveEdge* a = takeEdge(r);
            if (!a) continue;
            setup(a, s, y);
            if (!merge) {
                insertEdge(r, a, hint);
                continue;
            }
            a->next = nullptr;
            *tail = a;
            tail = &a->next;
            ++count;
        }
    if (fresh) mergeIntoActive(r, sortByX(r, fresh, count));
}

void clearActiveFills(Rasterizer& r) {
    for (FillSource* s = r.activeFills; s;) {
        FillSource* n = s->activeNext;
        s->active = 0;
        s->activeNext = s->activePrev = nullptr;
        s = n;
    }
    r.activeFills = r.activeTail = nullptr;
    r.lastTurnedOn = r.topHider = nullptr;
}

// ---- exact area coverage (supersampling) ----

// Every pixel row is drawn from the exact areas the edges cut out of its pixels. Each edge
// crossing the row leaves cells: for a pixel column, the signed height it crosses there
// (cover) and twice the signed area of the column's part to the right of it. Sources keep the
// covers of the cells passed as they are swept from left to right, so between cells each
// source covers a constant share of the pixels: interiors are painted as spans, and only the
// cells' pixels are blended from their sources weighted by their shares. Heights and widths
// are counted in 1/256 of a sample.

// With 2^S samples per pixel side (S = 1 or 2, known when compiled): twice a pixel's area and
// twice its width in 1/256 sample units, and the shift from twice an area to a share of 256.
template <int S>
constexpr uint32_t kWholeArea = 2u << (16 + 2 * S);
template <int S>
constexpr uint32_t kWidth2 = 2u << (8 + S);
template <int S>
constexpr int kShareShift = 9 + 2 * S;

// A share of 256 from twice a summed area, folded by the rule: any non-zero winding covers;
// even-odd covers where the crossings are odd.
template <int S>
inline uint32_t shareOfArea(uint32_t v, bool parity) {
    constexpr uint32_t whole = kWholeArea<S>;
    uint32_t f;
    if (parity) {
        f = v & (2 * whole - 1);
        if (f > whole) f = 2 * whole - f;
    } else {
        const int64_t w = int32_t(v);
        f = uint32_t(std::min<int64_t>(w < 0 ? -w : w, whole));
    }
    return (f + (1u << (kShareShift<S> - 1))) >> kShareShift<S>;
}

// A source's share of the current cell's pixel, or (after) of the pixels between cells, where
// every cell passed has been settled into the sum.
template <int S, bool after>
inline uint32_t shareOf(const FillSource* s) {
    return shareOfArea<S>(after ? s->coverSum : s->coverSum + s->cellArea, s->coverParity);
}

// A source's share limited by the shares of the clips it lies in.
template <int S, bool after>
uint32_t visibleShare(const FillSource* s) {
    uint32_t k = shareOf<S, after>(s);
    int guard = 0;
    for (const FillSource* c = s->clipLink; c && k; c = c->clipLink)
        k = ++guard > 64 ? 0 : (k * shareOf<S, after>(c)) >> 8;
    return k;
}

struct CoveredList {
    FillSource* sources[kMaxSpanSources];
    uint32_t shares[kMaxSpanSources];
    int count = 0;
    bool whole = true;  // every source covers the whole place
};

// The sources showing at the current place (in the current cell's pixel, or after it), top
// first, down to the first opaque one that covers the place whole.
template <int S, bool after>
void collectCovered(Rasterizer& r, CoveredList& out) {
    int n = 0;
    bool whole = true;
    int64_t steps = 0;
    for (FillSource* s = r.activeFills; s; s = s->activeNext) {
        ++steps;
        if (s->type == kFillClip) continue;
        const uint32_t k = s->clipLink ? visibleShare<S, after>(s) : shareOf<S, after>(s);
        if (k == 0) continue;
        out.sources[n] = s;
        out.shares[n] = k;
        if (++n == kMaxSpanSources) break;
        if (k < 256) whole = false;
        else if (!s->transparent) break;
    }
    r.walked += steps;
    out.count = n;
    out.whole = whole;
}

inline PixelColor scaled(const PixelColor& c, uint32_t k) {
    if (k >= 256) return c;
    return {uint16_t((c.blue * k) >> 8), uint16_t((c.green * k) >> 8), uint16_t((c.red * k) >> 8),
            uint16_t((c.alpha * k) >> 8)};
}

// Writes the cell pixels blended so far.
void flushCellPixels(Rasterizer& r) {
    if (r.cellRun == 0) return;
    // Opaque pixels are written as they are: no backdrop shows through them.
    if (r.cellSeeThrough) writeOverBackdrop(r, r.cellX, r.cellRun, r.cellWork);
    else r.writer(&r, r.cellX, r.cellRun, r.cellWork);
    r.cellRun = 0;
    r.cellSeeThrough = 0;
}

// Pixels [x0, x1) of row py where list's sources are composed, cell pixels written.
void composeCovered(Rasterizer& r, CoveredList& list, int32_t x0, int32_t x1, int32_t py) {
    const int n = list.count;
    for (int32_t x = x0; x < x1; x += kSpanChunk) {
        const int32_t len = std::min(kSpanChunk, x1 - x);
        if (list.whole) {
            if (composeList(list.sources, n, x, len, py, r.work)) {
                r.writer(&r, x, len, r.work);
                continue;
            }
        } else {
            // Some share is partial (an edge ends inside the row): each source is weighed.
            for (int32_t i = 0; i < len; ++i) r.work[i] = PixelColor{};
            for (int k = n - 1; k >= 0; --k) {
                FillSource* s = list.sources[k];
                const uint32_t share = list.shares[k];
                if (s->type == kFillSolid || !s->built) {
                    const PixelColor c = scaled(s->colour, share);
                    for (int32_t i = 0; i < len; ++i) r.work[i] = sourceOver(c, r.work[i]);
                    continue;
                }
                composeList(&s, 1, x, len, py, r.rowWork);
                for (int32_t i = 0; i < len; ++i) r.work[i] = sourceOver(scaled(r.rowWork[i], share), r.work[i]);
            }
        }
        writeOverBackdrop(r, x, len, r.work);
    }
}

// Pixels [x0, x1) of row py where every source of list keeps its share.
inline void paintCovered(Rasterizer& r, CoveredList& list, int32_t x0, int32_t x1, int32_t py) {
    flushCellPixels(r);
    if (list.whole && isOpaque(list.sources[0]) && list.sources[0]->directPainter) {
        list.sources[0]->directPainter(*list.sources[0], x0, x1);
        return;
    }
    composeCovered(r, list, x0, x1, py);
}

// Blends n sources (top first) weighed by their shares into cell pixel px; neighbouring cell
// pixels are written together.
// w weighed by share (of 256) over c.
inline Words shareOver(Words w, uint32_t share, Words c) {
    if (share < 256) {
        w.w0 = ((w.w0 * share) >> 8) & 0x00FF00FF;
        w.w1 = ((w.w1 * share) >> 8) & 0x00FF00FF;
    }
    const uint32_t rest = 256 - ((w.w1 >> 16) & 0x1FF);
    c.w0 = (w.w0 + ((rest * c.w0) >> 8)) & 0x00FF00FF;
    c.w1 = (w.w1 + ((rest * c.w1) >> 8)) & 0x00FF00FF;
    return c;
}

// A colour in one word, blue, green, red and alpha in 16-bit lanes from the lowest.
inline uint64_t toLanes(const PixelColor& c) {
    if constexpr (std::endian::native == std::endian::little && sizeof(uint64_t) == sizeof(PixelColor)) {
        uint64_t v;
        std::memcpy(&v, &c, sizeof v);
        return v;
    } else {
        return uint64_t(c.blue) | uint64_t(c.green) << 16 | uint64_t(c.red) << 32 | uint64_t(c.alpha) << 48;
    }
}

// top weighed by share (1 to 255 of 256) over under, as shareOver weighs them, for colours
// whose channels are at most 255 and none above alpha, as solid colours are made (8-bit
// channels weighed by their alpha): then no lane carries into the next.
inline uint64_t shareOverLanes(uint64_t top, uint32_t share, uint64_t under) {
    constexpr uint64_t kLow = 0x00FF00FF00FF00FFu;
    const uint64_t w = ((top * share) >> 8) & kLow;
    return (w + (((256 - (w >> 48)) * under) >> 8)) & kLow;
}

// Queues cell pixel px, a colour in lanes; neighbouring cell pixels are written together.
// seeThrough is not 0 when the colour may let the backdrop through.
inline void putCellLanes(Rasterizer& r, int32_t px, uint64_t c, uint32_t seeThrough) {
    if (r.cellRun && (r.cellX + r.cellRun != px || r.cellRun == kSpanChunk)) flushCellPixels(r);
    if (r.cellRun == 0) r.cellX = px;
    r.cellSeeThrough |= seeThrough;
    if constexpr (std::endian::native == std::endian::little && sizeof(uint64_t) == sizeof(PixelColor)) {
        // The lanes hold the channels in the colour's order: stored as they are.
        std::memcpy(static_cast<void*>(r.cellWork + r.cellRun++), &c, sizeof c);
    } else {
        r.cellWork[r.cellRun++] = PixelColor{uint16_t(c), uint16_t(c >> 16), uint16_t(c >> 32), uint16_t(c >> 48)};
    }
}

// The same for a colour in two words (the low and the high half of its lanes).
inline void putCellPixel(Rasterizer& r, int32_t px, Words c) {
    putCellLanes(r, px, uint64_t(c.w0) | uint64_t(c.w1) << 32, (c.w1 >> 16) ^ 255u);
}

void blendCellPixel(Rasterizer& r, FillSource* const* sources, const uint32_t* shares, int n,
                    int32_t px, int32_t py) {
    Words c{0, 0};
    for (int k = n - 1; k >= 0; --k) c = shareOver(toWords(sourceColour(sources[k], px, py)), shares[k], c);
    putCellPixel(r, px, c);
}

// The pixel of a cell: its sources weighed by their shares, bottom to top. A pixel every
// source covers whole is painted as interiors are.
void paintCellPixel(Rasterizer& r, CoveredList& list, int32_t px, int32_t py) {
    if (list.count == 0) return;
    if (list.whole) {
        paintCovered(r, list, px, px + 1, py);
        return;
    }
    blendCellPixel(r, list.sources, list.shares, list.count, px, py);
}

// The place after the cells of column at c, or c when one of them is not a cell of s alone
// of the given rule; the covers and areas of the column add up in cover and area.
inline const CoverCell* takeColumn(const CoverCell* c, const FillSource* s, uint8_t parity, uint32_t& cover,
                                   uint32_t& area) {
    const int32_t column = c->column;
    const CoverCell* p = c;
    cover = area = 0;
    for (; p->column == column; ++p) {  // the row's cells end in one of no column
        if (p->left != s || p->right || p->parity != parity) return c;
        cover += uint32_t(p->cover);
        area += uint32_t(p->area);
    }
    return p;
}

// Paints [x0, x1) where s shows with the given share over below, neither alone.
void paintBoth(Rasterizer& r, CoveredList& list, FillSource* s, FillSource* below, uint32_t share,
               int32_t x0, int32_t x1, int32_t py) {
    int n = 0;
    if (share) list.sources[n] = s, list.shares[n++] = share;
    if (share < 256 || s->transparent) list.sources[n] = below, list.shares[n++] = 256;
    list.count = n;
    list.whole = share == 0 || share == 256;
    paintCovered(r, list, x0, x1, py);
}

// Paints [x0, x1) where s has the given share over below, which covers it whole and is
// opaque, as the general sweep would.
inline void paintOver(Rasterizer& r, CoveredList& list, FillSource* s, FillSource* below, uint32_t share,
                      int32_t x0, int32_t x1, int32_t py) {
    // Where one of the two shows alone, its direct painter paints it.
    FillSource* alone = share == 0 ? below : share == 256 && !s->transparent ? s : nullptr;
    if (alone && alone->directPainter) {
        flushCellPixels(r);
        alone->directPainter(*alone, x0, x1);
        return;
    }
    paintBoth(r, list, s, below, share, x0, x1, py);
}

// Pixel px alone, as paintOver paints it (out of line: a run's pixels seldom show one source).
[[gnu::noinline]] void paintOneOver(Rasterizer& r, CoveredList& list, FillSource* s, FillSource* below,
                                    uint32_t share, int32_t px, int32_t py) {
    paintOver(r, list, s, below, share, px, px + 1, py);
}

// The colour of s weighed by share over that of below at pixel (px, py), out of line: their
// colours take sampling (gradients, bitmaps).
[[gnu::noinline]] Words blendSampled(FillSource* s, FillSource* below, uint32_t share, int32_t px, int32_t py) {
    const Words u = toWords(sourceColour(below, px, py));
    return shareOver(toWords(sourceColour(s, px, py)), share, u);
}

// The cells from c on that belong to one source s alone, lying over one opaque source that
// covers them whole (a shape's edge over the background or over another shape's inside):
// their pixels blend the two colours by the share of s, and the pixels between them show s
// or the one below. Returns the first cell not taken (c when the run does not start here).
// The run's cells are of one rule, known when compiled: even-odd (kParity) or non-zero winding.
template <int S, bool kParity>
const CoverCell* sweepSingle(Rasterizer& r, CoveredList& list, const CoverCell* c,
                             const CoverCell* end, int32_t py, int32_t& spanStart) {
    FillSource* s = c->left;
    if (c->right || s->type == kFillClip || s->clipLink) return c;
    const bool linked = onActiveList(r, s);
    FillSource* below = linked ? s->activeNext : r.activeFills;
    if ((linked && r.activeFills != s) || !below || (!linked && below->layer > s->layer) ||
        below->type == kFillClip || below->clipLink || below->transparent || shareOf<S, true>(below) < 256)
        return c;
    constexpr uint8_t parity = kParity;
    uint32_t cover, area;
    const CoverCell* next = takeColumn(c, s, parity, cover, area);
    if (next == c) return c;
    const uint64_t top = toLanes(s->colour), under = toLanes(below->colour);
    const bool solid = (s->type == kFillSolid || !s->built) && (below->type == kFillSolid || !below->built);
    // Over an opaque colour every blend is opaque.
    const uint32_t seeThrough = uint32_t(under >> 48) ^ 255u;
    uint32_t sum = linked ? s->coverSum : 0;
    // The run walks no list: its work is that of its cells, counted with the edges that made
    // them, and the region's work was checked before it.
    for (;;) {
        const int32_t column = c->column;
        const uint32_t share = shareOfArea<S>(sum + area, parity);
        sum += cover * kWidth2<S>;
        if (share == 0 || share == 256) {
            paintOneOver(r, list, s, below, share, column, py);
        } else if (solid) {
            putCellLanes(r, column, shareOverLanes(top, share, under), seeThrough);
        } else {
            putCellPixel(r, column, blendSampled(s, below, share, column, py));
        }
        spanStart = column + 1;
        c = next;
        // The cell after the row's last belongs to no source: the run ends there.
        next = takeColumn(c, s, parity, cover, area);
        if (next == c) break;
        if (spanStart < c->column)
            paintOver(r, list, s, below, shareOfArea<S>(sum, parity), spanStart, c->column, py);
    }
    // Up to the next cell the two sources still show as they do after the run.
    const int32_t to = c == end ? r.pixelClip.xmax : c->column;
    if (spanStart < to && r.walked <= kRegionWork) {
        paintOver(r, list, s, below, shareOfArea<S>(sum, parity), spanStart, to, py);
        spanStart = to;
    }
    const bool none = parity ? (sum & (2 * kWholeArea<S> - 1)) == 0 : sum == 0;
    s->coverParity = parity != 0;
    if (none) {
        s->coverSum = 0;
        if (linked) unlinkFill(r, s);
    } else {
        s->coverSum = sum;
        if (!linked) linkFill(r, s, nullptr);
    }
    return c;
}

// Room for n more cells of the row; false without memory (the row then misses cells).
bool growCells(Rasterizer& r, int64_t n) {
    int64_t capacity = std::max<int64_t>(256, std::max<int64_t>(r.cellCapacity * int64_t(2), r.cellCount + n));
    auto* grown = capacity <= INT32_MAX ? static_cast<CoverCell*>(hostAlloc(sizeof(CoverCell) * size_t(capacity))) : nullptr;
    if (!grown) {
        if (!r.workReported) outOfMemory(r);
        r.workReported = true;
        return false;
    }
    if (r.cellCount) std::memcpy(static_cast<void*>(grown), r.cells, sizeof(CoverCell) * size_t(r.cellCount));
    hostFree(r.cells);
    r.cells = grown;
    r.cellCapacity = int32_t(capacity);
    return true;
}

inline bool reserveCells(Rasterizer& r, int64_t n) {
    return r.cellCount + n <= r.cellCapacity || growCells(r, n);
}

// A cell of height h (1/256 sample) in column whose part right of the crossing is width2 / 2
// wide (1/256 sample), stored at out, which moves on; room is reserved. Columns at or right of
// xmax are dropped unless the caller knows there are none (inClip).
template <bool inClip>
inline void putCellOfWidth(CoverCell*& out, const ActiveEdge* e, int32_t column, int32_t h, uint32_t width2,
                           int32_t xmax) {
    if (h == 0 || (!inClip && column >= xmax)) return;
    CoverCell& c = *out++;
    const uint64_t order = uint64_t(uint32_t(column)) << 32 | e->cellOrder;
    std::memcpy(static_cast<void*>(&c), &order, sizeof order);  // the column and the layer key
    const int32_t cover = e->cellDir * h;
    c.cover = cover;
    c.area = int32_t(uint32_t(cover) * width2);
    c.left = e->cellLeft;
    c.right = e->cellRight;
    c.parity = e->parity;
}

// A cell of height h crossed between x0 and x1 in column.
template <int S, bool inClip>
inline void putCell(CoverCell*& out, const ActiveEdge* e, int32_t column, int32_t h, int64_t x0, int64_t x1,
                    int32_t xmax) {
    // Twice the column's right side less both ends (it fits 32 bits, as the area does).
    const uint32_t width2 = (uint32_t(column + 1) << (9 + S)) - uint32_t(x0) - uint32_t(x1);
    putCellOfWidth<inClip>(out, e, column, h, width2, xmax);
}

// One cell at the end of the row's cells; room is reserved.
template <int S>
inline void putCell(Rasterizer& r, const ActiveEdge* e, int32_t column, int32_t h, int64_t x0, int64_t x1) {
    CoverCell* out = r.cells + r.cellCount;
    putCell<S, false>(out, e, column, h, x0, x1, r.pixelClip.xmax);
    r.cellCount = int32_t(out - r.cells);
}

// The cells of a piece from (xa, ya) to (xb, yb) crossing columns ca to cb, ca != cb, from the
// left column on whichever way it goes, so the row's cells come nearly in order; each
// column's height runs from where the piece enters it. The columns between the two ends are
// crossed from side to side.
template <int S, bool rightwards, bool inClip>
inline void cellsFromLeft(CoverCell*& out, const ActiveEdge* e, int64_t xa, int32_t ya, int64_t xb, int32_t yb,
                          int32_t ca, int32_t cb, int32_t xmax) {
    constexpr int shift = 8 + S;
    const int64_t dx = xb - xa;
    const int32_t dy = yb - ya;
    const int32_t first = rightwards ? ca : cb, last = rightwards ? cb : ca;
    // y where the piece meets the right side of column c.
    auto yAtRight = [&](int32_t c) { return ya + int32_t(((int64_t(c + 1) << shift) - xa) * dy / dx); };
    const int64_t xl = rightwards ? xa : xb;  // where the piece enters the first column
    int32_t yl = yAtRight(first);
    putCell<S, inClip>(out, e, first, rightwards ? yl - ya : yb - yl, xl, int64_t(first + 1) << shift, xmax);
    for (int32_t c = first + 1; c != last; ++c) {
        const int32_t yAt = yAtRight(c);
        putCellOfWidth<inClip>(out, e, c, rightwards ? yAt - yl : yl - yAt, 1u << shift, xmax);
        yl = yAt;
    }
    putCell<S, inClip>(out, e, last, rightwards ? yb - yl : yl - ya, int64_t(last) << shift, rightwards ? xb : xa,
                       xmax);
}

// The cells of a straight piece from (xa, ya) to (xb, yb), ya < yb: x in 1/256 sample,
// y in 1/256 sample from the top of the pixel row. A part left of the clip is moved onto its
// left side (it covers every pixel to its right alike); a part right of it touches nothing.
template <int S>
void addPiece(Rasterizer& r, const ActiveEdge* e, int64_t xa, int32_t ya, int64_t xb, int32_t yb) {
    constexpr int shift = 8 + S;
    const int64_t lo = int64_t(r.pixelClip.xmin) << shift, hi = int64_t(r.pixelClip.xmax) << shift;
    const int32_t ca0 = int32_t(xa >> shift), cb0 = int32_t(xb >> shift);
    if (ca0 == cb0 && xa >= lo && xa < hi) {
        // Within one pixel: the common case.
        if (!reserveCells(r, 1)) return;
        putCell<S>(r, e, ca0, yb - ya, xa, xb);
        return;
    }
    // y where the piece meets the vertical at x.
    auto yAtX = [&](int64_t x) { return ya + int32_t((x - xa) * (yb - ya) / (xb - xa)); };
    if (xa < lo || xb < lo) {
        if (!reserveCells(r, 1)) return;
        const int32_t first = r.pixelClip.xmin;
        if (xa < lo && xb < lo) {
            putCell<S>(r, e, first, yb - ya, lo, lo);
            return;
        }
        const int32_t y = yAtX(lo);
        if (xa < lo) {
            putCell<S>(r, e, first, y - ya, lo, lo);
            xa = lo;
            ya = y;
        } else {
            putCell<S>(r, e, first, yb - y, lo, lo);
            xb = lo;
            yb = y;
        }
    }
    if (xa > hi || xb > hi) {
        if (xa > hi && xb > hi) return;
        const int32_t y = yAtX(hi);
        if (xa > hi) {
            xa = hi;
            ya = y;
        } else {
            xb = hi;
            yb = y;
        }
    }
    const int32_t ca = int32_t(xa >> shift), cb = int32_t(xb >> shift);
    r.walked += std::abs(int64_t(cb) - ca);
    if (!reserveCells(r, std::abs(int64_t(cb) - ca) + 1)) return;
    if (ca == cb) {
        putCell<S>(r, e, ca, yb - ya, xa, xb);
        return;
    }
    CoverCell* out = r.cells + r.cellCount;
    if (ca < cb) cellsFromLeft<S, true, false>(out, e, xa, ya, xb, yb, ca, cb, r.pixelClip.xmax);
    else cellsFromLeft<S, false, false>(out, e, xa, ya, xb, yb, ca, cb, r.pixelClip.xmax);
    r.cellCount = int32_t(out - r.cells);
}

// x of a supersampled line at sample row y, in 1/256 sample. Lines keep the x of the row they
// have reached in x16, in these units; curves keep their 16.16 x there.
inline int64_t lineXAt(const ActiveEdge* e, int32_t y) {
    return e->lineX0 + e->lineDx * (y - e->lineY0) / e->lineDy;
}

template <int S>
inline void takeLine(const Rasterizer& r, ActiveEdge* a, const ShapeEdge* s) {
    a->shape = s;
    const int32_t lo = std::min(s->x0, s->x1), hi = std::max(s->x0, s->x1);
    // A line of no source leaves no cells, as one right of the clip does.
    // The device clip is the pixel clip in samples.
    a->lineSide = !a->cellLeft                                                    ? kLineRight
                  : lo >= r.deviceClip.xmin && hi < r.deviceClip.xmax             ? kLineInside
                  : hi < r.deviceClip.xmin                                        ? kLineLeft
                  : lo >= r.deviceClip.xmax                                       ? kLineRight
                                                                                  : kLineAcross;
    a->yEnd = s->y1;
    a->lineX0 = int64_t(s->x0) << 8;
    a->lineY0 = s->y0;
    a->lineDx = int64_t(s->x1 - s->x0) << 8;
    a->lineDy = s->y1 - s->y0;
}

// Moves a line that has reached its end on to the line that goes on from there, if any.
template <int S>
inline bool followLine(const Rasterizer& r, ActiveEdge* e) {
    // Only a line whose list predecessor was bucketed or reached is chained, and no edge is put
    // between two of a list after it is added: n goes on from e's line.
    const ShapeEdge* n = e->shape->next;
    if (!n || !n->chained) return false;
    takeLine<S>(r, e, n);
    return true;
}

// Where the edge loop stores a row's cells: out is the next free one. While out lies before
// end there is room for kCellSlack more, so that a piece crossing fewer columns needs no
// other test.
constexpr int32_t kCellSlack = 64;
struct CellCursor {
    CoverCell* out;
    CoverCell* end;
};

inline CoverCell* roomyEnd(const Rasterizer& r) {
    return r.cellCapacity > kCellSlack ? r.cells + (r.cellCapacity - kCellSlack) : r.cells;
}

// Hands the cursor's place to the rasteriser for a call that puts cells itself, and takes it
// back after, with room for the slack again (the cells may have moved as they grew).
template <typename Put>
inline void putThroughRasterizer(Rasterizer& r, CellCursor& at, Put put) {
    r.cellCount = int32_t(at.out - r.cells);
    put();
    reserveCells(r, kCellSlack + 1);  // without memory the rasteriser's own calls go on
    at.out = r.cells + r.cellCount;
    at.end = roomyEnd(r);
}

// The cells of an edge in the pixel row of sample rows [top, top + N).
template <int S>
void crossPixelRow(Rasterizer& r, ActiveEdge* e, int32_t top, CellCursor& at) {
    const int32_t rowEnd = top + (1 << S);
    if (!e->isCurve) {
        for (;;) {
            const int32_t bottom = std::min(e->yEnd, rowEnd);
            const int32_t from = e->row;
            // At its end a line is at its end point: no division.
            const int64_t x0 = e->x16,
                          x1 = bottom == e->yEnd ? e->lineX0 + e->lineDx : lineXAt(e, bottom);
            {
                const int32_t column = int32_t(x0 >> (8 + S)), last = int32_t(x1 >> (8 + S));
                const int32_t xmax = r.pixelClip.xmax;
                // Within the clip: the cells of the columns it crosses, as addPiece gives them.
                if (e->lineSide == kLineInside && column == last && at.out < at.end) {
                    putCell<S, true>(at.out, e, column, (bottom - from) << 8, x0, x1, xmax);
                } else if (e->lineSide == kLineInside && column < last && last - column < kCellSlack &&
                           at.out < at.end) {
                    r.walked += last - column;
                    cellsFromLeft<S, true, true>(at.out, e, x0, (from - top) << 8, x1, (bottom - top) << 8, column,
                                                 last, xmax);
                } else if (e->lineSide == kLineInside && column > last && column - last < kCellSlack &&
                           at.out < at.end) {
                    r.walked += column - last;
                    cellsFromLeft<S, false, true>(at.out, e, x0, (from - top) << 8, x1, (bottom - top) << 8, column,
                                                  last, xmax);
                } else if (e->lineSide == kLineLeft && at.out < at.end) {
                    const int64_t side = int64_t(r.pixelClip.xmin) << (8 + S);
                    putCell<S, true>(at.out, e, r.pixelClip.xmin, (bottom - from) << 8, side, side, xmax);
                } else if (e->lineSide != kLineRight) {
                    putThroughRasterizer(r, at, [&] { addPiece<S>(r, e, x0, (from - top) << 8, x1, (bottom - top) << 8); });
                }
            }
            e->x16 = x1;
            e->x = int32_t(x1 >> 8);
            e->row = bottom;
            if (bottom < e->yEnd || !followLine<S>(r, e) || bottom == rowEnd) return;
        }
    } else {
        // Curves are followed sample row by sample row, through their points on each row.
        putThroughRasterizer(r, at, [&] {
            const int32_t bottom = std::min(e->yEnd, rowEnd);
            for (int32_t y = e->row; y < bottom; ++y) {
                const int64_t x0 = e->x16 >> 8;
                stepCurveTo(e, y + 1, true);
                if (e->cellLeft) addPiece<S>(r, e, x0, (y - top) << 8, e->x16 >> 8, (y + 1 - top) << 8);
            }
            e->row = bottom;
        });
    }
}

template <int S>
void setupCoveredEdge(const Rasterizer& r, ActiveEdge* a, const ShapeEdge* s, int32_t row) {
    a->yEnd = s->y1;  // the sources, direction and rule the cells carry are set below
    a->row = row;
    a->cellLeft = s->leftSource;
    a->cellRight = s->rule == kRuleBoth ? s->rightSource : nullptr;
    if (!a->cellLeft) std::swap(a->cellLeft, a->cellRight);
    a->cellOrder = a->cellLeft ? 0xFFFFFFFFu - a->cellLeft->layer : 0;
    a->parity = s->rule != kRuleWinding;
    a->cellDir = s->dir;
    a->isCurve = !s->isLine;
    takeLine<S>(r, a, s);
    if (!a->isCurve) {
        a->x16 = row == s->y0 ? int64_t(s->x0) << 8 : lineXAt(a, row);  // 1/256 sample here
        a->x = int32_t(a->x16 >> 8);
        return;
    }
    startCurve(a, s, row);
}

// Orders the row's cells by column, and within a column by layer from the top, so that
// sources joining the fill list there join it at its head or tail (piles of copies that share
// their edges need no walk). Edges are kept in order of x, so cells come nearly in order and
// are placed one by one; past a few moves per cell the rest is sorted.
// The column, then the layer from the top, as one number.
inline uint64_t orderOf(const CoverCell& c) {
    uint64_t order;
    std::memcpy(&order, static_cast<const void*>(&c), sizeof order);
    return order;
}

void sortCells(Rasterizer& r) {
    CoverCell* const cells = r.cells;
    const int32_t n = r.cellCount;
    if (n < 2) return;
    int64_t budget = 8 * int64_t(n) + 64;
    const CoverCell* const end = cells + n;
    for (CoverCell* p = cells + 1; p != end; ++p) {
        const uint64_t order = orderOf(*p);
        if (orderOf(p[-1]) <= order) continue;
        const CoverCell c = *p;
        CoverCell* q = p;
        while (q != cells && orderOf(q[-1]) > order && --budget > 0) q[0] = q[-1], --q;
        *q = c;
        if (budget <= 0) {
            std::sort(cells, cells + n, [](const CoverCell& a, const CoverCell& b) { return orderOf(a) < orderOf(b); });
            return;
        }
    }
}

inline void gatherCell(Rasterizer& r, FillSource* s, const CoverCell& c) {
    if (!onActiveList(r, s)) linkFill(r, s, placeOf(r, s));
    s->cellCover += uint32_t(c.cover);
    s->cellArea += uint32_t(c.area);
    s->coverParity = c.parity != 0;
}

// After a cell's pixel: its covers join the source's sum, and a source that covers nothing
// from here on leaves the list.
template <int S>
inline void settleCell(Rasterizer& r, FillSource* s) {
    s->coverSum += s->cellCover * kWidth2<S>;
    s->cellCover = 0;
    s->cellArea = 0;
    constexpr uint32_t whole = kWholeArea<S>;
    const bool none = s->coverParity ? (s->coverSum & (2 * whole - 1)) == 0 : s->coverSum == 0;
    if (none && onActiveList(r, s)) {
        s->coverSum = 0;
        unlinkFill(r, s);
    }
}

// A hidden cell's cover joins its source's sum at once (nothing needs its area): the source
// is on the list after the column's last cell of it exactly when it covers something after it,
// as gathering and settling the column would leave it.
template <int S>
inline void sumHiddenCell(Rasterizer& r, FillSource* s, const CoverCell& c) {
    if (!onActiveList(r, s)) linkFill(r, s, placeOf(r, s));
    s->coverSum += uint32_t(c.cover) * kWidth2<S>;
    s->coverParity = c.parity != 0;
    constexpr uint32_t whole = kWholeArea<S>;
    if (s->coverParity ? (s->coverSum & (2 * whole - 1)) == 0 : s->coverSum == 0) {
        s->coverSum = 0;
        unlinkFill(r, s);
    }
}

void clearCoveredFills(Rasterizer& r) {
    for (FillSource* s = r.activeFills; s; s = s->activeNext) s->coverSum = s->cellCover = s->cellArea = 0;
    clearActiveFills(r);
}

// The place after the cells of column at c when all of them lie below the top source and
// that hides them: a solid, opaque and unclipped source covering the place whole, as the
// hider of the span before is known to be. Otherwise c.
template <int S>
const CoverCell* hiddenColumn(const Rasterizer& r, const CoverCell* c, const FillSource* hider) {
    const FillSource* top = r.activeFills;
    if (!top || c->left->layer >= top->layer ||
        (top != hider && (top->type != kFillSolid || top->transparent || top->clipLink || shareOf<S, true>(top) < 256)))
        return c;
    const int32_t column = c->column;
    const CoverCell* p = c;
    for (; p->column == column; ++p)
        if (p->left->layer >= top->layer || (p->right && p->right->layer >= top->layer)) return c;
    return p;
}

// Whether the pixel of cells [from, to), where list shows whole, may be painted with the span
// after it: every cell lies on the column's left side (as an edge along a clip's side does),
// so every source covers the pixel as it covers the pixels after it, and the list shows one
// opaque solid colour, which its direct painter sets alike in a span starting anywhere.
template <int S>
bool paintedWithSpan(const CoveredList& list, const CoverCell* from, const CoverCell* to) {
    if (list.count == 0 || list.sources[0]->type != kFillSolid || list.sources[0]->transparent ||
        list.sources[0]->clipLink || !list.sources[0]->directPainter)
        return false;
    for (const CoverCell* p = from; p < to; ++p)
        if (uint32_t(p->area) != uint32_t(p->cover) * kWidth2<S>) return false;
    return true;
}

// Paints [x0, x1) of row py, between cells, from the sources showing there. Where a hidden
// column found that the top source alone shows (hider), that is the list they make.
template <int S>
inline void paintSpan(Rasterizer& r, CoveredList& list, FillSource* hider, int32_t x0, int32_t x1, int32_t py) {
    if (hider && hider == r.activeFills && hider->directPainter) {
        flushCellPixels(r);
        hider->directPainter(*hider, x0, x1);
        return;
    }
    collectCovered<S, true>(r, list);
    if (list.count) paintCovered(r, list, x0, x1, py);
}

// Paints pixel row py from its cells.
template <int S>
void sweepCells(Rasterizer& r, int32_t py) {
    setPixelRow(r, py);
    sortCells(r);
    // A cell of no column after the last ends the loops over a column's cells.
    if (!reserveCells(r, 1)) --r.cellCount;
    r.cells[r.cellCount].column = INT32_MAX;
    r.cells[r.cellCount].left = r.cells[r.cellCount].right = nullptr;
    CoveredList list;
    int32_t spanStart = r.pixelClip.xmin;
    // The top source, when a hidden column (or a pixel left to the span) found that it alone
    // shows from spanStart on.
    FillSource* hider = nullptr;
    const CoverCell* c = r.cells;
    const CoverCell* end = c + r.cellCount;
    while (c < end) {
        const int32_t column = c->column;
        const CoverCell* group = c;
        if (const CoverCell* after = hiddenColumn<S>(r, c, hider); after != c) {
            // The pixel shows the top source as the pixels around it do: it is painted with
            // them, and the cells only change the sums of the sources below. That walks no
            // list but the one placing a source, which counts itself.
            for (; c < after; ++c) {
                sumHiddenCell<S>(r, c->left, *c);
                if (c->right) sumHiddenCell<S>(r, c->right, *c);
            }
            hider = r.activeFills;
            continue;
        }
        if (spanStart < column && r.activeFills) paintSpan<S>(r, list, hider, spanStart, column, py);
        hider = nullptr;
        if (r.walked > kRegionWork) break;  // the rest of the row stays as it is
        if (const CoverCell* after = c->parity ? sweepSingle<S, true>(r, list, c, end, py, spanStart)
                                               : sweepSingle<S, false>(r, list, c, end, py, spanStart);
            after != c) {
            c = after;
            continue;
        }
        for (; c->column == column; ++c) {
            gatherCell(r, c->left, *c);
            if (c->right) gatherCell(r, c->right, *c);
        }
        collectCovered<S, false>(r, list);
        if (list.whole && paintedWithSpan<S>(list, group, c)) {
            // Its one source shows alone from here on, as after a hidden column.
            spanStart = column;
            hider = list.sources[0];
        } else {
            paintCellPixel(r, list, column, py);
            spanStart = column + 1;
        }
        for (; group < c; ++group) {
            settleCell<S>(r, group->left);
            if (group->right) settleCell<S>(r, group->right);
        }
    }
    if (spanStart < r.pixelClip.xmax && r.activeFills) paintSpan<S>(r, list, hider, spanStart, r.pixelClip.xmax, py);
    flushCellPixels(r);
    clearCoveredFills(r);
}

bool bucketsEmpty(const Rasterizer& r, int32_t from, int32_t to) {
    for (int32_t y = from; y < to; ++y)
        if (r.buckets[y - r.deviceClip.ymin]) return false;
    return true;
}

// The edges of the bucket rows [from, to), set up at their first row, in order of x through
// next; edges of equal x keep their bucket order. A few are placed one by one as they come,
// more are sorted together.
template <int S>
ActiveEdge* takeNewEdges(Rasterizer& r, int32_t from, int32_t to) {
    ShapeEdge* const* rows = r.buckets - r.deviceClip.ymin;
    ActiveEdge* head = nullptr;
    ActiveEdge* last = nullptr;
    int32_t count = 0;
    for (int32_t y = from; y < to; ++y)
        for (ShapeEdge* s = rows[y]; s; s = s->bucketNext) {
            ActiveEdge* a = takeEdge(r);
            if (!a) continue;
            setupCoveredEdge<S>(r, a, s, y);
            a->next = nullptr;
            if (!head) {
                head = last = a;
            } else if (last->x <= a->x || ++count > kFewNewEdges) {
                last->next = a;  // in order, or sorted with the rest below
                last = a;
            } else if (head->x > a->x) {
                a->next = head;
                head = a;
            } else {
                ActiveEdge* at = head;
                while (at->next->x <= a->x) at = at->next;
                a->next = at->next;
                at->next = a;
            }
        }
    if (count > kFewNewEdges) {
        int32_t n = 0;
        for (ActiveEdge* a = head; a; a = a->next) ++n;
        head = sortByX(r, head, n);
    }
    return head;
}

// Links a before e, which is on the active list.
inline void linkBefore(Rasterizer& r, ActiveEdge* a, ActiveEdge* e) {
    a->next = e;
    a->prev = e->prev;
    if (e->prev) e->prev->next = a;
    else r.activeEdges = a;
    e->prev = a;
}

// Links a at the end of the active list, whose last edge is tail or one after it.
inline void linkLast(Rasterizer& r, ActiveEdge* a, ActiveEdge* tail) {
    if (!tail) tail = r.activeEdges;
    while (tail && tail->next) tail = tail->next;
    a->next = nullptr;
    a->prev = tail;
    if (tail) tail->next = a;
    else r.activeEdges = a;
}

template <int S>
void renderCovered(Rasterizer& r) {
    constexpr int shift = S;
    for (int32_t py = r.pixelClip.ymin; py < r.pixelClip.ymax; ++py) {
        const int32_t top = py << shift, bottom = top + (1 << shift);
        CellCursor at{r.cells, roomyEnd(r)};
        // The work cap is looked at after the row: it overshoots by one row's edges at most,
        // and a row cut short would not be painted either.
        int64_t edges = 0;
        // The row's new edges join the list as the walk over it reaches their place (at equal
        // x after the edges already there), so they need no walk of their own.
        ActiveEdge* fresh = takeNewEdges<S>(r, top, bottom);
        ActiveEdge* tail = nullptr;  // the last edge stepped, or the one before it if it left
        int32_t lastX = INT32_MIN;   // the greatest x of the edges stepped
        for (ActiveEdge* e = r.activeEdges;;) {
            if (fresh && (!e || fresh->x < e->x)) {
                ActiveEdge* a = fresh;
                fresh = fresh->next;
                if (e) linkBefore(r, a, e);
                else linkLast(r, a, tail);
                e = a;
            }
            if (!e) break;
            ActiveEdge* next = e->next;
            ++edges;
            crossPixelRow<S>(r, e, top, at);
            if (e->yEnd <= bottom) {
                tail = e->prev;
                removeEdge(r, e);
            } else {
                // Edges kept in order of x make the cells come out nearly in order. The edge
                // before e is the last of those stepped, whose x is the greatest of them.
                if (lastX > e->x) {
                    while (e->prev && e->prev->x > e->x) swapWithPrevious(r, e), ++r.walked;
                } else {
                    lastX = e->x;
                }
                tail = e;
            }
            e = next;
        }
        r.cellCount = int32_t(at.out - r.cells);
        r.walked += edges;
        if (r.walked > kRegionWork) {
            if (!r.workReported) outOfMemory(r);
            r.workReported = true;
            break;
        }
        if (r.cellCount) sweepCells<S>(r, py);
        if (!r.activeEdges) {
            // Nothing to paint until the next pixel row whose buckets hold an edge.
            int32_t next = py + 1;
            while (next < r.pixelClip.ymax && bucketsEmpty(r, next << shift, (next + 1) << shift)) ++next;
            py = next - 1;
        }
    }
}

void releaseActive(Rasterizer& r) {
    for (ActiveEdge* e = r.activeEdges; e;) {
        ActiveEdge* n = e->next;
        poolFree(e);
        e = n;
    }
    r.activeEdges = nullptr;
    for (ActiveEdge* e = r.spareEdges; e;) {
        ActiveEdge* n = e->next;
        poolFree(e);
        e = n;
    }
    r.spareEdges = nullptr;
    clearCoveredFills(r);
}

bool ensureErrorRows(Rasterizer& r) {
    int32_t needed = (r.surface.width + 2) * 3;
    if (r.errorRows[0] && r.errorWidth >= needed) return true;
    hostFree(r.errorRows[0]);
    hostFree(r.errorRows[1]);
    r.errorRows[0] = static_cast<int32_t*>(hostAlloc(sizeof(int32_t) * size_t(needed)));
    r.errorRows[1] = static_cast<int32_t*>(hostAlloc(sizeof(int32_t) * size_t(needed)));
    if (!r.errorRows[0] || !r.errorRows[1]) {
        hostFree(r.errorRows[0]);
        hostFree(r.errorRows[1]);
        r.errorRows[0] = r.errorRows[1] = nullptr;
        r.errorWidth = 0;
        outOfMemory(r);
        return false;
    }
    r.errorWidth = needed;
    std::memset(r.errorRows[0], 0, sizeof(int32_t) * size_t(needed));
    std::memset(r.errorRows[1], 0, sizeof(int32_t) * size_t(needed));
    return true;
}

void chooseWriters(Rasterizer& r) {
    r.writer = writerFor(r.surface.format, r.ditherMode);
    r.backdropReader = r.backdropMode ? backdropReaderFor(r.surface.format) : emptyBackdropReader();
    if (r.surface.format == kFormatIndexed && r.ditherMode == 2) ensureErrorRows(r);
    setFillSurface(r.fills, &r, r.writer, r.surface.format, r.surface.bytesPerPixel,
                   r.surface.colourMap, r.ditherMode, r.smoothing);
}

}  // namespace

void initRasterizer(Rasterizer& r, SPlayer* player) {
    r.player = player;
    initPool(r.activeEdgePool, int32_t(sizeof(ActiveEdge)), 64);
    initFillContext(r.fills, player);
}

void destroyRasterizer(Rasterizer& r) {
    releaseActive(r);
    destroyPool(r.activeEdgePool);
    destroyFillContext(r.fills);
    hostFree(r.buckets);
    hostFree(r.cells);
    r.cells = nullptr;
    r.cellCount = r.cellCapacity = 0;
    hostFree(r.errorRows[0]);
    hostFree(r.errorRows[1]);
    r.buckets = nullptr;
    r.bucketCapacity = 0;
    r.errorRows[0] = r.errorRows[1] = nullptr;
    r.errorWidth = 0;
}

void attachSurface(Rasterizer& r, const RenderSurface& surface, const BoundsRect* pixels,
                   uint8_t quality) {
    r.surface = surface;
    r.quality = quality > uint8_t(kQualityHigh) ? uint8_t(kQualityHigh) : quality;
    r.sampleShift = r.quality == kQualityLow ? 0 : r.quality == kQualityMedium ? 1 : 2;
    BoundsRect whole{0, surface.width, 0, surface.height};
    BoundsRect clip = whole;
    if (pixels && !rectIsEmpty(*pixels)) {
        clip.xmin = std::max(pixels->xmin, 0);
        clip.ymin = std::max(pixels->ymin, 0);
        clip.xmax = std::min(pixels->xmax, surface.width);
        clip.ymax = std::min(pixels->ymax, surface.height);
    }
    // Sample coordinates are 16-bit.
    int32_t limit = 0x7FFF >> r.sampleShift;
    clip.xmax = std::min(clip.xmax, limit);
    clip.ymax = std::min(clip.ymax, limit);
    if (!surfaceUsable(surface) || clip.xmax <= clip.xmin || clip.ymax <= clip.ymin) {
        rectSetEmpty(r.pixelClip);
        rectSetEmpty(r.deviceClip);
    } else {
        r.pixelClip = clip;
        r.deviceClip = {clip.xmin << r.sampleShift, clip.xmax << r.sampleShift,
                        clip.ymin << r.sampleShift, clip.ymax << r.sampleShift};
        int32_t rows = r.deviceClip.ymax - r.deviceClip.ymin + 1;
        if (rows > r.bucketCapacity) {
            hostFree(r.buckets);
            r.buckets = static_cast<ShapeEdge**>(hostAlloc(sizeof(ShapeEdge*) * size_t(rows)));
            r.bucketCapacity = r.buckets ? rows : 0;
            if (!r.buckets) outOfMemory(r);
            else std::memset(r.buckets, 0, sizeof(ShapeEdge*) * size_t(rows));
        }
    }
    if (surfaceUsable(surface)) chooseWriters(r);
}

void setDitherMode(Rasterizer& r, uint8_t ditherMode) {
    r.ditherMode = ditherMode;
    if (surfaceUsable(r.surface)) chooseWriters(r);
}

void setSmoothing(Rasterizer& r, bool smoothing) {
    r.smoothing = smoothing;
    if (surfaceUsable(r.surface)) chooseWriters(r);
}

void setPixelRow(Rasterizer& r, int32_t y) {
    if (y != r.pixelRow && r.errorRows[0] && r.writer == writerFor(kFormatIndexed, 2)) {
        std::swap(r.errorRows[0], r.errorRows[1]);
        std::memset(r.errorRows[1], 0, sizeof(int32_t) * size_t(r.errorWidth));
    }
    r.row = r.surface.pixels + int64_t(r.surface.rowBytes) * y;
    r.pixelRow = y;
    setFillRow(r.fills, r.row, y);
}

void reset(Rasterizer& r) {
    releaseActive(r);
    if (r.buckets && !rectIsEmpty(r.deviceClip)) {
        int32_t rows = r.deviceClip.ymax - r.deviceClip.ymin + 1;
        std::memset(r.buckets, 0, sizeof(ShapeEdge*) * size_t(std::min(rows, r.bucketCapacity)));
    }
    r.objectOrder = 0;
    r.anyEdge = false;
    r.walked = 0;
}

namespace {

bool bucketEdge(Rasterizer& r, ShapeEdge* e, int32_t ymin, int32_t ymax, int32_t rows) {
    if (e->y0 > ymax || e->y1 <= ymin || e->y1 <= e->y0) return false;
    int32_t b = std::max(0, e->y0 - ymin);
    if (b >= rows) return false;
    e->bucketNext = r.buckets[b];
    r.buckets[b] = e;
    r.anyEdge = true;
    return true;
}

}  // namespace

void addObject(Rasterizer& r, ShapeEdge* edges, FillSource* sources, FillSource* clipSource) {
    // Drawing order lives in the upper 16 bits of a layer: objects past the 65,536th of a
    // region would wrap below the first, so they are left out.
    if (r.objectOrder == 0xFFFF0000u) {
        if (!r.workReported) outOfMemory(r);
        r.workReported = true;
        return;
    }
    for (FillSource* s = sources; s; s = s->next) {
        s->layer = r.objectOrder | (s->layer & 0xFFFF);
        s->clipLink = clipSource == s ? nullptr : clipSource;
        s->active = 0;
        s->activeNext = s->activePrev = nullptr;
    }
    r.objectOrder += 0x10000;
    if (rectIsEmpty(r.deviceClip) || !r.buckets) return;
    int32_t ymin = r.deviceClip.ymin, ymax = r.deviceClip.ymax;
    int32_t rows = std::min(ymax - ymin + 1, r.bucketCapacity);
    if (r.sampleShift == 0) {
        for (ShapeEdge* e = edges; e; e = e->next) bucketEdge(r, e, ymin, ymax, rows);
        return;
    }
    // Lines that go on from the one before them are reached through it.
    const ShapeEdge* reached = nullptr;
    for (ShapeEdge* e = edges; e; e = e->next) {
        e->chained = e->joined && reached;
        if (e->chained || bucketEdge(r, e, ymin, ymax, rows)) reached = e;
        else reached = nullptr;
    }
}

void render(Rasterizer& r) {
    if (!r.anyEdge || !r.buckets || rectIsEmpty(r.deviceClip) || !r.writer) {
        releaseActive(r);
        return;
    }
    int32_t ymin = r.deviceClip.ymin, ymax = r.deviceClip.ymax;
    // Each region diffuses its own error: nothing carries over from the last one drawn.
    if (r.errorRows[0]) {
        std::memset(r.errorRows[0], 0, sizeof(int32_t) * size_t(r.errorWidth));
        std::memset(r.errorRows[1], 0, sizeof(int32_t) * size_t(r.errorWidth));
    }
    if (r.sampleShift > 0) {
        if (r.sampleShift == 1) renderCovered<1>(r);
        else renderCovered<2>(r);
        releaseActive(r);
        return;
    }
    for (int32_t y = ymin; y < ymax; ++y) {
        takeBuckets(r, y, y + 1, [](ActiveEdge* a, const ShapeEdge* e, int32_t row) { setupEdge(a, e, row); });
        if (r.activeEdges) {
            // Insertion by x and the ordering kept while stepping leave the list sorted.
            setPixelRow(r, y);
            r.spanX = r.deviceClip.xmin;
            for (ActiveEdge* e = r.activeEdges; e;) {
                ActiveEdge* next = e->next;
                ++r.walked;
                if (r.walked > kRegionWork) break;  // the rows left stay as they are
                crossEdge(r, e);
                if (e->yEnd > y + 1) {
                    advanceEdge(e, y + 1);
                    // Keep the edges already stepped in order for the next row.
                    while (e->prev && e->prev->x > e->x) swapWithPrevious(r, e), ++r.walked;
                } else {
                    removeEdge(r, e);
                }
                e = next;
            }
            clearActiveFills(r);
        }
        if (r.walked > kRegionWork) {
            if (!r.workReported) outOfMemory(r);
            r.workReported = true;
            break;
        }
        if (!r.activeEdges) {
            // Nothing to paint until the next row whose bucket holds an edge.
            int32_t next = y + 1;
            while (next < ymax && !r.buckets[next - ymin]) ++next;
            y = next - 1;
        }
    }
    releaseActive(r);
}
