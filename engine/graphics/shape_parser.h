// Reads shape definitions (style arrays and shape records) into device-space edges and fill
// sources, transformed while they are read.
#pragma once

#include <cstdint>

#include "engine/core/record_pool.h"
#include "engine/core/tag_reader.h"
#include "engine/graphics/edge_builder.h"
#include "engine/graphics/fill_source.h"
#include "engine/graphics/stroker.h"

struct SPlayer;
struct DecodedBitmap;

// Finds the decoded bitmap of a character id (decoding it first if needed); none when the id
// names no bitmap.
using BitmapLookup = DecodedBitmap* (*)(void* context, uint16_t id);

constexpr int32_t kInlineStyles = 256;

struct LineStyle {
    FillSource* source = nullptr;
    int32_t width = 0;  // device units
    int64_t width256 = 0;  // the same in 1/256 device units
};

struct ShapeParser {
    TagReader reader;
    SPlayer* player = nullptr;
    FillContext* fills = nullptr;        // the rasteriser's fill context, for new sources
    RecordPool* sourcePool = nullptr;
    FillSource** sourceList = nullptr;   // new sources are linked here (the owner frees them)
    BitmapLookup findBitmap = nullptr;
    void* lookupContext = nullptr;

    FixedMatrix matrix;                  // shape twips to device units
    ColorXform cxform;
    uint16_t ratio = 0;
    bool hasAlpha = false;
    int32_t sampleShift = 0;             // 0, 1, 2 for 1, 2, 4 samples per pixel
    bool asClip = false;                 // a mask: every fill becomes the clip source
    FillSource* clipSource = nullptr;
    bool glyphMode = false;

    int32_t fillCount = 0;
    int32_t lineCount = 0;
    int32_t styleBase = 0;
    FillSource* inlineFills[kInlineStyles + 1] = {};
    LineStyle inlineLines[kInlineStyles + 1] = {};
    FillSource** fillStyles = inlineFills;
    LineStyle* lineStyles = inlineLines;
    int32_t fillBits = 0;
    int32_t lineBits = 0;
    uint32_t fill0Index = 0, fill1Index = 0, lineIndex = 0;

    // Sources of an earlier build of the same owner, in the order they were made, taken before
    // the pool; a gradient ramp of the one taken last waits for a gradient of the same colours.
    FillSource** spareSources = nullptr;
    uint8_t* spareRamp = nullptr;
    GradientRecord spareGradient[kMaxGradientRecords];
    int32_t spareGradientCount = 0;

    Point local;                         // pen in twips
    Point device;                        // pen in device units
    bool failed = false;                 // memory ran out: the build stops

    EdgeBuilder builder;
    Stroker stroker;
};

// A fill style as its record reads, before the parser's matrix and colour transform.
struct FillStyleRecord {
    uint8_t type = 0;
    uint16_t bitmapId = 0;
    int32_t gradientCount = 0;
    PixelColor colour;                   // solid fills; alpha 255 where colours have none
    FixedMatrix fill;                    // gradients and bitmaps
    GradientRecord gradient[kMaxGradientRecords];
};

struct LineStyleRecord {
    uint16_t width = 0;                  // twips
    PixelColor colour;
    bool strokesLines = false;           // in a kept outline: a straight edge is stroked with it
};

enum : uint8_t { kRecordLine = 0, kRecordCurve = 1, kRecordStyle = 2, kRecordEnd = 3 };

// One shape record as it reads, with its points where the pen stands after each move (twips).
struct ShapeRecord {
    uint8_t type = kRecordEnd;
    uint8_t flags = 0;                   // of a style change: 1 move, 2 fill0, 4 fill1, 8 line, 16 new styles
    Point a;                             // a line's end, a curve's control point, a move's target
    Point b;                             // a curve's anchor
    uint32_t fill0 = 0, fill1 = 0, line = 0;
};

// Prepares a parser over data (the bytes after the shape's bounds up to its tag's end).
// devBounds: the shape's bounds in device units (empty when unknown), for range clipping.
void initShapeParser(ShapeParser& p, const uint8_t* data, int32_t length, int32_t tagCode,
                     const FixedMatrix& matrix, const ColorXform& cxform, int32_t sampleShift,
                     const BoundsRect& devBounds, RecordPool& edgePool, ShapeEdge** edgeList,
                     RecordPool& sourcePool, FillSource** sourceList, FillContext* fills,
                     SPlayer* player);
// Frees heap style arrays.
void finishShapeParser(ShapeParser& p);

// Reads styles (when withStyles) and every record, adding edges; false when memory ran out
// (what was built stays).
bool buildShapeEdges(ShapeParser& p, bool withStyles);
bool readStyles(ShapeParser& p);
// 0 after an edge (curve filled in device units), 128 at the end record, else the flags of a
// style-change record.
int32_t readShapeRecord(ShapeParser& p, QuadCurve& curve);
// The movement of a straight edge record whose field width is bits: both parts, or only the
// vertical or the horizontal one, as its flags say.
void readStraightEdge(TagReader& r, int bits, int32_t& dx, int32_t& dy);

// A new fill source of the layer, linked on the parser's list; none (failed set) when the pool
// ran dry.
FillSource* newShapeSource(ShapeParser& p, uint32_t layer);
// The clip source of a mask: one for the whole shape, transparent, layer 0.
FillSource* clipSourceOf(ShapeParser& p);
// A style colour under the parser's colour transform, premultiplied; transparent when alpha
// is below 255.
PixelColor shapeColour(ShapeParser& p, PixelColor c, bool& transparent);
// A colour transform that can make opaque colours transparent.
bool cxformFades(const ColorXform& cx);

// Reads a style count (one byte, 255 announcing a 16-bit count), bounded by what the bytes left
// could hold.
int32_t readStyleCount(TagReader& r);
void readFillRecord(TagReader& r, bool hasAlpha, FillStyleRecord& fill);
void readLineRecord(TagReader& r, bool hasAlpha, LineStyleRecord& line);
// Reads one shape record; pen is the position in twips, moved by it. Answers what
// readShapeRecord does: 0 after an edge, 128 at the end, else the style-change flags (the new
// styles of flag 16 follow, from the next whole byte).
int32_t readRecordFields(TagReader& r, int32_t fillBits, int32_t lineBits, Point& pen,
                         ShapeRecord& record);

// The steps of a build shared by parsing and by kept outlines.
// A new style array of count entries, index 0 none; false when memory ran out (failed set,
// that array's count 0).
bool openFillStyles(ShapeParser& p, int32_t count);
bool openLineStyles(ShapeParser& p, int32_t count);
// Makes style i of the current arrays from its record.
void placeFillStyle(ShapeParser& p, int32_t i, const FillStyleRecord& fill);
void placeLineStyle(ShapeParser& p, int32_t i, const LineStyleRecord& line);
// Moves the pen to the record's points in device units (the curve of an edge record), and takes
// its style selections. New styles are the caller's, then selectNewStyles.
void takeRecordFields(ShapeParser& p, const ShapeRecord& record, QuadCurve& curve);
// After new style arrays: selections not given with them start over.
void selectNewStyles(ShapeParser& p, int32_t flags);
// Acts on a record readShapeRecord answered kind for; false at the end record.
bool takeShapeRecord(ShapeParser& p, int32_t kind, const QuadCurve& curve);
// Ends an open stroke and frees the style arrays; whether nothing ran out.
bool finishShapeBuild(ShapeParser& p);

// Frees a source list (releasing each source) built by a parser.
void freeSources(FillSource*& list);
