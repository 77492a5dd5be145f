// The tag reader: tag headers, primitive reads, records, and reads that a lying body cannot
// push past its tag or the loaded data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/core/tag_reader.h"
#include "tests/support/movie_builder.h"

using fixture::Bytes;
using fixture::Writer;

namespace {

// A negative loaded count stands for the whole buffer, while a smaller one lets the reader see
// just the front part. The reader keeps pointing into b, so b has to outlive it.
TagReader readerOver(const Bytes& b, int32_t loaded = -1) {
    TagReader r;
    initReader(r, b.data(), loaded < 0 ? int32_t(b.size()) : loaded);
    return r;
}

// One openTag call and what it must leave behind. When code is negative the test checks that pos
// is still 0 and ignores bodyStart and tagEnd.
struct OpenCase {
    const char* name;
    Bytes bytes;
    int32_t available;
    int32_t code;       // expected result
    int32_t bodyStart;  // pos after a successful open
    int32_t tagEnd;
};

class OpenTagTest : public testing::TestWithParam<OpenCase> {};

// The reader is told that the whole buffer is loaded, and c.available alone says how much openTag
// may count on. That is how body_not_loaded, six bytes long with 5 available, has to wait.
TEST_P(OpenTagTest, OpensOrWaitsForData) {
    const OpenCase& c = GetParam();
    TagReader r = readerOver(c.bytes);
    int32_t code = openTag(r, c.available);
    EXPECT_EQ(code, c.code);
    if (c.code < 0) {
        EXPECT_EQ(r.pos, 0) << "a header that is not complete leaves pos at the header";
    } else {
        EXPECT_EQ(r.pos, c.bodyStart);
        EXPECT_EQ(r.tagEnd, c.tagEnd);
        EXPECT_EQ(r.tagCode, c.code);
        EXPECT_EQ(r.tagStart, 0);
    }
}

Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The bytes 0x3F 0x03 form 0x033F: code 12 in the upper bits and 63 in the lower six, which
// announces a four-byte length, and only two of those bytes are there. In long_length_wraps the
// body starts at 6, and 6 + 0xFFFFFFFA is exactly 2^32, so a 32-bit sum would give a tag end of 0.
// In long_length_past_int32 the sum no longer fits a signed position.
INSTANTIATE_TEST_SUITE_P(
    Headers, OpenTagTest,
    testing::Values(
        OpenCase{"short_empty_body", fixture::tagHeader(1, 0, false), 2, 1, 2, 2},
        OpenCase{"short_body", fixture::tagRecord(9, {1, 2, 3}), 5, 9, 2, 5},
        OpenCase{"one_byte", {0x40}, 1, -1, 0, 0},
        OpenCase{"long_form_without_length", {0x3F, 0x03, 0x05, 0x00}, 4, -1, 0, 0},
        OpenCase{"long_form", fixture::tagRecord(39, {7, 7}, true), 8, 39, 6, 8},
        OpenCase{"body_not_loaded", fixture::tagRecord(12, {1, 2, 3, 4}), 5, -1, 0, 0},
        // A length near 2^32 must not wrap to a position at or before the tag.
        OpenCase{"long_length_wraps", concat(fixture::tagHeader(2, 0xFFFFFFFA, true), {0, 0}), 8,
                 -1, 0, 0},
        OpenCase{"long_length_past_int32", fixture::tagHeader(2, 0x7FFFFFFF, true), 6, -1, 0, 0},
        OpenCase{"code_above_255", fixture::tagRecord(203, {}), 2, 203, 2, 2}),
    [](const testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.name); });

// The failed open leaves pos at the header, so the same reader can simply be asked again. The
// reader was set up with 4 loaded bytes, yet the second call succeeds because it passes the larger
// count itself.
TEST(TagReader, TagNotLoadedOpensOnceMoreDataArrived) {
    Bytes tag = fixture::tagRecord(12, {1, 2, 3, 4, 5, 6});
    TagReader r = readerOver(tag, 4);
    EXPECT_EQ(openTag(r, 4), -1);
    EXPECT_EQ(r.pos, 0);
    EXPECT_EQ(openTag(r, int32_t(tag.size())), 12);
    EXPECT_EQ(r.tagEnd, int32_t(tag.size()));
}

