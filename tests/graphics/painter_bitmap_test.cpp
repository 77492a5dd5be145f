// Bitmap fills: nearest and smoothed sampling, clipped and repeating spans, colour-transform
// tables, the direct painters, and bitmaps that are missing, tiny or far away.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/graphics/color_table.h"
#include "tests/graphics/painter_fixture.h"

namespace {

constexpr uint32_t kP00 = 0xFF102030, kP10 = 0xFF405060, kP01 = 0xFF708090, kP11 = 0xFFA0B0C0;

PixelColor colourOf(uint32_t v) { return rgba(v >> 16 & 0xFF, v >> 8 & 0xFF, v & 0xFF, v >> 24); }

FixedMatrix translation(int32_t tx, int32_t ty) {
    FixedMatrix m;
    m.tx = tx;
    m.ty = ty;
    return m;
}

// A built bitmap source over bitmap with the given inverse matrix; the caller releases it.
void makeSource(FillSource& s, PaintRow& row, DecodedBitmap* bitmap, uint8_t style,
                const FixedMatrix& inverse, const ColorXform& cx = ColorXform()) {
    initSource(s, &row.context);
    setBitmapFill(s, style, bitmap, inverse, cx, false);
    buildSource(s);
}

std::vector<PixelColor> composeSpan(FillSource& s, int32_t x0, int32_t x1) {
    std::vector<PixelColor> work(size_t(x1 - x0), rgba(0, 0, 0, 255));
    s.composePainter(s, x0, x1, work.data());
    return work;
}

TEST(PainterBitmap, OneToOneIsNotSmoothedEvenWithSmoothingOn) {
    PaintRow row(kFormatArgb32, 4, 8, 0, true);
    DecodedBitmap* b = argbBitmap(2, 2, {kP00, kP10, kP01, kP11});
    FillSource s;
    makeSource(s, row, b, kStyleClippedBitmap, FixedMatrix());
    EXPECT_FALSE(s.smooth);
    std::vector<PixelColor> top = composeSpan(s, 0, 2);
    EXPECT_TRUE(sameColour(top[0], colourOf(kP00)));
    EXPECT_TRUE(sameColour(top[1], colourOf(kP10)));
    row.onRow(1);
    EXPECT_TRUE(sameColour(composeSpan(s, 1, 2)[0], colourOf(kP11)));
    releaseSource(s);
    dropBitmap(b);
}

TEST(PainterBitmap, ClippedBitmapRepeatsItsBorderOutside) {
    PaintRow row(kFormatArgb32, 4, 8);
    DecodedBitmap* b = argbBitmap(2, 2, {kP00, kP10, kP01, kP11});
    FillSource s;
    makeSource(s, row, b, kStyleClippedBitmap, translation(-2 << 16, 0));  // bitmap at x 2..3
    std::vector<PixelColor> span = composeSpan(s, 0, 7);
    const uint32_t want[] = {kP00, kP00, kP00, kP10, kP10, kP10, kP10};
    for (int i = 0; i < 7; ++i) EXPECT_TRUE(sameColour(span[i], colourOf(want[i]))) << i;
    releaseSource(s);
    dropBitmap(b);
}

TEST(PainterBitmap, RepeatingBitmapTilesInBothDirections) {
    PaintRow row(kFormatArgb32, 4, 8);
    DecodedBitmap* b = argbBitmap(2, 2, {kP00, kP10, kP01, kP11});
    FillSource s;
    makeSource(s, row, b, kStyleRepeatBitmap, translation(-3 << 16, 1 << 16));  // odd offsets
    std::vector<PixelColor> span = composeSpan(s, 0, 6);
    // u = x - 3, v = 1: columns 1, 0, 1, 0, ... of row 1.
    const uint32_t want[] = {kP11, kP01, kP11, kP01, kP11, kP01};
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(sameColour(span[i], colourOf(want[i]))) << i;
    releaseSource(s);
    dropBitmap(b);
}

TEST(PainterBitmap, SmoothingWeightsEighthsOfNeighbours) {
    PaintRow row(kFormatArgb32, 4, 8, 0, true);
    DecodedBitmap* b = argbBitmap(2, 1, {0xFF000000, 0xFFFFFFFF});
    FillSource s;
    FixedMatrix half;
    matrixSetScale(half, 0x8000, 0x10000);  // drawn twice as wide
    makeSource(s, row, b, kStyleClippedBitmap, half);
    ASSERT_TRUE(s.smooth);
    std::vector<PixelColor> span = composeSpan(s, 0, 4);
    // Pixel centres at u = 0.25, 0.75, 1.25, 1.75, weighed by the texel centres at 0.5 and
    // 1.5: the first lies before the black texel's centre, the last past the white one's.
    EXPECT_EQ(span[0].red, 0);
    EXPECT_EQ(span[1].red, 255 * 2 / 8);
    EXPECT_EQ(span[2].red, 255 * 6 / 8);
    EXPECT_EQ(span[3].red, 255);
    EXPECT_EQ(span[1].alpha, 255);
    releaseSource(s);
    dropBitmap(b);

    // Bit 0x02 of the style turns smoothing off.
    DecodedBitmap* c = argbBitmap(2, 1, {0xFF000000, 0xFFFFFFFF});
    makeSource(s, row, c, kStyleClippedBitmapHard, half);
    EXPECT_FALSE(s.smooth);
    EXPECT_EQ(composeSpan(s, 0, 2)[1].red, 0);
    releaseSource(s);
    dropBitmap(c);
}

TEST(PainterBitmap, MissingOrEmptyBitmapPaintsOpaqueRed) {
    PaintRow row(kFormatRgb565, 2, 4);
    DecodedBitmap* empty = newDecodedBitmap();
    for (DecodedBitmap* b : {static_cast<DecodedBitmap*>(nullptr), empty}) {
        FillSource s;
        makeSource(s, row, b, kStyleClippedBitmap, FixedMatrix());
        EXPECT_EQ(s.type, kFillSolid);
        EXPECT_FALSE(s.transparent);
        s.directPainter(s, 0, 4);
        EXPECT_EQ(row.word16(3), 0xF800u);
        EXPECT_TRUE(sameColour(sampleOne(s, 1, 1), rgba(255, 0, 0, 255)));
        releaseSource(s);
    }
    dropBitmap(empty);
}

TEST(PainterBitmap, HalfAlphaTransformMakesAnOpaqueBitmapTransparent) {
    PaintRow row(kFormatArgb32, 4, 4);
    DecodedBitmap* b = argbBitmap(1, 1, {0xFFC86432});  // (200, 100, 50)
    ColorXform cx;
    cx.flags = kCxHasMul;
    cx.aMul = 128;
    FillSource s;
    makeSource(s, row, b, kStyleClippedBitmap, FixedMatrix(), cx);
    EXPECT_TRUE(s.transparent);
    ASSERT_NE(s.cxformTable, nullptr);
    PixelColor c = sampleOne(s, 0, 0);
    EXPECT_EQ(c.alpha, 127);
    EXPECT_EQ(c.red, 200 * 128 >> 8);
    EXPECT_EQ(c.green, 100 * 128 >> 8);
    EXPECT_EQ(c.blue, 50 * 128 >> 8);
    // The transparent source blends over what lies below.
    std::vector<PixelColor> work = composeSpan(s, 0, 1);
    EXPECT_EQ(work[0].alpha, 255);
    EXPECT_EQ(work[0].red, 100);
    releaseSource(s);
    dropBitmap(b);
}

TEST(PainterBitmap, ColourTablesHandleTransparentAndInvalidPixels) {
    ColorXform cx;
    cx.flags = kCxHasMul | kCxHasAdd;
    cx.aMul = 255;
    cx.aAdd = 100;
    cx.rAdd = 50;
    ColorTable table;
    buildColorTable(table, cx, true);
    ASSERT_TRUE(table.unpremultiply);
    // Alpha 0 is not divided by: the colour counts as 0 before the tables.
    PixelColor clear = applyColorTable(table, rgba(0, 0, 0, 0));
    EXPECT_EQ(clear.alpha, 100);
    EXPECT_EQ(clear.red, 50 * 101 >> 8);
    // A colour channel above its alpha saturates instead of indexing past a table.
    PixelColor invalid = applyColorTable(table, rgba(255, 0, 0, 10));
    EXPECT_LE(invalid.red, invalid.alpha);
    PixelColor wide = applyColorTable(table, rgba(1000, 300, 260, 400));
    EXPECT_LE(wide.alpha, 255);
    // A new alpha of 0 clears the pixel.
    ColorXform gone;
    gone.flags = kCxHasAdd;
    gone.aAdd = -255;
    gone.rAdd = 80;
    buildColorTable(table, gone, false);
    EXPECT_TRUE(sameColour(applyColorTable(table, rgba(9, 9, 9, 255)), rgba(0, 0, 0, 0)));
}

TEST(PainterBitmap, OpaqueColourTableMapsChannelsDirectly) {
    ColorXform cx;
    cx.flags = kCxHasMul | kCxHasAdd;
    cx.rMul = 512;
    cx.gAdd = -300;
    cx.bMul = 128;
    cx.bAdd = 10;
    ColorTable table;
    buildColorTable(table, cx, false);
    EXPECT_FALSE(table.unpremultiply);
    PixelColor c = applyColorTable(table, rgba(200, 90, 100, 255));
    EXPECT_EQ(c.red, 255);
    EXPECT_EQ(c.green, 0);
    EXPECT_EQ(c.blue, 60);
    EXPECT_EQ(c.alpha, 255);
}

// Nearest samples through the direct painters, per frame format and bitmap type.
TEST(PainterBitmap, DirectPaintersConvertNearestSamples) {
    DecodedBitmap* argb = argbBitmap(2, 1, {0xFF123456, 0xFFFFFFFF});
    DecodedBitmap* rgb555 = newDecodedBitmap();
    allocateBitmapPixels(*rgb555, kBitmapRgb555, 2, 1);
    rgb555->pixels[0] = 0x00;
    rgb555->pixels[1] = 0x7C;  // 0x7C00: red
    rgb555->pixels[2] = 0x1F;  // 0x001F: blue
    DecodedBitmap* indexed = newDecodedBitmap();
    allocateBitmapPixels(*indexed, kBitmapIndexed, 2, 1);
    allocateBitmapPalette(*indexed, 2);
    indexed->palette[2] = 0xFF00FF00;  // entry 1 (word 0 is the count)
    indexed->pixels[0] = 1;
    indexed->pixels[1] = 200;  // past the real entries: zero
    struct Case {
        DecodedBitmap* bitmap;
        int32_t format;
        int32_t bytes;
        uint32_t first, second;
    };
    const Case cases[] = {
        {argb, kFormatRgb565, 2, 0x11AA, 0xFFFF},
        {argb, kFormatRgb444, 2, 0x0135, 0x0FFF},
        {argb, kFormatRgb555, 2, 0x08CA, 0x7FFF},
        {argb, kFormatArgb32, 4, 0xFF123456, 0xFFFFFFFF},
        {rgb555, kFormatRgb565, 2, 0xF800, 0x003F},
        {rgb555, kFormatRgb555, 2, 0x7C00, 0x001F},
        {rgb555, kFormatRgb444, 2, 0x0F00, 0x000F},
        {rgb555, kFormatArgb32, 4, 0xFFFF0000, 0xFF0000FF},
        {indexed, kFormatArgb32, 4, 0xFF00FF00, 0x00000000},
        {indexed, kFormatRgb565, 2, 0x07E0, 0x0000},
    };
    for (const Case& c : cases) {
        PaintRow row(c.format, c.bytes, 6, 2, true);
        FillSource s;
        makeSource(s, row, c.bitmap, kStyleClippedBitmap, translation(-2 << 16, 0));
        EXPECT_NE(s.directPainter, nullptr);
        s.directPainter(s, 1, 5);
        auto word = [&](int32_t x) { return c.bytes == 2 ? row.word16(x) : row.word32(x); };
        EXPECT_TRUE(row.untouched(0));
        EXPECT_EQ(word(1), c.first) << c.format;   // clamped to the first column
        EXPECT_EQ(word(2), c.first) << c.format;
        EXPECT_EQ(word(3), c.second) << c.format;
        EXPECT_EQ(word(4), c.second) << c.format;  // clamped to the last column
        EXPECT_TRUE(row.untouched(5));
        EXPECT_TRUE(row.guardsIntact());
        EXPECT_EQ(row.writtenCount[1], 0);  // straight into the row, not through the writer
        releaseSource(s);
    }
    dropBitmap(argb);
    dropBitmap(rgb555);
    dropBitmap(indexed);
}

TEST(PainterBitmap, EightBitDirectPainterDithersThroughTheMap) {
    DecodedBitmap* b = argbBitmap(1, 1, {0xFF808080});
    PaintRow row(kFormatIndexed, 1, 8, 1, true);
    FillSource s;
    makeSource(s, row, b, kStyleClippedBitmap, FixedMatrix());
    s.directPainter(s, 0, 8);
    for (int32_t x = 0; x < 8; ++x) {
        const uint8_t d[8] = {0, 8, 0, 8, 1, 9, 15, 7};  // first row of the ordered table
        uint32_t n = (0x80 + d[x]) >> 4;
        EXPECT_EQ(row.pixel(x)[0], row.map[n << 8 | n << 4 | n]) << x;
    }
    releaseSource(s);
    dropBitmap(b);
}

// ---- every sample stays inside the bitmap, whatever the matrix ----

uint32_t lcg(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state;
}

int32_t edge(int64_t c, int32_t size, bool wrap) {
    if (wrap) {
        int64_t m = c % size;
        return int32_t(m < 0 ? m + size : m);
    }
    return c < 0 ? 0 : c >= size ? size - 1 : int32_t(c);
}

// The colour of one pixel computed on its own: clamped or wrapped neighbours.
PixelColor reference(const FillSource& s, const DecodedBitmap& b, int32_t x, int32_t y) {
    const FixedMatrix& m = s.matrix;
    // The pixel's centre; smoothing weighs the texels by their centres.
    const int64_t texelCentre = s.smooth ? 0x8000 : 0;
    int64_t u = int64_t(m.a) * x + int64_t(m.c) * y + m.tx + ((int64_t(m.a) + m.c) >> 1) - texelCentre;
    int64_t v = int64_t(m.b) * x + int64_t(m.d) * y + m.ty + ((int64_t(m.b) + m.d) >> 1) - texelCentre;
    bool wrap = !(s.styleFlags & 1);
    auto at = [&](int32_t px, int32_t py) {
        const uint8_t* p = b.pixels + size_t(py) * size_t(b.rowBytes) + size_t(px) * 4;
        return rgba(p[2], p[1], p[0], p[3]);
    };
    int64_t ux = u >> 16, vy = v >> 16;
    if (!s.smooth) return at(edge(ux, b.width, wrap), edge(vy, b.height, wrap));
    const uint8_t* w = s.context->bilinear[(u >> 13) & 7][(v >> 13) & 7];
    // Neighbours right and below never cross the tile's last column or row.
    int32_t x0 = edge(ux, b.width, wrap), y0 = edge(vy, b.height, wrap);
    int32_t x1 = wrap ? std::min(x0 + 1, b.width - 1) : edge(ux + 1, b.width, false);
    int32_t y1 = wrap ? std::min(y0 + 1, b.height - 1) : edge(vy + 1, b.height, false);
    PixelColor c[4] = {at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1)};
    auto ch = [&](uint16_t PixelColor::*f) {
        return uint16_t((w[0] * (c[0].*f) + w[1] * (c[1].*f) + w[2] * (c[2].*f) + w[3] * (c[3].*f)) >> 3);
    };
    return rgba(ch(&PixelColor::red), ch(&PixelColor::green), ch(&PixelColor::blue), ch(&PixelColor::alpha));
}

