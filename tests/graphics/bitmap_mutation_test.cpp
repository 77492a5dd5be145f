// Damaged bitmap tags: every byte of valid bodies changed, bodies cut at every length. Decoding
// must stay inside the data and the bitmap's storage (run under the sanitizers to see it).
#include <gtest/gtest.h>

#include "tests/graphics/bitmap_fixture.h"

using fixture::Bytes;

namespace {

// One undamaged input: the tag code that selects the decoder, the body to damage, and a label that
// names it in failure messages.
struct Body {
    const char* what;
    uint16_t code;
    Bytes body;
};

std::vector<Body> validBodies() {
    Bytes table(3 * 4, 0x40);
    // Five one-byte indices padded to 8 bytes, times four rows. Index 2 is inside both palettes
    // below: twelve bytes make four 3-byte colours or three 4-byte ones.
    Bytes rows(8 * 4, 2);
    Bytes argb(4 * 5 * 3, 0x77);
    fixture::RawImage image = fixture::flatImage(12, 9, 30, 60, 90);
    Bytes jpeg = fixture::jpegImage(image);
    fixture::JpegOptions progressive;
    progressive.progressive = true;
    return {
        {"palette", 20, fixture::losslessBody(1, 3, 5, 4, 4, table, rows)},
        {"palette with alpha", 36, fixture::losslessBody(1, 3, 5, 4, 3, Bytes(12, 9), rows)},
        {"rgb555", 20, fixture::losslessBody(1, 4, 3, 4, 0, {}, Bytes(8 * 4, 0x5A))},
        {"argb", 36, fixture::losslessBody(1, 5, 5, 3, 0, {}, argb)},
        {"jpeg", 21, fixture::defineBitsBody(1, jpeg)},
        {"progressive jpeg", 21, fixture::defineBitsBody(1, fixture::jpegImage(image, progressive))},
        {"jpeg with alpha", 35, fixture::defineBitsJpeg3Body(1, jpeg, Bytes(12 * 9, 0x80))},
    };
}

// A decode must return an object even for damaged input, but null pixels are accepted as a
// refusal. The null assertion leaves only this helper, so the caller's loop goes on to the next
// damage.
void expectSound(const DecodedBitmap* b, const char* what, size_t at) {
    ASSERT_NE(b, nullptr) << what << " at " << at;
    if (!b->pixels) return;
    EXPECT_GE(b->width, 1) << what << " at " << at;
    // Widened first, so the product is taken in 64 bits.
    EXPECT_LE(int64_t(b->width) * b->height, kMaxBitmapPixels) << what << " at " << at;
    EXPECT_GE(b->rowBytes, bitmapRowBytes(b->type, b->width)) << what << " at " << at;
}

TEST(BitmapMutation, ChangedBytesDecodeSafely) {
    for (const Body& valid : validBodies()) {
        for (size_t i = 2; i < valid.body.size(); ++i) {
            // Flips all bits, the lowest or the highest: 0x05 becomes 0xFA, 0x04 or 0x85. No mask
            // is zero, so each pass really changes the byte.
            for (uint8_t x : {uint8_t(0xFF), uint8_t(0x01), uint8_t(0x80)}) {
                Bytes body = valid.body;
                body[i] ^= x;
                BitmapTag tag(valid.code, body);
                expectSound(tag.decode(), valid.what, i);
            }
        }
    }
}

TEST(BitmapMutation, CutBodiesDecodeSafely) {
    for (const Body& valid : validBodies()) {
        // Runs from the empty body up to and including the whole one.
        for (size_t n = 0; n <= valid.body.size(); ++n) {
            Bytes body(valid.body.begin(), valid.body.begin() + ptrdiff_t(n));
            BitmapTag tag(valid.code, body);
            expectSound(tag.decode(), valid.what, n);
        }
    }
}

TEST(BitmapMutation, CmykJpegBecomesRgbFromInvertedInks) {
    fixture::RawImage image{8, 8, 4, {}};
    // Samples are stored inverted, so 0 is full ink and 255 none: red is 0 * 255 / 255 = 0, green
    // and blue 255. The tolerance of 8 below allows for lossy coding.
    for (int i = 0; i < 64; ++i) image.samples.insert(image.samples.end(), {0, 255, 255, 255});
    BitmapTag tag(21, fixture::defineBitsBody(1, fixture::jpegImage(image)));
    DecodedBitmap* b = tag.decode();
    ASSERT_TRUE(b && b->pixels);
    uint32_t p = argbAt(*b, 3, 3);
    EXPECT_LE(int(p >> 16 & 0xFF), 8);   // full cyan ink: no red
    EXPECT_GE(int(p >> 8 & 0xFF), 247);
    EXPECT_GE(int(p & 0xFF), 247);
}

}  // namespace