// The leading byte puts the 16-bit values at offsets 1 and 3 and the 32-bit value at offset 5, so
// no read may depend on alignment. 0xFFFE read as signed is -2.
TEST(TagReader, IntegersAreLittleEndianAtAnyOffset) {
    Writer w;
    w.u8(0xAA).u16(0x1234).u16(0xFFFE).u32(0x89ABCDEF);
    Bytes b = w.take();
    TagReader r = readerOver(b);
    EXPECT_EQ(readU8(r), 0xAA);
    EXPECT_EQ(readU16(r), 0x1234);
    EXPECT_EQ(readS16(r), -2);
    EXPECT_EQ(readU32(r), 0x89ABCDEFu);
    EXPECT_FALSE(r.overrun);
}

// The field written holds the raw low n bits, and expected is the value after sign extension.
// Unsigned results are compared through int32_t, which is why 0xDEADBEEF is cast in the table.
struct BitsCase {
    const char* name;
    int n;
    bool isSigned;
    uint32_t written;
    int32_t expected;
};

class BitsTest : public testing::TestWithParam<BitsCase> {};

TEST_P(BitsTest, ReadsMostSignificantFirst) {
    const BitsCase& c = GetParam();
    Writer w;
    // Three bits in front mean that a 7-bit field crosses one byte boundary and a 32-bit field
    // touches five bytes (3 + 32 = 35 bits).
    w.bits(1, 3);  // start inside a byte
    if (c.n > 0) w.bits(c.written, c.n);
    Bytes b = w.take();
    b.push_back(0);
    TagReader r = readerOver(b);
    EXPECT_EQ(readBits(r, 3), 1u);
    int32_t v = c.isSigned ? readSignedBits(r, c.n) : int32_t(readBits(r, c.n));
    EXPECT_EQ(v, c.expected);
    EXPECT_FALSE(r.overrun);
}

// Sign extension worked out: 0x41 in 7 bits has its top bit set, so it is 65 - 128 = -63, while
// 0x21 has it clear and stays 33. In 31 bits, 0x40000000 - 0x80000000 gives -0x40000000. Width 32
// leaves no bits to extend into, and width 0 yields 0.
INSTANTIATE_TEST_SUITE_P(
    Fields, BitsTest,
    testing::Values(BitsCase{"zero_bits", 0, false, 0, 0},
                    BitsCase{"signed_one_bit_set", 1, true, 1, -1},
                    BitsCase{"signed_one_bit_clear", 1, true, 0, 0},
                    BitsCase{"unsigned_across_bytes", 13, false, 0x1ABC, 0x1ABC},
                    BitsCase{"signed_negative", 7, true, 0x41, -63},
                    BitsCase{"signed_positive", 7, true, 0x21, 33},
                    BitsCase{"unsigned_32", 32, false, 0xDEADBEEF, int32_t(0xDEADBEEF)},
                    BitsCase{"signed_32", 32, true, 0x80000001, int32_t(0x80000001)},
                    BitsCase{"signed_31_negative", 31, true, 0x40000000, -0x40000000}),
    [](const testing::TestParamInfo<BitsCase>& info) { return std::string(info.param.name); });

// A zero-width read must not fetch a byte in advance: pos and bitsLeft both stay 0, so a byte read
// that follows would still get the 0xFF.
TEST(TagReader, ZeroBitsConsumeNothing) {
    Bytes b{0xFF};
    TagReader r = readerOver(b);
    EXPECT_EQ(readBits(r, 0), 0u);
    EXPECT_EQ(r.pos, 0);
    EXPECT_EQ(r.bitsLeft, 0);
}

