// Sound tag bodies, MIDI files and lyrics tracks for tests and the demo.
#include "tests/support/sound_builder.h"

#include <algorithm>

namespace fixture {

// Builds sound tag bodies with Writer, and MIDI files by appending bytes directly, because MIDI
// needs big-endian numbers and variable-length times. midiFile writes the header and adds a
// trackChunk for each note list, where notes become timed events that are sorted and then written
// as time differences. The finished file can go to deviceMusicBody, which puts a loop byte before
// it.
Bytes defineSoundBody(uint16_t id, uint8_t format, uint32_t samples, const Bytes& data) {
    Writer w;
    w.u16(id).u8(format).u32(samples).bytes(data);
    return w.take();
}

Bytes startSoundBody(uint16_t id, const SoundStart& s) {
    // The upper four bits hold sync and the lower four tell which optional fields follow. Sync 1
    // with only loops given yields 0x14.
    uint8_t flags = uint8_t(s.sync << 4);
    // Zero is a real position and is written; only negative values mean absent. The 64-bit field
    // leaves room for that beside the full 32-bit range.
    if (s.inPoint >= 0) flags |= 1;
    if (s.outPoint >= 0) flags |= 2;
    if (s.loops >= 0) flags |= 4;
    if (!s.envelope.empty()) flags |= 8;
    Writer w;
    w.u16(id).u8(flags);
    if (s.inPoint >= 0) w.u32(uint32_t(s.inPoint));
    if (s.outPoint >= 0) w.u32(uint32_t(s.outPoint));
    if (s.loops >= 0) w.u16(uint32_t(s.loops));
    if (!s.envelope.empty()) {
        w.u8(uint32_t(s.envelope.size()));
        for (const EnvelopePoint& p : s.envelope) w.u32(p.position).u16(p.left).u16(p.right);
    }
    return w.take();
}

Bytes streamHeadBody(uint8_t format, uint16_t samplesPerBlock) {
    Writer w;
    w.u8(format).u8(format).u16(samplesPerBlock);
    return w.take();
}

namespace {

void variableLength(Bytes& out, uint32_t v) {
    uint8_t groups[5];
    int n = 0;
    // Seven-bit groups are gathered lowest first and emitted highest first, with the top bit set
    // on all but the last byte. 200 becomes 0x81 0x48. The loop runs at least once so that 0 still
    // yields a byte, and five groups cover 32 bits.
    do {
        groups[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v);
    while (n-- > 0) out.push_back(uint8_t(groups[n] | (n ? 0x80 : 0)));
}

void bigEndian(Bytes& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

struct MidiEvent {
    uint32_t time;
    int order;  // note-offs before note-ons at the same time
    Bytes bytes;
};

Bytes trackChunk(const std::vector<MidiNote>& notes, bool first, uint32_t tempo, int program) {
    std::vector<MidiEvent> events;
    // The tempo takes three bytes, so 500000 is written as 07 A1 20. Order 0 puts it ahead of
    // everything else at time 0.
    if (first) events.push_back({0, 0, {0xFF, 0x51, 0x03, uint8_t(tempo >> 16), uint8_t(tempo >> 8), uint8_t(tempo)}});
    std::vector<int> programmed;
    for (const MidiNote& n : notes) {
        const uint8_t ch = uint8_t(n.channel & 15);
        // A channel gets its program once per track, at time 0 even if its first note comes later.
        if (std::find(programmed.begin(), programmed.end(), ch) == programmed.end()) {
            programmed.push_back(ch);
            events.push_back({0, 1, {uint8_t(0xC0 | ch), uint8_t(program & 0x7F)}});
        }
        events.push_back({n.start, 3, {uint8_t(0x90 | ch), uint8_t(n.key), uint8_t(n.velocity)}});
        events.push_back({n.start + n.length, 2, {uint8_t(0x80 | ch), uint8_t(n.key), 0}});
    }
    // Times must not decrease, since the deltas below are unsigned. When a key is struck again at
    // the tick where it ends, the release has to come first or it would silence the new note.
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });
    Bytes body;
    uint32_t now = 0;
    for (const MidiEvent& e : events) {
        variableLength(body, e.time - now);
        now = e.time;
        body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    // The end-of-track event counts towards the chunk length; the eight bytes of chunk tag and
    // length do not.
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    Bytes chunk = {'M', 'T', 'r', 'k'};
    bigEndian(chunk, uint32_t(body.size()), 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    return chunk;
}

}  // namespace

Bytes midiFile(const std::vector<std::vector<MidiNote>>& tracks, int ticksPerQuarter,
               uint32_t microsecondsPerQuarter, int program) {
    Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
    bigEndian(out, tracks.size() == 1 ? 0 : 1, 2);
    bigEndian(out, uint32_t(tracks.size()), 2);
    bigEndian(out, uint32_t(ticksPerQuarter), 2);
    for (size_t i = 0; i < tracks.size(); ++i) {
        // Only the first track carries the tempo, which in a format 1 file applies to the other
        // tracks as well.
        Bytes chunk = trackChunk(tracks[i], i == 0, microsecondsPerQuarter, program);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

Bytes lyricsBody(const std::vector<LyricsLine>& lines) {
    Writer w;
    w.u16(uint32_t(lines.size()));
    // No text length is written, so the 0 unit is what marks where a line's text ends.
    for (const LyricsLine& l : lines) w.u16(l.start).u16(l.end).u32(l.colour).ucs2(l.text).u16(0);
    return w.take();
}

Bytes deviceMusicBody(bool loop, const Bytes& file) {
    Writer w;
    // The file bytes are copied without being parsed, so damaged or non-MIDI data can be wrapped
    // too.
    w.u8(loop ? 1 : 0).bytes(file);
    return w.take();
}

}  // namespace fixture
