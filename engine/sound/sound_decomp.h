// Decoders of SWF sound data: uncompressed samples and SWF ADPCM.
#pragma once

#include <cstdint>

struct SPlayer;

// What a decoder reads of a sound: the format byte (only its low two bits: 16-bit, stereo)
// and the data. The length bounds the reads; frames past the data's end are silence.
struct SoundDescription {
    uint8_t format = 0;
    const uint8_t* data = nullptr;
    int32_t length = 0;
};

// Frames are 16-bit signed samples for ADPCM and the data's own layout for uncompressed sound
// (8-bit unsigned or 16-bit little-endian), channels interleaved.
class CSoundDecomp {
public:
    virtual void start(const SoundDescription& sound) { (void)sound; }
    // Writes frames sample frames to out, or skips them when out is null.
    virtual void decompress(void* out, int32_t frames) { (void)out, (void)frames; }
    virtual ~CSoundDecomp() = default;
};

class CPCMDecomp : public CSoundDecomp {
public:
    void start(const SoundDescription& sound) override;
    void decompress(void* out, int32_t frames) override;

    int64_t position = 0;        // frames decoded so far
    int32_t bytesPerFrame = 1;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    bool sixteenBit = false;
};

class CAdpcmDecomp : public CSoundDecomp {
public:
    void start(const SoundDescription& sound) override;
    void decompress(void* out, int32_t frames) override;

    bool stereo = false;
    int32_t codeBits = 0;        // 0 until read from the data, then 2 to 5
    int32_t sample[2] = {};
    int32_t stepIndex[2] = {};
    int64_t frame = 0;
    const uint8_t* data = nullptr;
    const uint8_t* end = nullptr;
    uint32_t bitBuffer = 0;
    int32_t bitCount = 0;
    bool exhausted = false;      // the data ended inside a frame: silence from there on

private:
    void refill();
    bool readBits(int32_t n, uint32_t& value);
    void skipBits(int64_t n);
    void decodeFrame(int16_t* out);
};

// Compression values (the format byte masked with 0xF0).
enum : uint8_t {
    kCompressionRaw = 0x00,
    kCompressionAdpcm = 0x10,
    kCompressionMp3 = 0x20,
    kCompressionRawLittleEndian = 0x30,
    kCompressionDeviceFile = 0xF0,
};

// A decoder for the compression, or none (MP3, Nellymoser and others; out of memory reported).
CSoundDecomp* createSoundDecomp(SPlayer* player, uint8_t compression);
