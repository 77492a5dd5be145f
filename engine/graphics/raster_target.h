// The player's frame-buffer context: the attached buffer, the update rectangle the host copies,
// and the rasteriser with the drawing glue the display list renders through.
#pragma once

#include <cstdint>

#include "engine/graphics/geometry.h"
#include "engine/graphics/rasteriser.h"
#include "engine/graphics/surface.h"

struct DisplayTree;
struct DisplayNode;
struct CharacterDef;

// Masks nested deeper than this clip through the outer ones up to this depth and the
// innermost one: a clip chain never grows longer, so that testing it stays cheap.
constexpr int kMaxClipLayers = 64;

// Memory for the edges, and for the fill sources and caches, of everything on stage.
constexpr int64_t kEdgeBudgetBytes = int64_t(24) << 20;
constexpr int64_t kSourceBudgetBytes = int64_t(8) << 20;

struct RasterTarget {
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;               // bits per pixel
    int32_t stride = 0;              // bytes per row
    uint8_t* address = nullptr;
    bool attached = false;
    BoundsRect pendingUpdate;        // pixels, half-open [xmin, xmax) x [ymin, ymax); empty when none
    RenderSurface surface;

    Rasterizer raster;
    uint8_t quality = kQualityHigh;  // 0, 1, 2: samples 1, 2, 4 per axis
    DisplayTree* tree = nullptr;     // where the edge and fill records come from
    // Region state: objects made for one region only (background, frames), and clip layers.
    ShapeEdge* regionEdges = nullptr;
    FillSource* regionSources = nullptr;
    // The clip source of each open mask by its nesting level (1 the outermost); the array
    // grows with the deepest nesting seen and is kept.
    FillSource** clipLayers = nullptr;
    int32_t clipLayerCapacity = 0;
    int32_t clipLayerCount = 0;
    bool regionOpen = false;
    bool overBudget = false;           // a build of this region ran out of records
    bool regionHasBackground = false;  // an opaque background covers the region
};

// Sets up the rasteriser; player receives out-of-memory reports (may be none).
void initRasterTarget(RasterTarget& target, SPlayer* player);
// Frees everything the target holds; the display tree's records must be released first.
void destroyRasterTarget(RasterTarget& target);
// Records a frame buffer. Depths 8, 12, 16, 24 and 32 are accepted; others (1 and 4 among
// them), sizes that are not positive, no address or a stride shorter than a row refuse it:
// false, and nothing is drawn until a buffer is accepted.
bool attachRasterTarget(RasterTarget& target, int32_t width, int32_t height, int32_t stride,
                        int32_t depth, uint8_t* address);
// Fills the whole buffer with an opaque colour, in the layout of its depth.
void fillRasterTarget(RasterTarget& target, PackedRgba colour);
void setRasterQuality(RasterTarget& target, uint8_t quality);
// Adds pixels (a rectangle with inclusive edges, as the display list's regions have) to the
// pending update rectangle.
void addUpdateRect(RasterTarget& target, const BoundsRect& pixels);
// The pending update rectangle, half-open (empty when none), cleared.
BoundsRect takeUpdateRect(RasterTarget& target);

// Sizes of the display tree's raster records (initDisplayTree's edge and fill record sizes).
int32_t rasterEdgeRecordSize();
int32_t rasterFillRecordSize();

// Makes the display tree draw through the target: the render sink, the raster-cache release
// and the exact hit test of shapes.
void connectDisplayTree(RasterTarget& target, DisplayTree& tree);

// The exact outline test of a shape node at a device point (sample units).
bool hitTestShape(RasterTarget& target, const DisplayNode& node, const CharacterDef& character,
                  const FixedMatrix& world, Point device);
