// The frame-buffer context: attaching, filling and update rectangles, and the drawing glue
// through which the display list renders its regions.
#include "engine/graphics/raster_target.h"

#include <algorithm>
#include <cstring>

#include "engine/core/dictionary.h"
#include "engine/core/display_tree.h"
#include "engine/core/host_services.h"
#include "engine/core/loaded_movie.h"
#include "engine/core/player.h"
#include "engine/graphics/bitmap.h"
#include "engine/graphics/bitmap_character.h"
#include "engine/graphics/morph_shape.h"
#include "engine/graphics/outline_shape.h"
#include "engine/graphics/raster_cache.h"
#include "engine/graphics/edit_text.h"
#include "engine/graphics/shape_parser.h"
#include "engine/graphics/static_text.h"
#include "engine/graphics/stroker.h"

static_assert(sizeof(RasterCache) <= sizeof(FillSource), "caches share the fill pool");

namespace {

PixelColor opaqueColour(PackedRgba c) {
    return {uint16_t((c >> 16) & 0xFF), uint16_t((c >> 8) & 0xFF), uint16_t(c & 0xFF), 255};
}

int32_t shiftOf(const RasterTarget& t) { return t.raster.sampleShift; }

// ---- pools ----

bool poolsUsable(const RasterTarget& t) { return t.tree != nullptr; }

int32_t blocksWithin(int64_t bytes, const RecordPool& pool) {
    const int64_t block = int64_t(pool.recordSize + int32_t(sizeof(void*))) * std::max(pool.perBlock, 1);
    return int32_t(std::clamp<int64_t>(bytes / block, 1, INT32_MAX));
}

void ensurePool(RecordPool& pool, int32_t size, int32_t perBlock) {
    if (pool.recordSize >= size) return;
    if (pool.inUse == 0) {
        destroyPool(pool);
        initPool(pool, size, perBlock);
    }
}

// ---- caches ----

void freeCache(RasterCache*& cache) {
    if (!cache) return;
    freeEdges(cache->edges);
    freeSources(cache->sources);
    poolDelete(cache);
    cache = nullptr;
}

struct LookupContext {
    SPlayer* player;
    const CharacterDef* shape;
};

DecodedBitmap* findBitmapOf(void* context, uint16_t id) {
    const LookupContext* c = static_cast<const LookupContext*>(context);
    if (!c->shape || !c->shape->owner) return nullptr;
    CharacterDef* def = findCharacter(*c->shape->owner, id);
    if (!def || def->kind != kBitmapKind) return nullptr;
    return decodeBitmap(c->player, *def);
}

bool isShape(const CharacterDef* c) {
    return c && (c->kind == kShapeKind || c->kind == kMorphKind) && c->body;
}
bool isText(const CharacterDef* c) { return c && (c->kind == kTextKind || c->kind == kEditTextKind); }

// Records of a shape's last build, taken again by its next one, so that rebuilding a moving
// shape takes little from the pools; what is left over goes back when the build is done.
struct SpareRecords {
    ShapeEdge* edges = nullptr;
    FillSource* sources = nullptr;  // in the order they were made
    SpareRecords() = default;
    SpareRecords(const SpareRecords&) = delete;
    SpareRecords& operator=(const SpareRecords&) = delete;
    ~SpareRecords() {
        freeEdges(edges);
        freeSources(sources);
    }
};

// Takes the records out of a cache; the sources' list is turned to the order they were made.
void takeSpares(RasterCache& cache, SpareRecords& spares) {
    spares.edges = cache.edges;
    cache.edges = nullptr;
    FillSource* made = nullptr;
    for (FillSource* s = cache.sources; s;) {
        FillSource* n = s->next;
        s->next = made;
        made = s;
        s = n;
    }
    spares.sources = made;
    cache.sources = nullptr;
    cache.clipSource = nullptr;
}

// The edges and fill sources of a shape under a world transform; answers the clip source.
// A morph is drawn at the node's ratio. built is cleared when records ran out (the budget or
// memory) and what was built is partial.
FillSource* buildEdges(RasterTarget& t, const CharacterDef& def, uint16_t ratio,
                       const FixedMatrix& world, const ColorXform& cx, bool asClip,
                       ShapeEdge*& edges, FillSource*& sources, bool& built,
                       SpareRecords* spares = nullptr) {
    // On the stack: rebuilding a moving shape every frame must not touch the heap.
    ShapeParser parser;
    const bool morph = def.kind == kMorphKind;
    const BoundsRect bounds = morph ? morphBounds(def.bounds, def.endBounds, ratio) : def.bounds;
    initShapeParser(parser, def.body, def.bodyLength, def.tagCode, world, cx, shiftOf(t),
                    transformRect(world, bounds), t.tree->edgePool, &edges,
                    t.tree->fillPool, &sources, &t.raster.fills, t.raster.player);
    LookupContext lookup{t.raster.player, &def};
    parser.findBitmap = findBitmapOf;
    parser.lookupContext = &lookup;
    parser.asClip = asClip;
    if (spares) {
        parser.spareSources = &spares->sources;
        parser.builder.spareEdges = &spares->edges;
    }
    if (morph) buildMorphEdges(parser, ratio);
    else if (const ShapeOutline* outline = keptOutline(def)) buildOutlineEdges(parser, *outline);
    else buildShapeEdges(parser, true);
    // Only running out of records leaves an object out; malformed data draws what it reads.
    built = !parser.failed && !parser.builder.failed;
    return parser.clipSource;
}

// A shape that only moved, by whole units, keeps its edges moved with it (the same edges a
// build would make) and its sources with their fill matrices moved.
bool movedWhole(RasterTarget& t, DisplayNode& node, RasterCache& cache, const FixedMatrix& world,
                const ColorXform& cx, bool asClip) {
    if (cache.skipped || asClip || cache.asClip || t.overBudget || cache.sampleShift != shiftOf(t) ||
        !cxformEqual(cache.cxform, cx) || !node.character || node.character->kind != kShapeKind)
        return false;
    const ShapeOutline* outline = node.character->shape.outline;
    Point by;
    if (!outline || !movesWhole(*outline, cache.matrix, world, cache.sampleShift, node.character->bounds, by) ||
        !moveSources(cache.sources, *outline, world, cache.sampleShift))
        return false;
    moveEdges(cache.edges, by);
    cache.matrix = world;
    cache.stale = false;
    return true;
}

// Builds (or finds current) the node's edges for a world transform.
RasterCache* cacheFor(RasterTarget& t, DisplayNode& node, const FixedMatrix& world,
                      const ColorXform& cx, bool asClip) {
    RasterCache* cache = node.rasterCache;
    int32_t shift = shiftOf(t);
    SpareRecords spares;
    if (cache && (cache->stale || !matrixApproxEqual(cache->matrix, world, 0) || !cxformEqual(cache->cxform, cx) ||
                  cache->sampleShift != shift || cache->asClip != asClip)) {
        if (movedWhole(t, node, *cache, world, cx, asClip)) return cache;
        if (isShape(node.character)) takeSpares(*cache, spares);
        freeCache(node.rasterCache);
        cache = nullptr;
    }
    if (cache) return cache;
    if (!poolsUsable(t) || (!isShape(node.character) && !isText(node.character))) return nullptr;
    cache = poolNew<RasterCache>(t.tree->fillPool);
    if (!cache) {
        if (t.raster.player) reportError(t.raster.player, 768, 774);
        return nullptr;
    }
    cache->matrix = world;
    cache->cxform = cx;
    cache->sampleShift = shift;
    cache->asClip = asClip;
    if (t.overBudget) {
        // A build of this region ran out of records already: later objects are not tried.
        cache->skipped = true;
        node.rasterCache = cache;
        return cache;
    }
    const CharacterDef& def = *node.character;
    if (isText(&def)) {
        GlyphBuild glyphs{&t.tree->edgePool, &cache->edges, &t.tree->fillPool, &cache->sources,
                          &t.raster.fills, t.raster.player, shift, transformRect(world, def.bounds),
                          asClip};
        if (def.kind == kTextKind) buildTextEdges(glyphs, def, world, cx);
        else buildEditTextEdges(glyphs, node, world, cx);
        cache->clipSource = glyphs.clipSource;
    } else {
        bool built = true;
        cache->clipSource = buildEdges(t, def, node.ratio, world, cx, asClip, cache->edges, cache->sources, built,
                                       &spares);
        if (!built) {
            // The object is left out whole rather than drawn in part, and not built again
            // every frame until it changes.
            freeEdges(cache->edges);
            freeSources(cache->sources);
            cache->clipSource = nullptr;
            cache->skipped = true;
            t.overBudget = true;
        }
    }
    node.rasterCache = cache;
    return cache;
}

// ---- region objects (background, frames, empty masks) ----

FillSource* regionSource(RasterTarget& t) {
    FillSource* s = poolNew<FillSource>(t.tree->fillPool);
    if (!s) {
        if (t.raster.player) reportError(t.raster.player, 768, 774);
        return nullptr;
    }
    initSource(*s, &t.raster.fills);
    return s;
}

void addRegionObject(RasterTarget& t, ShapeEdge* edges, FillSource* source, FillSource* clip) {
    // The object's records join the region lists after it was added.
    addObject(t.raster, edges, source, clip);
    ShapeEdge* last = edges;
    while (last && last->next) last = last->next;
    if (last) {
        last->next = t.regionEdges;
        t.regionEdges = edges;
    }
    if (source) {
        source->next = t.regionSources;
        t.regionSources = source;
    }
}

void addSolidRect(RasterTarget& t, const BoundsRect& device, PackedRgba colour, int32_t frameWidth) {
    FillSource* s = regionSource(t);
    if (!s) return;
    PixelColor c = opaqueColour(colour);
    uint32_t alpha = colour >> 24;
    bool transparent = alpha < 255;
    if (transparent) {
        c.alpha = uint16_t(alpha);
        c.red = uint16_t((c.red * (alpha + 1)) >> 8);
        c.green = uint16_t((c.green * (alpha + 1)) >> 8);
        c.blue = uint16_t((c.blue * (alpha + 1)) >> 8);
    }
    setSolidFill(*s, c, transparent);
    buildSource(*s);
    ShapeEdge* edges = nullptr;
    EdgeBuilder b;
    b.pool = &t.tree->edgePool;
    b.list = &edges;
    b.player = t.raster.player;
    b.rule = kRuleWinding;
    b.leftSource = s;
    if (frameWidth > 0) addFrame(b, device, frameWidth);
    else addRectangle(b, device);
    s->next = nullptr;
    addRegionObject(t, edges, s, nullptr);
}

FillSource* clipOfLayer(const RasterTarget& t, int32_t layer) {
    return layer > 0 && layer <= t.clipLayerCount ? t.clipLayers[layer] : nullptr;
}

// Room for the clip source of nesting level `level`; false when memory runs out.
bool reserveClipLayer(RasterTarget& t, int32_t level) {
    if (level < t.clipLayerCapacity) return true;
    int32_t capacity = std::max(2 * t.clipLayerCapacity, kMaxClipLayers + 1);
    while (capacity <= level) capacity *= 2;
    void* grown = hostAlloc(sizeof(FillSource*) * size_t(capacity));
    if (!grown) {
        if (t.raster.player) reportError(t.raster.player, 768, 774);
        return false;
    }
    FillSource** layers = static_cast<FillSource**>(grown);
    for (int32_t i = 0; i < capacity; ++i) layers[i] = i < t.clipLayerCapacity ? t.clipLayers[i] : nullptr;
    hostFree(t.clipLayers);
    t.clipLayers = layers;
    t.clipLayerCapacity = capacity;
    return true;
}

// ---- the render sink ----

// The display list's rectangles have inclusive edges; the rasteriser clips half-open.
BoundsRect halfOpen(const BoundsRect& inclusive) {
    if (rectIsEmpty(inclusive)) return inclusive;
    BoundsRect r = inclusive;
    if (r.xmax < INT32_MAX) ++r.xmax;
    if (r.ymax < INT32_MAX) ++r.ymax;
    return r;
}

void sinkBeginRegion(void* context, const BoundsRect& region) {
    RasterTarget& t = *static_cast<RasterTarget*>(context);
    if (!t.attached) return;
    if (t.tree) t.quality = t.tree->qualityMode;
    BoundsRect pixels = halfOpen(region);
    attachSurface(t.raster, t.surface, &pixels, t.quality);
    reset(t.raster);
    t.clipLayerCount = 0;
    t.overBudget = false;
    t.regionOpen = true;
    t.regionHasBackground = false;
}

void sinkFillBackground(void* context, const BoundsRect& region, PackedRgba colour) {
    RasterTarget& t = *static_cast<RasterTarget*>(context);
    if (!t.regionOpen || !poolsUsable(t)) return;
    BoundsRect pixels = rectIntersect(halfOpen(region), t.raster.pixelClip);
    if (rectIsEmpty(pixels)) return;
    int32_t s = shiftOf(t);
    BoundsRect device{pixels.xmin << s, pixels.xmax << s, pixels.ymin << s, pixels.ymax << s};
    addSolidRect(t, device, colour, 0);
    if ((colour >> 24) == 255) t.regionHasBackground = true;
}

void sinkDrawNode(void* context, DisplayNode& node, const FixedMatrix& world, const ColorXform& cx,
                  int32_t clipLayer) {
    RasterTarget& t = *static_cast<RasterTarget*>(context);
    if (!t.regionOpen) return;
    RasterCache* cache = cacheFor(t, node, world, cx, false);
    if (cache && !cache->skipped) addObject(t.raster, cache->edges, cache->sources, clipOfLayer(t, clipLayer));
}

int32_t sinkOpenClip(void* context, DisplayNode& mask, const FixedMatrix& world,
                     int32_t outerLayer) {
    RasterTarget& t = *static_cast<RasterTarget*>(context);
    const int32_t level = outerLayer + 1;
    if (!t.regionOpen || !reserveClipLayer(t, level)) return outerLayer;
    // Past the deepest chain, a mask clips inside the outer masks up to that depth only.
    FillSource* outer = clipOfLayer(t, std::min(outerLayer, kMaxClipLayers - 1));
    RasterCache* cache = cacheFor(t, mask, world, ColorXform{}, true);
    FillSource* clip = cache && !cache->skipped ? cache->clipSource : nullptr;
    if (clip) {
        addObject(t.raster, cache->edges, cache->sources, outer);
    } else if (poolsUsable(t)) {
        // A mask with no area: a clip source that never becomes active hides what it masks.
        clip = regionSource(t);
        if (!clip) return outerLayer;
        setClipFill(*clip);
        buildSource(*clip);
        clip->next = nullptr;
        addRegionObject(t, nullptr, clip, outer);
    } else {
        return outerLayer;
    }
    t.clipLayerCount = level;
    t.clipLayers[level] = clip;
    return level;
}

// Masks close innermost first: the mask around this one is the innermost again.
void sinkCloseClip(void* context, int32_t layer) {
    RasterTarget& t = *static_cast<RasterTarget*>(context);
    if (layer > 0 && layer <= t.clipLayerCount) t.clipLayerCount = layer - 1;
}

void sinkDrawFrame(void* context, const BoundsRect& device, int32_t width, PackedRgba colour) {
    RasterTarget& t = *static_cast<RasterTarget*>(context);
    if (!t.regionOpen || !poolsUsable(t)) return;
    addSolidRect(t, device, colour, width);
}

void freeRegionObjects(RasterTarget& t) {
    freeEdges(t.regionEdges);
    freeSources(t.regionSources);
}

void sinkFlushRegion(void* context) {
    RasterTarget& t = *static_cast<RasterTarget*>(context);
    if (!t.regionOpen) return;
    if (!t.regionHasBackground && !t.raster.backdropMode) {
        t.raster.backdropMode = true;  // it stays set
        attachSurface(t.raster, t.surface, &t.raster.pixelClip, t.quality);
    }
    render(t.raster);
    freeRegionObjects(t);
    t.clipLayerCount = 0;
    t.regionOpen = false;
}

void hookFreeCache(void*, DisplayNode& node) { freeCache(node.rasterCache); }

void hookStaleCache(void*, DisplayNode& node) {
    if (node.rasterCache) node.rasterCache->stale = true;
}

// The hooks share one context with other parts of the player, so the target is found from
// the node's player when there is one.
bool hookHit(void* context, const DisplayNode& node, const CharacterDef& character,
             const FixedMatrix& world, Point device) {
    RasterTarget* target = node.tree && node.tree->player ? &node.tree->player->raster
                                                          : static_cast<RasterTarget*>(context);
    if (!target) return false;
    RasterTarget& t = *target;
    if (character.kind == kShapeKind || character.kind == kMorphKind)
        return hitTestShape(t, node, character, world, device);
    return rectContains(transformRect(world, character.bounds), device);
}

}  // namespace

