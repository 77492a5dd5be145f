// SWF ADPCM: packets of 4096 frames, each opened by a raw sample and step index per channel.
#include <algorithm>

#include "engine/sound/sound_decomp.h"

namespace {

// Turns a bit stream, read from the highest bit of each byte down, into interleaved 16-bit frames,
// or passes over frames without writing them. refill and readBits supply the bits, decodeFrame
// updates each channel's sample and step index from them, and decompress drives it frame by frame.
// Both values carry over from one frame to the next, so frames are only taken forward and going
// back needs a new start. Once the data runs out, exhausted stays set until that start.
constexpr int32_t kPacketFrames = 4096;

const int32_t kStep[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

const int8_t kIndex2[2] = {-1, 2};
const int8_t kIndex3[4] = {-1, -1, 2, 4};
const int8_t kIndex4[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
const int8_t kIndex5[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16};
// Indexed by code size. Sizes 0 and 1 have no table because the size is a 2-bit value plus 2.
const int8_t* const kIndexFor[6] = {nullptr, nullptr, kIndex2, kIndex3, kIndex4, kIndex5};

}  // namespace

void CAdpcmDecomp::start(const SoundDescription& sound) {
    stereo = (sound.format & 1) != 0;
    codeBits = 0;
    sample[0] = sample[1] = 0;
    stepIndex[0] = stepIndex[1] = 0;
    frame = 0;
    data = sound.data;
    end = sound.data ? sound.data + std::max(sound.length, 0) : nullptr;
    bitBuffer = 0;
    bitCount = 0;
    exhausted = !sound.data;
}

void CAdpcmDecomp::refill() {
    // At 24 bits one more byte still fits in the 32, so at least 25 bits are ready afterwards
    // unless the data ends.
    while (bitCount <= 24 && data < end) {
        bitBuffer = bitBuffer << 8 | *data++;
        bitCount += 8;
    }
}

bool CAdpcmDecomp::readBits(int32_t n, uint32_t& value) {
    refill();
    if (bitCount < n) {
        exhausted = true;
        return false;
    }
    // The unread bits are the low bitCount ones; used bits may still stand above them and are
    // masked off.
    value = (bitBuffer >> (bitCount - n)) & ((1u << n) - 1);
    bitCount -= n;
    return true;
}

// Passes over n bits without reading them: first those in the buffer, then whole bytes.
void CAdpcmDecomp::skipBits(int64_t n) {
    if (n <= bitCount) {
        bitCount -= int32_t(n);
        return;
    }
    n -= bitCount;
    bitCount = 0;
    bitBuffer = 0;
    // Compared as a byte count before data moves, so the pointer cannot pass end.
    if (n / 8 >= end - data) {
        data = end;
        exhausted = true;
        return;
    }
    data += n / 8;
    uint32_t rest;
    if (n % 8) readBits(int32_t(n % 8), rest);
}

void CAdpcmDecomp::decodeFrame(int16_t* out) {
    const int32_t channels = stereo ? 2 : 1;
    uint32_t v;
    if (!exhausted && codeBits == 0) {
        if (readBits(2, v)) codeBits = int32_t(v) + 2;
    }
    for (int32_t c = 0; c < channels && !exhausted; ++c) {
        if (frame % kPacketFrames == 0) {
            uint32_t index;
            // The raw sample is itself this frame's output, so no code is read for the channel
            // here.
            if (!readBits(16, v) || !readBits(6, index)) break;
            sample[c] = int16_t(v);
            stepIndex[c] = std::min<int32_t>(int32_t(index), 88);
            continue;
        }
        if (!readBits(codeBits, v)) break;
        const uint32_t signBit = 1u << (codeBits - 1);
        const uint32_t magnitude = v & (signBit - 1);
        // With 4-bit codes, step 16 (index 8) and magnitude 5, the bits give 16 + 4 and the
        // leftover step adds 2: delta is 22, and the index moves by 4 to 12.
        int32_t step = kStep[stepIndex[c]];
        int32_t delta = 0;
        for (uint32_t bit = signBit >> 1; bit; bit >>= 1) {
            if (magnitude & bit) delta += step;
            step >>= 1;
        }
        delta += step;
        sample[c] = std::clamp((v & signBit) ? sample[c] - delta : sample[c] + delta, -32768, 32767);
        stepIndex[c] = std::clamp(stepIndex[c] + kIndexFor[codeBits][magnitude], 0, 88);
    }
    // When the data ends at the right channel's code, the left sample is dropped too, so the whole
    // frame is silent.
    for (int32_t c = 0; c < channels; ++c) out[c] = exhausted ? 0 : int16_t(sample[c]);
    ++frame;
}

void CAdpcmDecomp::decompress(void* out, int32_t frames) {
    const int32_t channels = stereo ? 2 : 1;
    if (out) {
        auto* samples = static_cast<int16_t*>(out);
        for (int32_t i = 0; i < frames; ++i) decodeFrame(samples + i * channels);
        return;
    }
    int32_t left = frames;
    // The code size comes first in the data; read it as decoding would.
    if (codeBits == 0 && left > 0 && frame == 0 && !exhausted) {
        uint32_t v;
        if (readBits(2, v)) codeBits = int32_t(v) + 2;
    }
    // From a packet boundary whole packets are passed over by arithmetic.
    if (frame % kPacketFrames == 0 && codeBits != 0) {
        int64_t packets = left / kPacketFrames;
        if (packets > 0) {
            // Per channel a packet is a 22-bit header and 4095 codes: 4-bit mono takes 4 * 4095 +
            // 22 = 16402 bits.
            skipBits(packets * channels * (int64_t(codeBits) * (kPacketFrames - 1) + 22));
            frame += packets * kPacketFrames;
            left -= int32_t(packets * kPacketFrames);
        }
    }
    // The remaining frames have to be decoded, since each sample builds on the ones before it.
    // Skipping 10000 frames from the start passes over 8192 and decodes 1808.
    int16_t scratch[1024];
    const int32_t piece = 1024 / channels;
    while (left > 0) {
        int32_t n = std::min(left, piece);
        for (int32_t i = 0; i < n; ++i) decodeFrame(scratch + i * channels);
        left -= n;
    }
}