TEST(PainterBitmap, SpansMatchPixelByPixelSamplingForAnyMatrix) {
    uint32_t state = 12345;
    const int32_t bigs[] = {INT32_MAX, INT32_MIN, 0x7FFF0000, -0x7FFF0000, 1, -1, 0};
    for (int round = 0; round < 400; ++round) {
        int32_t width = 1 + int32_t(lcg(state) % 5), height = 1 + int32_t(lcg(state) % 4);
        std::vector<uint32_t> words;
        for (int i = 0; i < width * height; ++i) words.push_back(0xFF000000u | lcg(state) >> 8);
        DecodedBitmap* b = argbBitmap(width, height, words);
        FixedMatrix m;
        auto pick = [&](int32_t scale) {
            uint32_t r = lcg(state);
            if (r % 9 == 0) return bigs[(r >> 8) % 7];
            return int32_t(int64_t(int32_t(lcg(state))) % scale);
        };
        m.a = pick(0x30000);
        m.b = pick(0x20000);
        m.c = pick(0x20000);
        m.d = pick(0x30000);
        m.tx = pick(0x800000);
        m.ty = pick(0x800000);
        uint8_t style = uint8_t(0x40 | (lcg(state) & 3));
        PaintRow row(kFormatArgb32, 4, 300, 0, true);
        FillSource s;
        makeSource(s, row, b, style, m);
        int32_t y = int32_t(lcg(state) % 200);
        row.onRow(y);
        int32_t x0 = int32_t(lcg(state) % 40), x1 = x0 + 1 + int32_t(lcg(state) % 259);
        std::vector<PixelColor> span = composeSpan(s, x0, x1);
        for (int32_t x = x0; x < x1; ++x) {
            PixelColor want = reference(s, *b, x, y);
            ASSERT_TRUE(sameColour(span[size_t(x - x0)], want))
                << "round " << round << " x " << x << " style " << int(style) << " smooth " << s.smooth
                << " size " << width << "x" << height;
        }
        if (!s.smooth) {
            s.directPainter(s, x0, x1);
            for (int32_t x = x0; x < x1; ++x) {
                PixelColor want = reference(s, *b, x, y);
                uint32_t argb = uint32_t(want.alpha) << 24 | uint32_t(want.red) << 16 |
                                uint32_t(want.green) << 8 | want.blue;
                ASSERT_EQ(row.word32(x), argb) << "round " << round << " x " << x;
            }
            EXPECT_TRUE(row.guardsIntact());
        }
        releaseSource(s);
        dropBitmap(b);
    }
}

