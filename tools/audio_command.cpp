// kwatool audio: plays a movie headless and writes what it would sound like, the device music
// synthesised offline and the mixer's event and stream sounds, as a WAV file.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "downloads/safe_file.h"
#include "engine/core/player.h"
#include "engine/sound/sound_mixer.h"
#include "host/capture_output.h"
#include "platform/audio/music_decoder.h"
#include "platform/audio/sound_settings.h"
#include "tools/commands.h"
#include "tools/input_script.h"
#include "tools/messages.h"
#include "tools/movie_player.h"
#include "tools/movie_sound.h"
#include "tools/options.h"

namespace kwatool {

namespace {

// Plays a movie with no display against a clock the command sets itself, then builds one buffer of
// 16-bit stereo samples at 44100 Hz and writes it as WAV. The options are checked before the movie
// is opened. Each pass of the play loop moves the host's clock, posts input and a tick, and
// delivers sound reports, while the capture output collects what the mixer plays and the host's
// sound log collects sound events. After the loop the captured samples are copied to their place
// in time, and the device music is mixed over them.
constexpr double kMaxSeconds = 3600;
constexpr int64_t kDefaultMaxMs = 600000;  // without a length: at most ten minutes

struct AudioOptions {
    std::string file;
    std::string out;
    int64_t lengthMs = -1;   // --seconds
    long frames = -1;        // --frames
};

// Only ASCII capitals are folded, so "A.WAV" passes whatever the locale.
bool hasWavExtension(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return tail == ".wav";
}

// The whole text must be a number: strtod stops at the first character it cannot use, so "5s"
// leaves end on the "s" and fails. strtod also reads "inf" and "nan", which isfinite turns away.
bool parseSeconds(const std::string& text, double& seconds) {
    if (text.empty()) return false;
    char* end = nullptr;
    seconds = std::strtod(text.c_str(), &end);
    return *end == 0 && std::isfinite(seconds) && seconds > 0 && seconds <= kMaxSeconds;
}

bool parseOptions(int argc, char** argv, AudioOptions& o, MovieFileOptions& fileOptions, ParsedArguments& args) {
    static const OptionDefinition kOptions[] = {{"output", 'o', "FILE"}, {"seconds", 0, "S"}, {"frames", 0, "N"},
                                          kNoVerifyOption, kInputOption};
    if (!parseFileArguments("audio", argc, argv, kOptions, args) ||
        !exclusiveOptions("audio", args, "seconds", "frames"))
        return false;
    o.file = args.operands[0];
    fileOptions = movieFileOptions(args);
    if (const std::string* s = args.value("seconds")) {
        double seconds = 0;
        if (!parseSeconds(*s, seconds)) {
            usageError("audio", "--seconds wants a length above 0 and at most 3600");
            return false;
        }
        o.lengthMs = int64_t(std::llround(seconds * 1000));
        // A tiny length still yields a positive one: 0.0004 seconds rounds to 0 ms and becomes 1.
        if (o.lengthMs < 1) o.lengthMs = 1;
    }
    if (!numberOption("audio", args, "frames", 1, 1000000, o.frames)) return false;
    if (const std::string* out = args.value("output")) o.out = *out;
    if (o.out.empty()) {
        usageError("audio", "no output given (-o OUT.wav)");
        return false;
    }
    if (!hasWavExtension(o.out)) {
        usageError("audio", o.out + ": only WAV files can be written; name the output .wav");
        return false;
    }
    return outputIsNotInput("audio", o.file, o.out);
}

// Without a length, one pass of the movie's frames, or until the first music has played
// through once when that is longer.
int64_t defaultLengthMs(const HeadlessHost& host, MusicCache& music, int64_t onePassMs) {
    int64_t ms = onePassMs;
    for (const HeadlessHost::SoundEvent& e : host.soundLog) {
        if (e.call != -1) continue;
        // The samples are interleaved in pairs, so half their number is the count of frames. Music
        // logged at 500 ms with 441000 frames ends at 500 + 10000 = 10500 ms.
        const int64_t frames = int64_t(music.pcm(e.data, e.length, e.type, kDefaultMaxMs * 44100 / 1000).size() / 2);
        ms = std::max(ms, e.time + frames * 1000 / 44100);
        break;
    }
    return std::min(ms, kDefaultMaxMs);
}

}  // namespace

int audioCommand(int argc, char** argv) {
    MovieFileOptions fileOptions;
    AudioOptions o;
    ParsedArguments args;
    if (!parseOptions(argc, argv, o, fileOptions, args)) return kExitUsage;

    OpenedMovie movie;
    std::string error;
    if (!loadInputOption(args, o.file, movie.input, error)) return fail(error);
    if (!openMovie(o.file, fileOptions, movie, error)) return fail(error);
    attachInputFrameBuffer(movie);
    SPlayer* player = movie.player;
    HeadlessHost& host = movie.host;
    CaptureOutput capture(host);
    host.output = &capture;
    // The player stops its output when it goes: it goes first.
    struct PlayerFirst {
        OpenedMovie& movie;
        // Locals are destroyed in reverse order, so being declared after capture makes this run
        // while capture and the host still exist, on the failing returns below as well.
        ~PlayerFirst() {
            if (movie.player) destroyPlayer(movie.player);
            movie.player = nullptr;
        }
    } playerFirst{movie};
    MusicCache music(currentSoundSettings().soundFont);

    // With a period of 0 the time would stand still and the loop could never reach a length that
    // was asked for.
    const int32_t period = std::max<int32_t>(1, player->level0.framePeriod);
    startMovie(movie);
    deliverSoundReports(host, player);
    const int64_t maxFrames = int64_t(kMaxSeconds) * 44100;
    int64_t lengthMs = o.lengthMs >= 0 ? o.lengthMs : o.frames > 0 ? int64_t(o.frames) * period : -1;
    // Frame f is shown at f x period; the movie plays until the length is reached.
    for (long frame = 1;; ++frame) {
        const int64_t at = int64_t(frame) * period;
        // The length is settled only once a full pass has played, because the log must already
        // hold the music it started. With 8 frames of 500 ms and music ending at 6200 ms, ticks go
        // on to 6000 and the loop ends at 6500.
        if (lengthMs < 0 && frame >= movieFrames(movie))
            lengthMs = defaultLengthMs(host, music, int64_t(movieFrames(movie)) * period);
        if (lengthMs >= 0 && at >= lengthMs) break;
        // The clock moves before the input and the tick, so whatever they set off sees this
        // frame's time.
        host.now = int32_t(at);
        postInputUpTo(player, movie.input, frame - 1);
        postEvent(player, kEventTick, 0, 1);
        deliverSoundReports(host, player);
        reportMusicEnd(host, player, music, maxFrames);
    }
    // The last tick lies before the end: with a period of 500 and a length of 1300 it came at
    // 1000. The clock is put on the end itself before the output is fed once more.
    host.now = int32_t(lengthMs);
    feedOutput(*player);

    const int64_t total = lengthMs * 44100 / 1000;
    std::vector<int16_t> frames = capture.frames;
    // The mixer's recording starts with its first sound; before it lies silence.
    std::vector<int16_t> out(2 * size_t(total), 0);
    // The offset counts frames and is doubled to index samples: a start at 500 ms gives frame
    // 22050, sample 44100. Captured samples beyond the wanted length are dropped.
    const int64_t offset = int64_t(capture.startClock) * 44100 / 1000;
    for (int64_t i = 0; i < int64_t(frames.size()) && offset * 2 + i < int64_t(out.size()); ++i)
        out[size_t(offset * 2 + i)] = frames[size_t(i)];
    // The copy above overwrites the buffer, so the music has to be mixed in after it.
    mixDeviceMusic(host, music, out);
    const std::vector<uint8_t> wav = wavFile(out);
    if (!writeFileSafely(o.out, wav.data(), wav.size(), &error)) return fail(error);
    return finishMovie(movie.truncated, kExitOk);
}

}  // namespace kwatool
