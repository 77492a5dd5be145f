// The sound decoders against frames worked out by hand from the ADPCM rules.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "engine/sound/sound_decomp.h"

namespace {

std::vector<int16_t> decodeAdpcm(uint8_t format, const std::vector<uint8_t>& data, int frames) {
    CAdpcmDecomp d;
    d.start(SoundDescription{format, data.data(), int32_t(data.size())});
    std::vector<int16_t> out(size_t(frames) * ((format & 1) ? 2 : 1), 12345);
    d.decompress(out.data(), frames);
    return out;
}

struct AdpcmCase {
    const char* what;
    uint8_t format;  // bit 0 stereo; ADPCM is always 16-bit
    std::vector<uint8_t> data;
    std::vector<int16_t> frames;
};

// Each case: the 2-bit code size, a packet header per channel (sample, 6-bit step index),
// then codes. The comments give the step and the delta that each code yields.
const AdpcmCase kCases[] = {
    // 2 bits, header 1000 at index 0 (step 7): 01 +7+3 -> 1010 (index 2, step 9);
    // 00 +4 -> 1014 (index 1, step 8); 11 -(8+4) -> 1002 (index 3, step 10); 10 -5 -> 997.
    {"2-bit mono", 0x12, {0x00, 0xFA, 0x00, 0x4E}, {1000, 1010, 1014, 1002, 997}},
    // 4 bits, header 32760 at index 63 (step 3024): 0111 +5670 saturates (index 71, 6484);
    // 1000 -810 -> 31957 (index 70); 0111 saturates (78), again (86), again (88 clamped);
    // 1111 -(32767+16383+8191+4095) -> -28669; 1111 saturates at -32768.
    {"4-bit mono, saturation",
     0x12,
     {0x9F, 0xFE, 0x3F, 0x78, 0x77, 0x7F, 0xF0},
     {32760, 32767, 31957, 32767, 32767, 32767, -28669, -32768}},
    // 3 bits, left 0 at index 0, right -100 at index 10 (step 19): left 011 +(7+3+1) -> 11,
    // right 101 -(9+4) -> -113; left 000 +2 -> 13, right 010 +(17+4) -> -92.
    {"3-bit stereo",
     0x13,
     {0x40, 0x00, 0x00, 0xFF, 0x9C, 0x29, 0xD0, 0x80},
     {0, -100, 11, -113, 13, -92}},
    // 5 bits, header -5 at index 20 (step 50): 01010 +(50+12+3) -> 60 (index 24, step 73);
    // 10000 -(73 >> 4) -> 56: a zero magnitude still moves by the smallest half step.
    {"5-bit mono", 0x12, {0xFF, 0xFE, 0xD4, 0x54, 0x00}, {-5, 60, 56}},
};

TEST(AdpcmDecoder, DecodesHandWorkedFrames) {
    for (const AdpcmCase& c : kCases) {
        const int channels = (c.format & 1) ? 2 : 1;
        const int frames = int(c.frames.size()) / channels;
        EXPECT_EQ(decodeAdpcm(c.format, c.data, frames), c.frames) << c.what;
    }
}

TEST(AdpcmDecoder, DataCutInsideAPacketGivesSilenceAfterIt) {
    // The 2-bit case without its last byte: the header frame decodes, the codes are missing.
    std::vector<uint8_t> cut = {0x00, 0xFA, 0x00};
    EXPECT_EQ(decodeAdpcm(0x12, cut, 4), (std::vector<int16_t>{1000, 0, 0, 0}));
    // Cut inside the header itself, and no data at all.
    EXPECT_EQ(decodeAdpcm(0x13, {0x40, 0x00}, 2), (std::vector<int16_t>{0, 0, 0, 0}));
    EXPECT_EQ(decodeAdpcm(0x12, {}, 3), (std::vector<int16_t>{0, 0, 0}));
}

TEST(AdpcmDecoder, StepIndexStaysInRangeOverLongRandomData) {
    std::mt19937 random(7);
    std::vector<uint8_t> data(20000);
    for (uint8_t& b : data) b = uint8_t(random());
    for (uint8_t format : {0x12, 0x13}) {
        CAdpcmDecomp d;
        d.start(SoundDescription{format, data.data(), int32_t(data.size())});
        std::vector<int16_t> out(2 * 9000);
        d.decompress(out.data(), 9000);
        for (int c = 0; c < 2; ++c) {
            EXPECT_GE(d.stepIndex[c], 0);
            EXPECT_LE(d.stepIndex[c], 88);
        }
    }
}

TEST(AdpcmDecoder, SkippingLeavesTheStateDecodingWould) {
    std::mt19937 random(11);
    std::vector<uint8_t> data(40000);
    for (uint8_t& b : data) b = uint8_t(random());
    for (uint8_t format : {0x12, 0x13}) {
        for (int skip : {5000, 8192, 4095, 1}) {
            const int channels = (format & 1) ? 2 : 1;
            CAdpcmDecomp decoded, skipped;
            const SoundDescription sound{format, data.data(), int32_t(data.size())};
            decoded.start(sound);
            skipped.start(sound);
            std::vector<int16_t> discard(size_t(skip) * channels);
            decoded.decompress(discard.data(), skip);
            skipped.decompress(nullptr, skip);
            std::vector<int16_t> a(40 * channels), b(40 * channels);
            decoded.decompress(a.data(), 40);
            skipped.decompress(b.data(), 40);
            EXPECT_EQ(a, b) << "format " << int(format) << " skip " << skip;
        }
    }
}

TEST(PcmDecoder, CopiesFramesAndGivesSilencePastTheData) {
    const std::vector<uint8_t> eight = {10, 20, 30};
    CPCMDecomp d;
    d.start(SoundDescription{0x00, eight.data(), 3});
    uint8_t out[5] = {};
    d.decompress(nullptr, 1);
    d.decompress(out, 4);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{20, 30, 0x80, 0x80}));

    const std::vector<uint8_t> stereo16 = {1, 2, 3, 4, 5, 6, 7, 8};
    CPCMDecomp s;
    s.start(SoundDescription{0x33, stereo16.data(), 8});
    EXPECT_EQ(s.bytesPerFrame, 4);
    uint8_t frames[12];
    s.decompress(frames, 3);
    EXPECT_EQ(std::vector<uint8_t>(frames, frames + 12),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0}));
}

TEST(SoundDecoderFactory, OnlyRawAndAdpcmHaveDecoders) {
    for (uint8_t compression : {0x00, 0x10, 0x30}) {
        std::unique_ptr<CSoundDecomp> d(createSoundDecomp(nullptr, compression));
        EXPECT_NE(d, nullptr) << int(compression);
    }
    for (uint8_t compression : {0x20, 0x60, 0x40, 0xF0})
        EXPECT_EQ(createSoundDecomp(nullptr, compression), nullptr) << int(compression);
}

}  // namespace
