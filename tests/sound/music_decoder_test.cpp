// Music files to PCM: MIDI through the synthesiser, AMR-NB through its decoder, and files that
// do not hold up giving nothing.
#include <gtest/gtest.h>

#include <opencore-amrnb/interf_enc.h>

#include <cmath>

#include "platform/audio/music_decoder.h"
#include "platform/audio/sound_settings.h"
#include "tests/sound/music_measure.h"
#include "tests/support/sound_builder.h"

using namespace fixture;

namespace {

const std::string kFont = SoundSettings{}.soundFont;
constexpr int kFlute = 73;

// A4 (440 Hz) for one second at 120 beats per minute (96 ticks a beat).
Bytes oneNote(int key = 69) { return midiFile({{MidiNote{0, key, 110, 0, 192}}}, 96, 500000, kFlute); }

std::vector<int16_t> decode(const Bytes& file, int32_t type) {
    return decodeWholeMusic(file.data(), file.size(), type, kFont, 20 * kMusicRate);
}

TEST(MidiMusic, ANoteSoundsAtItsFrequencyForItsLength) {
    const std::vector<int16_t> pcm = decode(oneNote(), kMusicMidi);
    const size_t frames = pcm.size() / 2;
    // One second of notes and a quarter second of release.
    EXPECT_GE(frames, size_t(kMusicRate));
    EXPECT_LE(frames, size_t(kMusicRate * 1.4));
    EXPECT_GT(rmsOf(pcm, 4410, 30000), 300.0);
    EXPECT_NEAR(peakFrequency(pcm, 8820, 16384), 440, 6);
    // Two tracks (format 1) on two channels: both notes are heard.
    const Bytes two = midiFile({{MidiNote{0, 81, 100, 0, 192}}, {MidiNote{1, 57, 100, 0, 192}}}, 96, 500000, kFlute);
    const std::vector<int16_t> both = decode(two, kMusicMidi);
    EXPECT_NEAR(peakFrequency(both, 8820, 16384, 150, 300), 220, 6);
    EXPECT_NEAR(peakFrequency(both, 8820, 16384, 600, 1200), 880, 6);
}

TEST(MidiMusic, FilesThatDoNotHoldUpGiveNothing) {
    const Bytes good = oneNote();
    auto withByte = [&](size_t at, uint8_t v) {
        Bytes b = good;
        b[at] = v;
        return b;
    };
    // Offsets: header 0-13, track chunk 14-21, events from 22: tempo (7 bytes), program
    // change (3), note on at 32.
    Bytes runningStatus = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                           'M', 'T', 'r', 'k', 0, 0, 0, 7, 0, 0x40, 0x7F, 0, 0xFF, 0x2F, 0};
    Bytes manyTracks = good;
    manyTracks[10] = 0xFF, manyTracks[11] = 0xFF;  // 65535 tracks announced, one present
    Bytes longMeta = good;
    longMeta[25] = 0x7F;  // the tempo's length runs past the track
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"truncated", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"running status without a status", runningStatus},
        {"65535 tracks", manyTracks},
        {"meta length past the end", longMeta},
        {"chunk length past the end", withByte(18, 0x7F)},
        {"format 2", withByte(9, 2)},
        {"header only", Bytes(good.begin(), good.begin() + 14)},
        {"a WAV file", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(midiFileIsSound(c.file.data(), c.file.size())) << c.what;
        EXPECT_TRUE(decode(c.file, kMusicMidi).empty()) << c.what;
    }
    EXPECT_TRUE(midiFileIsSound(good.data(), good.size()));
}

// An AMR-NB file of a sine tone, made with the encoder.
Bytes amrTone(double hz, int frames) {
    Bytes file = {'#', '!', 'A', 'M', 'R', '\n'};
    void* encoder = Encoder_Interface_init(0);
    short speech[160];
    unsigned char out[64];
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < 160; ++i)
            speech[i] = short(12000 * std::sin(2 * M_PI * hz * (f * 160 + i) / 8000));
        const int n = Encoder_Interface_Encode(encoder, MR122, speech, out, 0);
        file.insert(file.end(), out, out + n);
    }
    Encoder_Interface_exit(encoder);
    return file;
}

TEST(AmrMusic, DecodesToTheToneAt44kHz) {
    const Bytes file = amrTone(500, 50);  // one second
    const std::vector<int16_t> pcm = decode(file, kMusicAmr);
    EXPECT_NEAR(double(pcm.size() / 2), double(kMusicRate), 400);
    EXPECT_NEAR(peakFrequency(pcm, 8820, 16384), 500, 6);
    EXPECT_GT(rmsOf(pcm, 8820, 30000), 1000.0);
}

TEST(AmrMusic, TruncatedFilesPlayTheirWholeFramesOrNothing) {
    const Bytes file = amrTone(500, 10);
    const Bytes cut(file.begin(), file.end() - 5);  // the last frame loses its end
    EXPECT_NEAR(double(decode(cut, kMusicAmr).size() / 2), 9 * 0.02 * kMusicRate, 400);
    EXPECT_TRUE(decode(Bytes(file.begin(), file.begin() + 10), kMusicAmr).empty());
    EXPECT_TRUE(decode(Bytes{'#', '!', 'A', 'M', 'R', '\n'}, kMusicAmr).empty());
    Bytes badMode = file;
    badMode[6] = 0x4C;  // mode 9 cannot appear
    EXPECT_TRUE(decode(badMode, kMusicAmr).empty());
}

}  // namespace