void initRasterTarget(RasterTarget& target, SPlayer* player) {
    initRasterizer(target.raster, player);
    setRasterQuality(target, target.quality);
}

void destroyRasterTarget(RasterTarget& target) {
    if (target.tree) freeRegionObjects(target);
    hostFree(target.clipLayers);
    target.clipLayers = nullptr;
    target.clipLayerCapacity = 0;
    destroyRasterizer(target.raster);
    releaseSurface(target.surface);
    target.attached = false;
}

bool attachRasterTarget(RasterTarget& target, int32_t width, int32_t height, int32_t stride,
                        int32_t depth, uint8_t* address) {
    RenderSurface surface;
    if (!makeSurface(surface, width, height, address, depth, stride)) {
        releaseSurface(target.surface);
        target.attached = false;
        return false;
    }
    releaseSurface(target.surface);
    target.surface = surface;
    target.width = width;
    target.height = height;
    target.depth = depth;
    target.stride = stride;
    target.address = address;
    target.attached = true;
    attachSurface(target.raster, target.surface, nullptr, target.quality);
    return true;
}

void fillRasterTarget(RasterTarget& target, PackedRgba colour) {
    if (!target.attached) return;
    SpanWriter write = writerFor(target.surface.format, 0);
    if (!write) return;
    PixelColor* row = target.raster.work;
    PixelColor c = opaqueColour(colour);
    for (int32_t i = 0; i < kSpanChunk; ++i) row[i] = c;
    for (int32_t y = 0; y < target.height; ++y) {
        setPixelRow(target.raster, y);
        for (int32_t x = 0; x < target.width; x += kSpanChunk)
            write(&target.raster, x, std::min(kSpanChunk, target.width - x), row);
    }
}

