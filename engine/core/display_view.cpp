// The view: movie-to-screen transform, the update pass and the render of dirty rectangles.
#include <algorithm>
#include <vector>

#include "engine/core/display_dirty.h"
#include "engine/core/display_tree.h"
#include "engine/graphics/morph_ratio.h"

namespace {

int32_t qualityShift(const DisplayTree& tree) { return tree.qualityMode == 1 ? 1 : tree.qualityMode == 2 ? 2 : 0; }

FixedMatrix worldOf(const DisplayNode& node, const FixedMatrix& parentWorld) {
    return matrixConcatNearest(node.matrix, parentWorld);
}

BoundsRect deviceBounds(const DisplayNode& node, const FixedMatrix& world) {
    const CharacterDef* def = node.character;
    if (!def) return BoundsRect{};
    if (def->kind == kMorphKind)
        return transformRect(world, morphBounds(def->bounds, def->endBounds, node.ratio));
    return transformRect(world, def->bounds);
}

void hideSubtree(DisplayTree& tree, DisplayNode& node) {
    if (node.drawn) addDirty(tree, node.drawnBounds);
    node.drawn = 0;
    node.dirty = 0;
    for (DisplayNode* c = node.firstChild; c; c = c->next) hideSubtree(tree, *c);
}

void updateNode(DisplayTree& tree, DisplayNode& node, const FixedMatrix& parentWorld,
                bool parentChanged) {
    if (!node.visible) {
        hideSubtree(tree, node);
        return;
    }
    const bool changed = parentChanged || node.dirty;
    node.world = worldOf(node, parentWorld);
    if (changed) {
        if (tree.hooks.staleRasterCache) tree.hooks.staleRasterCache(tree.hooks.context, node);
        else if (tree.hooks.freeRasterCache) tree.hooks.freeRasterCache(tree.hooks.context, node);
        if (node.drawn) addDirty(tree, node.drawnBounds);
        node.drawnBounds = deviceBounds(node, node.world);
        addDirty(tree, node.drawnBounds);
        node.dirty = 0;
    }
    for (DisplayNode* c = node.firstChild; c; c = c->next) updateNode(tree, *c, node.world, changed);
}

struct DrawState {
    DisplayTree& tree;
    BoundsRect clip;  // device units of the region
};

DisplayNode* drawRange(DrawState& s, DisplayNode* first, uint32_t lastDepth,
                       const FixedMatrix& parentWorld, const ColorXform& parentCx,
                       int32_t clipLayer);

void drawOne(DrawState& s, DisplayNode& node, const FixedMatrix& parentWorld,
             const ColorXform& parentCx, int32_t clipLayer) {
    if (!node.visible) return;
    const FixedMatrix world = worldOf(node, parentWorld);
    ColorXform cx = parentCx;
    cxformConcat(cx, node.cxform);
    const RenderSink& sink = s.tree.sink;
    if (rectOverlaps(node.drawnBounds, s.clip)) {
        if (sink.drawNode) sink.drawNode(sink.context, node, world, cx, clipLayer);
        node.drawn = 1;
    }
    drawRange(s, node.firstChild, 0xFFFFFFFFu, world, cx, clipLayer);
}

// Draws siblings from first while their depth is at most lastDepth; a mask draws the siblings
// it covers through its layer. The masks open around the sibling being drawn are kept in a
// list, not in nested calls, so that thousands of masks over one another cannot exhaust the
// stack. Answers the first sibling not drawn.
DisplayNode* drawRange(DrawState& s, DisplayNode* first, uint32_t lastDepth,
                       const FixedMatrix& parentWorld, const ColorXform& parentCx,
                       int32_t clipLayer) {
    struct OpenMask {
        uint32_t covered;    // the last depth it masks
        int32_t layer;       // its layer, and the one around it
        int32_t outerLayer;
    };
    std::vector<OpenMask> open;
    const RenderSink& sink = s.tree.sink;
    int32_t layer = clipLayer;
    uint32_t end = lastDepth;
    DisplayNode* n = first;
    for (;;) {
        while (!open.empty() && (!n || n->depth > end)) {
            const OpenMask closing = open.back();
            open.pop_back();
            if (sink.closeClip && closing.layer != closing.outerLayer) sink.closeClip(sink.context, closing.layer);
            layer = closing.outerLayer;
            end = open.empty() ? lastDepth : open.back().covered;
        }
        if (!n || n->depth > end) return n;
        if (n->clipDepth == 0) {
            drawOne(s, *n, parentWorld, parentCx, layer);
            n = n->next;
            continue;
        }
        DisplayNode& mask = *n;
        const uint32_t covered = std::min<uint32_t>(mask.clipDepth, end);
        n = mask.next;
        if (!mask.visible) {
            // A hidden mask hides what it masks.
            while (n && n->depth <= covered) n = n->next;
            continue;
        }
        const FixedMatrix world = worldOf(mask, parentWorld);
        const int32_t inner = sink.openClip ? sink.openClip(sink.context, mask, world, layer) : layer;
        if (rectOverlaps(mask.drawnBounds, s.clip)) mask.drawn = 1;
        open.push_back({covered, inner, layer});
        layer = inner;
        end = covered;
    }
}

}  // namespace

void addDirty(DisplayTree& tree, BoundsRect rect) {
    const int32_t grow = 2 << qualityShift(tree);
    addDirtyRect(tree.dirty, rect, tree.visibleArea, grow);
}

