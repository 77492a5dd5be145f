// Turns curves in device coordinates into stored monotone edges: splitting, flattening, clipping.
#pragma once

#include <cstdint>

#include "engine/core/record_pool.h"
#include "engine/graphics/edge.h"

struct SPlayer;

// Device coordinates an owner's edges may reach: within +-kEdgeNear every point is kept as it
// is; an owner reaching outside +-kEdgeFar has its edges clipped into the range.
constexpr int32_t kEdgeFar = 32000;
constexpr int32_t kEdgeNear = 16000;
inline bool reachesOutsideRange(const BoundsRect& device) {
    return !rectIsEmpty(device) && (device.xmin < -kEdgeFar || device.ymin < -kEdgeFar || device.xmax > kEdgeFar ||
                                    device.ymax > kEdgeFar);
}

struct EdgeBuilder {
    RecordPool* pool = nullptr;       // where edge records come from
    ShapeEdge** list = nullptr;       // the owner's edge list (new edges are pushed on it)
    SPlayer* player = nullptr;        // out-of-memory reports
    bool clipToRange = false;         // the owner reaches outside the range
    // Supersampled drawing (1: 2x2, 2: 4x4) works coverage out from straight pieces: curves
    // are stored as lines within half a sample of them. 0 stores curves as they are.
    int32_t flattenShift = 0;
    // Edges of an earlier build of the same owner, taken before the pool (none: the pool only).
    ShapeEdge** spareEdges = nullptr;
    bool failed = false;              // the pool ran dry: the build stops
    uint8_t rule = kRuleEvenOdd;
    FillSource* leftSource = nullptr;
    FillSource* rightSource = nullptr;
    int32_t edgeCount = 0;
    int64_t pieces = 0;               // curves looked at, splits included: the work of a build
};

// Adds a curve (or line) in device coordinates with the builder's rule and sources.
void addEdge(EdgeBuilder& builder, const QuadCurve& curve, int depth = 0);
// Frees every edge of a list.
void freeEdges(ShapeEdge*& list);