void setRasterQuality(RasterTarget& target, uint8_t quality) {
    target.quality = quality > uint8_t(kQualityHigh) ? uint8_t(kQualityHigh) : quality;
    setDitherMode(target.raster, target.quality == kQualityLow ? 1 : 2);
    if (target.attached) attachSurface(target.raster, target.surface, nullptr, target.quality);
}

void addUpdateRect(RasterTarget& target, const BoundsRect& inclusive) {
    if (rectIsEmpty(inclusive)) return;
    BoundsRect pixels = halfOpen(inclusive);
    BoundsRect clipped = pixels;
    if (target.attached) clipped = rectIntersect(pixels, BoundsRect{0, target.width, 0, target.height});
    rectUnion(target.pendingUpdate, clipped);
}

BoundsRect takeUpdateRect(RasterTarget& target) {
    BoundsRect r = target.pendingUpdate;
    rectSetEmpty(target.pendingUpdate);
    return r;
}

int32_t rasterEdgeRecordSize() { return int32_t(sizeof(ShapeEdge)); }
int32_t rasterFillRecordSize() { return int32_t(sizeof(FillSource)); }

void connectDisplayTree(RasterTarget& target, DisplayTree& tree) {
    target.tree = &tree;
    ensurePool(tree.edgePool, rasterEdgeRecordSize(), kEdgesPerBlock);
    ensurePool(tree.fillPool, rasterFillRecordSize(), kFillsPerBlock);
    // The budget for what the display list builds to draw: past it objects are left out.
    tree.edgePool.blockLimit = blocksWithin(kEdgeBudgetBytes, tree.edgePool);
    tree.fillPool.blockLimit = blocksWithin(kSourceBudgetBytes, tree.fillPool);
    tree.sink.context = &target;
    tree.sink.beginRegion = sinkBeginRegion;
    tree.sink.fillBackground = sinkFillBackground;
    tree.sink.drawNode = sinkDrawNode;
    tree.sink.openClip = sinkOpenClip;
    tree.sink.closeClip = sinkCloseClip;
    tree.sink.drawFrame = sinkDrawFrame;
    tree.sink.flushRegion = sinkFlushRegion;
    if (!tree.hooks.context) tree.hooks.context = &target;
    tree.hooks.freeRasterCache = hookFreeCache;
    tree.hooks.staleRasterCache = hookStaleCache;
    tree.hooks.hitCharacter = hookHit;
}

