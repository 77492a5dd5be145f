// Pixel writers and backdrop readers of every surface format.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/graphics/palette.h"
#include "engine/graphics/rasteriser.h"
#include "engine/graphics/surface.h"

namespace {

// Checks the span writers and backdrop readers by aiming a Rasterizer at a small in-memory buffer,
// calling the function picked for a format and mode, and comparing the raw bytes or words with
// expected ones. WriterStage holds the pixel memory and the surface made over it. row() has to run
// before a writer, a pixel reader or word16(), because it sets the row address that word16() reads
// from and the row number that goes with it. The tests cover refused surface shapes, exact
// packing, dithering, clamping, reading back and the indexed palette.
struct WriterStage {
    std::vector<uint8_t> pixels;
    RenderSurface surface;
    Rasterizer raster;
    WriterStage(int32_t bits, int32_t width = 8) {
        // A 12-bit pixel is stored in two bytes, while 12 / 8 would give one and make the buffer
        // half the needed size. Eight pixels take 16 bytes a row at 12 bits and 24 bytes at 24
        // bits.
        int32_t bytes = bits == 12 ? 2 : bits / 8;
        pixels.assign(size_t(width * 8 * bytes), 0);
        EXPECT_TRUE(makeSurface(surface, width, 8, pixels.data(), bits, width * bytes));
        raster.surface = surface;
    }
    // The destructor body runs before the members are destroyed, so the pixel vector still exists
    // while the surface is released.
    ~WriterStage() { releaseSurface(surface); }
    void row(int32_t y) {
        // The address and the row number must move together: the dither expectations pick their
        // table row from y, so a stale pixelRow would go with the wrong offsets.
        raster.row = pixels.data() + size_t(y) * surface.rowBytes;
        raster.pixelRow = y;
    }
    uint32_t word16(int32_t x) const {
        uint16_t v;
        // Copying the two bytes avoids reading a byte buffer through a uint16_t pointer. The index
        // x counts pixels, hence the factor of two.
        std::memcpy(&v, raster.row + x * 2, 2);
        return v;
    }
};

// PixelColor is filled in the order blue, green, red, alpha; taking red first here lets the tests
// write colours in the usual order.
PixelColor colour(uint16_t r, uint16_t g, uint16_t b, uint16_t a = 255) { return {b, g, r, a}; }

TEST(Writer, UndeterminedFormatsAreRefused) {
    std::vector<uint8_t> pixels(64);
    RenderSurface s;
    EXPECT_FALSE(makeSurface(s, 4, 4, pixels.data(), 1, 4));
    EXPECT_FALSE(makeSurface(s, 4, 4, pixels.data(), 4, 4));
    EXPECT_FALSE(makeSurface(s, 4, 4, pixels.data(), 16, 6));  // rows too short
    EXPECT_FALSE(makeSurface(s, 0, 4, pixels.data(), 16, 8));
    // Three words need 6 bytes, so 7 is long enough and only the odd row length can cause the
    // refusal.
    EXPECT_FALSE(makeSurface(s, 3, 4, pixels.data(), 16, 7));       // odd rows of words
    EXPECT_FALSE(makeSurface(s, 3, 4, pixels.data() + 1, 32, 12));  // a misaligned start
    EXPECT_TRUE(makeSurface(s, 3, 4, pixels.data() + 1, 24, 9));    // bytes need no alignment
    releaseSurface(s);
    EXPECT_FALSE(surfaceUsable(s));
    const struct { int32_t bits, format, bytes; } formats[] = {
        {8, kFormatIndexed, 1}, {12, kFormatRgb444, 2}, {16, kFormatRgb565, 2},
        {24, kFormatBgr24, 3},  {32, kFormatArgb32, 4},
    };
    for (const auto& f : formats) {
        RenderSurface ok;
        // A row of 16 bytes holds four pixels in each of these formats; the 32-bit one uses
        // exactly all 16.
        EXPECT_TRUE(makeSurface(ok, 4, 4, pixels.data(), f.bits, 16)) << f.bits;
        EXPECT_EQ(ok.format, f.format);
        EXPECT_EQ(ok.bytesPerPixel, f.bytes);
        releaseSurface(ok);
    }
}

TEST(Writer, SixteenBitFormatsWithoutDither) {
    // Without dither the low bits are cut off, not rounded. For RGB565, 0x08, 0x04, 0x08 gives 1
    // in each channel, so 0x0800 | 0x0020 | 0x0001 = 0x0821, while 0x07, 0x03, 0x07 gives 0. For
    // RGB444, 0x12, 0x34, 0x56 keeps the high digits 1, 3, 5.
    const struct { int32_t format; PixelColor c; uint32_t want; } cases[] = {
        {kFormatRgb565, colour(255, 255, 255), 0xFFFF},
        {kFormatRgb565, colour(0xF8, 0xFC, 0xF8), 0xFFFF},
        {kFormatRgb565, colour(0x08, 0x04, 0x08), 0x0821},
        {kFormatRgb565, colour(0x07, 0x03, 0x07), 0x0000},
        {kFormatRgb555, colour(255, 0, 0), 0x7C00},
        {kFormatRgb555, colour(0, 255, 0), 0x03E0},
        {kFormatRgb444, colour(0x12, 0x34, 0x56), 0x0135},
    };
    for (const auto& c : cases) {
        // A 16-bit stage serves all three formats, since each uses two bytes a pixel and the
        // writer is chosen by c.format, not by the format of the surface.
        WriterStage s(16);
        s.row(0);
        writerFor(c.format, 0)(&s.raster, 3, 1, &c.c);
        EXPECT_EQ(s.word16(3), c.want) << c.format;
    }
}

TEST(Writer, Rgb565DitherKeepsWhiteWhiteAndAddsTheTable) {
    WriterStage s(16);
    SpanWriter w = writerFor(kFormatRgb565, 2);
    PixelColor white[8], grey[8];
    for (auto& p : white) p = colour(255, 255, 255);
    for (auto& p : grey) p = colour(100, 100, 100);
    // Offsets repeat every four pixels both ways, indexed by (y & 3) * 4 + (x & 3).
    const uint8_t d4[16] = {7, 0, 5, 1, 2, 6, 4, 3, 4, 3, 7, 2, 0, 6, 1, 5};
    for (int32_t y = 0; y < 4; ++y) {
        s.row(y);
        w(&s.raster, 0, 8, white);
        // White plus an offset can reach 262, and 262 >> 3 is 32, which no longer fits five bits;
        // the writer has to clamp to get 0xFFFF.
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(s.word16(x), 0xFFFFu) << x << "," << y;
        w(&s.raster, 0, 8, grey);
        for (int32_t x = 0; x < 8; ++x) {
            uint32_t d = d4[(y & 3) * 4 + (x & 3)];
            // Green gets half the offset because it drops two bits where red and blue drop three.
            // At x 0, y 0 the offset is 7: red and blue are 107 >> 3 = 13, green is 103 >> 2 = 25,
            // giving 0x6B2D. The sums stay below 255, so no clamp is needed here.
            uint32_t want = ((100 + d) >> 3) << 11 | ((100 + (d >> 1)) >> 2) << 5 | ((100 + d) >> 3);
            EXPECT_EQ(s.word16(x), want) << x << "," << y;
        }
    }
}

// Every span length and start (the writer takes one to three pixels by themselves, longer
// spans eight, four, then single pixels), from several places of the colours, channels near
// the top and with bits above the low byte: each pixel as the offset table says.
TEST(Writer, Rgb565DitherGivesEachPixelItsOffsetAtEveryLength) {
    WriterStage s(16, 40);
    SpanWriter w = writerFor(kFormatRgb565, 2);
    const uint8_t d4[16] = {7, 0, 5, 1, 2, 6, 4, 3, 4, 3, 7, 2, 0, 6, 1, 5};
    PixelColor all[30];
    // Thirty colours are enough for the furthest read: start 5 plus 20 pixels ends before entry
    // 25.
    for (int32_t i = 0; i < 30; ++i)
        all[i] = colour(uint16_t(250 + i % 6), uint16_t(i * 37 % 256), uint16_t((i * 91 + 3) % 256 | (i % 5 == 0 ? 0x100 : 0)));
    for (int32_t first = 0; first < 6; ++first)
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x0 = 0; x0 < 4; ++x0)
                for (int32_t n = 0; n <= 20; ++n) {
                    const PixelColor* in = all + first;
                    s.row(y);
                    // The marker fills all 40 pixels of the row. The longest span ends before x
                    // 23, so a write before the start or past the end shows up as a changed
                    // 0xABAB.
                    std::memset(s.raster.row, 0xAB, 80);
                    w(&s.raster, x0, n, in);
                    for (int32_t x = 0; x < 40; ++x) {
                        uint32_t want = 0xABABu;
                        if (x >= x0 && x < x0 + n) {
                            const PixelColor& c = in[x - x0];
                            // The colour is counted from the start of the span but the offset from
                            // the absolute x, so a span starting at x 3 must begin with the fourth
                            // table column.
                            const uint32_t d = d4[(y & 3) * 4 + (x & 3)];
                            const uint32_t r = (c.red & 0xFFu) + d, g = (c.green & 0xFFu) + (d >> 1), b = (c.blue & 0xFFu) + d;
                            // A sum above 254 takes the top level. Red 250 with offset 7 is 257,
                            // which must become 31; 257 >> 3 would be 32 and spill out of the
                            // field.
                            want = (r > 254 ? 31 : r >> 3) << 11 | (g > 254 ? 63 : g >> 2) << 5 | (b > 254 ? 31 : b >> 3);
                        }
                        ASSERT_EQ(s.word16(x), want) << "x0 " << x0 << " n " << n << " x " << x << " y " << y << " first " << first;
                    }
                }
}

