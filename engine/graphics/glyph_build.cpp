// Glyphs, colour sources and rectangles built straight into a node's lists.
#include "engine/graphics/glyph_build.h"

#include "engine/core/host_services.h"
#include "engine/core/record_pool.h"
#include "engine/graphics/edge_builder.h"
#include "engine/graphics/font_glyphs.h"
#include "engine/graphics/shape_parser.h"
#include "engine/graphics/stroker.h"

namespace {

// Returns null once b.failed is set, so the first failed allocation is reported and later calls
// stay silent. A new source goes to the head of the owner's list.
FillSource* newSource(GlyphBuild& b) {
    FillSource* s = b.failed ? nullptr : poolNew<FillSource>(*b.sourcePool);
    if (!s) {
        if (!b.failed && b.player) reportError(b.player, 768, 774);
        b.failed = true;
        return nullptr;
    }
    initSource(*s, b.fills);
    // The counter steps before it is masked, so the first source gets layer 1; only the stored
    // layer wraps, not nextLayer.
    s->layer = ++b.nextLayer & 0xFFFF;
    s->next = *b.sources;
    *b.sources = s;
    return s;
}

EdgeBuilder builderFor(GlyphBuild& b, FillSource* fill) {
    EdgeBuilder e;
    e.pool = b.edgePool;
    e.list = b.edges;
    e.player = b.player;
    e.rule = kRuleWinding;
    e.flattenShift = b.sampleShift;
    e.leftSource = fill;
    e.clipToRange = reachesOutsideRange(b.deviceBounds);
    return e;
}

}  // namespace

FillSource* addColourSource(GlyphBuild& b, PackedRgba colour, const ColorXform& cx) {
    if (b.asClip) {
        // Colour and cx play no part in a mask. The source is made on first use and shared
        // afterwards, its layer reset to 0.
        if (!b.clipSource && (b.clipSource = newSource(b))) {
            b.clipSource->layer = 0;
            setClipFill(*b.clipSource);
            buildSource(*b.clipSource);
        }
        return b.clipSource;
    }
    FillSource* s = newSource(b);
    if (!s) return nullptr;
    PixelColor c;
    c.red = uint16_t(colour & 0xFF);
    c.green = uint16_t((colour >> 8) & 0xFF);
    c.blue = uint16_t((colour >> 16) & 0xFF);
    c.alpha = uint16_t(colour >> 24);
    // The transform must come before premultiplying, which scales by the transformed alpha.
    cxformApply(cx, &c, 1);
    const bool transparent = c.alpha <= 254;
    if (transparent) {
        // Alpha + 1 lets a shift replace a division by 255: red 200 at alpha 127 gives 200 * 128
        // >> 8 = 100, and alpha 0 gives 0.
        const uint32_t k = uint32_t(c.alpha) + 1;
        c.red = uint16_t((c.red * k) >> 8);
        c.green = uint16_t((c.green * k) >> 8);
        c.blue = uint16_t((c.blue * k) >> 8);
    }
    setSolidFill(*s, c, transparent);
    buildSource(*s);
    return s;
}

void addGlyph(GlyphBuild& b, const CharacterDef& font, uint32_t index, const FixedMatrix& matrix,
              FillSource* fill) {
    GlyphOutline outline;
    // A null fill is accepted, so addColourSource's result can be passed on unchecked.
    if (b.failed || !fill || !glyphOutline(font, index, outline)) return;
    ShapeParser p;
    initShapeParser(p, outline.data, outline.length, 0, matrix, ColorXform{}, b.sampleShift,
                    b.deviceBounds, *b.edgePool, b.edges, *b.sourcePool, b.sources, b.fills,
                    b.player);
    p.glyphMode = true;
    // The outline brings no style table here: style 1 is set by hand, then the two 4-bit index
    // widths are read, fill before line, ahead of the edge records.
    p.fillCount = 1;
    p.fillStyles[1] = fill;
    p.fillBits = int32_t(readBits(p.reader, 4));
    p.lineBits = int32_t(readBits(p.reader, 4));
    // A false result alone is not treated as failure; only the parser's or its builder's failed
    // flag stops later additions.
    if (!buildShapeEdges(p, false) && (p.failed || p.builder.failed)) b.failed = true;
}

void addDeviceRectangle(GlyphBuild& b, const BoundsRect& device, FillSource* fill) {
    if (b.failed || !fill || rectIsEmpty(device)) return;
    EdgeBuilder e = builderFor(b, fill);
    addRectangle(e, device);
    if (e.failed) b.failed = true;
}

void addDeviceFrame(GlyphBuild& b, const BoundsRect& device, int32_t width, FillSource* fill) {
    if (b.failed || !fill || rectIsEmpty(device)) return;
    EdgeBuilder e = builderFor(b, fill);
    addFrame(e, device, width);
    if (e.failed) b.failed = true;
}

void addImageRectangle(GlyphBuild& b, const BoundsRect& device, DecodedBitmap* bitmap) {
    if (b.failed || !bitmap || rectIsEmpty(device)) return;
    FillSource* s = newSource(b);
    if (!s) return;
    // Device units to bitmap pixels in 16.16: the image's pixels are output pixels.
    FixedMatrix inverse;
    inverse.a = inverse.d = kFixedOne;
    // With sampleShift 2, xmin 40 is pixel 10, so tx is -10 in 16.16 and pixel 10 reads bitmap
    // column 0. The unsigned shift keeps negative positions well defined.
    inverse.tx = -int32_t(uint32_t(device.xmin >> b.sampleShift) << 16);
    inverse.ty = -int32_t(uint32_t(device.ymin >> b.sampleShift) << 16);
    setBitmapFill(*s, 0x41 | 0x02, bitmap, inverse, ColorXform{}, true);
    buildSource(*s);
    EdgeBuilder e = builderFor(b, s);
    e.rule = kRuleEvenOdd;
    addRectangle(e, device);
    if (e.failed) b.failed = true;
}

FixedMatrix glyphMatrix(int32_t height, int32_t x, int32_t y, const FixedMatrix& base) {
    FixedMatrix g;
    // Height / 1024 in 16.16 is height * 64: 240 gives 15360, or 0.234. The 64-bit product is
    // clamped, as heights from 33554432 on would overflow.
    const int64_t scale = int64_t(height) * 64;
    g.a = g.d = int32_t(scale > INT32_MAX ? INT32_MAX : scale < -INT32_MAX ? -INT32_MAX : scale);
    g.tx = x;
    g.ty = y;
    return matrixConcat(g, base);
}
