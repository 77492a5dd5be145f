// Fill matrices and gradient records as the shape parser reads them.
#include <gtest/gtest.h>

#include "engine/core/tag_reader.h"
#include "engine/graphics/fill_source.h"
#include "tests/support/movie_builder.h"

namespace {

TEST(FillMatrix, BitmapInverseMapsDevicePixelsToBitmapPixels) {
    FixedMatrix object;  // shape units are device pixels
    FixedMatrix fill;
    matrixSetScale(fill, 2 * kFixedOne, 2 * kFixedOne);  // each bitmap pixel covers 2x2
    fill.tx = 10;
    fill.ty = -4;
    FixedMatrix inverse = bitmapFillInverse(object, fill, 0);
    EXPECT_EQ(inverse.a, kFixedOne / 2);
    EXPECT_EQ(inverse.d, kFixedOne / 2);
    EXPECT_EQ(inverse.b, 0);
    EXPECT_EQ(inverse.c, 0);
    EXPECT_EQ(inverse.tx, -5 * kFixedOne);  // device x 10 is bitmap x 0
    EXPECT_EQ(inverse.ty, 2 * kFixedOne);
}

TEST(FillMatrix, SupersamplingScalesIntoOutputPixels) {
    FixedMatrix object;
    matrixSetScale(object, 4 * kFixedOne, 4 * kFixedOne);  // 4x4 samples per pixel
    FixedMatrix fill;
    EXPECT_EQ(bitmapFillInverse(object, fill, 2).a, kFixedOne);
    EXPECT_EQ(bitmapFillInverse(object, fill, 1).a, kFixedOne / 2);
}

TEST(FillMatrix, GradientInverseUsesUnitsTimes256) {
    FixedMatrix object, fill;
    fill.tx = 100;
    FixedMatrix inverse = gradientFillInverse(object, fill, 0);
    EXPECT_EQ(inverse.a, kFixedOne);
    EXPECT_EQ(inverse.tx, -100 * 256);
}

TEST(FillMatrix, FarTranslationsSaturateInsteadOfWrapping) {
    FixedMatrix object;
    FixedMatrix fill;
    fill.tx = 2000000;   // shifted by 16 this is far beyond 32 bits
    fill.ty = -2000000;
    FixedMatrix inverse = bitmapFillInverse(object, fill, 0);
    EXPECT_EQ(inverse.tx, INT32_MIN);
    EXPECT_EQ(inverse.ty, INT32_MAX);
    object.tx = 30000;
    fill.tx = 30000;
    FixedMatrix both = bitmapFillInverse(object, fill, 0);
    EXPECT_EQ(both.tx, INT32_MIN);  // -60000 pixels, still on the far side
    // A fill shrunk to almost nothing and placed far off: its inverse scale is huge, and its
    // translation through it must neither overflow nor change sign.
    FixedMatrix tinyFill;
    tinyFill.a = tinyFill.d = 20;
    tinyFill.tx = 1 << 24;
    tinyFill.ty = -(1 << 24);
    for (int shift : {0, 2}) {
        FixedMatrix bitmap = bitmapFillInverse(object, tinyFill, shift);
        EXPECT_EQ(bitmap.tx, INT32_MIN) << shift;
        EXPECT_EQ(bitmap.ty, INT32_MAX) << shift;
        FixedMatrix gradient = gradientFillInverse(object, tinyFill, shift);
        EXPECT_EQ(gradient.tx, INT32_MIN) << shift;
        EXPECT_EQ(gradient.ty, INT32_MAX) << shift;
    }
}

TEST(FillMatrix, GradientRecordsBeyondEightAreReadAndSkipped) {
    fixture::Writer w;
    w.u8(11);
    for (int i = 0; i < 11; ++i) w.u8(uint32_t(i * 10)).rgba(uint8_t(i), 2, 3, 4);
    w.u8(0x5E);  // what follows the gradient
    fixture::Bytes data = w.take();
    TagReader reader;
    initReader(reader, data.data(), int32_t(data.size()));
    GradientRecord records[kMaxGradientRecords];
    EXPECT_EQ(readGradientRecords(reader, true, records), 8);
    EXPECT_EQ(records[7].ratio, 70);
    EXPECT_EQ(records[7].colour, 0x04030207u);
    EXPECT_EQ(readU8(reader), 0x5E);
    EXPECT_FALSE(reader.overrun);
}

TEST(FillMatrix, GradientWithoutRecordsKeepsNone) {
    fixture::Bytes data = {0, 0x77};
    TagReader reader;
    initReader(reader, data.data(), int32_t(data.size()));
    GradientRecord records[kMaxGradientRecords];
    EXPECT_EQ(readGradientRecords(reader, false, records), 0);
    EXPECT_EQ(readU8(reader), 0x77);
}

}  // namespace
