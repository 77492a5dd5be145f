// Feeds arbitrary bytes to the shape parser as a shape body and rasterises what it makes, in
// a quality, pixel format and transform chosen by the first bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/graphics/bitmap.h"
#include "engine/graphics/edge_builder.h"
#include "engine/graphics/fill_source.h"
#include "engine/graphics/rasteriser.h"
#include "engine/graphics/shape_parser.h"
#include "engine/graphics/surface.h"

namespace {

// A small bitmap of one of the decoded layouts (picked by two bits of the mode byte): 32-bit,
// 8-bit indexed, RGB555 or 4-bit palette. The palettes hold fewer real entries than the
// indexes reach, and some translucent ones.
DecodedBitmap* smallBitmap(uint8_t layout) {
    // Layout is the top three bits of the mode byte: the low two index this table and the third
    // sets hasAlpha for the palette types. Mode 0xA0 gives layout 5, an indexed bitmap with alpha.
    static const uint8_t kTypes[4] = {kBitmapArgb, kBitmapIndexed, kBitmapRgb555, kBitmap4Bit};
    const uint8_t type = kTypes[layout & 3];
    DecodedBitmap* b = newDecodedBitmap();
    if (!b || !allocateBitmapPixels(*b, type, 3, 2)) return b;
    b->type = type;
    if (type == kBitmapIndexed || type == kBitmap4Bit) {
        if (!allocateBitmapPalette(*b, 5)) return b;
        // The five colours start at palette[1] and leave palette[0] as the allocator made it.
        // Their top byte climbs 0, 60, 120, 180, 240, so the first is fully transparent and none
        // is fully opaque.
        uint32_t* entries = b->palette + 1;
        for (int i = 0; i < 5; ++i) entries[i] = uint32_t(i * 60) << 24 | uint32_t(i * 50) << 8;
        b->hasAlpha = (layout & 4) != 0;
    }
    for (int i = 0; i < 6; ++i) {
        uint8_t* row = b->pixels + (i / 3) * b->rowBytes;
        const int x = i % 3;
        switch (type) {
        case kBitmapArgb: {
            uint32_t v = 0x80000000u | uint32_t(i * 40) << 16;
            std::memcpy(row + x * 4, &v, 4);
            break;
        }
        case kBitmapIndexed: row[x] = uint8_t(i * 2); break;  // 6, 8 and 10 lie past the table
        case kBitmapRgb555: {
            uint16_t v = uint16_t(0x7C00 >> i | i << 2);
            std::memcpy(row + x * 2, &v, 2);
            break;
        }
        // Two pixels share a byte, the even x in the high half, hence the |=. The largest value, 5
        // * 3 = 15, still fits four bits.
        default: row[x / 2] |= uint8_t((i * 3) << (x % 2 ? 0 : 4)); break;
        }
    }
    return b;
}

struct Lookup {
    DecodedBitmap* bitmap;
};

DecodedBitmap* findBitmap(void* context, uint16_t id) {
    // Odd ids find the bitmap and even ids find none, so a shape body reaches both outcomes
    // through its own fill ids.
    return id & 1 ? static_cast<Lookup*>(context)->bitmap : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first eight bytes are settings and the rest is the shape body, which is empty at size 8.
    if (size < 8 || size > size_t(1) << 16) return 0;
    const uint8_t mode = data[0];
    const uint8_t quality = uint8_t((mode & 3) % 3);
    static const int32_t kTags[4] = {2, 22, 32, 32};
    static const int32_t kBits[8] = {8, 12, 16, 24, 32, 16, 16, 32};
    const int32_t tag = kTags[(mode >> 2) & 3];
    const bool asClip = (mode & 0x10) != 0;
    // data[1] is shared out by bits: 0-2 the depth here, 3-4 the dither mode, 5 the backdrop mode,
    // 6 the colour transform, 7 the large translation and the real bounds.
    const int32_t bits = kBits[data[1] & 7];

    // Transform: scale, skew and translation from the next bytes (large values included).
    FixedMatrix m;
    // A zero byte still gives a usable scale: 65536 / 20 = 3276 at quality 0, doubling with each
    // quality step, so 20 shape units make about one sample. Bytes of -4 and below turn it
    // negative at quality 0 and mirror the shape.
    m.a = int32_t(int8_t(data[2])) * 1024 + ((int32_t(1) << (16 + quality)) / 20);
    m.d = int32_t(int8_t(data[3])) * 1024 + ((int32_t(1) << (16 + quality)) / 20);
    m.b = int32_t(int8_t(data[4])) * 512;
    m.c = int32_t(int8_t(data[5])) * 512;
    m.tx = int32_t(int8_t(data[6])) * (data[1] & 0x80 ? 100000 : 8);
    m.ty = int32_t(int8_t(data[7])) * 8;
    ColorXform cx;
    if (data[1] & 0x40) {
        cx.aMul = 128;
        cx.rAdd = -40;
        cxformUpdateFlags(cx);
    }

    const int32_t width = 37, height = 29;
    const int32_t bytes = bits == 12 ? 2 : bits / 8;
    std::vector<uint8_t> pixels(size_t(width * bytes) * height, 0x55);
    RenderSurface surface;
    if (!makeSurface(surface, width, height, pixels.data(), bits, width * bytes)) return 0;
    Rasterizer* raster = new Rasterizer();
    initRasterizer(*raster, nullptr);
    raster->ditherMode = uint8_t(data[1] >> 3 & 3) % 3;
    raster->backdropMode = (data[1] & 0x20) != 0;
    // The clip lies inside the 37 by 29 surface on all four sides, so clipping differs from the
    // surface's own limits.
    BoundsRect clip{2, 35, 1, 27};
    attachSurface(*raster, surface, &clip, quality);
    RecordPool edgePool, sourcePool;
    initPool(edgePool, int32_t(sizeof(ShapeEdge)), 600);
    initPool(sourcePool, int32_t(sizeof(FillSource)), 64);

    Lookup lookup{smallBitmap(uint8_t(mode >> 5))};
    ShapeEdge* edges = nullptr;
    FillSource* sources = nullptr;
    ShapeParser* parser = new ShapeParser();
    BoundsRect bounds{-40000, 40000, -40000, 40000};
    initShapeParser(*parser, data + 8, int32_t(size - 8), tag, m, cx, raster->sampleShift,
                    (data[1] & 0x80) ? bounds : BoundsRect{}, edgePool, &edges, sourcePool,
                    &sources, &raster->fills, nullptr);
    parser->findBitmap = findBitmap;
    parser->lookupContext = &lookup;
    parser->asClip = asClip;
    buildShapeEdges(*parser, true);
    // The parser hands its results over through the pointers given to initShapeParser, but
    // clipSource is its own field and must be read before the delete.
    FillSource* clipSource = parser->clipSource;
    delete parser;

    reset(*raster);
    addObject(*raster, edges, sources, nullptr);
    if (asClip && clipSource) {
        // Something drawn through the mask.
        FillSource* s = poolNew<FillSource>(sourcePool);
        if (s) {
            initSource(*s, &raster->fills);
            setSolidFill(*s, PixelColor{0, 0, 255, 255}, false);
            buildSource(*s);
            // Two vertical edges are enough to bound the box. At 150 by 200 it covers the 37 by 29
            // surface even at four samples each way (148 by 116).
            ShapeEdge* box = nullptr;
            EdgeBuilder b;
            b.pool = &edgePool;
            b.list = &box;
            b.leftSource = s;
            addEdge(b, lineCurve({0, 0}, {0, 200}));
            addEdge(b, lineCurve({150, 0}, {150, 200}));
            addObject(*raster, box, s, clipSource);
            render(*raster);
            // The edges point at s through leftSource, so they go first; then s lets go of what it
            // holds, and only then does its record return to the pool.
            freeEdges(box);
            releaseSource(*s);
            poolDelete(s);
        }
    } else {
        render(*raster);
    }
    // The outline hit test walks the same edges.
    for (ShapeEdge* e = edges; e; e = e->next) {
        QuadCurve c{{e->x0, e->y0}, {e->xc, e->yc}, {e->x1, e->y1}, e->isLine != 0};
        (void)crossings(c, Point{20, 20});
    }
    freeEdges(edges);
    freeSources(sources);
    // Bitmap fills may refer to the bitmap, so it is dropped after the sources. The pools go last
    // because the edges and sources were taken from them.
    dropBitmap(lookup.bitmap);
    destroyRasterizer(*raster);
    delete raster;
    destroyPool(edgePool);
    destroyPool(sourcePool);
    releaseSurface(surface);
    return 0;
}
