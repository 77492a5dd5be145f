// JPEG bitmaps: standalone images, shared tables, the JPEG3 alpha plane, and bad streams.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/graphics/bitmap_fixture.h"

using fixture::Bytes;

namespace {

constexpr uint16_t kDefineBits = 6;
constexpr uint16_t kJpeg2 = 21;
constexpr uint16_t kJpeg3 = 35;

// JPEG is lossy: a flat colour comes back within a few levels.
void expectNear(uint32_t argb, int r, int g, int b, int tolerance = 3) {
    // Alpha is compared exactly, because JPEG carries none and the decoder has to supply 0xFF
    // itself; only the three colours get a tolerance.
    EXPECT_EQ(argb >> 24, 0xFFu);
    // Shifting binds tighter than &, so for 0xFFC81E1E this takes 0xFFC8 and then 0xC8, which is
    // 200. The cast to int keeps the difference signed.
    EXPECT_NEAR(int(argb >> 16 & 0xFF), r, tolerance);
    EXPECT_NEAR(int(argb >> 8 & 0xFF), g, tolerance);
    EXPECT_NEAR(int(argb & 0xFF), b, tolerance);
}

// The colour changes at x = 8, which is also where one 8 x 8 JPEG block ends and the next begins.
// Tests that use this image sample away from that edge.
fixture::RawImage twoColourImage() {
    // Left half red, right half blue, 16 x 8.
    fixture::RawImage image{16, 8, 3, {}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            // Samples go in row by row as red, green, blue, so the finished image holds 16 * 8 * 3
            // = 384 of them.
            if (x < 8) image.samples.insert(image.samples.end(), {255, 0, 0});
            else image.samples.insert(image.samples.end(), {0, 0, 255});
        }
    return image;
}

TEST(JpegDecode, StandaloneImageBecomesOpaque32BitPixels) {
    BitmapTag tag(kJpeg2, fixture::defineBitsBody(1, fixture::jpegImage(twoColourImage())));
    DecodedBitmap* b = tag.decode();
    ASSERT_TRUE(b && b->pixels);
    EXPECT_EQ(b->type, kBitmapArgb);
    EXPECT_EQ(b->width, 16);
    EXPECT_EQ(b->height, 8);
    // Four bytes for each of 16 pixels, with no padding after the row.
    EXPECT_EQ(b->rowBytes, 64);
    EXPECT_FALSE(b->hasAlpha);
    // The image is not one flat colour, so the tolerance is 6 instead of the default 3.
    expectNear(argbAt(*b, 2, 3), 255, 0, 0, 6);
    expectNear(argbAt(*b, 13, 3), 0, 0, 255, 6);
}

TEST(JpegDecode, TablesAndImageAsTwoStreamsInOneTag) {
    // How authoring tools store DefineBitsJPEG2: a table stream, then an abbreviated image.
    fixture::RawImage image = fixture::flatImage(8, 8, 40, 160, 90);
    // The tables have to come first: an abbreviated image has no tables of its own, and its data
    // cannot be decoded until they have been read.
    Bytes data = fixture::jpegTables();
    Bytes abbreviated = fixture::jpegAbbreviatedImage(image);
    data.insert(data.end(), abbreviated.begin(), abbreviated.end());
    BitmapTag tag(kJpeg2, fixture::defineBitsBody(1, data));
    DecodedBitmap* b = tag.decode();
    ASSERT_TRUE(b && b->pixels);
    expectNear(argbAt(*b, 4, 4), 40, 160, 90);
}

TEST(JpegDecode, LeadingEndAndStartMarkersAreSkipped) {
    // An end marker and then a start marker, followed by a full image that begins with its own
    // start marker. A decoder that stopped at the first end marker would find no picture.
    Bytes data = {0xFF, 0xD9, 0xFF, 0xD8};
    Bytes jpeg = fixture::jpegImage(fixture::flatImage(8, 8, 200, 30, 30));
    data.insert(data.end(), jpeg.begin(), jpeg.end());
    BitmapTag tag(kJpeg2, fixture::defineBitsBody(1, data));
    DecodedBitmap* b = tag.decode();
    ASSERT_TRUE(b && b->pixels);
    expectNear(argbAt(*b, 0, 0), 200, 30, 30);
}

TEST(JpegDecode, GreyImageExpandsEachGreyToThreeEqualChannels) {
    BitmapTag tag(kJpeg2, fixture::defineBitsBody(1, fixture::jpegImage(fixture::flatImage(24, 3, 77, 0, 0, 1))));
    DecodedBitmap* b = tag.decode();
    ASSERT_TRUE(b && b->pixels);
    ASSERT_EQ(b->width, 24);
    for (int x = 0; x < 24; ++x) {
        // Height 3 is less than one block of 8 rows, so row 2 is the last real row and the rest of
        // the block is padding.
        uint32_t p = argbAt(*b, x, 2);
        // Loss can move the grey level but not split the channels: all three are copies of one
        // sample, so they are compared exactly and only the level gets a tolerance.
        EXPECT_EQ(p >> 16 & 0xFF, p & 0xFF);
        EXPECT_EQ(p >> 8 & 0xFF, p & 0xFF);
        expectNear(p, 77, 77, 77, 2);
    }
}

TEST(JpegDecode, ProgressiveImageDecodes) {
    fixture::JpegOptions options;
    options.progressive = true;
    BitmapTag tag(kJpeg2, fixture::defineBitsBody(1, fixture::jpegImage(twoColourImage(), options)));
    DecodedBitmap* b = tag.decode();
    ASSERT_TRUE(b && b->pixels);
    expectNear(argbAt(*b, 1, 1), 255, 0, 0, 6);
}

TEST(JpegDecode, DefineBitsUsesTheMovieTables) {
    fixture::RawImage image = fixture::flatImage(8, 16, 10, 120, 240);
    BitmapTag tag(kDefineBits, fixture::defineBitsBody(1, fixture::jpegAbbreviatedImage(image)));
    // Must run before decode(), because the image in this tag has no tables and takes them from
    // the movie.
    tag.withTables(fixture::jpegTables());
    DecodedBitmap* b = tag.decode();
    ASSERT_TRUE(b && b->pixels);
    EXPECT_EQ(b->height, 16);
    // Pixel (7, 15) is the last of the 8 x 16 image, so both blocks have to be decoded for it to
    // be right.
    expectNear(argbAt(*b, 7, 15), 10, 120, 240);
    EXPECT_NE(tag.movie.jpegTables, nullptr);

    // A second image reuses the same shared decoder.
    BitmapTag other(kDefineBits, fixture::defineBitsBody(2, fixture::jpegAbbreviatedImage(fixture::flatImage(8, 8, 250, 250, 0))));
    // This tag is never given tables. Pointing its entry at the first tag's movie is its one way
    // to reach some, so that first tag has to stay alive while this one decodes.
    other.entry.owner = &tag.movie;
    DecodedBitmap* c = other.decode();
    ASSERT_TRUE(c && c->pixels);
    expectNear(argbAt(*c, 0, 0), 250, 250, 0);
}

TEST(JpegDecode, DefineBitsWithoutTablesStaysEmpty) {
    BitmapTag tag(kDefineBits, fixture::defineBitsBody(1, fixture::jpegAbbreviatedImage(fixture::flatImage(8, 8, 1, 2, 3))));
    DecodedBitmap* b = tag.decode();
    // A failed decode still returns a bitmap object, and its null pixels are what marks it as
    // empty. That is why the other tests check both pointers.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->pixels, nullptr);
}

TEST(JpegDecode, TruncatedImageKeepsItsDeclaredSize) {
    // Busy content, so that most of the stream is image data rather than tables.
    fixture::RawImage image{64, 64, 3, {}};
    for (int i = 0; i < 64 * 64; ++i) {
        // The casts wrap at 256, so i = 20 gives 260 - 256 = 4 for the first channel, while i >> 4
        // climbs slowly to 255 at the last pixel.
        image.samples.insert(image.samples.end(), {uint8_t(i * 13), uint8_t(i * 7), uint8_t(i >> 4)});
    }
    Bytes jpeg = fixture::jpegImage(image);
    // The first half still holds the frame header, so the size is known, but the end marker and
    // the later rows are gone.
    jpeg.resize(jpeg.size() / 2);
    BitmapTag tag(kJpeg2, fixture::defineBitsBody(1, jpeg));
    DecodedBitmap* b = tag.decode();
    ASSERT_TRUE(b && b->pixels);
    EXPECT_EQ(b->width, 64);
    EXPECT_EQ(b->height, 64);
    EXPECT_EQ(argbAt(*b, 63, 63) >> 24, 0xFFu);  // every pixel is set
}

// Patches the frame header's height and width (SOF0 or SOF2).
Bytes withFrameSize(Bytes jpeg, uint16_t width, uint16_t height) {
    // The bound keeps the furthest write, jpeg[i + 8], inside the data. The parameter is a copy,
    // so the caller's stream is not changed.
    for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            // After the two marker bytes come two bytes of length and one of precision, so height
            // starts at i + 5 and width at i + 7, high byte first: 60000 is stored as 0xEA, 0x60.
            jpeg[i + 5] = uint8_t(height >> 8);
            jpeg[i + 6] = uint8_t(height);
            jpeg[i + 7] = uint8_t(width >> 8);
            jpeg[i + 8] = uint8_t(width);
            break;
        }
    }
    return jpeg;
}