TEST(TagReader, ByteReadAfterBitsSkipsTheRestOfTheByte) {
    Bytes b{0xF0, 0x42};
    TagReader r = readerOver(b);
    EXPECT_EQ(readBits(r, 4), 0xFu);
    // Drops the four unread bits of 0xF0, so that the byte read starts at 0x42.
    alignBits(r);
    EXPECT_EQ(readU8(r), 0x42);
}

// The five-bit width is 0, so the four fields take no bits at all. Three bits of the first byte
// are left over, and alignBits discards them before 0x99 is read.
TEST(TagReader, RectWithZeroWidthFieldsIsFourZeros) {
    Bytes b{0x00, 0x99};
    TagReader r = readerOver(b);
    BoundsRect rect = readRect(r);
    EXPECT_EQ(rect.xmin, 0);
    EXPECT_EQ(rect.xmax, 0);
    EXPECT_EQ(rect.ymin, 0);
    EXPECT_EQ(rect.ymax, 0);
    alignBits(r);
    EXPECT_EQ(readU8(r), 0x99) << "a RECT of n = 0 takes 5 bits, one byte";
}

// The largest value here needs 31 signed bits, the most a five-bit width can state. The four
// fields share that width, so -20 is sign-extended from 31 bits too. The record takes 5 + 4 * 31 =
// 129 bits, and pos must end after the seventeenth byte although only one bit of it is used.
TEST(TagReader, RectRoundTripsWideFields) {
    Writer w;
    w.rect(-0x3FFFFFFF, 0x3FFFFFFF, -20, 6400);
    Bytes b = w.take();
    TagReader r = readerOver(b);
    BoundsRect rect = readRect(r);
    EXPECT_EQ(rect.xmin, -0x3FFFFFFF);
    EXPECT_EQ(rect.xmax, 0x3FFFFFFF);
    EXPECT_EQ(rect.ymin, -20);
    EXPECT_EQ(rect.ymax, 6400);
    EXPECT_EQ(r.pos, int32_t(b.size()));
}

TEST(TagReader, MatrixWithoutScaleAndRotateIsIdentityPlusTranslation) {
    Writer w;
    // Two clear flags for scale and rotation, then a width of 8 and the two translations. The
    // absent scale must come out as 0x10000, which is 1.0 in 16.16 fixed point, and not as 0.
    w.bits(0, 1).bits(0, 1).bits(8, 5).signedBits(-100, 8).signedBits(100, 8);
    Bytes b = w.take();
    TagReader r = readerOver(b);
    FixedMatrix m = readMatrix(r);
    EXPECT_EQ(m.a, 0x10000);
    EXPECT_EQ(m.d, 0x10000);
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.c, 0);
    EXPECT_EQ(m.tx, -100);
    EXPECT_EQ(m.ty, 100);
}

// The two skews differ in size and sign, so a reader that swapped them with respect to the
// fixture's writer would be noticed. The scales are 2.0 and 0.5 for the same reason.
TEST(TagReader, MatrixSkewsGoToBThenC) {
    FixedMatrix in{0x20000, 0x1234, -0x4321, 0x8000, 40, -60};
    Writer w;
    w.matrix(in);
    Bytes b = w.take();
    TagReader r = readerOver(b);
    FixedMatrix m = readMatrix(r);
    EXPECT_EQ(m.a, in.a);
    EXPECT_EQ(m.b, in.b);
    EXPECT_EQ(m.c, in.c);
    EXPECT_EQ(m.d, in.d);
    EXPECT_EQ(m.tx, in.tx);
    EXPECT_EQ(m.ty, in.ty);
}

