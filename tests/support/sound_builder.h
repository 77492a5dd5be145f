// Sound tag bodies, MIDI files and lyrics tracks written in code for tests and the demo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/movie_builder.h"

namespace fixture {

// DefineSound: id, format byte, sample count, data.
Bytes defineSoundBody(uint16_t id, uint8_t format, uint32_t samples, const Bytes& data);

struct EnvelopePoint {
    uint32_t position = 0;  // in 44.1 kHz frames
    uint16_t left = 32768;
    uint16_t right = 32768;
};

// StartSound's SOUNDINFO: the fields present are those given.
struct SoundStart {
    uint8_t sync = 0;                 // bit 0 no-multiple, bit 1 stop
    int64_t inPoint = -1;
    int64_t outPoint = -1;
    int32_t loops = -1;
    std::vector<EnvelopePoint> envelope;
};
Bytes startSoundBody(uint16_t id, const SoundStart& start = {});

// SoundStreamHead: playback byte, stream format, samples per block.
Bytes streamHeadBody(uint8_t format, uint16_t samplesPerBlock);

// A note of a MIDI track, in ticks.
struct MidiNote {
    int channel = 0;
    int key = 60;
    int velocity = 100;
    uint32_t start = 0;
    uint32_t length = 96;
};

// A standard MIDI file of one track per list (format 0 for one list, else 1), with a program
// change per channel met and a tempo of microsecondsPerQuarter.
Bytes midiFile(const std::vector<std::vector<MidiNote>>& tracks, int ticksPerQuarter = 96,
               uint32_t microsecondsPerQuarter = 500000, int program = 0);

struct LyricsLine {
    uint16_t start = 0;       // tenths of a second
    uint16_t end = 0;
    uint32_t colour = 0;      // packed RGB, red in the low byte
    std::u16string text;
};
// Tag 202: the count and each line with its 0 unit.
Bytes lyricsBody(const std::vector<LyricsLine>& lines);

// Tag 201: the flags byte (bit 0 loop) and the file.
Bytes deviceMusicBody(bool loop, const Bytes& file);

}  // namespace fixture
