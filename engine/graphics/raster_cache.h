// What a display node keeps for the rasteriser: its edges and fill sources, and the transform
// they were built for.
#pragma once

#include <cstdint>

#include "engine/graphics/edge.h"
#include "engine/graphics/fill_source.h"
#include "engine/graphics/geometry.h"

struct RasterCache {
    ShapeEdge* edges = nullptr;
    FillSource* sources = nullptr;
    FillSource* clipSource = nullptr;  // a mask's clip source
    FixedMatrix matrix;
    ColorXform cxform;
    int32_t sampleShift = 0;
    bool asClip = false;
    // The node changed since the build: built again before it is drawn or hit, taking these
    // records again when it shows the same shape.
    bool stale = false;
    bool skipped = false;  // its edges did not fit the budget: drawn as nothing until it changes
};
