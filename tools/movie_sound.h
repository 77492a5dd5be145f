// The movie's sounds in kwatool: the device music's reports handed back to the player, and a
// recording of what the movie would sound like, made without a sound card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/headless_host.h"

struct SPlayer;

namespace kwatool {

// Hands the reports the headless sound object posted (opened, resumed, ...) to the player, as
// the surface does; the lyrics clock starts and follows them.
void deliverSoundReports(HeadlessHost& host, SPlayer* player);

// Decoded device music by file, each decoded once: 44.1 kHz stereo frames.
class MusicCache {
public:
    explicit MusicCache(std::string soundFont) : soundFont_(std::move(soundFont)) {}
    const std::vector<int16_t>& pcm(const uint8_t* data, int32_t length, int32_t type, int64_t maxFrames);

private:
    struct Entry {
        const uint8_t* data;
        int32_t length;
        std::vector<int16_t> pcm;
    };
    std::string soundFont_;
    std::vector<Entry> entries_;
};

// The frames (44.1 kHz) the music of the sound object in use has played since it last
// started; -1 when none plays. Looping music that has reached its end is reported finished,
// as the phone's player does.
void reportMusicEnd(HeadlessHost& host, SPlayer* player, MusicCache& music, int64_t maxFrames);

// Adds every device music of the host's log into out (stereo frames at 44.1 kHz from clock 0),
// following its starts, pauses, resumes, restarts and stops.
void mixDeviceMusic(const HeadlessHost& host, MusicCache& music, std::vector<int16_t>& out);

// A 16-bit stereo 44.1 kHz WAV file of the frames.
std::vector<uint8_t> wavFile(const std::vector<int16_t>& frames);

}  // namespace kwatool
