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

    Point local;                         // pen in twips
    Point device;                        // pen in device units
    bool failed = false;                 // memory ran out: the build stops

    EdgeBuilder builder;
    Stroker stroker;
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

// Frees a source list (releasing each source) built by a parser.
void freeSources(FillSource*& list);
