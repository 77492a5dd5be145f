// Lines drawn as filled outlines: ribbons for thin lines, offset outlines with round joins and
// caps for thick ones. Outline edges use the winding rule and the line's source.
#pragma once

#include <cstdint>

#include "engine/graphics/edge_builder.h"

constexpr int kStrokePieces = 24;  // pieces of one outline polygon at most

struct Stroker {
    EdgeBuilder* out = nullptr;
    int32_t sampleShift = 0;      // 0, 1, 2: samples per pixel 1, 2, 4
    bool open = false;
    int32_t width = 0;            // device units
    int64_t half256 = 0;          // half the width in 1/256 device units: the thick offsets
    bool thick = false;
    FillSource* source = nullptr;
    int32_t segments = 0;
    Point start, last;
    Point startDir, lastDir;      // directions of the first and the last segment
    bool hasDot = false;          // only zero-length segments so far: a dot at dotAt
    Point dotAt;
    // Thin ribbons: where the last piece ended and the first began, with the two offsets of
    // each, so that pieces turning to another axis or direction are joined without a notch.
    bool thinOpen = false;
    Point thinEnd, thinEndLo, thinEndHi;
    Point thinStart, thinStartLo, thinStartHi;
    // The pieces of the last round cap or dot drawn, about the origin: a disc is the same at
    // every centre, and one line's discs share their radius.
    int64_t discHalf256 = -1;
    int32_t discPieceCount = 0;
    QuadCurve discPieces[kStrokePieces];
};

// width256, when given, is the width in 1/256 device units, of which width is the rounded
// form: thick outlines are offset by half of it, so their drawn width does not lose the
// fraction.
void beginLine(Stroker& s, int32_t width, FillSource* source, int64_t width256 = 0);
// The device width a line of these widths is stroked with (as beginLine takes them).
int32_t strokeWidth(int32_t width, int64_t width256, int32_t sampleShift);
// Whether a stroke of that width moves its straight lines along the pixel grid onto it (onto
// pixel centres or edges), so that where such a line lies on the grid matters.
bool snapsToGrid(int32_t width, int32_t sampleShift);
void addSegment(Stroker& s, const QuadCurve& segment);
void endLine(Stroker& s);

// Filled outlines the display list draws: an axis-aligned rectangle, and a frame of a given
// width inside a rectangle; both in device units, with the winding rule.
void addRectangle(EdgeBuilder& out, const BoundsRect& r);
void addFrame(EdgeBuilder& out, const BoundsRect& r, int32_t width);