TEST(Writer, DitheredFormatsSaturateAtTheTop) {
    PixelColor white = colour(255, 255, 255);
    WriterStage s444(12), s555(16);
    for (int32_t x = 0; x < 4; ++x) {
        s444.row(1);
        writerFor(kFormatRgb444, 2)(&s444.raster, x, 1, &white);
        // The top four bits of a 444 word stay clear, so red overflowing its field would show as a
        // value above 0x0FFF.
        EXPECT_EQ(s444.word16(x), 0x0FFFu);
        s555.row(1);
        writerFor(kFormatRgb555, 2)(&s555.raster, x, 1, &white);
        EXPECT_EQ(s555.word16(x), 0x7FFFu);
    }
}

TEST(Writer, ByteFormatsKeepTheirOrder) {
    PixelColor c = colour(0x11, 0x22, 0x33, 0xFF);
    WriterStage s24(24);
    s24.row(2);
    writerFor(kFormatBgr24, 2)(&s24.raster, 1, 1, &c);
    // Pixel 1 starts at byte 3, and blue comes first in memory. Mode 2 leaves these full 8-bit
    // channels unchanged.
    EXPECT_EQ(s24.raster.row[3], 0x33);
    EXPECT_EQ(s24.raster.row[4], 0x22);
    EXPECT_EQ(s24.raster.row[5], 0x11);
    WriterStage s32(32);
    s32.row(2);
    writerFor(kFormatArgb32, 2)(&s32.raster, 1, 1, &c);
    uint32_t v;
    std::memcpy(&v, s32.raster.row + 4, 4);
    EXPECT_EQ(v, 0xFF112233u);
}

