// Playing the device music without a device: its reports, its loops, and its recording.
#include "tools/movie_sound.h"

#include <algorithm>

#include "engine/core/player.h"
#include "platform/audio/music_decoder.h"

namespace kwatool {

namespace {

// Replays the host's sound log, a list of timed calls on sound objects, against decoded music. One
// path hands posted report words to the player as events, and adds a finished report once looping
// music has played its full length. The other mixes the music of the log's openings into one
// stereo buffer, which can then be wrapped as a WAV file. Both turn milliseconds into frames and
// take their samples from the same cache, so a piece of music is decoded once for both. The enum
// names the call codes in the log.
enum : int32_t { kOpen = -1, kStart = 0, kPause = 1, kResume = 2, kRestart = 3, kStop = 4 };

// Widened to 64 bits before the product, which would pass 32 bits after about 48 seconds. The
// division rounds down: 1500 ms at 44100 Hz is frame 66150.
int64_t framesAt(int32_t ms) { return int64_t(ms) * kMusicRate / 1000; }

// The last opening of a sound object: handles of stopped objects may be given out again.
size_t openingOf(const HeadlessHost& host, DeviceSound* sound) {
    // Searches from the newest entry back, so a reused handle finds its latest music and not an
    // earlier one.
    for (size_t i = host.soundLog.size(); i-- > 0;)
        if (host.soundLog[i].sound == sound && host.soundLog[i].call == kOpen) return i;
    // The log's size means not found, and callers must test for it before indexing.
    return host.soundLog.size();
}

// Adds pcm[from, from + count) at frame at of out.
void addFrames(const std::vector<int16_t>& pcm, int64_t from, int64_t at, int64_t count,
               std::vector<int16_t>& out) {
    // Samples are interleaved left and right, so a frame is two of them.
    const int64_t pcmFrames = int64_t(pcm.size() / 2), outFrames = int64_t(out.size() / 2);
    for (int64_t i = 0; i < count; ++i) {
        const int64_t src = from + i, dst = at + i;
        // Both positions only grow, so once either buffer ends nothing further can fit. A frame
        // before clock 0 is merely skipped, since later ones may still land inside.
        if (src >= pcmFrames || dst >= outFrames) return;
        if (dst < 0) continue;
        for (int c = 0; c < 2; ++c) {
            const int32_t sum = out[size_t(2 * dst + c)] + pcm[size_t(2 * src + c)];
            // The sum is 32-bit and clamped, so loud overlaps flatten instead of wrapping: 30000 +
            // 10000 is stored as 32767.
            out[size_t(2 * dst + c)] = int16_t(std::clamp(sum, -32768, 32767));
        }
    }
}

void putLittleEndian(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

void deliverSoundReports(HeadlessHost& host, SPlayer* player) {
    // A report may lead to another (a restart reports nothing, a resume reports once).
    while (!host.notifications.empty()) {
        std::vector<uint32_t> words;
        // The batch is taken out first because posting an event may add new reports to the host's
        // list, and growing that list during the loop would break the iteration. The outer loop
        // picks up the new ones.
        words.swap(host.notifications);
        for (uint32_t word : words)
            postEvent(player, kEventDeviceSound, reinterpret_cast<intptr_t>(player->deviceSound.object),
                      intptr_t(word));
    }
}

const std::vector<int16_t>& MusicCache::pcm(const uint8_t* data, int32_t length, int32_t type,
                                            int64_t maxFrames) {
    // The key is the data address and length; type and maxFrames matter only when the music is
    // first decoded.
    for (const Entry& e : entries_)
        if (e.data == data && e.length == length) return e.pcm;
    // Adding an entry may move the others, so a reference returned earlier must not be used after
    // a call that decodes new music.
    entries_.push_back(Entry{data, length, decodeWholeMusic(data, size_t(length), type, soundFont_, maxFrames)});
    return entries_.back().pcm;
}

void reportMusicEnd(HeadlessHost& host, SPlayer* player, MusicCache& music, int64_t maxFrames) {
    DeviceSound* sound = player->deviceSound.object;
    if (!sound || !player->deviceSound.playing) return;
    const size_t at = openingOf(host, sound);
    // Only an opening marked as looping gets its end reported here.
    if (at == host.soundLog.size() || !host.soundLog[at].loop) return;
    const HeadlessHost::SoundEvent* opening = &host.soundLog[at];
    // Where the music is now: played frames since its last (re)start, less its pauses.
    int64_t played = 0, since = -1;
    // Sums the finished runs in played and keeps the start of the current run in since, with -1
    // while silent. Started at 0 s, paused at 1 s, resumed at 3 s and asked at 4 s, the music has
    // played 2 s, or 88200 frames.
    for (size_t i = at + 1; i < host.soundLog.size(); ++i) {
        const HeadlessHost::SoundEvent& e = host.soundLog[i];
        if (e.sound != sound) continue;
        const int64_t t = framesAt(e.time);
        if (e.call == kRestart) played = 0, since = t;
        if ((e.call == kStart || e.call == kResume) && since < 0) since = t;
        if (e.call == kPause && since >= 0) played += t - since, since = -1;
    }
    if (since >= 0) played += framesAt(host.now) - since;
    const int64_t length = int64_t(music.pcm(opening->data, opening->length, opening->type, maxFrames).size() / 2);
    // Music that decodes to nothing has length 0 and must not count as finished, or it would be
    // reported at once.
    if (length > 0 && played >= length) {
        host.notifications.push_back(0x20102);  // finished: the player restarts looping music
        deliverSoundReports(host, player);
    }
}

void mixDeviceMusic(const HeadlessHost& host, MusicCache& music, std::vector<int16_t>& out) {
    const int64_t maxFrames = int64_t(out.size() / 2);
    for (size_t at = 0; at < host.soundLog.size(); ++at) {
        const HeadlessHost::SoundEvent& opening = host.soundLog[at];
        if (opening.call != kOpen) continue;
        const std::vector<int16_t>& pcm = music.pcm(opening.data, opening.length, opening.type, maxFrames);
        // The offset is the place reached in the music, since the output frame where the current
        // run began, or -1 while silent.
        int64_t offset = 0, since = -1;
        // Ends the current run by mixing it and moving the offset past it, so a resume continues
        // where the pause left off. Without a run it does nothing.
        auto flush = [&](int64_t until) {
            if (since < 0) return;
            addFrames(pcm, offset, since, until - since, out);
            offset += until - since;
            since = -1;
        };
        for (size_t i = at + 1; i < host.soundLog.size(); ++i) {
            const HeadlessHost::SoundEvent& e = host.soundLog[i];
            if (e.sound != opening.sound) continue;
            if (e.call == kOpen) break;  // the handle was given to another music
            const int64_t t = framesAt(e.time);
            switch (e.call) {
            case kStart:
            case kResume:
                if (since < 0) since = t;
                break;
            case kPause: flush(t); break;
            case kRestart:
                flush(t);
                offset = 0;
                since = t;
                break;
            case kStop: flush(t); break;
            }
            // The break in the switch leaves only the switch, so the loop over the log needs this
            // one.
            if (e.call == kStop) break;
        }
        // Music still playing when the log ends runs on to the end of the buffer.
        flush(maxFrames);
    }
}

std::vector<uint8_t> wavFile(const std::vector<int16_t>& frames) {
    const uint32_t dataBytes = uint32_t(frames.size() * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36, plus the
    // samples.
    putLittleEndian(out, 36 + dataBytes, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    putLittleEndian(out, 16, 4);
    putLittleEndian(out, 1, 2);                 // PCM
    putLittleEndian(out, 2, 2);                 // stereo
    putLittleEndian(out, kMusicRate, 4);
    // Two channels of two bytes make 4 bytes a frame, so 44100 Hz gives 176400.
    putLittleEndian(out, kMusicRate * 4, 4);    // bytes per second
    putLittleEndian(out, 4, 2);                 // bytes per frame
    putLittleEndian(out, 16, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    putLittleEndian(out, dataBytes, 4);
    for (int16_t s : frames) putLittleEndian(out, uint16_t(s), 2);
    return out;
}

}  // namespace kwatool