// With both flags clear, the multipliers must still be 256, the factor one, so the transform can
// be applied without looking at flags. The alpha argument must make no difference when there are
// no terms.
TEST(TagReader, CxformWithoutTermsIsIdentityWithFlagsZero) {
    Bytes b{0x00};
    for (bool alpha : {false, true}) {
        TagReader r = readerOver(b);
        ColorXform cx = readCxform(r, alpha);
        EXPECT_EQ(cx.flags, 0u);
        EXPECT_EQ(cx.rMul, 256);
        EXPECT_EQ(cx.aMul, 256);
        EXPECT_EQ(cx.rAdd, 0);
        EXPECT_EQ(cx.aAdd, 0);
    }
}

TEST(TagReader, CxformWithAlphaReadsFourTermsOfEach) {
    Writer w;
    // The first bit announces the add terms and the second the multiply terms, but the multiply
    // terms come first in the data. The width of 10 holds -512 to 511, enough for 200 and -255.
    w.bits(1, 1).bits(1, 1).bits(10, 4);
    for (int v : {128, 64, -32, 200}) w.signedBits(v, 10);
    for (int v : {-255, 255, 1, -1}) w.signedBits(v, 10);
    Bytes b = w.take();
    TagReader r = readerOver(b);
    ColorXform cx = readCxform(r, true);
    EXPECT_EQ(cx.flags, uint32_t(kCxHasMul | kCxHasAdd));
    EXPECT_EQ(cx.rMul, 128);
    EXPECT_EQ(cx.gMul, 64);
    EXPECT_EQ(cx.bMul, -32);
    EXPECT_EQ(cx.aMul, 200);
    EXPECT_EQ(cx.rAdd, -255);
    EXPECT_EQ(cx.gAdd, 255);
    EXPECT_EQ(cx.bAdd, 1);
    EXPECT_EQ(cx.aAdd, -1);
}

// Without alpha just three terms are read, and aMul keeps its identity value of 256 instead of
// picking up bits that follow.
TEST(TagReader, CxformWithoutAlphaKeepsAlphaIdentity) {
    Writer w;
    w.bits(0, 1).bits(1, 1).bits(9, 4);
    for (int v : {10, 20, 30}) w.signedBits(v, 9);
    Bytes b = w.take();
    TagReader r = readerOver(b);
    ColorXform cx = readCxform(r, false);
    EXPECT_EQ(cx.flags, uint32_t(kCxHasMul));
    EXPECT_EQ(cx.bMul, 30);
    EXPECT_EQ(cx.aMul, 256);
    EXPECT_EQ(cx.aAdd, 0);
}

// The packed form has red in the lowest byte and alpha in the highest: 10, 20, 30 are 0x0A, 0x14,
// 0x1E, which gives 0xFF1E140A with alpha filled in as 255. That read takes three bytes, so the
// next colour starts at 40. With alpha requested, the fourth byte, 40 or 0x28, goes on top.
TEST(TagReader, ColoursInBothForms) {
    Bytes b{10, 20, 30, 40, 50, 60};
    TagReader r = readerOver(b);
    PackedRgba packed = readRgbPacked(r, false);
    EXPECT_EQ(packed, 0xFF1E140Au);
    PixelColor c = readRgb(r, false);
    EXPECT_EQ(c.red, 40);
    EXPECT_EQ(c.green, 50);
    EXPECT_EQ(c.blue, 60);
    EXPECT_EQ(c.alpha, 255);
    TagReader again = readerOver(b);
    EXPECT_EQ(readRgbPacked(again, true), 0x281E140Au);
}

// The in-place string is a pointer into the buffer and lives only as long as b does, while the
// copy belongs to the caller and is released with free. An empty string still yields an allocated
// copy, not null. The reported length leaves out the terminator, but pos moves past it.
TEST(TagReader, StringsInPlaceAndCopied) {
    Writer w;
    w.string("frame one").string("");
    Bytes b = w.take();
    TagReader r = readerOver(b);
    int32_t length = -1;
    const char* s = readStringInPlace(r, &length);
    EXPECT_STREQ(s, "frame one");
    EXPECT_EQ(length, 9);
    EXPECT_EQ(s, reinterpret_cast<const char*>(b.data())) << "the string stays in the buffer";
    char* copy = readStringCopy(r);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "");
    std::free(copy);
    EXPECT_EQ(r.pos, int32_t(b.size()));
    EXPECT_FALSE(r.overrun);
}

