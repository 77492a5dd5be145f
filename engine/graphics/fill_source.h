// Fill sources: fill styles made ready for painting, and the span painters the rasteriser calls.
#pragma once

#include <cstdint>

#include "engine/core/record_pool.h"
#include "engine/graphics/geometry.h"

struct DecodedBitmap;
struct Rasterizer;
struct FillSource;
struct TagReader;
struct SPlayer;

// Writes count colours to the rasteriser's current pixel row from pixel column x0, in the
// surface's format and with its dithering. The rasteriser supplies it.
using SpanWriter = void (*)(Rasterizer* rasterizer, int32_t x0, int32_t count,
                            const PixelColor* colours);

// Paints the pixels [x0, x1) of the current row straight into the frame buffer.
using DirectPainter = void (*)(FillSource& source, int32_t x0, int32_t x1);
// Paints the pixels [x0, x1) into work (work[0] is pixel x0; at most kSpanChunk pixels):
// overwriting it when the source is opaque, blending over it when transparent.
using ComposePainter = void (*)(FillSource& source, int32_t x0, int32_t x1, PixelColor* work);
// Samples count bitmap pixels from (u, v), stepping (du, dv) (16.16 bitmap pixels), with no
// bounds checks: callers keep every sample inside the bitmap.
using SpanSampler = void (*)(const FillSource& source, int64_t u, int64_t v, int64_t du,
                             int64_t dv, int32_t count, PixelColor* out);

constexpr int32_t kSpanChunk = 256;   // longest span a compose painter is handed
constexpr int32_t kRampEntries = 257;
// A ramp record: kRampEntries words (bytes blue, green, red, alpha), then, for the loops that
// blend several pixels at once, each entry widened to kWideEntryBytes: the PixelColor and
// 256 - alpha in four 16-bit lanes (what blending it over a colour keeps of that colour).
constexpr int32_t kWideEntryBytes = 16;
constexpr int32_t kRampBytes = kRampEntries * (4 + kWideEntryBytes);
// Linear gradients that look the same on every pixel row keep, for pixel columns 0 to
// kRowBlock · kRowBlocks - 1 in blocks of kRowBlock columns, each column's colour and what
// blending it keeps, as the widened ramp entries hold them: the colours of the block's columns
// in order, then their keeps at kKeptKeeps bytes on (so that any two neighbouring columns
// blend from two loads).
constexpr int32_t kRowBlock = 256;
constexpr int32_t kKeptKeeps = kRowBlock * 8;
constexpr int32_t kKeptBlockBytes = 2 * kKeptKeeps;
constexpr int32_t kRowBlocks = 8;
constexpr int32_t kMaxGradientRecords = 8;

// What the painters need from the rasteriser; it holds one and keeps it current.
struct FillContext {
    SPlayer* player = nullptr;         // where pool exhaustion is reported
    Rasterizer* rasterizer = nullptr;  // handed back to writer
    SpanWriter writer = nullptr;       // dithering writer for sampled spans
    int32_t format = 0;                // surface format code (3, 4, 5, 6, 7, 8, 9)
    int32_t bytesPerPixel = 0;
    const uint8_t* colourMap = nullptr;  // 8-bit surfaces: 4096 cells of r << 8 | g << 4 | b
    uint8_t ditherMode = 0;
    bool smoothing = false;            // bitmap smoothing allowed

    uint8_t* row = nullptr;            // first byte of the current pixel row
    int32_t y = 0;                     // the current pixel row

    uint16_t squares[258] = {};        // i * i clamped to 0xFFFF, for radial gradients
    uint8_t bilinear[8][8][4] = {};    // smoothing weights by (u, v) fraction eighths
    RecordPool rampPool;               // gradient ramps
    RecordPool rowPool;                // kept rows, kKeptBlockBytes each
    RecordPool tablePool;              // colour-transform tables
    PixelColor scratch[kSpanChunk];    // work row of direct painters that sample
};

void initFillContext(FillContext& context, SPlayer* player);
// Frees the pools; every source built on the context must have been released first.
void destroyFillContext(FillContext& context);
// Called when a surface is attached or the settings change.
void setFillSurface(FillContext& context, Rasterizer* rasterizer, SpanWriter writer,
                    int32_t format, int32_t bytesPerPixel, const uint8_t* colourMap,
                    uint8_t ditherMode, bool smoothing);
// Called when the writers move to another pixel row.
inline void setFillRow(FillContext& context, uint8_t* row, int32_t y) {
    context.row = row;
    context.y = y;
}

enum : uint8_t { kFillSolid = 0, kFillBitmap = 1, kFillGradient = 2, kFillClip = 3 };

// Fill type bytes of the style records.
enum : uint8_t {
    kStyleSolid = 0x00,
    kStyleLinear = 0x10,
    kStyleRadial = 0x12,
    kStyleRepeatBitmap = 0x40,
    kStyleClippedBitmap = 0x41,
    kStyleRepeatBitmapHard = 0x42,   // bit 0x02: no smoothing
    kStyleClippedBitmapHard = 0x43,
};

struct GradientRecord {
    uint8_t ratio = 0;
    PackedRgba colour = 0;
};