TEST(JpegDecode, BadStreamsNeverLeaveTheProgram) {
    Bytes good = fixture::jpegImage(twoColourImage());
    Bytes garbageAfterStart = {0xFF, 0xD8};
    // 37 is odd, so the sequence goes through all 256 byte values before it repeats, and 300 bytes
    // include 0xFF, the lead byte of a marker.
    for (int i = 0; i < 300; ++i) garbageAfterStart.push_back(uint8_t(i * 37 + 11));
    Bytes flipped = good;
    // Starting at 20 leaves the start marker whole. From there every seventh byte changes, whether
    // it belongs to a table, a header or image data.
    for (size_t i = 20; i < flipped.size(); i += 7) flipped[i] ^= 0xA5;
    struct Case {
        const char* what;
        Bytes data;
        bool pixels;
    };
    // The huge frame would need 60000 * 60000 * 4 = 14.4 billion bytes, and even its pixel count,
    // 3.6 billion, is beyond a signed 32-bit integer.
    const Case cases[] = {
        {"empty", {}, false},
        {"not a JPEG", Bytes(64, 0x42), false},
        {"garbage after the start marker", garbageAfterStart, false},
        {"huge declared frame", withFrameSize(good, 60000, 60000), false},
        {"zero-width frame", withFrameSize(good, 0, 8), false},
        {"only the start marker", {0xFF, 0xD8}, false},
    };
    for (const Case& c : cases) {
        BitmapTag tag(kJpeg2, fixture::defineBitsBody(1, c.data));
        DecodedBitmap* b = tag.decode();
        ASSERT_NE(b, nullptr) << c.what;
        EXPECT_EQ(b->pixels != nullptr, c.pixels) << c.what;
    }
    // Damaged entropy data decodes to something of the declared size, or nothing.
    BitmapTag tag(kJpeg2, fixture::defineBitsBody(1, flipped));
    DecodedBitmap* b = tag.decode();
    ASSERT_NE(b, nullptr);
    if (b->pixels) {
        EXPECT_EQ(b->width * b->height, 16 * 8);
    }
}