TEST(TagReader, SoundInfoFieldsAndEnvelope) {
    Writer w;
    // The upper half of the flag byte comes back as syncFlags 2, and the four low bits announce
    // in-point, out-point, loop count and envelope, in that order.
    w.u8(0x20 | 0x0F).u32(100).u32(5000).u16(3).u8(2);
    w.u32(0).u16(1).u16(2).u32(44).u16(3).u16(4);
    Bytes b = w.take();
    b.push_back(0x77);
    TagReader r = readerOver(b);
    SoundInfo info;
    readSoundInfo(r, &info);
    EXPECT_EQ(info.syncFlags, 2);
    EXPECT_EQ(info.inPoint, 100u);
    EXPECT_EQ(info.outPoint, 5000u);
    EXPECT_EQ(info.loopCount, 3);
    EXPECT_EQ(info.envelopeCount, 2);
    // The envelope is left in the buffer: flags 1, in-point 4, out-point 4, loop count 2 and point
    // count 1 put it at offset 12. Its two points of 8 bytes must still be skipped, which the 0x77
    // behind them proves.
    EXPECT_EQ(info.envelope, b.data() + 12);
    EXPECT_EQ(readU8(r), 0x77);

    TagReader skipping = readerOver(b);
    readSoundInfo(skipping, nullptr);
    // The first reader has also taken the 0x77, hence the one byte less.
    EXPECT_EQ(skipping.pos, r.pos - 1) << "without a record the fields are only skipped";
}

// Every read of a body that lies about its size stops at the tag's end.
TEST(TagReader, ReadsPastTheTagEndYieldZerosAndSetTheFlag) {
    Bytes image = fixture::tagRecord(26, {0x11, 0x22});
    // These bytes are loaded but lie behind the tag. A read that crosses the tag's end would bring
    // back 0xEE instead of zeros, and the string read would find a terminator that is not its own.
    image.insert(image.end(), {0xEE, 0xEE, 0xEE, 0xEE, 'x', 'y', 0});
    struct Read {
        const char* name;
        void (*read)(TagReader& r);
    };
    // Each entry starts at the first body byte with 0x11 and 0x22 ahead of it. The lambdas capture
    // nothing, so they convert to plain function pointers.
    const Read reads[] = {
        {"u32", [](TagReader& r) { EXPECT_EQ(readU32(r), 0x2211u); }},
        {"u16 twice", [](TagReader& r) {
             EXPECT_EQ(readU16(r), 0x2211);
             EXPECT_EQ(readU16(r), 0);
         }},
        {"bits", [](TagReader& r) { EXPECT_EQ(readBits(r, 24), 0x112200u); }},
        {"bytes", [](TagReader& r) {
             // Filled with nines so that the zeros checked below must have been written by
             // readBytes, which returns the 2 bytes it really had.
             uint8_t out[4] = {9, 9, 9, 9};
             EXPECT_EQ(readBytes(r, out, 4), 2);
             EXPECT_EQ(out[2], 0);
             EXPECT_EQ(out[3], 0);
         }},
        {"string", [](TagReader& r) {
             EXPECT_STREQ(readStringInPlace(r), "");
             EXPECT_EQ(r.pos, r.tagEnd);
         }},
        {"rect", [](TagReader& r) {
             readU8(r);
             BoundsRect rect = readRect(r);  // width 4 from 0x22: 21 bits, only 8 are there
             EXPECT_EQ(rect.ymax, 0);
         }},
        {"matrix", [](TagReader& r) {
             // These two reads use up the body, so the matrix sees only zero bits: no scale, no
             // rotation, and therefore the identity.
             readU8(r);
             readU8(r);
             FixedMatrix m = readMatrix(r);
             EXPECT_EQ(m.a, 0x10000);
             EXPECT_EQ(m.tx, 0);
         }},
        {"soundinfo", [](TagReader& r) {
             SoundInfo info;
             readSoundInfo(r, &info);  // flags 0x11: in-point and a 4-byte value that is not there
             EXPECT_EQ(info.inPoint, 0x22u);
         }},
    };
    for (const Read& read : reads) {
        SCOPED_TRACE(read.name);
        // A fresh reader for each entry, because the overrun flag of an earlier one would
        // otherwise hide a read that fails to set it.
        TagReader r = readerOver(image);
        ASSERT_EQ(openTag(r, int32_t(image.size())), 26);
        read.read(r);
        EXPECT_TRUE(r.overrun);
        EXPECT_LE(r.pos, r.tagEnd);
    }
}