// Four 256-entry channel tables of a colour transform, and whether colours are taken out of
// premultiplied form before the tables are applied.
struct ColorTable {
    uint8_t red[256];
    uint8_t green[256];
    uint8_t blue[256];
    uint8_t alpha[256];
    uint8_t unpremultiply;
};

struct FillSource {
    FillContext* context = nullptr;   // the rasteriser's tables, pools and current row
    FillSource* next = nullptr;       // the owning node's source list
    FillSource* activeNext = nullptr; // the rasteriser's active fill list
    FillSource* activePrev = nullptr;
    uint32_t layer = 0;               // object order << 16 | style index
    FillSource* clipLink = nullptr;   // clip source limiting this one, or none
    bool transparent = false;
    int32_t active = 0;               // on/off (rules 0, 1) or winding count (rule 2)
    uint8_t type = kFillSolid;
    bool built = false;

    DirectPainter directPainter = nullptr;
    ComposePainter composePainter = nullptr;
    int32_t paintFormat = -1;         // frame format the direct painter was chosen for

    PixelColor colour;                // premultiplied
    uint32_t pattern = 0;             // solid colour in the frame format
    uint8_t styleFlags = 0;

    GradientRecord gradient[kMaxGradientRecords];
    int32_t gradientCount = 0;
    uint8_t* ramp = nullptr;          // 257 entries of blue, green, red, alpha, then widened
    // Kept colours of pixel columns in blocks, made on first use with the matrix entries a
    // and tx below (bit k of rowBlocksMade: block k holds them).
    uint8_t* rowBlocks[kRowBlocks] = {};
    uint32_t rowBlocksMade = 0;
    int32_t rowBlocksA = 0;
    int32_t rowBlocksTx = 0;

    DecodedBitmap* bitmap = nullptr;  // one use is held from setBitmapFill to release
    int32_t bitmapRowBytes = 0;
    int32_t bitmapWidth = 0;
    int32_t bitmapHeight = 0;
    FixedMatrix matrix;               // device pixel -> bitmap 16.16, or gradient units * 256
    bool smooth = false;
    SpanSampler sampler = nullptr;
    ColorXform cxform;
    ColorTable* cxformTable = nullptr;

    // Supersampled scan state of the rasteriser: twice the area summed from the cells passed
    // in the current pixel row, the current cell's cover and area, and the fill rule.
    uint32_t coverSum = 0;
    uint32_t cellCover = 0;
    uint32_t cellArea = 0;
    bool coverParity = false;

    uint32_t sampleKey = 0xFFFFFFFF;  // (y << 16 | x) of the last sampleOne, or none
    PixelColor sampleColour;
};

// Clears the source: solid, no effect, not built.
void initSource(FillSource& source, FillContext* context);

// Configuration (the shape parser's part). Colours are given premultiplied.
void setSolidFill(FillSource& source, PixelColor colour, bool transparent);
// Keeps the first kMaxGradientRecords records; records beyond them are ignored.
void setGradientFill(FillSource& source, uint8_t styleFlags, const GradientRecord* records,
                     int32_t count, const FixedMatrix& inverse, bool transparent);
// bitmap may be none or empty: the source then paints opaque red.
void setBitmapFill(FillSource& source, uint8_t styleFlags, DecodedBitmap* bitmap,
                   const FixedMatrix& inverse, const ColorXform& cxform, bool transparent);
void setClipFill(FillSource& source);

// Chooses the painters and builds ramp and tables; a second call does nothing.
void buildSource(FillSource& source);
// Returns ramp and table to their pools and drops the bitmap use.
void releaseSource(FillSource& source);
// The premultiplied colour of one pixel (anti-aliasing path).
PixelColor sampleOne(FillSource& source, int32_t x, int32_t y);
// The gradient's colours of count pixels, each sampled from its own mapped point (as
// sampleOne samples), set into out or blended over work.
void sampleGradientPixels(FillSource& source, int32_t x, int32_t y, int32_t count,
                          PixelColor* out);
void blendGradientPixels(FillSource& source, int32_t x, int32_t y, int32_t count,
                         PixelColor* work);
// blendGradientPixels of a built linear gradient with a ramp, quicker for rows alike.
void blendLinearPixels(FillSource& source, int32_t x, int32_t y, int32_t count, PixelColor* work);
// blendGradientPixels over count copies of below, for gradients that look the same on every
// row; false where it cannot (out may then hold anything).
bool blendGradientOverColour(FillSource& source, int32_t x, int32_t count, const PixelColor& below,
                             PixelColor* out);

// Reads a gradient's record count and records: at most kMaxGradientRecords are kept, the rest
// are read and skipped so the shape records after them are read where they are.
int32_t readGradientRecords(TagReader& reader, bool withAlpha, GradientRecord* records);

// Fill matrices: the map from device pixels to the fill's own space. object maps shape twips
// to device units (already scaled by the supersampling factor); fill is the style's MATRIX;
// supersampleShift is 0, 1 or 2. Products are taken in 64 bits and saturated.
FixedMatrix bitmapFillInverse(const FixedMatrix& object, const FixedMatrix& fill,
                              int supersampleShift);
FixedMatrix gradientFillInverse(const FixedMatrix& object, const FixedMatrix& fill,
                                int supersampleShift);