namespace {

// Whether the point lies inside the filled area of the edges (every source is left inactive).
bool insideEdges(ShapeEdge* edges, FillSource* sources, Point device) {
    for (ShapeEdge* e = edges; e; e = e->next) {
        if (device.y < e->y0 || device.y >= e->y1) continue;
        QuadCurve c{{e->x0, e->y0}, {e->xc, e->yc}, {e->x1, e->y1}, e->isLine != 0};
        if (crossings(c, device) == 0) continue;
        switch (e->rule) {
        case kRuleBoth:
            if (e->leftSource) e->leftSource->active ^= 1;
            if (e->rightSource) e->rightSource->active ^= 1;
            break;
        case kRuleEvenOdd:
            if (e->leftSource) e->leftSource->active ^= 1;
            break;
        default:
            if (e->leftSource) e->leftSource->active += e->dir;
            break;
        }
    }
    bool hit = false;
    for (FillSource* s = sources; s; s = s->next) {
        if (s->active != 0) hit = true;
        s->active = 0;
    }
    return hit;
}

}  // namespace

bool hitTestShape(RasterTarget& target, const DisplayNode& node, const CharacterDef& character,
                  const FixedMatrix& world, Point device) {
    const uint16_t ratio = node.character == &character ? node.ratio : 0;
    const BoundsRect bounds = character.kind == kMorphKind
                                  ? morphBounds(character.bounds, character.endBounds, ratio)
                                  : character.bounds;
    if (!rectContains(transformRect(world, bounds), device)) return false;
    if (node.character != &character) {
        // A shape the node does not show (a button's hit area): its edges are not kept.
        if (!poolsUsable(target) || !isShape(&character)) return false;
        ShapeEdge* edges = nullptr;
        FillSource* sources = nullptr;
        bool built = true;
        buildEdges(target, character, 0, world, ColorXform{}, false, edges, sources, built);
        const bool hit = built && insideEdges(edges, sources, device);
        freeEdges(edges);
        freeSources(sources);
        return hit;
    }
    DisplayNode& mutableNode = const_cast<DisplayNode&>(node);
    RasterCache* cache = mutableNode.rasterCache;
    if (!cache || cache->stale || !matrixApproxEqual(cache->matrix, world, 0) ||
        cache->sampleShift != shiftOf(target))
        cache = cacheFor(target, mutableNode, world, cache ? cache->cxform : node.cxform,
                         cache ? cache->asClip : false);
    if (!cache) return false;
    return insideEdges(cache->edges, cache->sources, device);
}