TEST(JpegDecode, Jpeg3AlphaPlaneClampsColoursToAlpha) {
    fixture::RawImage image = fixture::flatImage(8, 8, 200, 100, 50);
    // One alpha byte per pixel in row order, so alpha[1] belongs to pixel (1, 0) and alpha[2] to
    // pixel (2, 0).
    Bytes alpha(64, 80);
    alpha[1] = 255;
    alpha[2] = 0;
    BitmapTag tag(kJpeg3, fixture::defineBitsJpeg3Body(1, fixture::jpegImage(image), alpha));
    DecodedBitmap* b = tag.decode();
    ASSERT_TRUE(b && b->pixels);
    EXPECT_TRUE(b->hasAlpha);
    uint32_t p = argbAt(*b, 0, 0);
    EXPECT_EQ(p >> 24, 80u);
    // Colours are cut to alpha, not multiplied by it: 200 and 100 both become 80, and 50 stays.
    // Scaling would have made the red about 63. The check can be exact because the decoded red and
    // green stay above 80 despite the loss.
    EXPECT_EQ(p >> 16 & 0xFF, 80u);
    EXPECT_EQ(p >> 8 & 0xFF, 80u);
    EXPECT_NEAR(int(p & 0xFF), 50, 3);
    expectNear(argbAt(*b, 1, 0), 200, 100, 50);
    EXPECT_EQ(argbAt(*b, 2, 0), 0u);
}

TEST(JpegDecode, Jpeg3LengthPastTheTagEndIsBoundedByTheTag) {
    Bytes jpeg = fixture::jpegImage(fixture::flatImage(8, 8, 9, 9, 9));
    // As signed 32-bit numbers the first length is -1 and the second is so near the maximum that
    // adding an offset can overflow. The third is simply 1000 bytes too long.
    for (uint32_t length : {0xFFFFFFFFu, 0x7FFFFFF0u, uint32_t(jpeg.size() + 1000)}) {
        fixture::Writer w;
        w.u16(1).u32(length).bytes(jpeg);
        BitmapTag tag(kJpeg3, w.take());
        DecodedBitmap* b = tag.decode();
        ASSERT_TRUE(b && b->pixels) << length;
        // The flag is set for this kind of tag even when no alpha data follows the image.
        EXPECT_TRUE(b->hasAlpha);
        EXPECT_EQ(argbAt(*b, 7, 7) >> 24, 0xFFu);  // no alpha plane: pixels stay opaque
    }
}

TEST(JpegDecode, Jpeg3ShortAlphaPlaneLeavesTheRestOpaque) {
    Bytes jpeg = fixture::jpegImage(fixture::flatImage(8, 8, 9, 9, 9));
    // Ten alpha bytes cover the first row and two pixels of the second. Pixel (7, 7) would need
    // the byte at index 63.
    Bytes body = fixture::defineBitsJpeg3Body(1, jpeg, Bytes(10, 0));
    BitmapTag tag(kJpeg3, body);
    DecodedBitmap* b = tag.decode();
    ASSERT_TRUE(b && b->pixels);
    EXPECT_EQ(argbAt(*b, 0, 0), 0u);
    EXPECT_EQ(argbAt(*b, 7, 7) >> 24, 0xFFu);
}

}  // namespace
