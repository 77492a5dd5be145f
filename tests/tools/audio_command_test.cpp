// kwatool audio: the WAV of a movie's device music and sounds, measured.
#include <gtest/gtest.h>

#include "tests/sound/music_measure.h"
#include "tests/support/input_movie.h"
#include "tests/support/sound_builder.h"
#include "tests/tools/containers_harness.h"

using namespace fixture;
using containers_harness::isOneLineUsageError;
using containers_harness::ToolFolder;

namespace {

struct Wav {
    bool ok = false;
    int channels = 0, rate = 0, bits = 0;
    std::vector<int16_t> frames;  // interleaved stereo
    size_t count() const { return frames.size() / 2; }
};

uint32_t little(const Bytes& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
    return v;
}

Wav readWav(const Bytes& b) {
    Wav w;
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt " || std::string(b.begin() + 36, b.begin() + 40) != "data")
        return w;
    w.channels = int(little(b, 22, 2));
    w.rate = int(little(b, 24, 4));
    w.bits = int(little(b, 34, 2));
    const uint32_t bytes = little(b, 40, 4);
    if (bytes != b.size() - 44 || little(b, 4, 4) != b.size() - 8) return w;
    for (size_t i = 44; i + 1 < b.size(); i += 2) w.frames.push_back(int16_t(little(b, i, 2)));
    w.ok = true;
    return w;
}

// A movie of 10 frames a second whose first frame starts device music.
Bytes musicMovie(const Bytes& file, bool loop, int frames = 10) {
    MovieHeader header;
    header.rate = 10 << 8;
    MovieBuilder m(header);
    m.tag(kDeviceMusic, deviceMusicBody(loop, file));
    for (int i = 0; i < frames; ++i) m.showFrame();
    return m.build();
}

// A4 held for half a second, on the flute (program 73).
Bytes halfSecondNote(int key = 69) { return midiFile({{MidiNote{0, key, 110, 0, 96}}}, 96, 500000, 73); }

Wav audioOf(const ToolFolder& folder, const Bytes& movie, const std::vector<std::string>& length) {
    folder.write("in.movie", movie);
    std::vector<std::string> args = {"audio", "in.movie", "-o", "out.wav"};
    args.insert(args.end(), length.begin(), length.end());
    const auto r = folder.run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return readWav(folder.read("out.wav"));
}

TEST(AudioCommand, TheSongSoundsAtItsNoteForTheLengthAsked) {
    ToolFolder folder;
    const Wav w = audioOf(folder, musicMovie(halfSecondNote(), false, 40), {"--seconds", "1.5"});
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.rate, 44100);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.count(), size_t(1.5 * 44100));
    EXPECT_GT(rmsOf(w.frames, 2205, 17640), 300.0);
    EXPECT_NEAR(peakFrequency(w.frames, 4410, 8192), 440, 6);
    // One-shot music plays once: silence after its end and release.
    EXPECT_LT(rmsOf(w.frames, 44100, 66150), 5.0);

    // --frames: ten frames of a tenth of a second.
    const Wav f = audioOf(folder, musicMovie(halfSecondNote(), false), {"--frames", "10"});
    EXPECT_EQ(f.count(), size_t(44100));
}

TEST(AudioCommand, LoopingMusicStartsAgainAtItsEnd) {
    ToolFolder folder;
    const Wav w = audioOf(folder, musicMovie(halfSecondNote(), true, 40), {"--seconds", "3"});
    ASSERT_TRUE(w.ok);
    // The note and its release last 0.75 s; it is heard again after that.
    EXPECT_GT(rmsOf(w.frames, size_t(0.9 * 44100), size_t(1.2 * 44100)), 300.0);
    EXPECT_NEAR(peakFrequency(w.frames, size_t(0.9 * 44100), 8192), 440, 6);
}

TEST(AudioCommand, CorruptOrUnplayableMusicIsSilence) {
    ToolFolder folder;
    const Bytes song = halfSecondNote();
    Bytes cut(song.begin(), song.begin() + 30);
    Bytes tracks = song;
    tracks[10] = 0xFF, tracks[11] = 0xFF;
    const Bytes wav = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    const Bytes amr = {'#', '!', 'A', 'M', 'R', '\n', 0x3C, 1, 2};
    for (const Bytes& file : {cut, tracks, wav, amr}) {
        const Wav w = audioOf(folder, musicMovie(file, true), {"--seconds", "1"});
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.count(), size_t(44100));
        EXPECT_EQ(rmsOf(w.frames, 0, w.count()), 0.0);
    }
}

// A movie of ten frames a second defining sound id: a second of a 16-bit mono 44.1 kHz
// square wave of 441 Hz at level 8000.
MovieBuilder squareWaveMovie(uint16_t id) {
    Writer data;
    for (int i = 0; i < 44100; ++i) data.s16((i / 50) % 2 ? 8000 : -8000);
    MovieHeader header;
    header.rate = 10 << 8;
    MovieBuilder m(header);
    m.tag(kDefineSound, defineSoundBody(id, 0x0E, 44100, data.take()));
    return m;
}

