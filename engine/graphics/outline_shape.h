// A shape's outline kept as its records read (styles and points in twips), so that a shape
// drawn under a new matrix is built again without reading its bytes.
#pragma once

#include <cstdint>

#include "engine/graphics/shape_parser.h"

struct CharacterDef;
struct LoadedMovie;

// What the kept outlines of one movie may take together; past it shapes are read each time.
constexpr int64_t kMovieOutlineBudget = int64_t(16) << 20;

// The styles of one style group: counts, and where their records start in the outline's lists.
struct OutlineStyles {
    int32_t fillCount = 0;
    int32_t lineCount = 0;
    int32_t firstFill = 0;
    int32_t firstLine = 0;
};

// One block of memory: this header, then the lists.
struct ShapeOutline {
    LoadedMovie* movie = nullptr;   // whose budget it counts against
    int64_t bytes = 0;
    int32_t groupCount = 0;         // the first group, then one per new-styles record in order
    int32_t fillCount = 0;
    int32_t lineCount = 0;
    int32_t recordCount = 0;        // up to and with the end record
    BoundsRect reach;               // every point the records name (twips); empty when none
    bool startsAtOrigin = false;    // an edge comes before the first move: it starts at device 0, 0
    bool strokesLines = false;      // a straight edge is drawn while a line style is chosen
    bool hasBitmapFill = false;
    int32_t widestLine = 0;         // twips
    OutlineStyles* groups = nullptr;
    FillStyleRecord* fills = nullptr;
    LineStyleRecord* lines = nullptr;
    ShapeRecord* records = nullptr;
};

// The outline of shape data (the bytes after the bounds), or none when the data ends before its
// end record, it would take more than budget bytes, or memory runs out.
ShapeOutline* readShapeOutline(const uint8_t* data, int32_t length, int32_t tagCode, int64_t budget);
void freeShapeOutline(ShapeOutline* outline);

// A shape character's kept outline, read on first use; none for other characters and for shapes
// whose outline is not kept (they are read from their bytes each time).
const ShapeOutline* keptOutline(const CharacterDef& shape);

// Whether the edges the outline builds under `to` are those it built under `from` moved by
// whole device units (by): the two matrices differ only in their translation, every point and
// its line lies well inside the edge range under both, neither clips to the range (declared: the
// shape's bounds), no edge starts at the device origin, and with samples no straight line is
// stroked at a width that snaps lines along the pixel grid onto it, unless the move keeps the
// grid.
bool movesWhole(const ShapeOutline& outline, const FixedMatrix& from, const FixedMatrix& to,
                int32_t sampleShift, const BoundsRect& declared, Point& by);
void moveEdges(ShapeEdge* edges, Point by);
// Gives the sources built from the outline (a whole build, not a mask; newest first, as built)
// the fill matrices of a new object matrix; false, changing nothing, when they are not such a
// list or a bitmap fills.
bool moveSources(FillSource* sources, const ShapeOutline& outline, const FixedMatrix& to,
                 int32_t sampleShift);

// Builds edges and sources from a kept outline as buildShapeEdges does from the bytes, into a
// parser prepared by initShapeParser: the same edges, sources and failures.
bool buildOutlineEdges(ShapeParser& p, const ShapeOutline& outline);
