// Whole music files (MIDI, AMR-NB) turned into 16-bit stereo PCM at 44.1 kHz, a piece at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int32_t kMusicRate = 44100;

enum : int32_t {
    kMusicMidi = 1,
    kMusicAmr = 5,
};

class MusicDecoder {
public:
    virtual ~MusicDecoder() = default;
    // Writes up to frames stereo frames; fewer (0 at the end) when the music ends.
    virtual int32_t render(int16_t* out, int32_t frames) = 0;
};

// A decoder for a MIDI (type 1) or AMR (type 5) file, or none when the file is not one or is
// corrupt. The sound font is a General MIDI font file.
std::unique_ptr<MusicDecoder> openMusicDecoder(const uint8_t* data, size_t length, int32_t type,
                                               const std::string& soundFont);

// The type of a file from its first bytes: 1 MIDI, 5 AMR, or 0.
int32_t musicTypeOf(const uint8_t* data, size_t length);

// Decodes a whole file, at most maxFrames frames; empty when it does not open.
std::vector<int16_t> decodeWholeMusic(const uint8_t* data, size_t length, int32_t type,
                                      const std::string& soundFont, int64_t maxFrames);

// True when a standard MIDI file's chunks and events all lie inside it and make sense.
bool midiFileIsSound(const uint8_t* data, size_t length);
// The time from a MIDI file's start to its last event, or -1 when it does not hold up.
int64_t midiDurationMs(const uint8_t* data, size_t length);
// True when an AMR-NB file has its magic line and at least one whole frame.
bool amrFileIsSound(const uint8_t* data, size_t length);

// Makers of the two decoders (the file was checked).
std::unique_ptr<MusicDecoder> openMidiDecoder(const uint8_t* data, size_t length,
                                              const std::string& soundFont);
std::unique_ptr<MusicDecoder> openAmrDecoder(const uint8_t* data, size_t length);