// With no tag open the loaded length is the limit: 3 of the 8 bytes count, the top byte of the
// result is zero, and pos stops at 3.
TEST(TagReader, ReadsOutsideTagsStopAtTheLoadedLength) {
    Bytes b{1, 2, 3, 4, 5, 6, 7, 8};
    TagReader r = readerOver(b, 3);
    EXPECT_EQ(readU32(r), 0x030201u);
    EXPECT_TRUE(r.overrun);
    EXPECT_EQ(r.pos, 3);
}

TEST(TagReader, OverrunStaysSetUntilTheNextTag) {
    Bytes image = fixture::tagRecord(9, {1});
    Bytes second = fixture::tagRecord(9, {2, 3, 4});
    image.insert(image.end(), second.begin(), second.end());
    TagReader r = readerOver(image);
    ASSERT_EQ(openTag(r, int32_t(image.size())), 9);
    // Two bytes are wanted from a body of one. The flag must survive the next read as well, so a
    // caller can check it once after a series of reads.
    readU16(r);
    EXPECT_TRUE(r.overrun);
    EXPECT_EQ(readU8(r), 0);
    EXPECT_TRUE(r.overrun);
    leaveTag(r);
    ASSERT_EQ(openTag(r, int32_t(image.size())), 9);
    EXPECT_FALSE(r.overrun);
    EXPECT_EQ(readU8(r), 2);
}

TEST(TagReader, EnvelopeCountBeyondTheTagKeepsOnlyWholePoints) {
    Writer w;
    // The count claims 200 points of 8 bytes, but 9 bytes follow: one whole point and one stray
    // byte. The count is cut to 1, so code that walks the envelope by envelopeCount stays inside
    // the tag.
    w.u8(kSoundHasEnvelope).u8(200).u32(1).u16(2).u16(3).u8(9);
    Bytes image = fixture::tagRecord(15, w.take());
    TagReader r = readerOver(image);
    ASSERT_EQ(openTag(r, int32_t(image.size())), 15);
    SoundInfo info;
    readSoundInfo(r, &info);
    EXPECT_EQ(info.envelopeCount, 1);
    EXPECT_TRUE(r.overrun);
    EXPECT_EQ(r.pos, r.tagEnd);
}

TEST(TagReader, LeaveTagContinuesAtTheTagEnd) {
    Bytes image = fixture::tagRecord(12, {1, 2, 3, 4, 5});
    Bytes next = fixture::tagRecord(1, {});
    image.insert(image.end(), next.begin(), next.end());
    TagReader r = readerOver(image);
    ASSERT_EQ(openTag(r, int32_t(image.size())), 12);
    readU8(r);
    // Only one of five body bytes was read, so pos is 3. leaveTag moves it to the tag's end at 7
    // and lifts the limit. Without it the next openTag would take body bytes for a header.
    leaveTag(r);
    EXPECT_EQ(r.tagEnd, kNoTagLimit);
    EXPECT_EQ(openTag(r, int32_t(image.size())), 1);
}

}  // namespace