TEST(PainterBitmap, SmoothedTilesDoNotBlendTheirLastColumnWithTheNextTilesFirst) {
    // Black and white, repeated at twice the size: past the white texel's centre the sample
    // is white, not the grey of white and the next tile's black.
    DecodedBitmap* b = argbBitmap(2, 1, {0xFF000000u, 0xFFFFFFFFu});
    PaintRow row(kFormatArgb32, 4, 8, 0, true);
    FillSource s;
    FixedMatrix m;
    matrixSetScale(m, 0x8000, 0x10000);  // half a bitmap pixel per screen pixel across
    makeSource(s, row, b, kStyleRepeatBitmap, m);
    ASSERT_TRUE(s.smooth);
    std::vector<PixelColor> span = composeSpan(s, 0, 8);
    // Pixel centres at u = 0.25, 0.75, ..., weighed by the texel centres half a texel back.
    EXPECT_EQ(span[1].red, 63);   // u = 0.75: between black and white inside the tile
    EXPECT_EQ(span[3].red, 255);  // u = 1.75: the white column alone
    EXPECT_EQ(span[4].red, 255);  // u = 2.25: still the white column, not the next tile's black
    EXPECT_EQ(span[5].red, 63);   // u = 2.75: the next tile, between black and white
    releaseSource(s);
    dropBitmap(b);
}

