// MIDI files synthesised by FluidSynth with a General MIDI sound font, timed by the samples
// rendered (never by the wall clock), so that offline and real-time playing sound the same.
#include <fluidsynth.h>

#include <algorithm>
#include <mutex>

#include "platform/audio/music_decoder.h"

namespace {

// Turns a MIDI file held in memory into stereo samples through FluidSynth. Opening builds
// settings, synth and player in turn, each resting on the one before, then works out from the
// file's own timing how many frames may be drawn. Rendering pulls samples from the synth, which
// also moves the player on, and counts that allowance down to zero. The tail adds 11025 frames to
// it.
constexpr int32_t kTailFrames = kMusicRate / 4;  // the last notes' release after the file ends

void quietLog(int, const char*, void*) {}

// FluidSynth's log functions are shared by the whole process, so one call serves however many
// decoders are opened.
void silenceFluidLogs() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, quietLog, nullptr);
    });
}

class MidiDecoder : public MusicDecoder {
public:
    // The reverse of the order of making: the player uses the synth and the synth uses the
    // settings. The null checks cover an open that stopped halfway.
    ~MidiDecoder() override {
        if (player_) delete_fluid_player(player_);
        if (synth_) delete_fluid_synth(synth_);
        if (settings_) delete_fluid_settings(settings_);
    }

    bool open(const uint8_t* data, size_t length, const std::string& soundFont) {
        silenceFluidLogs();
        settings_ = new_fluid_settings();
        if (!settings_) return false;
        fluid_settings_setnum(settings_, "synth.sample-rate", kMusicRate);
        fluid_settings_setstr(settings_, "player.timing-source", "sample");
        fluid_settings_setnum(settings_, "synth.gain", 0.5);
        fluid_settings_setint(settings_, "synth.reverb.active", 0);
        fluid_settings_setint(settings_, "synth.chorus.active", 0);
        fluid_settings_setint(settings_, "synth.lock-memory", 0);
        fluid_settings_setint(settings_, "synth.cpu-cores", 1);
        synth_ = new_fluid_synth(settings_);
        if (!synth_ || fluid_synth_sfload(synth_, soundFont.c_str(), 1) == FLUID_FAILED) return false;
        player_ = new_fluid_player(synth_);
        if (!player_) return false;
        file_.assign(data, data + length);
        // A length of 2000 ms gives 2000 * 44100 / 1000 + 11025 = 99225 frames. A file can pass
        // the structure check and still give -1 here, as with an SMPTE division of zero ticks per
        // frame.
        const int64_t ms = midiDurationMs(data, length);
        if (ms < 0) return false;
        // The synthesiser's player lingers after the last event: the file's own length counts.
        framesLeft_ = ms * kMusicRate / 1000 + kTailFrames;
        return fluid_player_add_mem(player_, file_.data(), file_.size()) == FLUID_OK &&
               fluid_player_play(player_) == FLUID_OK;
    }

    int32_t render(int16_t* out, int32_t frames) override {
        if (frames <= 0 || framesLeft_ <= 0) return 0;
        // With 100 frames left, a request for 882 yields 100 and the next call yields 0.
        frames = int32_t(std::min<int64_t>(frames, framesLeft_));
        framesLeft_ -= frames;
        // Left starts at sample 0 and right at sample 1, both in steps of 2, which interleaves the
        // channels in one buffer.
        if (fluid_synth_write_s16(synth_, frames, out, 0, 2, out, 1, 2) != FLUID_OK) return 0;
        return frames;
    }

private:
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_player_t* player_ = nullptr;
    std::vector<uint8_t> file_;
    int64_t framesLeft_ = 0;
};

}  // namespace

std::unique_ptr<MusicDecoder> openMidiDecoder(const uint8_t* data, size_t length,
                                              const std::string& soundFont) {
    // When open fails, the decoder's destructor frees whatever had been made.
    auto decoder = std::make_unique<MidiDecoder>();
    if (!decoder->open(data, length, soundFont)) return nullptr;
    return decoder;
}