TEST(Writer, BackdropReadersReturnWhatWritersWrote) {
    const int32_t bits[] = {12, 16, 24, 32};
    for (int32_t b : bits) {
        WriterStage s(b);
        s.row(0);
        // White and black survive the loss of low bits, so the narrow formats can be held to exact
        // values: the highest level must expand to 255 and the lowest to 0.
        PixelColor in[2] = {colour(255, 255, 255), colour(0, 0, 0)};
        writerFor(s.surface.format, 0)(&s.raster, 0, 2, in);
        PixelColor out[2];
        backdropReaderFor(s.surface.format)(&s.raster, 0, 2, out);
        EXPECT_EQ(out[0].red, 255) << b;
        EXPECT_EQ(out[0].green, 255) << b;
        EXPECT_EQ(out[0].blue, 255) << b;
        EXPECT_EQ(out[0].alpha, 255) << b;
        EXPECT_EQ(out[1].red, 0) << b;
        EXPECT_EQ(out[1].green, 0) << b;
    }
    PixelColor none;
    // The empty reader gets a null rasterizer, so it must produce its transparent white without
    // looking at any surface.
    emptyBackdropReader()(nullptr, 0, 1, &none);
    EXPECT_EQ(none.red, 255);
    EXPECT_EQ(none.alpha, 0);
}