TEST(PainterBitmap, SmoothingOnOnePixelBitmapsReadsOnlyThatPixel) {
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 3}, std::pair{3, 1}}) {
        std::vector<uint32_t> words(size_t(w * h), 0xFF336699);
        DecodedBitmap* b = argbBitmap(w, h, words);
        for (uint8_t style : {kStyleClippedBitmap, kStyleRepeatBitmap}) {
            PaintRow row(kFormatArgb32, 4, 40, 0, true);
            FillSource s;
            FixedMatrix m;
            matrixSetScale(m, 0x3000, 0x5000);
            m.tx = -0x38000;
            m.ty = -0x18000;
            makeSource(s, row, b, style, m);
            ASSERT_TRUE(s.smooth);
            for (int32_t y : {0, 5, 30}) {
                row.onRow(y);
                for (const PixelColor& c : composeSpan(s, 0, 40)) {
                    EXPECT_TRUE(sameColour(c, colourOf(0xFF336699)));
                }
            }
            releaseSource(s);
        }
        dropBitmap(b);
    }
}

TEST(PainterBitmap, SourceKeepsTheBitmapAliveAfterTheCharacterDropsIt) {
    PaintRow row(kFormatArgb32, 4, 4);
    DecodedBitmap* b = argbBitmap(1, 1, {0xFF445566});
    FillSource s;
    makeSource(s, row, b, kStyleClippedBitmap, FixedMatrix());
    EXPECT_EQ(b->useCount, 2);
    dropBitmap(b);  // the dictionary entry lets go
    EXPECT_TRUE(sameColour(sampleOne(s, 0, 0), colourOf(0xFF445566)));
    releaseSource(s);  // the last use frees it
}

}  // namespace
