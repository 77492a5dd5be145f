// Event sounds through the mixer: which starts make a channel, and what the output hears.
#include <gtest/gtest.h>

#include "engine/core/timeline.h"
#include "engine/sound/sound_mixer.h"
#include "engine/sound/sound_stream.h"
#include "host/capture_output.h"
#include "tests/support/player_fixture.h"
#include "tests/support/sound_builder.h"

using namespace fixture;

namespace {

// Four 8-bit mono samples at 5.5 kHz: each is held for eight output frames.
const Bytes kFourSamples = {128 + 64, 128 - 64, 128 + 32, 128};

Bytes eventSoundMovie(uint8_t format, uint32_t samples, const Bytes& data, const SoundStart& start,
                      int startsInFrames = 1) {
    // Frame 0 passes while the player is made, before the test's output is in place.
    MovieBuilder m;
    m.tag(kDefineSound, defineSoundBody(9, format, samples, data)).showFrame();
    for (int f = 0; f < startsInFrames; ++f) m.tag(kStartSound, startSoundBody(9, start)).showFrame();
    m.showFrame().showFrame();
    return m.build();
}

// A player whose host records the mixer's output; each step moves the clock on by 10 ms
// (441 frames) and ticks.
struct Heard {
    explicit Heard(const Bytes& movie, bool withOutput = true) : player(movie, false) {
        if (withOutput) player.host.output = &output;
        startPlayer(player.get());
        player.tick();  // frame 1: the first StartSound
    }
    ~Heard() { player.destroy(); }  // the player stops its output, which goes after it
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            player.host.now += 10;
            player.tick();
        }
    }
    int16_t left(int64_t frame) const { return output.frames[size_t(2 * frame)]; }
    int16_t right(int64_t frame) const { return output.frames[size_t(2 * frame + 1)]; }
    int channels() const {
        int n = 0;
        for (SoundChannel* c = player->mixer.channels; c; c = c->next) ++n;
        return n;
    }

    MoviePlayer player;
    CaptureOutput output{player.host};
};

TEST(EventSound, WithoutAnOutputNoChannelOutlivesItsStart) {
    Heard h(eventSoundMovie(0x00, 4, kFourSamples, {}), false);
    EXPECT_EQ(h.channels(), 0);
    EXPECT_FALSE(h.player->mixer.running);
}

TEST(EventSound, RawSamplesAreHeldForTheirRateOnBothSides) {
    Heard h(eventSoundMovie(0x00, 4, kFourSamples, {}));
    EXPECT_EQ(h.channels(), 1);
    h.step();
    ASSERT_EQ(h.output.frameCount(), 441);
    const int16_t expected[4] = {64 << 8, -64 << 8, 32 << 8, 0};
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(h.left(i), expected[i / 8]) << i;
        EXPECT_EQ(h.right(i), expected[i / 8]) << i;
    }
    EXPECT_EQ(h.left(40), 0);
    EXPECT_EQ(h.channels(), 0);  // it ended
}

TEST(EventSound, InAndOutPointsLoopsAndEnvelopeShapeWhatIsHeard) {
    // 16-bit stereo at 44.1 kHz, eight frames of (1000 * i, -1000 * i).
    Writer data;
    for (int i = 0; i < 8; ++i) data.s16(1000 * i).s16(-1000 * i);
    SoundStart start;
    start.inPoint = 2;
    start.outPoint = 6;
    start.loops = 2;
    start.envelope = {{0, 32768, 16384}};  // full left, half right throughout
    Heard h(eventSoundMovie(0x0F, 8, data.take(), start));
    h.step();
    const int16_t left[8] = {2000, 3000, 4000, 5000, 2000, 3000, 4000, 5000};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(h.left(i), left[i]) << i;
        EXPECT_EQ(h.right(i), -left[i] / 2) << i;
    }
    EXPECT_EQ(h.left(8), 0);
}

TEST(EventSound, EnvelopeIsLinearBetweenItsPoints) {
    Writer data;
    for (int i = 0; i < 9; ++i) data.s16(16000).s16(16000);
    SoundStart start;
    start.envelope = {{0, 0, 32768}, {8, 32768, 0}};
    Heard h(eventSoundMovie(0x0F, 9, data.take(), start));
    h.step();
    for (int i = 0; i <= 8; ++i) {
        EXPECT_EQ(h.left(i), 16000 * i / 8) << i;
        EXPECT_EQ(h.right(i), 16000 * (8 - i) / 8) << i;
    }
}

TEST(EventSound, SyncFlagsAndFormatsDecideWhetherAChannelIsMade) {
    struct Case {
        const char* what;
        uint8_t format;
        uint8_t sync;
        int starts;
        int channels;
    } cases[] = {
        {"MP3 has no decoder", 0x20, 0, 1, 0},
        {"Nellymoser has no decoder", 0x60, 0, 1, 0},
        {"two starts play twice", 0x00, 0, 2, 2},
        {"no-multiple plays once", 0x00, 1, 2, 1},
        {"stop only stops", 0x00, 2, 1, 0},
    };
    for (const Case& c : cases) {
        // Long enough not to end while the frames pass: 4000 samples.
        Heard h(eventSoundMovie(c.format, 4000, Bytes(4000, 128), SoundStart{c.sync, -1, -1, -1, {}}, c.starts));
        h.player.tick(c.starts - 1);
        EXPECT_EQ(h.channels(), c.channels) << c.what;
    }
}

TEST(EventSound, AbsurdCountsAndPointsStaySilentAndEnd) {
    SoundStart start;
    start.inPoint = 0xFFFFFFF0;
    Heard past(eventSoundMovie(0x00, 0xFFFFFFFF, kFourSamples, start));
    EXPECT_EQ(past.channels(), 0);  // the in-point lies past the data

    // A count far beyond the data (an ADPCM header cut short) is cut to what the data can
    // hold: 100 loops of at most 9 frames at 44.1 kHz end within 1323 frames, silent.
    SoundStart loops;
    loops.loops = 100;
    Heard h(eventSoundMovie(0x1E, 0xFFFFFFFF, {0x00, 0xFA}, loops));
    h.step(3);
    EXPECT_EQ(h.channels(), 0);
    for (int16_t s : h.output.frames) EXPECT_EQ(s, 0);
}

TEST(EventSound, StoppingThePlayerStopsItsSounds) {
    Heard h(eventSoundMovie(0x00, 4000, Bytes(4000, 200), {}));
    ASSERT_EQ(h.channels(), 1);
    stopPlayer(h.player.get());
    EXPECT_EQ(h.channels(), 0);
}

}  // namespace
