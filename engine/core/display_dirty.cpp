// Dirty rectangles: at most four, merged greedily, made disjoint before they are drawn.
#include "engine/core/display_dirty.h"

#include <algorithm>

#include "engine/core/display_tree.h"

namespace {

// Held below 2^61, so that a union's area less two others never overflows: rectangles
// across the whole 32-bit range have areas near 2^64.
int64_t area(const BoundsRect& r) {
    if (rectIsEmpty(r)) return 0;
    const __int128 a = __int128(int64_t(r.xmax) - r.xmin + 1) * (int64_t(r.ymax) - r.ymin + 1);
    const __int128 limit = __int128(1) << 61;
    return int64_t(a > limit ? limit : a);
}

BoundsRect unite(BoundsRect a, const BoundsRect& b) {
    rectUnion(a, b);
    return a;
}

void removeAt(DirtyList& list, int32_t i) {
    for (int32_t k = i; k + 1 < list.count; ++k) {
        list.rects[k] = list.rects[k + 1];
        list.areas[k] = list.areas[k + 1];
    }
    --list.count;
}

// The pair whose union wastes least; false when fewer than two rectangles.
bool bestPair(const DirtyList& list, int32_t& bi, int32_t& bj, int64_t& waste) {
    bool found = false;
    for (int32_t i = 0; i < list.count; ++i)
        for (int32_t j = i + 1; j < list.count; ++j) {
            int64_t w = area(unite(list.rects[i], list.rects[j])) - list.areas[i] - list.areas[j];
            if (!found || w < waste) {
                found = true;
                waste = w;
                bi = i;
                bj = j;
            }
        }
    return found;
}

void mergePair(DirtyList& list, int32_t i, int32_t j) {
    list.rects[i] = unite(list.rects[i], list.rects[j]);
    list.areas[i] = area(list.rects[i]);
    removeAt(list, j);
}

BoundsRect band(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    if (ymax < ymin || xmax < xmin) return BoundsRect{};
    return BoundsRect{xmin, xmax, ymin, ymax};
}

// Two overlapping rectangles become two disjoint ones covering the same pixels: the vertical
// spans give a top band, a middle band where both lie and a bottom band; the middle band is
// joined to the top or to the bottom, whichever gives less area.
void separate(BoundsRect& a, BoundsRect& b) {
    const BoundsRect& top = a.ymin <= b.ymin ? a : b;
    const BoundsRect& other = a.ymin <= b.ymin ? b : a;
    const BoundsRect& bottom = a.ymax >= b.ymax ? a : b;
    const int32_t midTop = other.ymin;
    const int32_t midBottom = std::min(a.ymax, b.ymax);
    const int32_t uxmin = std::min(a.xmin, b.xmin);
    const int32_t uxmax = std::max(a.xmax, b.xmax);

    BoundsRect upper1 = band(top.xmin, top.xmax, top.ymin, midTop - 1);
    BoundsRect lower1 = band(uxmin, uxmax, midTop, bottom.ymax);
    BoundsRect upper2 = band(uxmin, uxmax, top.ymin, midBottom);
    BoundsRect lower2 = band(bottom.xmin, bottom.xmax, midBottom + 1, bottom.ymax);
    if (area(upper1) + area(lower1) <= area(upper2) + area(lower2)) {
        a = upper1;
        b = lower1;
    } else {
        a = upper2;
        b = lower2;
    }
}

}  // namespace

void addDirtyRect(DirtyList& list, BoundsRect rect, const BoundsRect& visible, int32_t grow) {
    if (rectIsEmpty(rect)) return;
    // Grown in 64 bits and held in range: a rectangle may lie near either end of it.
    auto grown = [](int32_t v, int64_t by) {
        return int32_t(std::clamp<int64_t>(int64_t(v) + by, INT32_MIN + 1, INT32_MAX));
    };
    rect.xmin = grown(rect.xmin, -grow);
    rect.ymin = grown(rect.ymin, -grow);
    rect.xmax = grown(rect.xmax, grow);
    rect.ymax = grown(rect.ymax, grow);
    rect = rectIntersect(rect, visible);
    if (rectIsEmpty(rect)) return;
    rectUnion(list.unionRect, rect);
    const bool wasFull = list.count >= kMaxDirty - 1;
    if (list.count >= kMaxDirty) {
        // Cannot happen while every addition merges back to three, but never overflow.
        mergePair(list, 0, 1);
    }
    list.rects[list.count] = rect;
    list.areas[list.count] = area(rect);
    ++list.count;
    int32_t i = 0, j = 0;
    int64_t waste = 0;
    if (bestPair(list, i, j, waste) && (waste < 0 || wasFull)) mergePair(list, i, j);
}

void prepareDirtyRects(DirtyList& list) {
    int32_t i = 0, j = 0;
    int64_t waste = 0;
    while (bestPair(list, i, j, waste) && waste < 0) mergePair(list, i, j);

    for (int pass = 0; pass < 16; ++pass) {
        bool overlapped = false;
        for (int32_t p = 0; p < list.count; ++p)
            for (int32_t q = p + 1; q < list.count; ++q)
                if (rectOverlaps(list.rects[p], list.rects[q])) {
                    separate(list.rects[p], list.rects[q]);
                    overlapped = true;
                }
        // Cutting can leave empty pieces behind.
        for (int32_t p = list.count - 1; p >= 0; --p)
            if (rectIsEmpty(list.rects[p])) removeAt(list, p);
        for (int32_t p = 0; p < list.count; ++p) list.areas[p] = area(list.rects[p]);
        if (!overlapped) return;
    }
    // Still overlapping after many cuts: one rectangle over everything is always right.
    BoundsRect all;
    for (int32_t p = 0; p < list.count; ++p) rectUnion(all, list.rects[p]);
    list.count = rectIsEmpty(all) ? 0 : 1;
    list.rects[0] = all;
    list.areas[0] = area(all);
}

void clearDirtyRects(DirtyList& list) { list = DirtyList{}; }
