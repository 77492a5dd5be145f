// Morph shapes: a start and an end version of one shape, drawn at a ratio between them by
// interpolating every style and edge while the definition is read.
#pragma once

#include <cstdint>

#include "engine/graphics/morph_ratio.h"
#include "engine/graphics/shape_parser.h"

// The parser was prepared over the morph's data after its two bounds (initShapeParser with
// the morph's tag code). Reads the interpolated styles and feeds the interpolated edges and
// strokes to the parser's builder; false when the data or memory ran out (what was built
// stays). Frees the parser's style arrays.
bool buildMorphEdges(ShapeParser& p, uint16_t ratio);
