// Seeds for fuzz_render: a mode header and shape bodies of every fill and line kind.
#include "fuzz/seeds/seeds.h"

#include "tests/support/shape_builder.h"

using namespace fixture;

namespace {

// Builds inputs for the shape renderer's fuzz target. Each is an eight-byte header, whose first
// two bytes are the mode and the surface and whose other six are zero, followed by the encoded
// shape. renderSeeds fills a fresh ShapeBuilder per scope, and seed copies its bytes out, so one
// shape can go under several headers.
std::vector<uint8_t> seed(uint8_t mode, uint8_t surface, const ShapeBuilder& b) {
    std::vector<uint8_t> s = {mode, surface, 0, 0, 0, 0, 0, 0};
    Bytes data = b.shapeData();
    s.insert(s.end(), data.begin(), data.end());
    return s;
}

}  // namespace

SeedList renderSeeds() {
    SeedList seeds;
    {
        ShapeBuilder b;
        int red = b.solidFill(255, 0, 0, 200);
        int line = b.lineStyle(40, 0, 0, 0);
        b.style(red, -1, line).rect(20, 20, 500, 400);
        // q drives the low mode bits and the surface byte together, with mode bit 3 held on: the
        // headers begin 8 0, 9 1 and 10 2.
        for (uint8_t q = 0; q < 3; ++q) seeds.push_back(seed(q | 8, q, b));
    }
    {
        ShapeBuilder b(kDefineShape2);
        FixedMatrix g;
        g.a = g.d = 1000;
        int lin = b.linearGradient(g, {{0, 255, 0, 0, 255}, {255, 0, 0, 255, 255}});
        int rad = b.radialGradient(g, {{0, 255, 255, 0, 255}, {128, 0, 255, 0, 255}, {255, 0, 0, 0, 255}});
        b.style(lin, rad).moveTo(0, 0).curveTo(300, 0, 300, 300).curveTo(0, 300, 0, 0);
        b.newStyles();
        int thick = b.lineStyle(120, 20, 40, 60);
        b.style(-1, -1, thick).moveTo(50, 50).lineTo(400, 500).curveTo(600, 100, 50, 50);
        seeds.push_back(seed(0x06, 2, b));
    }
    {
        ShapeBuilder b;
        FixedMatrix m;
        m.a = m.d = 20 << 16;
        int bitmap = b.bitmapFill(1, m, 0x40);
        int clipped = b.bitmapFill(3, m, 0x43);
        b.style(bitmap).rect(0, 0, 300, 300).style(clipped).rect(300, 0, 600, 300);
        seeds.push_back(seed(0x0A, 4, b));
        // The seed before with mode bit 4 and surface bit 6 added: 0x0A becomes 0x1A and 4 becomes
        // 0x44.
        seeds.push_back(seed(0x1A, 0x44, b));  // as a mask, with a colour transform
        // The other bitmap layouts (mode bits 5 and 6, translucent palettes with bit 7) at
        // each quality and on other pixel formats.
        seeds.push_back(seed(0x28, 0, b));
        seeds.push_back(seed(0x49, 1, b));
        seeds.push_back(seed(0x6A, 3, b));
        seeds.push_back(seed(0xA9, 5, b));
        seeds.push_back(seed(0xC8, 0x42, b));
    }
    {
        ShapeBuilder b(kDefineShape);
        b.extendedCounts();
        int grey = b.solidFill(128, 128, 128);
        int thin = b.lineStyle(1, 0, 0, 0);
        // The corners lie near the signed 16-bit limits, and the first edge spans 60000 in x, more
        // than such a number holds. The last line returns to the start to close the outline.
        b.style(0, grey, thin).moveTo(-30000, -30000).lineTo(30000, 200).lineTo(100, 30000).lineTo(-30000, -30000);
        seeds.push_back(seed(0x01, 0x80, b));
    }
    return seeds;
}
