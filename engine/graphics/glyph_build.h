// Building glyph outlines, solid colour sources and rectangles into a display node's edge and
// source lists: what static text and edit text fields draw with.
#pragma once

#include <cstdint>

#include "engine/graphics/edge.h"
#include "engine/graphics/fill_source.h"
#include "engine/graphics/geometry.h"

struct CharacterDef;
struct RecordPool;
struct SPlayer;

struct GlyphBuild {
    RecordPool* edgePool = nullptr;
    ShapeEdge** edges = nullptr;
    RecordPool* sourcePool = nullptr;
    FillSource** sources = nullptr;      // new sources are linked here; the owner frees them
    FillContext* fills = nullptr;
    SPlayer* player = nullptr;           // out-of-memory reports
    int32_t sampleShift = 0;
    BoundsRect deviceBounds;             // of the whole node, for range clipping
    bool asClip = false;                 // a mask: every colour is the one clip source
    FillSource* clipSource = nullptr;
    uint32_t nextLayer = 0;
    bool failed = false;                 // memory ran out
};

// A solid source of colour (packed RGBA) after cx, premultiplied; the clip source for a mask.
FillSource* addColourSource(GlyphBuild& b, PackedRgba colour, const ColorXform& cx);
// The outline of a glyph of font under matrix (em square units to device units), filled with
// fill by the winding rule. A glyph the font lacks adds nothing.
void addGlyph(GlyphBuild& b, const CharacterDef& font, uint32_t index, const FixedMatrix& matrix,
              FillSource* fill);
// An axis-aligned rectangle in device units.
void addDeviceRectangle(GlyphBuild& b, const BoundsRect& device, FillSource* fill);
// A frame of a width inside a device rectangle.
void addDeviceFrame(GlyphBuild& b, const BoundsRect& device, int32_t width, FillSource* fill);
// A bitmap covering a device rectangle, one bitmap pixel per device pixel (sample units are
// scaled back), clipped to the rectangle.
void addImageRectangle(GlyphBuild& b, const BoundsRect& device, struct DecodedBitmap* bitmap);

// Glyph matrix for a text height in twips (height / 1024 on both axes) at (x, y) twips,
// followed by base.
FixedMatrix glyphMatrix(int32_t height, int32_t x, int32_t y, const FixedMatrix& base);
