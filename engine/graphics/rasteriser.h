// The scan converter: every object's edges of a frame region in one active edge list, the
// visible fill at each span, supersampled coverage, and the writers of the pixel formats.
#pragma once

#include <cstdint>

#include "engine/core/record_pool.h"
#include "engine/graphics/edge.h"
#include "engine/graphics/fill_source.h"
#include "engine/graphics/geometry.h"
#include "engine/graphics/surface.h"

struct SPlayer;
struct ActiveEdge;

// One pixel of a row that an edge crosses (supersampled drawing): the signed height crossed
// in it and twice the signed area of its part right of the crossing, in 1/256 sample units.
// The first eight bytes, read as one number, are the sweep's order: the column (never
// negative), then the layer from the top.
struct CoverCell {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    int32_t column;
    uint32_t layerKey;  // the layer from the top: ~layer
#else
    uint32_t layerKey;
    int32_t column;
#endif
    int32_t cover;
    int32_t area;
    FillSource* left;
    FillSource* right;  // rule 0 only
    uint8_t parity;     // even-odd rather than non-zero winding
};

// Reads count frame-buffer pixels of the current row from column x0 (the backdrop).
using BackdropReader = void (*)(Rasterizer* rasterizer, int32_t x0, int32_t count,
                                PixelColor* out);

enum : uint8_t { kQualityLow = 0, kQualityMedium = 1, kQualityHigh = 2 };

// About a second of list walking: a hostile pile of overlapping objects costs no more.
constexpr int64_t kRegionWork = int64_t(1) << 27;

struct Rasterizer {
    SPlayer* player = nullptr;       // out-of-memory reports; may be none
    uint8_t quality = kQualityLow;   // samples per axis: 1, 2 or 4
    int32_t sampleShift = 0;         // log2 of the samples per axis
    bool backdropMode = false;       // no background fill: read the frame buffer back
    bool smoothing = true;
    uint8_t ditherMode = 0;
    uint32_t objectOrder = 0;
    bool anyEdge = false;

    RenderSurface surface;
    BoundsRect pixelClip;            // pixels, [xmin, xmax) x [ymin, ymax)
    BoundsRect deviceClip;           // samples, the same half-open form

    ShapeEdge** buckets = nullptr;   // one list per sample row of deviceClip
    int32_t bucketCapacity = 0;
    ActiveEdge* activeEdges = nullptr;
    FillSource* activeFills = nullptr;  // ordered by layer, highest first
    FillSource* activeTail = nullptr;   // its last (lowest) entry
    FillSource* lastTurnedOn = nullptr; // where the next may well belong
    FillSource* topHider = nullptr;     // the topmost entry that hides what lies below it
    // Steps of edge and fill walks in the current region; past kRegionWork the region's
    // remaining rows are left as they are, and the player is told once.
    int64_t walked = 0;
    bool workReported = false;
    int32_t spanX = 0;
    CoverCell* cells = nullptr;          // the current pixel row's, kept between frames
    int32_t cellCount = 0;
    int32_t cellCapacity = 0;
    int32_t cellX = 0;                   // cell pixels blended but not yet written: from
    int32_t cellRun = 0;                 // cellX, cellRun of them, in cellWork
    uint32_t cellSeeThrough = 0;         // not 0 when one of them is not opaque
    ActiveEdge* spareEdges = nullptr;

    uint8_t* row = nullptr;          // first byte of the current pixel row
    int32_t pixelRow = 0;
    int32_t* errorRows[2] = {nullptr, nullptr};  // error diffusion: (r, g, b) per pixel + 2
    int32_t errorWidth = 0;

    RecordPool activeEdgePool;
    FillContext fills;               // tables and pools of the fill sources, current row
    SpanWriter writer = nullptr;
    BackdropReader backdropReader = nullptr;
    PixelColor work[kSpanChunk];
    PixelColor rowWork[kSpanChunk];      // one source of a partly covered span
    PixelColor cellWork[kSpanChunk];
};

void initRasterizer(Rasterizer& r, SPlayer* player);
void destroyRasterizer(Rasterizer& r);
// Chooses the writers for surface and quality and clips to pixels (none: the whole surface).
void attachSurface(Rasterizer& r, const RenderSurface& surface, const BoundsRect* pixels,
                   uint8_t quality);
void setDitherMode(Rasterizer& r, uint8_t ditherMode);
void setSmoothing(Rasterizer& r, bool smoothing);
// Starts a region: empty buckets and lists, object order 0.
void reset(Rasterizer& r);
// Adds one object's edges (a list through next) in drawing order; every source of the
// object (a list through FillSource::next) gets the object's order and the clip source.
void addObject(Rasterizer& r, ShapeEdge* edges, FillSource* sources, FillSource* clipSource);
// Paints the region and returns active edges and runs to their pools.
void render(Rasterizer& r);

// Pixel writers and backdrop readers of each format, for tests and direct use.
SpanWriter writerFor(int32_t format, uint8_t ditherMode);
BackdropReader backdropReaderFor(int32_t format);
// The reader used while no backdrop is needed: white with alpha 0.
BackdropReader emptyBackdropReader();
// Points the writers at pixel row y.
void setPixelRow(Rasterizer& r, int32_t y);
