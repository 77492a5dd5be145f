// Scan conversion of all objects of a region in one pass, fill visibility and coverage.
#include "engine/graphics/rasteriser.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "engine/core/host_services.h"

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
    FillSource* left;
    FillSource* right;
    int8_t dir;
    uint8_t rule;
};

constexpr int kMaxRunSources = 12;
constexpr int32_t kFewNewEdges = 16;
constexpr int kMaxSpanSources = 255;

// The visible sources of one span of a sample row, top first. Every run inside the span
// points at the same list; lists live until their pixel row is resolved.
struct SpanList {
    SpanList* next;
    FillSource* sources[kMaxRunSources];
};

struct CoverageRun {
    int32_t x0, x1;
    CoverageRun* next;
    uint8_t rowCount;
    uint8_t types;
    bool allRowsEqual;
    bool hasTransparent;
    uint8_t rowLength[4];
    FillSource* const* rows[4];  // each row's visible list (a SpanList's sources)
};

namespace {

constexpr int32_t kOutOfMemory = 768;
constexpr int32_t kRasterMemory = 774;

void outOfMemory(Rasterizer& r) {
    if (r.player) reportError(r.player, kOutOfMemory, kRasterMemory);
}

// ---- colours as two words: blue | green << 16, red | alpha << 16 ----

struct Words {
    uint32_t w0, w1;
};

inline Words toWords(const PixelColor& c) {
    return {uint32_t(c.blue) | uint32_t(c.green) << 16, uint32_t(c.red) | uint32_t(c.alpha) << 16};
}

inline PixelColor fromWords(Words w) {
    return {uint16_t(w.w0 & 0xFFFF), uint16_t(w.w0 >> 16), uint16_t(w.w1 & 0xFFFF), uint16_t(w.w1 >> 16)};
}

// s over d, premultiplied.
inline PixelColor blendOver(const PixelColor& s, const PixelColor& d) {
    uint32_t k = 256 - (s.alpha & 0x1FF);
    Words sw = toWords(s), dw = toWords(d);
    dw.w0 = (sw.w0 + ((k * dw.w0) >> 8)) & 0x00FF00FF;
    dw.w1 = (sw.w1 + ((k * dw.w1) >> 8)) & 0x00FF00FF;
    return fromWords(dw);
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

void compositeSpan(Rasterizer& r, FillSource* const* vis, int n, int32_t x0, int32_t x1) {
    FillSource* lowest = vis[n - 1];
    for (int32_t cx = x0; cx < x1; cx += kSpanChunk) {
        int32_t len = std::min(kSpanChunk, x1 - cx);
        PixelColor* work = r.work;
        int next;  // index of the next source to blend (sources n-1 .. 0, bottom to top)
        if (lowest->transparent) {
            r.backdropReader(&r, cx, len, work);
            next = n - 1;
        } else if (lowest->type == kFillSolid) {
            PixelColor c = lowest->colour;
            next = n - 2;
            while (next >= 0 && vis[next]->type == kFillSolid) c = blendOver(vis[next--]->colour, c);
            for (int32_t i = 0; i < len; ++i) work[i] = c;
        } else {
            if (lowest->composePainter) lowest->composePainter(*lowest, cx, cx + len, work);
            else for (int32_t i = 0; i < len; ++i) work[i] = lowest->colour;
            next = n - 2;
        }
        for (int k = next; k >= 0; --k) {
            FillSource* s = vis[k];
            if (s->composePainter) {
                s->composePainter(*s, cx, cx + len, work);
            } else {
                for (int32_t i = 0; i < len; ++i) work[i] = blendOver(s->colour, work[i]);
            }
        }
        r.writer(&r, cx, len, work);
    }
}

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

// ---- coverage runs (supersampling) ----

// Numbers of the rows' sets of kept lists, unique across every rasteriser of the process.
uint64_t newListGeneration() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Runs live for one pixel row; returned ones are kept aside and reused.
CoverageRun* takeRun(Rasterizer& r) {
    CoverageRun* run = r.spareRuns;
    if (run) {
        r.spareRuns = run->next;
        return run;
    }
    run = static_cast<CoverageRun*>(poolAlloc(r.runPool));
    if (!run) outOfMemory(r);
    return run;
}

inline void giveRun(Rasterizer& r, CoverageRun* run) {
    run->next = r.spareRuns;
    r.spareRuns = run;
}

CoverageRun* newRun(Rasterizer& r, int32_t x0, int32_t x1) {
    CoverageRun* run = takeRun(r);
    if (!run) return nullptr;
    run->x0 = x0;
    run->x1 = x1;
    run->next = nullptr;
    run->rowCount = 0;
    run->types = 0;
    run->allRowsEqual = true;
    run->hasTransparent = false;
    return run;
}

// Splits run at x (run->x0 < x < run->x1); the right part follows it. False without memory.
bool splitRun(Rasterizer& r, CoverageRun* run, int32_t x) {
    CoverageRun* right = takeRun(r);
    if (!right) return false;
    *right = *run;  // the rows recorded so far point at lists that stay put
    right->x0 = x;
    run->x1 = x;
    run->next = right;
    return true;
}

struct VisibleList {
    FillSource* sources[kMaxRunSources];
    int count = 0;
    uint8_t types = 0;          // 1 << type of every source
    bool transparent = false;   // a source is transparent
};

void recordRow(CoverageRun* run, const VisibleList& list, FillSource* const* kept, int maxRows) {
    if (run->rowCount >= maxRows) return;
    int row = run->rowCount++;
    int n = list.count;
    run->rowLength[row] = uint8_t(n);
    run->rows[row] = kept;
    run->types |= list.types;
    if (list.transparent) run->hasTransparent = true;
    if (row > 0 && run->allRowsEqual && run->rows[0] != kept) {
        if (run->rowLength[0] != n) {
            run->allRowsEqual = false;
        } else {
            for (int i = 0; i < n; ++i)
                if (run->rows[0][i] != kept[i]) {
                    run->allRowsEqual = false;
                    break;
                }
        }
    }
}

// A copy of the list that lasts until the pixel row is resolved.
FillSource* const* keepList(Rasterizer& r, const VisibleList& list) {
    SpanList* kept = r.spareLists;
    if (kept) {
        r.spareLists = kept->next;
    } else {
        kept = static_cast<SpanList*>(poolAlloc(r.listPool));
        if (!kept) {
            outOfMemory(r);
            return nullptr;
        }
    }
    if (!r.rowLists) r.lastRowList = kept;
    kept->next = r.rowLists;
    r.rowLists = kept;
    for (int i = 0; i < list.count; ++i) kept->sources[i] = list.sources[i];
    return kept->sources;
}

void paintSpanCoverage(Rasterizer& r, int32_t x0, int32_t x1) {
    VisibleList list;
    list.count = collectVisible(r, list.sources, kMaxRunSources, true);
    if (list.count == 0) return;
    for (int i = 0; i < list.count; ++i) {
        list.types |= uint8_t(1u << (list.sources[i]->type & 7));
        if (list.sources[i]->transparent) list.transparent = true;
    }
    FillSource* const* kept;
    FillSource* alone = list.count == 1 ? list.sources[0] : nullptr;
    if (alone && alone->aloneGeneration == r.rowListGeneration) {
        kept = alone->aloneList;
    } else {
        kept = keepList(r, list);
        if (!kept) return;
        if (alone) {
            alone->aloneGeneration = r.rowListGeneration;
            alone->aloneList = kept;
        }
    }
    if (!r.runs) {
        r.runs = newRun(r, r.deviceClip.xmin, r.deviceClip.xmax);
        r.runCursor = r.runs;
        if (!r.runs) return;
    }
    CoverageRun* run = r.runCursor ? r.runCursor : r.runs;
    if (run->x0 > x0) run = r.runs;
    while (run && run->x1 <= x0) run = run->next;
    int maxRows = 1 << r.sampleShift;
    while (run && run->x0 < x1) {
        if (run->x0 < x0) {
            if (!splitRun(r, run, x0)) return;
            run = run->next;
        }
        if (run->x1 > x1 && !splitRun(r, run, x1)) return;
        recordRow(run, list, kept, maxRows);
        r.runCursor = run;
        run = run->next;
    }
}

void paintSpan(Rasterizer& r, int32_t x) {
    int32_t x0 = std::max(r.spanX, r.deviceClip.xmin);
    int32_t x1 = std::min(x, r.deviceClip.xmax);
    r.spanX = x;
    if (x0 >= x1) return;
    if (r.sampleShift == 0) paintSpanDirect(r, x0, x1);
    else paintSpanCoverage(r, x0, x1);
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

void turnOn(Rasterizer& r, FillSource* s, int32_t x) {
    FillSource* prev = placeOf(r, s);
    if (uncovered(r, s)) paintSpan(r, x);
    FillSource* after = prev ? prev->activeNext : r.activeFills;
    s->activePrev = prev;
    s->activeNext = after;
    if (prev) prev->activeNext = s;
    else r.activeFills = s;
    if (after) after->activePrev = s;
    else r.activeTail = s;
    r.lastTurnedOn = s;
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
    if (r.lastTurnedOn == s) r.lastTurnedOn = s->activePrev;
    if (s->activePrev) s->activePrev->activeNext = s->activeNext;
    else r.activeFills = s->activeNext;
    if (s->activeNext) s->activeNext->activePrev = s->activePrev;
    else r.activeTail = s->activePrev;
    s->activeNext = s->activePrev = nullptr;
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
    e->x = columnOf(x);
}

void setupEdge(Rasterizer& r, ActiveEdge* a, const ShapeEdge* s, int32_t row) {
    a->yEnd = s->y1;
    a->left = s->leftSource;
    a->right = s->rightSource;
    a->dir = s->dir;
    a->rule = s->rule;
    int32_t dy = s->y1 - s->y0;
    if (s->isLine) {
        a->isCurve = false;
        a->slope = (int64_t(s->x1 - s->x0) << 16) / dy;
        a->x16 = (int64_t(s->x0) << 16) + int64_t(row - s->y0) * a->slope;
        a->x = columnOf(a->x16);
        return;
    }
    a->isCurve = true;
    int32_t n = 2 * dy;
    int64_t step = 0x1000000 / n;
    int64_t step2 = (step * step) >> 24;
    a->dx = step * (s->xc - s->x0) * 2;
    a->ddx = step2 * (s->x0 - 2 * s->xc + s->x1) * 2;
    a->dy = step * (s->yc - s->y0) * 2;
    a->ddy = step2 * (s->y0 - 2 * s->yc + s->y1) * 2;
    a->cx = int64_t(s->x0) << 16;
    a->cy = int64_t(s->y0) << 16;
    a->prevX = a->cx;
    a->prevY = a->cy;
    a->stepsLeft = n;
    stepCurveTo(a, row, r.sampleShift == 0);
}

void advanceEdge(Rasterizer& r, ActiveEdge* e, int32_t row) {
    if (!e->isCurve) {
        e->x16 += e->slope;
        e->x = columnOf(e->x16);
    } else {
        stepCurveTo(e, row, r.sampleShift == 0);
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

// ---- resolving a supersampled pixel row ----

struct Sum {
    uint32_t b = 0, g = 0, r = 0, a = 0;
};

inline void addScaled(Sum& s, const Sum& c, uint32_t k) {
    s.b += c.b * k;
    s.g += c.g * k;
    s.r += c.r * k;
    s.a += c.a * k;
}

inline PixelColor sumToColour(const Sum& s, int shift) {
    return {uint16_t((s.b >> shift) & 0xFF), uint16_t((s.g >> shift) & 0xFF),
            uint16_t((s.r >> shift) & 0xFF), uint16_t((s.a >> shift) & 0xFF)};
}

inline PixelColor sourceColour(FillSource* s, int32_t px, int32_t py) {
    if (s->type == kFillSolid || !s->built) return s->colour;
    return sampleOne(*s, px, py);
}

PixelColor rowColour(CoverageRun* run, int row, int32_t px, int32_t py) {
    int n = run->rowLength[row];
    FillSource* const* list = run->rows[row];
    PixelColor c = sourceColour(list[n - 1], px, py);
    for (int i = n - 2; i >= 0; --i) c = blendOver(sourceColour(list[i], px, py), c);
    return c;
}

Sum runColour(CoverageRun* run, int32_t px, int32_t py) {
    Sum s;
    int rows = run->allRowsEqual ? 1 : run->rowCount;
    for (int k = 0; k < rows; ++k) {
        PixelColor c = rowColour(run, k, px, py);
        s.b += c.blue;
        s.g += c.green;
        s.r += c.red;
        s.a += c.alpha;
    }
    if (run->allRowsEqual && run->rowCount > 1) {
        Sum t;
        addScaled(t, s, run->rowCount);
        return t;
    }
    return s;
}

struct PendingPixel {
    int32_t x = -1;
    Sum sum;
};

void writeOverBackdrop(Rasterizer& r, int32_t px, int32_t n, PixelColor* colours) {
    // Opaque pixels hide the backdrop: it is read only from the first one that does not.
    uint32_t seeThrough = 0;
    for (int32_t i = 0; i < n; ++i) seeThrough |= colours[i].alpha ^ 255u;
    if (!seeThrough) {
        r.writer(&r, px, n, colours);
        return;
    }
    int32_t first = 0;
    while (first < n && colours[first].alpha == 255) ++first;
    if (first < n) {
        PixelColor back[kSpanChunk];
        r.backdropReader(&r, px + first, n - first, back);
        for (int32_t i = first; i < n; ++i) {
            if (colours[i].alpha != 255) colours[i] = blendOver(colours[i], back[i - first]);
        }
    }
    r.writer(&r, px, n, colours);
}

void flushPending(Rasterizer& r, PendingPixel& p) {
    if (p.x < 0) return;
    PixelColor c = sumToColour(p.sum, 2 * r.sampleShift);
    if (c.alpha != 255) writeOverBackdrop(r, p.x, 1, &c);
    else r.writer(&r, p.x, 1, &c);
    p = PendingPixel{};
}

void addToPending(Rasterizer& r, PendingPixel& p, int32_t px, const Sum& c, uint32_t weight) {
    if (p.x != px) {
        flushPending(r, p);
        p.x = px;
    }
    addScaled(p.sum, c, weight);
}

bool constantColour(const CoverageRun* run) { return run->types == (1u << kFillSolid); }

// Gradients are sampled pixel by pixel here: a span painter steps the mapped point along the
// span and may land one ramp entry away from the pixel's own colour. Bitmap spans step
// exactly, so their painters serve.
bool sampledPerPixel(const FillSource* s) { return s->type == kFillGradient && s->built && s->ramp; }

// Composites a row list (top first) over [x0, x0 + len) of pixel row py into out, starting
// from nothing (transparent black) below a transparent lowest source.
void composeList(FillSource* const* list, int n, int32_t x0, int32_t len, int32_t py,
                 PixelColor* out) {
    FillSource* lowest = list[n - 1];
    int next;
    if (lowest->transparent) {
        for (int32_t i = 0; i < len; ++i) out[i] = PixelColor{};
        next = n - 1;
    } else if (sampledPerPixel(lowest)) {
        sampleGradientPixels(*lowest, x0, py, len, out);
        next = n - 2;
    } else if (lowest->type == kFillSolid || !lowest->composePainter) {
        PixelColor c = lowest->colour;
        next = n - 2;
        while (next >= 0 && list[next]->type == kFillSolid) c = blendOver(list[next--]->colour, c);
        for (int32_t i = 0; i < len; ++i) out[i] = c;
    } else {
        lowest->composePainter(*lowest, x0, x0 + len, out);
        next = n - 2;
    }
    for (int k = next; k >= 0; --k) {
        FillSource* s = list[k];
        if (sampledPerPixel(s)) {
            blendGradientPixels(*s, x0, py, len, out);
        } else if (s->composePainter) {
            s->composePainter(*s, x0, x0 + len, out);
        } else {
            for (int32_t i = 0; i < len; ++i) out[i] = blendOver(s->colour, out[i]);
        }
    }
}

void wholePixels(Rasterizer& r, CoverageRun* run, int32_t px0, int32_t px1, int32_t py) {
    int shift = r.sampleShift;
    int N = 1 << shift;
    bool full = run->rowCount == N;
    if (full && run->allRowsEqual && !run->hasTransparent) {
        // Every sample of these pixels sees the one opaque fill.
        FillSource* top = run->rows[0][0];
        if (top->directPainter) {
            top->directPainter(*top, px0, px1);
            return;
        }
    }
    if (constantColour(run)) {
        PixelColor fixed = sumToColour(runColour(run, px0, py), shift);
        for (int32_t x = px0; x < px1; x += kSpanChunk) {
            int32_t len = std::min(kSpanChunk, px1 - x);
            for (int32_t i = 0; i < len; ++i) r.work[i] = fixed;
            if (full && !run->hasTransparent) r.writer(&r, x, len, r.work);
            else writeOverBackdrop(r, x, len, r.work);
        }
        return;
    }
    int rows = run->allRowsEqual ? 1 : run->rowCount;
    uint32_t weight = run->allRowsEqual ? run->rowCount : 1;
    for (int32_t x = px0; x < px1; x += kSpanChunk) {
        int32_t len = std::min(kSpanChunk, px1 - x);
        if (rows == 1) {
            // One list for every sample row: its colours scaled by the rows it covers.
            composeList(run->rows[0], run->rowLength[0], x, len, py, r.rowWork);
            if (full) {
                // Every sample row: each channel scaled up by N and back down again.
                static_assert(sizeof(PixelColor) == 8);
                for (int32_t i = 0; i < len; ++i) {
                    uint64_t v;
                    std::memcpy(&v, &r.rowWork[i], 8);
                    v &= 0x00FF00FF00FF00FFull;
                    std::memcpy(static_cast<void*>(&r.work[i]), &v, 8);
                }
            } else for (int32_t i = 0; i < len; ++i) {
                const PixelColor& c = r.rowWork[i];
                r.work[i] = {uint16_t(((c.blue * weight) >> shift) & 0xFF),
                             uint16_t(((c.green * weight) >> shift) & 0xFF),
                             uint16_t(((c.red * weight) >> shift) & 0xFF),
                             uint16_t(((c.alpha * weight) >> shift) & 0xFF)};
            }
            if (full && !run->hasTransparent) r.writer(&r, x, len, r.work);
            else writeOverBackdrop(r, x, len, r.work);
            continue;
        }
        std::memset(r.rowSums, 0, sizeof(uint32_t) * 4 * size_t(len));
        for (int k = 0; k < rows; ++k) {
            composeList(run->rows[k], run->rowLength[k], x, len, py, r.rowWork);
            for (int32_t i = 0; i < len; ++i) {
                const PixelColor& c = r.rowWork[i];
                r.rowSums[i][0] += c.blue * weight;
                r.rowSums[i][1] += c.green * weight;
                r.rowSums[i][2] += c.red * weight;
                r.rowSums[i][3] += c.alpha * weight;
            }
        }
        for (int32_t i = 0; i < len; ++i)
            r.work[i] = {uint16_t((r.rowSums[i][0] >> shift) & 0xFF), uint16_t((r.rowSums[i][1] >> shift) & 0xFF),
                         uint16_t((r.rowSums[i][2] >> shift) & 0xFF), uint16_t((r.rowSums[i][3] >> shift) & 0xFF)};
        if (full && !run->hasTransparent) r.writer(&r, x, len, r.work);
        else writeOverBackdrop(r, x, len, r.work);
    }
}

// The row's lists join the spare ones in one step.
void releaseRowLists(Rasterizer& r) {
    r.rowListGeneration = newListGeneration();
    if (!r.rowLists) return;
    r.lastRowList->next = r.spareLists;
    r.spareLists = r.rowLists;
    r.rowLists = r.lastRowList = nullptr;
}

void resolveRow(Rasterizer& r, int32_t py) {
    setPixelRow(r, py);
    int shift = r.sampleShift;
    int32_t mask = (1 << shift) - 1;
    PendingPixel pending;
    for (CoverageRun* run = r.runs; run;) {
        CoverageRun* next = run->next;
        if (run->rowCount > 0 && run->x1 > run->x0) {
            int32_t first = run->x0 >> shift;
            int32_t last = (run->x1 - 1) >> shift;
            // Solid fills look the same at every pixel of the run.
            bool constant = constantColour(run);
            Sum fixed;
            if (constant) fixed = runColour(run, first, py);
            if (first == last) {
                addToPending(r, pending, first, constant ? fixed : runColour(run, first, py),
                             uint32_t(run->x1 - run->x0));
            } else {
                int32_t whole0 = first, whole1 = run->x1 >> shift;
                if (run->x0 & mask) {
                    addToPending(r, pending, first, constant ? fixed : runColour(run, first, py),
                                 uint32_t((1 << shift) - (run->x0 & mask)));
                    whole0 = first + 1;
                }
                if (whole1 > whole0) {
                    // The pending pixel lies before these: it is written first.
                    flushPending(r, pending);
                    wholePixels(r, run, whole0, whole1, py);
                }
                if (run->x1 & mask) {
                    int32_t lastPixel = run->x1 >> shift;
                    addToPending(r, pending, lastPixel, constant ? fixed : runColour(run, lastPixel, py),
                                 uint32_t(run->x1 & mask));
                }
            }
        }
        giveRun(r, run);
        run = next;
    }
    flushPending(r, pending);
    r.runs = nullptr;
    r.runCursor = nullptr;
    releaseRowLists(r);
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
    for (CoverageRun* list : {r.runs, r.spareRuns}) {
        for (CoverageRun* run = list; run;) {
            CoverageRun* n = run->next;
            poolFree(run);
            run = n;
        }
    }
    r.runs = nullptr;
    r.spareRuns = nullptr;
    r.runCursor = nullptr;
    for (SpanList* list : {r.rowLists, r.spareLists}) {
        while (list) {
            SpanList* n = list->next;
            poolFree(list);
            list = n;
        }
    }
    r.rowLists = r.lastRowList = nullptr;
    r.spareLists = nullptr;
    r.rowListGeneration = newListGeneration();
    clearActiveFills(r);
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
    initPool(r.runPool, int32_t(sizeof(CoverageRun)), 128);
    initPool(r.listPool, int32_t(sizeof(SpanList)), 128);
    r.rowListGeneration = newListGeneration();
    initFillContext(r.fills, player);
}

void destroyRasterizer(Rasterizer& r) {
    releaseActive(r);
    destroyPool(r.activeEdgePool);
    destroyPool(r.runPool);
    destroyPool(r.listPool);
    destroyFillContext(r.fills);
    hostFree(r.buckets);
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
    for (ShapeEdge* e = edges; e; e = e->next) {
        if (e->y0 > ymax || e->y1 <= ymin || e->y1 <= e->y0) continue;
        int32_t b = std::max(0, e->y0 - ymin);
        if (b >= rows) continue;
        e->bucketNext = r.buckets[b];
        r.buckets[b] = e;
        r.anyEdge = true;
    }
}

void render(Rasterizer& r) {
    if (!r.anyEdge || !r.buckets || rectIsEmpty(r.deviceClip) || !r.writer) {
        releaseActive(r);
        return;
    }
    int32_t ymin = r.deviceClip.ymin, ymax = r.deviceClip.ymax;
    int shift = r.sampleShift;
    int32_t mask = (1 << shift) - 1;
    // Each region diffuses its own error: nothing carries over from the last one drawn.
    if (r.errorRows[0]) {
        std::memset(r.errorRows[0], 0, sizeof(int32_t) * size_t(r.errorWidth));
        std::memset(r.errorRows[1], 0, sizeof(int32_t) * size_t(r.errorWidth));
    }
    for (int32_t y = ymin; y < ymax; ++y) {
        // A few new edges are inserted one by one from where the last went; more are sorted
        // and merged in one walk, since insertions that alternate between distant places
        // would each walk the list.
        int32_t count = 0;
        for (ShapeEdge* s = r.buckets[y - ymin]; s && count <= kFewNewEdges; s = s->bucketNext) ++count;
        const bool merge = count > kFewNewEdges;
        ActiveEdge* hint = nullptr;
        ActiveEdge* fresh = nullptr;
        ActiveEdge** tail = &fresh;
        count = 0;
        for (ShapeEdge* s = r.buckets[y - ymin]; s; s = s->bucketNext) {
            ActiveEdge* a = takeEdge(r);
            if (!a) continue;
            setupEdge(r, a, s, y);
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
        if (r.activeEdges) {
            // Insertion by x and the ordering kept while stepping leave the list sorted.
            if (shift == 0) setPixelRow(r, y);
            r.spanX = r.deviceClip.xmin;
            for (ActiveEdge* e = r.activeEdges; e;) {
                ActiveEdge* next = e->next;
                ++r.walked;
                if (r.walked > kRegionWork) break;  // the rows left stay as they are
                crossEdge(r, e);
                if (e->yEnd > y + 1) {
                    advanceEdge(r, e, y + 1);
                    // Keep the edges already stepped in order for the next row.
                    while (e->prev && e->prev->x > e->x) swapWithPrevious(r, e), ++r.walked;
                } else {
                    removeEdge(r, e);
                }
                e = next;
            }
            clearActiveFills(r);
        }
        if (shift > 0 && (y & mask) == mask && r.runs) resolveRow(r, y >> shift);
        if (r.walked > kRegionWork) {
            if (!r.workReported) outOfMemory(r);
            r.workReported = true;
            break;
        }
        if (!r.activeEdges && !r.runs) {
            // Nothing to paint until the next row whose bucket holds an edge.
            int32_t next = y + 1;
            while (next < ymax && !r.buckets[next - ymin]) ++next;
            y = next - 1;
        }
    }
    releaseActive(r);
}
