// Fill sources: configuration, building, release and single-pixel sampling.
#include "engine/graphics/fill_source.h"

#include "engine/core/host_services.h"
#include "engine/core/tag_reader.h"
#include "engine/graphics/bitmap.h"
#include "engine/graphics/fill_painters.h"
#include "engine/graphics/gradient_ramp.h"
#include "engine/graphics/painter_pixels.h"

namespace {

// Turns configured fill styles into sources the rasteriser can paint with. A source starts in
// initSource, takes a solid, gradient, bitmap or clip setting, and buildSource then picks its
// painters from the surface format held in the shared FillContext. paintersCurrent picks them
// again once that format has changed. The context also owns the pools behind ramps, kept rows and
// colour tables, so releaseSource has to run before destroyFillContext. sampleOne is the side path
// that answers for a single pixel.
constexpr int32_t kRampsPerChunk = 16;
constexpr int32_t kRowBlocksPerChunk = 16;
constexpr int32_t kTablesPerChunk = 8;

// W[i][j]: weights of (u, v), (u+1, v), (u, v+1), (u+1, v+1) for the fraction eighths i, j,
// each rounded, the largest taking up the difference so that they sum to 8.
void buildBilinear(uint8_t (&weights)[8][8][4]) {
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            // The four products add up to 64, so dividing by 8 with rounding should leave 8, but
            // rounding can miss it. For i = j = 2 the products 36, 12, 12, 4 round to 5, 2, 2, 1,
            // which is 10, and the largest drops to 3.
            int raw[4] = {(8 - i) * (8 - j), i * (8 - j), (8 - i) * j, i * j};
            int w[4], sum = 0, largest = 0;
            for (int k = 0; k < 4; ++k) {
                w[k] = (raw[k] + 4) / 8;
                sum += w[k];
                if (w[k] > w[largest]) largest = k;
            }
            w[largest] += 8 - sum;
            for (int k = 0; k < 4; ++k) weights[i][j][k] = uint8_t(w[k]);
        }
    }
}

}  // namespace

void initFillContext(FillContext& context, SPlayer* player) {
    context.player = player;
    for (int32_t i = 0; i < 258; ++i) {
        // 256 · 256 is 65536, one more than 16 bits hold, so entries 256 and 257 are both stored
        // as 65535.
        int32_t square = i * i;
        context.squares[i] = uint16_t(square > 0xFFFF ? 0xFFFF : square);
    }
    buildBilinear(context.bilinear);
    initPool(context.rampPool, kRampBytes, kRampsPerChunk);
    initPool(context.rowPool, kKeptBlockBytes, kRowBlocksPerChunk);
    initPool(context.tablePool, int32_t(sizeof(ColorTable)), kTablesPerChunk);
}

void destroyFillContext(FillContext& context) {
    destroyPool(context.rampPool);
    destroyPool(context.rowPool);
    destroyPool(context.tablePool);
}

void setFillSurface(FillContext& context, Rasterizer* rasterizer, SpanWriter writer,
                    int32_t format, int32_t bytesPerPixel, const uint8_t* colourMap,
                    uint8_t ditherMode, bool smoothing) {
    // Built sources aren't touched here. They hold the format their painters were chosen for, and
    // paintersCurrent compares it with the new one at the next direct paint.
    context.rasterizer = rasterizer;
    context.writer = writer;
    context.format = format;
    context.bytesPerPixel = bytesPerPixel;
    context.colourMap = colourMap;
    context.ditherMode = ditherMode;
    context.smoothing = smoothing;
}

void initSource(FillSource& source, FillContext* context) {
    source = FillSource();
    source.context = context;
}

void setSolidFill(FillSource& source, PixelColor colour, bool transparent) {
    source.type = kFillSolid;
    source.colour = colour;
    // An alpha below 255 forces blending even when the caller says the fill is opaque.
    source.transparent = transparent || colour.alpha < 255;
}