TEST(AudioCommand, EventSoundsAreMixedIn) {
    // The square wave started in the third frame.
    MovieBuilder m = squareWaveMovie(3);
    m.showFrame().showFrame();
    m.tag(kStartSound, startSoundBody(3)).showFrame();
    for (int i = 0; i < 20; ++i) m.showFrame();
    ToolFolder folder;
    const Wav w = audioOf(folder, m.build(), {"--seconds", "2"});
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(rmsOf(w.frames, 0, size_t(0.19 * 44100)), 0.0);  // before frame 2 (0.2 s)
    EXPECT_NEAR(rmsOf(w.frames, size_t(0.3 * 44100), size_t(1.1 * 44100)), 8000, 10);
    EXPECT_NEAR(peakFrequency(w.frames, size_t(0.3 * 44100), 8192, 300, 600), 441, 6);
    EXPECT_EQ(rmsOf(w.frames, size_t(1.25 * 44100), 2 * 44100), 0.0);
}

TEST(AudioCommand, RefusesWhatItCannotWrite) {
    ToolFolder folder;
    folder.write("in.movie", musicMovie(halfSecondNote(), false));
    const std::vector<std::vector<std::string>> bad = {
        {"audio", "in.movie"},
        {"audio", "in.movie", "-o", "out.mp3"},
        {"audio", "in.movie", "-o", "out.wav", "--seconds", "0"},
        {"audio", "in.movie", "-o", "out.wav", "--seconds", "nan"},
        {"audio", "in.movie", "-o", "out.wav", "--seconds", "1", "--frames", "3"},
        {"audio", "in.movie", "-o", "out.wav", "--frames", "0"},
    };
    for (const auto& args : bad) {
        const auto r = folder.run(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_TRUE(isOneLineUsageError(r.err, "audio")) << r.err;
    }
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"in.movie"});
    const auto help = folder.run({"audio", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--seconds S"), std::string::npos);
}

TEST(AudioCommand, TheDemoSingsItsSong) {
    ToolFolder folder;
    const auto r = folder.run({"audio", std::string(DEMO_DIR) + "/demo.kwa", "-o", "demo.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Wav w = readWav(folder.read("demo.wav"));
    ASSERT_TRUE(w.ok);
    // Two bars at 120 beats a minute and the last notes' release.
    EXPECT_NEAR(double(w.count()) / 44100, 4.23, 0.05);
    EXPECT_GT(rmsOf(w.frames, 0, w.count()), 300.0);
    // The melody C5 E5 G5 E5 F5 A5 G5 over the bass C3, F3, G3, a beat (half a second) each.
    const double melody[] = {523.3, 659.3, 784.0, 659.3, 698.5, 880.0, 784.0, 784.0};
    const double bass[] = {130.8, 130.8, 130.8, 130.8, 174.6, 174.6, 196.0, 196.0};
    for (int beat = 0; beat < 8; ++beat) {
        const size_t at = size_t((0.5 * beat + 0.1) * 44100);
        EXPECT_NEAR(peakFrequency(w.frames, at, 13230, 400, 1000), melody[beat], 6) << beat;
        EXPECT_NEAR(peakFrequency(w.frames, at, 13230, 100, 220), bass[beat], 6) << beat;
    }
}

}  // namespace

namespace {

using inputtest::defineStateShapes;
using inputtest::placeAt;
using inputtest::tracingButton;

TEST(AudioCommand, InputEventsSoundTheButtonsTheyReach) {
    // A button whose entry plays the square wave; the pointer comes over it in frame 3 (0.3 s
    // at ten frames a second).
    MovieBuilder m = squareWaveMovie(5);
    defineStateShapes(m);
    m.tag(kDefineButton2, tracingButton(10, ""));
    m.tag(kDefineButtonSound, buttonSoundBody(10, 0, 5, 0, 0));
    m.tag(kPlaceObject2, placeAt(1, 10, 100, 100));
    for (int i = 0; i < 30; ++i) m.showFrame();
    ToolFolder folder;
    folder.write("in.movie", m.build());
    folder.write("move.txt", Bytes{'3', ' ', 'm', 'o', 'v', 'e', ' ', '1', '1', '0', ' ', '1', '1', '0', '\n'});
    const auto r = folder.run({"audio", "in.movie", "-o", "out.wav", "--seconds", "2", "--input", "move.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Wav w = readWav(folder.read("out.wav"));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(rmsOf(w.frames, 0, size_t(0.39 * 44100)), 0.0);
    EXPECT_NEAR(rmsOf(w.frames, size_t(0.5 * 44100), size_t(1.3 * 44100)), 8000, 10);
}

}  // namespace