void markAllDirty(DisplayTree& tree) {
    tree.changed = true;
    tree.root.dirty = 1;
    addDirty(tree, tree.visibleArea);
}

namespace {

int32_t roundedScale(int32_t device, int32_t area) {
    int64_t scale = ((int64_t(device) << 17) / area + 1) >> 1;
    return int32_t(std::min<int64_t>(scale, INT32_MAX));
}

int32_t roundedProduct(int32_t twips, int32_t scale) {
    return int32_t((int64_t(twips) * scale + 0x8000) >> 16);
}

}  // namespace

void layout(DisplayTree& tree, const BoundsRect& area, const BoundsRect& deviceRect,
            bool highQuality, int32_t mode) {
    const int32_t shift = qualityShift(tree);
    BoundsRect device = deviceRect;
    if (rectIsEmpty(device) || rectWidth(device) <= 0 || rectHeight(device) <= 0)
        device = BoundsRect{0, 2000, 0, 2000};
    rectScalePow2(device, shift);
    tree.visibleArea = device;

    FixedMatrix view;
    if (!rectIsEmpty(area)) {
        const int32_t areaW = std::max(rectWidth(area), 16);
        const int32_t areaH = std::max(rectHeight(area), 16);
        const int32_t devW = std::max(rectWidth(device), 16);
        const int32_t devH = std::max(rectHeight(device), 16);
        // Scales rounded to the nearest 16.16 value: truncated, 240 pixels / 4800 twips falls
        // short of 1/20 and the centred view starts one pixel in from the left and top.
        int32_t sx = roundedScale(devW, areaW);
        int32_t sy = roundedScale(devH, areaH);
        switch (mode & 0x0F) {
        case 0: sx = sy = std::min(sx, sy); break;
        case 1: sx = sy = std::max(sx, sy); break;
        case 2: break;
        case 3:
            // One pixel per 20 twips: a device unit is a pixel times the supersampling factor,
            // which is 1 whenever no supersampling is on, high quality or not.
            sx = sy = (highQuality ? 1 << shift : 1) * kFixedOne / 20;
            break;
        default: sx = sy = std::min(sx, sy); break;
        }
        auto anchor = [](int32_t lo, int32_t hi, bool first, bool last) {
            if (first) return lo;
            if (last) return hi;
            return int32_t((int64_t(lo) + hi) / 2);
        };
        const int32_t ax = anchor(area.xmin, area.xmax, mode & 0x10, mode & 0x20);
        const int32_t ay = anchor(area.ymin, area.ymax, mode & 0x40, mode & 0x80);
        const int32_t dx = anchor(device.xmin, device.xmax, mode & 0x10, mode & 0x20);
        const int32_t dy = anchor(device.ymin, device.ymax, mode & 0x40, mode & 0x80);
        view.a = sx;
        view.d = sy;
        view.tx = dx - roundedProduct(ax, sx);
        view.ty = dy - roundedProduct(ay, sy);
    }
    tree.view = view;
    tree.dirty = DirtyList{};
    markAllDirty(tree);
}

void update(DisplayTree& tree) {
    if (!tree.changed) return;
    tree.changed = false;
    const bool all = tree.root.dirty;
    tree.root.dirty = 0;
    tree.root.world = tree.view;
    for (DisplayNode* c = tree.root.firstChild; c; c = c->next) updateNode(tree, *c, tree.view, all);
}

BoundsRect render(DisplayTree& tree) {
    update(tree);
    BoundsRect changed;
    if (tree.dirty.count == 0 || !tree.frameBufferAttached) {
        clearDirtyRects(tree.dirty);
        tree.lastUpdated = changed;
        return changed;
    }
    prepareDirtyRects(tree.dirty);
    const int32_t shift = qualityShift(tree);
    const RenderSink& sink = tree.sink;
    for (int32_t i = 0; i < tree.dirty.count; ++i) {
        const BoundsRect region = tree.dirty.rects[i];
        BoundsRect pixels = region;
        if (shift > 0) {
            const int32_t round = (1 << shift) - 1;
            pixels.xmin >>= shift;
            pixels.ymin >>= shift;
            pixels.xmax = (pixels.xmax + round) >> shift;
            pixels.ymax = (pixels.ymax + round) >> shift;
        }
        rectUnion(changed, pixels);
        if (sink.beginRegion) sink.beginRegion(sink.context, pixels);
        if (sink.fillBackground) sink.fillBackground(sink.context, pixels, tree.background);
        // Objects are chosen against the whole pixels the region was rounded out to: the
        // background covers them all, and so must everything drawn over it.
        const BoundsRect aligned = shift > 0 ? BoundsRect{pixels.xmin << shift, ((pixels.xmax + 1) << shift) - 1,
                                                          pixels.ymin << shift, ((pixels.ymax + 1) << shift) - 1}
                                             : region;
        DrawState state{tree, aligned};
        drawRange(state, tree.root.firstChild, 0xFFFFFFFFu, tree.view, ColorXform{}, 0);
        const TrackedButton& tb = tree.tracked;
        if (tb.showFocus && !rectIsEmpty(tb.focusRect) && sink.drawFrame)
            sink.drawFrame(sink.context, tb.focusRect, 3 << shift, 0xFF00FFFFu);
        if (sink.flushRegion) sink.flushRegion(sink.context);
    }
    clearDirtyRects(tree.dirty);
    tree.lastUpdated = changed;
    return changed;
}