TEST(Writer, Rgb565BackdropExpandsChannels) {
    WriterStage s(16);
    s.row(0);
    uint16_t v = uint16_t(12 << 11 | 1 << 5 | 28);
    std::memcpy(s.raster.row, &v, 2);
    PixelColor out;
    backdropReaderFor(kFormatRgb565)(&s.raster, 0, 1, &out);
    // Shifting 12 left by three would give 96 and repeating its high bits 99, so red and blue need
    // the table; green follows the shift in its comment.
    EXPECT_EQ(out.red, 95);     // entry 12 repeats 95
    EXPECT_EQ(out.green, 7);    // 1 << 2 | 3
    EXPECT_EQ(out.blue, 223);   // entry 28 repeats 223
}

TEST(Writer, IndexedSurfacesMapThroughTheirPalette) {
    WriterStage s(8);
    ASSERT_NE(s.surface.palette, nullptr);
    s.row(0);
    PixelColor red = colour(255, 0, 0), blue = colour(0, 0, 255), white = colour(255, 255, 255);
    // The three colours are exact palette entries, so no mode may move them to a neighbouring
    // entry.
    for (uint8_t mode = 0; mode < 3; ++mode) {
        writerFor(kFormatIndexed, mode)(&s.raster, 0, 1, &red);
        writerFor(kFormatIndexed, mode)(&s.raster, 1, 1, &blue);
        writerFor(kFormatIndexed, mode)(&s.raster, 2, 1, &white);
        EXPECT_EQ(s.surface.palette[s.raster.row[0]], 0xFF0000u) << int(mode);
        EXPECT_EQ(s.surface.palette[s.raster.row[1]], 0x0000FFu) << int(mode);
        EXPECT_EQ(s.surface.palette[s.raster.row[2]], 0xFFFFFFu) << int(mode);
    }
    // Solid fills write the 3-3-2 byte; the palette must show that byte as the colour.
    EXPECT_EQ(s.surface.palette[0xE0], 0xFF0000u);
    EXPECT_EQ(s.surface.palette[0x03], 0x0000FFu);
}

TEST(Palette, StandardCubeAndItsMap) {
    PaletteRecord* p = newStandardPalette();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count, 216);
    // The index is red + 6 * green + 36 * blue with levels 0 to 5, each level worth 51.
    EXPECT_EQ(p->entries[1], 51u << 16);       // red varies fastest
    EXPECT_EQ(p->entries[36], 51u);            // blue level 1
    EXPECT_EQ(p->entries[215], 0xFFFFFFu);
    // The map takes four bits per channel, red highest. 0xFFF means level 5 throughout: 5 + 30 +
    // 180 = 215.
    EXPECT_EQ(p->map[0xFFF], 215);
    EXPECT_EQ(p->map[0x000], 0);
    EXPECT_EQ(p->entries[p->map[0xF00]], 0xFF0000u);
    releasePalette(p);
}

}  // namespace