void setGradientFill(FillSource& source, uint8_t styleFlags, const GradientRecord* records,
                     int32_t count, const FixedMatrix& inverse, bool transparent) {
    source.type = kFillGradient;
    source.styleFlags = styleFlags;
    source.matrix = inverse;
    // A negative count or missing records becomes an empty gradient, so the copy loop below never
    // reads through a null pointer.
    if (count < 0 || !records) count = 0;
    if (count > kMaxGradientRecords) count = kMaxGradientRecords;
    source.gradientCount = count;
    source.transparent = transparent;
    for (int32_t i = 0; i < count; ++i) {
        source.gradient[i] = records[i];
        // The top byte of a packed colour is its alpha. One record that isn't opaque makes the
        // whole gradient blend, and nothing here turns that back off.
        if ((records[i].colour >> 24) < 255) source.transparent = true;
    }
}

void setBitmapFill(FillSource& source, uint8_t styleFlags, DecodedBitmap* bitmap,
                   const FixedMatrix& inverse, const ColorXform& cxform, bool transparent) {
    // Until (and unless) a bitmap with pixels is there the fill is opaque red.
    source.colour = makeColour(255, 0, 0, 255);
    source.styleFlags = styleFlags;
    source.matrix = inverse;
    source.cxform = cxform;
    source.transparent = transparent;
    // Setting the same bitmap again must not take a second use, since releaseSource drops just
    // one.
    if (source.bitmap != bitmap) {
        dropBitmap(source.bitmap);
        source.bitmap = bitmap;
        retainBitmap(bitmap);
    }
    source.type = kFillBitmap;
}

void setClipFill(FillSource& source) {
    source.type = kFillClip;
    source.transparent = true;
    // Keeps the object order in the upper half and zeroes the style index.
    source.layer &= 0xFFFF0000u;
}

namespace {

void choosePainters(FillSource& source) {
    // Recorded before the painters are built, so that paintersCurrent can tell when the surface
    // has moved to another format.
    source.paintFormat = source.context->format;
    switch (source.type) {
    case kFillSolid: buildSolidPainters(source); break;
    case kFillGradient: buildGradientPainters(source); break;
    case kFillBitmap: buildBitmapPainters(source); break;
    default: useNoPainters(source); break;
    }
}

}  // namespace

void buildSource(FillSource& source) {
    if (source.built) return;
    source.built = true;
    // Forgets the last sampled pixel, whose colour may come from an earlier configuration.
    source.sampleKey = 0xFFFFFFFFu;
    if (!source.context) {
        useNoPainters(source);
        return;
    }
    choosePainters(source);
}

bool paintersCurrent(FillSource& source) {
    if (!source.context || !source.context->row) return false;
    if (source.paintFormat != source.context->format) choosePainters(source);
    return true;
}

void releaseSource(FillSource& source) {
    if (source.ramp) poolFree(source.ramp);
    for (uint8_t*& block : source.rowBlocks) {
        poolFree(block);
        block = nullptr;
    }
    // The bits say which blocks hold colours, so they must be cleared together with the pointers.
    source.rowBlocksMade = 0;
    if (source.cxformTable) poolFree(source.cxformTable);
    source.ramp = nullptr;
    source.cxformTable = nullptr;
    dropBitmap(source.bitmap);
    source.bitmap = nullptr;
    source.built = false;
}

PixelColor sampleOne(FillSource& source, int32_t x, int32_t y) {
    uint32_t key = uint32_t(y) << 16 | (uint32_t(x) & 0xFFFF);
    // Repeated requests for the pixel asked for last are answered without sampling again.
    if (key == source.sampleKey) return source.sampleColour;
    PixelColor c;
    switch (source.type) {
    case kFillSolid: c = source.colour; break;
    case kFillGradient:
        if (source.ramp) c = gradientColourAt(source, x, y);
        break;
    case kFillBitmap: sampleBitmapSpan(source, x, y, 1, &c); break;
    default: break;
    }
    source.sampleKey = key;
    source.sampleColour = c;
    return c;
}

int32_t readGradientRecords(TagReader& reader, bool withAlpha, GradientRecord* records) {
    int32_t count = readU8(reader);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t ratio = readU8(reader);
        PackedRgba colour = readRgbPacked(reader, withAlpha);
        // Reading goes on after the array is full: a count of 10 consumes ten records and returns
        // 8.
        if (kept < kMaxGradientRecords) {
            records[kept].ratio = ratio;
            records[kept].colour = colour;
            ++kept;
        }
    }
    return kept;
}
