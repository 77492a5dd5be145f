// A walk over a standard MIDI file that the synthesiser is only given once it holds up:
// every chunk and event inside the file, running status only after a status. The same walk
// gives the file's length in time.
#include <algorithm>
#include <map>

#include "platform/audio/music_decoder.h"

namespace {

// What the walk gathers: tempo changes by tick and the last tick of any track.
struct MidiTiming {
    std::map<uint64_t, uint32_t> tempos;  // microseconds per quarter from that tick on
    uint64_t lastTick = 0;
};

constexpr uint32_t kMaxTracks = 1024;

uint32_t bigEndian(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

// A variable-length quantity of at most four bytes.
bool readVariable(const uint8_t* p, size_t end, size_t& at, uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= end) return false;
        const uint8_t b = p[at++];
        value = value << 7 | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return false;
}

bool trackHoldsUp(const uint8_t* p, size_t at, size_t end, MidiTiming& timing) {
    uint8_t status = 0;
    uint64_t tick = 0;
    while (at < end) {
        uint32_t delta;
        if (!readVariable(p, end, at, delta) || at >= end) return false;
        tick += delta;
        timing.lastTick = std::max(timing.lastTick, tick);
        uint8_t b = p[at];
        if (b & 0x80) {
            ++at;
            if (b == 0xFF) {  // meta event: type, length, data
                if (at >= end) return false;
                const uint8_t type = p[at++];
                uint32_t length;
                if (!readVariable(p, end, at, length) || length > end - at) return false;
                if (type == 0x51 && length == 3 && timing.tempos.size() < 100000)
                    timing.tempos[tick] = bigEndian(p + at, 3);
                at += length;
                if (type == 0x2F) return true;  // end of track
                status = 0;
                continue;
            }
            if (b == 0xF0 || b == 0xF7) {  // system exclusive: length, data
                uint32_t length;
                if (!readVariable(p, end, at, length) || length > end - at) return false;
                at += length;
                status = 0;
                continue;
            }
            if (b > 0xF0) return false;  // system common and real-time messages do not belong in files
            status = b;
        } else if (status == 0) {
            return false;  // running status without a status
        }
        const uint8_t kind = status & 0xF0;
        const size_t data = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (data > end - at) return false;
        for (size_t i = 0; i < data; ++i)
            if (p[at + i] & 0x80) return false;
        at += data;
    }
    return true;  // a track without its end marker still ends with its chunk
}

bool walkMidiFile(const uint8_t* p, size_t length, MidiTiming& timing, uint32_t& division);

}  // namespace

bool midiFileIsSound(const uint8_t* p, size_t length) {
    MidiTiming timing;
    uint32_t division;
    return walkMidiFile(p, length, timing, division);
}

int64_t midiDurationMs(const uint8_t* p, size_t length) {
    MidiTiming timing;
    uint32_t division;
    if (!walkMidiFile(p, length, timing, division)) return -1;
    if (division & 0x8000) {  // SMPTE: frames per second and ticks per frame
        const int fps = -int8_t(division >> 8);
        const int perFrame = int(division & 0xFF);
        if (fps <= 0 || perFrame == 0) return -1;
        return int64_t(timing.lastTick * 1000 / uint64_t(fps * perFrame));
    }
    // Quarter notes: 120 beats a minute until the first tempo change.
    double us = 0;
    uint64_t at = 0;
    uint32_t tempo = 500000;
    for (const auto& [tick, next] : timing.tempos) {
        if (tick >= timing.lastTick) break;
        us += double(tick - at) * tempo / division;
        at = tick;
        tempo = next;
    }
    us += double(timing.lastTick - at) * tempo / division;
    return int64_t(us / 1000);
}

namespace {

bool walkMidiFile(const uint8_t* p, size_t length, MidiTiming& timing, uint32_t& division) {
    if (!p || length < 14 || bigEndian(p, 4) != 0x4D546864 /* MThd */) return false;
    const uint32_t headerLength = bigEndian(p + 4, 4);
    if (headerLength < 6 || headerLength > length - 8) return false;
    const uint32_t format = bigEndian(p + 8, 2);
    const uint32_t tracks = bigEndian(p + 10, 2);
    division = bigEndian(p + 12, 2);
    if (format > 1 || tracks == 0 || tracks > kMaxTracks || division == 0) return false;
    if (format == 0 && tracks != 1) return false;
    size_t at = 8 + size_t(headerLength);
    uint32_t found = 0;
    while (found < tracks) {
        if (length - at < 8) return false;
        const uint32_t id = bigEndian(p + at, 4);
        const uint32_t chunk = bigEndian(p + at + 4, 4);
        at += 8;
        if (chunk > length - at) return false;
        if (id == 0x4D54726B /* MTrk */) {
            if (!trackHoldsUp(p, at, at + chunk, timing)) return false;
            ++found;
        }
        at += chunk;
    }
    return true;
}

}  // namespace
