// Lossless bitmaps: colour-mapped and direct formats, row padding, byte order, bad data.
#include <gtest/gtest.h>

#include "tests/graphics/bitmap_fixture.h"

using fixture::Bytes;

namespace {

// The two tags share their formats but differ in alpha: the tests expect opaque pixels from the
// first and stored alpha from the second.
constexpr uint16_t kLossless = 20;
constexpr uint16_t kLossless2 = 36;

TEST(BitmapLossless, PaletteRowsArePaddedAndThePaletteHas256Entries) {
    // Width 5: rows of 8 bytes. Three real entries; index 200 lies past them.
    Bytes table = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    // The nines are padding that fills each row of 5 pixels up to 8 bytes. A decoder that took
    // rows as 5 bytes long would read them as pixels.
    Bytes rows = {0, 1, 2, 200, 1, 9, 9, 9, 2, 2, 2, 2, 2, 9, 9, 9};
    BitmapTag tag(kLossless, fixture::losslessBody(1, 3, 5, 2, 3, table, rows));
    DecodedBitmap* b = tag.decode();
    ASSERT_TRUE(b && b->pixels);
    EXPECT_EQ(b->type, kBitmapIndexed);
    EXPECT_EQ(b->rowBytes, 8);
    EXPECT_FALSE(b->hasAlpha);
    ASSERT_NE(b->palette, nullptr);
    // The first word of the palette is the number of entries the tag declares, so colours have to
    // be read through paletteEntries and not from the start of the palette.
    EXPECT_EQ(b->palette[0], 3u);
    const uint32_t* entries = paletteEntries(*b);
    EXPECT_EQ(entries[0], 0xFFFF0000u);
    EXPECT_EQ(entries[1], 0xFF00FF00u);
    EXPECT_EQ(entries[2], 0xFF0000FFu);
    EXPECT_EQ(entries[200], 0xFF000000u);  // opaque black, not memory past the table
    EXPECT_EQ(b->pixels[3], 200);
    // Offset 8 is the start of the second row, which shows that the padding stays in the decoded
    // pixels.
    EXPECT_EQ(b->pixels[8], 2);
}

TEST(BitmapLossless, Lossless2PaletteKeepsColourBytesOfTransparentEntries) {
    Bytes table = {10, 20, 30, 0, 40, 50, 60, 128};
    Bytes rows = {0, 1, 0, 0};
    BitmapTag tag(kLossless2, fixture::losslessBody(1, 3, 2, 1, 2, table, rows));
    DecodedBitmap* b = tag.decode();
    ASSERT_TRUE(b && b->pixels);
    EXPECT_TRUE(b->hasAlpha);
    // Entries are stored as red, green, blue, alpha. The colours stay as they are: 10, 20, 30 with
    // alpha 0 become 0x000A141E, not zero, and 40, 50, 60 with alpha 128 are not scaled down to
    // half.
    EXPECT_EQ(paletteEntries(*b)[0], 0x000A141Eu);
    EXPECT_EQ(paletteEntries(*b)[1], 0x8028323Cu);
}

TEST(BitmapLossless, Rgb555RowsArePaddedAndSwappedToLittleEndian) {
    // Width 3: rows of 8 bytes; stored words are big-endian.
    Bytes rows = {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0, 0};
    BitmapTag tag(kLossless, fixture::losslessBody(1, 4, 3, 1, 0, {}, rows));
    DecodedBitmap* b = tag.decode();
    ASSERT_TRUE(b && b->pixels);
    EXPECT_EQ(b->rowBytes, 8);
    // The stored bytes 0x7C, 0x00 must lie in memory as 0x00, 0x7C, so that a little-endian read
    // gives 0x7C00.
    EXPECT_EQ(b->pixels[0] | b->pixels[1] << 8, 0x7C00);
    EXPECT_EQ(b->pixels[2] | b->pixels[3] << 8, 0x03E0);
    EXPECT_EQ(b->pixels[4] | b->pixels[5] << 8, 0x001F);
}

TEST(BitmapLossless, DirectPixelsAreReorderedAndLosslessOneIsOpaque) {
    // Alpha comes first in the stored order, while in memory blue comes first and alpha last,
    // which argbAt puts together again. The first pixel has alpha 0 and therefore shows whether a
    // tag ignores or keeps it.
    Bytes rows = {0x00, 0x11, 0x22, 0x33, 0x80, 0x40, 0x30, 0x20};  // (a, r, g, b) each
    struct Case {
        uint16_t tag;
        int alphaMode;
        bool hasAlpha;
        uint32_t first, second;  // the two pixels as ARGB
    } cases[] = {
        {kLossless, 1, false, 0xFF112233u, 0xFF403020u},
        {kLossless2, 0, true, 0x00112233u, 0x80403020u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        BitmapTag tag(c.tag, fixture::losslessBody(1, 5, 2, 1, 0, {}, rows));
        DecodedBitmap* b = tag.decode();
        ASSERT_TRUE(b && b->pixels);
        EXPECT_EQ(b->alphaMode, c.alphaMode);
        EXPECT_EQ(b->hasAlpha, c.hasAlpha);
        EXPECT_EQ(argbAt(*b, 0, 0), c.first);
        EXPECT_EQ(argbAt(*b, 1, 0), c.second);
    }
}

TEST(BitmapLossless, ShortHeaderFormTagDecodesToo) {
    Bytes rows = {0xFF, 1, 2, 3};
    // The short header keeps the body's length inside the tag word, so the body starts earlier in
    // the record and only a small one fits.
    BitmapTag tag(kLossless2, fixture::losslessBody(1, 5, 1, 1, 0, {}, rows), false);
    DecodedBitmap* b = tag.decode();
    ASSERT_TRUE(b && b->pixels);
    EXPECT_EQ(argbAt(*b, 0, 0), 0xFF010203u);
}

TEST(BitmapLossless, DecodesOnceAndKeepsTheRecord) {
    BitmapTag tag(kLossless2, fixture::losslessBody(1, 5, 1, 1, 0, {}, {0xFF, 1, 2, 3}));
    DecodedBitmap* first = tag.decode();
    // The second call has to return the bitmap already made, without adding a use, so the count
    // below stays at 1.
    EXPECT_EQ(tag.decode(), first);
    EXPECT_EQ(first->useCount, 1);
}

// Headers and data that must leave the bitmap empty, without reading or allocating beyond.
TEST(BitmapLossless, BadHeadersLeaveTheBitmapEmpty) {
    struct Case {
        const char* what;
        Bytes body;
    };
    // Sixteen bytes are enough for 2 x 2 pixels of 4 bytes, so the unknown format is refused for
    // its number and not for lack of data.
    Bytes smallRows(16, 7);
    fixture::Writer hugeHeader;
    // At 4 bytes a pixel the size is 4,295,098,368 bytes, which in 32 bits wraps to 131,072. A
    // decoder using that product would allocate far too little.
    hugeHeader.u16(1).u8(5).u16(32769).u16(32768).bytes(fixture::deflateBytes(smallRows));
    fixture::Writer truncatedHeader;
    // The body ends after the width, so neither the height nor any data can be read.
    truncatedHeader.u16(1).u8(3).u16(4);
    const Case cases[] = {
        {"format 1 is not stored by movies", fixture::losslessBody(1, 1, 4, 4, 0, {}, smallRows)},
        {"format 6 is unknown", fixture::losslessBody(1, 6, 2, 2, 0, {}, smallRows)},
        {"zero width", fixture::losslessBody(1, 5, 0, 4, 0, {}, smallRows)},
        {"zero height", fixture::losslessBody(1, 5, 4, 0, 0, {}, smallRows)},
        {"32769 x 32768 wraps 32-bit sizes", hugeHeader.take()},
        {"header cut short", truncatedHeader.take()},
        {"4000 x 4000 from a few bytes", fixture::losslessBody(1, 5, 4000, 4000, 0, {}, smallRows)},
    };
    for (const Case& c : cases) {
        BitmapTag tag(kLossless2, c.body);
        DecodedBitmap* b = tag.decode();
        // A failed decode still returns a bitmap, and only its null pixels tell the failure, so
        // callers have to check both.
        ASSERT_NE(b, nullptr) << c.what;
        EXPECT_EQ(b->pixels, nullptr) << c.what;
        EXPECT_EQ(b->palette, nullptr) << c.what;
    }
}

TEST(BitmapLossless, TruncatedStreamLeavesTheRestOfThePixelsZero) {
    Bytes rows(4 * 16 * 16);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 7 + 1);
    Bytes body = fixture::losslessBody(1, 5, 16, 16, 0, {}, rows);
    body.resize(body.size() - 40);  // the stream's end and some data are gone
    BitmapTag tag(kLossless2, body);
    DecodedBitmap* b = tag.decode();
    ASSERT_TRUE(b && b->pixels);
    EXPECT_EQ(argbAt(*b, 15, 15), 0u);
    // The first pixel comes from data before the cut: its bytes 1, 8, 15 and 22 give 0x01080F16.
    // The last pixel is past it and has to be zero, not leftover memory.
    EXPECT_EQ(argbAt(*b, 0, 0), uint32_t(rows[3] | rows[2] << 8 | rows[1] << 16 | rows[0] << 24));
}

TEST(BitmapLossless, CorruptStreamKeepsTheDeclaredSizeWithADefinedPalette) {
    Bytes body = fixture::losslessBody(1, 3, 4, 4, 256, Bytes(768, 5), Bytes(16, 255));
    // Damage starts at byte 12, past the format, width, height and colour count, so the header
    // stays readable and only the compressed data suffers. The pixel values are not checked, since
    // they depend on where decompression gives up.
    for (size_t i = 12; i < body.size(); i += 3) body[i] ^= 0x5A;
    BitmapTag tag(kLossless, body);
    DecodedBitmap* b = tag.decode();
    ASSERT_TRUE(b && b->pixels);
    EXPECT_EQ(b->width, 4);
    EXPECT_EQ(b->height, 4);
    ASSERT_NE(b->palette, nullptr);
    EXPECT_EQ(b->palette[0], 256u);
}

}  // namespace
