// The lyrics band: which lines show, how far the highlight has wiped, and the pixels drawn over
// the picture, by the clock the device music starts.
#include <gtest/gtest.h>

#include "engine/core/lyrics.h"
#include "tests/support/player_fixture.h"
#include "tests/support/sound_builder.h"

using namespace fixture;

namespace {

constexpr uint32_t kBlue = 0xFF0000, kGreen = 0x00FF00;  // packed RGB, red in the low byte
constexpr int32_t kWidth = 240, kHeight = 320;

Bytes karaokeMovie(const std::vector<LyricsLine>& lines) {
    MovieHeader header;
    header.rate = 10 << 8;  // 100 ms frames
    MovieBuilder m(header);
    m.tag(kDeviceMusic, deviceMusicBody(false, midiFile({{MidiNote{}}})));
    m.tag(kLyrics, lyricsBody(lines));
    for (int i = 0; i < 80; ++i) m.showFrame();
    return m.build();
}

const std::vector<LyricsLine> kTwoLines = {
    {0, 20, kBlue, u"HELLO"},     // 0 to 2 s
    {20, 40, kGreen, u"WORLD"},   // 2 to 4 s
};

enum class Ink { none, red, blue, green, other };

// A player drawing into a 32-bit frame buffer whose music opened at clock 1000.
struct Karaoke {
    explicit Karaoke(const Bytes& movie) : player(movie, false), pixels(size_t(kWidth) * kHeight, 0) {
        attachFrameBuffer(player.get(), kWidth, kHeight, kWidth * 4, 32, reinterpret_cast<uint8_t*>(pixels.data()));
        player.host.frame = FrameBufferView{reinterpret_cast<uint8_t*>(pixels.data()), kWidth, kHeight, kWidth * 4, 32};
        startPlayer(player.get());
        player.host.now = 1000;
        deliver();
    }
    // Hands the sound object's reports to the player, as the surface does.
    void deliver() {
        for (uint32_t word : player.host.notifications)
            postEvent(player.get(), kEventDeviceSound, reinterpret_cast<intptr_t>(player->deviceSound.object), word);
        player.host.notifications.clear();
    }
    // One frame at music time ms.
    void at(int32_t ms) {
        player.host.now = 1000 + ms;
        player.tick();
    }
    LyricsOverlay& overlay() { return *activeLyrics(*player.get()); }

    Ink inkAt(int32_t x, int32_t y) const {
        const uint32_t p = pixels[size_t(y) * kWidth + x];
        const uint32_t r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        if (r == 255 && g == 255 && b == 255) return Ink::none;
        if (r > 200 && g < 60 && b < 60) return Ink::red;
        if (b > 200 && r < 60 && g < 60) return Ink::blue;
        if (g > 200 && r < 60 && b < 60) return Ink::green;
        return Ink::other;
    }
    // The leftmost and rightmost columns of an ink inside a line's box; -1 when absent.
    std::pair<int32_t, int32_t> extent(int32_t line, Ink ink) {
        const HostRect box = lyricsLineBox(overlay(), *player.get(), line);
        int32_t lo = -1, hi = -1;
        for (int32_t y = std::max(box.ymin, 0); y < std::min(box.ymax, kHeight); ++y)
            for (int32_t x = std::max(box.xmin, 0); x < std::min(box.xmax, kWidth); ++x)
                if (inkAt(x, y) == ink) {
                    if (lo < 0 || x < lo) lo = x;
                    hi = std::max(hi, x);
                }
        return {lo, hi};
    }
    bool bandIsBlank() {
        const BoundsRect band = lyricsBand(*player.get());
        for (int32_t y = band.ymin; y < band.ymax; ++y)
            for (int32_t x = band.xmin; x < band.xmax; ++x)
                if (inkAt(x, y) != Ink::none) return false;
        return true;
    }

    MoviePlayer player;
    std::vector<uint32_t> pixels;
};

TEST(LyricsBand, FitsTheFrameAndSitsNearItsBottom) {
    Karaoke k(karaokeMovie(kTwoLines));
    const BoundsRect band = lyricsBand(*k.player.get());
    EXPECT_EQ(band.xmin, 7);   // 3 % of 240
    EXPECT_EQ(band.xmax, 240);
    EXPECT_EQ(band.ymin, 233); // 73 % and 92 % of 320
    EXPECT_EQ(band.ymax, 294);
    const HostRect upper = lyricsLineBox(k.overlay(), *k.player.get(), 0);
    const HostRect lower = lyricsLineBox(k.overlay(), *k.player.get(), 1);
    const int32_t h = k.overlay().lineHeight;
    ASSERT_GT(h, 0);
    EXPECT_EQ(upper.ymin, 236);
    EXPECT_EQ(upper.ymax, std::max(256, 236 + h));
    EXPECT_EQ(lower.xmin, upper.xmin + 2 * h + 5);
    EXPECT_EQ(lower.ymin, upper.ymax - h * 40 / 100 + 9);
}

TEST(LyricsBand, TheHighlightWipesAcrossTheSungLine) {
    Karaoke k(karaokeMovie(kTwoLines));
    k.at(1000);  // half of HELLO
    EXPECT_EQ(k.overlay().highlightLength[0], 2);
    const auto red = k.extent(0, Ink::red), blue = k.extent(0, Ink::blue);
    ASSERT_GE(red.first, 0);
    ASSERT_GE(blue.first, 0);
    EXPECT_LT(red.second, blue.second);  // the unsung end is still in the line's colour
    EXPECT_GE(k.extent(1, Ink::green).first, 0);  // the next line waits below
    EXPECT_LT(k.extent(1, Ink::red).first, 0);

    k.at(1900);
    EXPECT_GT(k.extent(0, Ink::red).second, red.second);
    k.at(3000);  // WORLD is sung on the lower line; HELLO stays above, unlit
    EXPECT_EQ(k.overlay().highlightLength[0], 0);
    EXPECT_GE(k.extent(1, Ink::red).first, 0);
    k.at(4500);  // after the last line's end both lines go
    EXPECT_TRUE(k.bandIsBlank());
}

TEST(LyricsBand, ThePausedMusicHoldsTheWipe) {
    Karaoke k(karaokeMovie(kTwoLines));
    k.at(1000);
    pausePlayer(k.player.get());
    k.player.host.now += 3000;  // three seconds paused
    resumePlayer(k.player.get());
    k.deliver();                // the object reports "resumed"
    k.at(4000);                 // music time 1000 + 3000 paused -> still 1.0 s sung
    EXPECT_EQ(k.overlay().current, 0);
    EXPECT_EQ(k.overlay().highlightLength[0], 2);
}

TEST(LyricsBand, MarkersAreHiddenAndOverlongOrDisorderedLinesAreSafe) {
    const std::u16string overlong(60, u'A');
    Karaoke k(karaokeMovie({{0, 10, kBlue, u"HE~L~LO"}, {30, 20, kGreen, overlong}, {5, 6, kBlue, u""}}));
    k.at(500);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(k.overlay().lineText[0])), u"HELLO");
    EXPECT_EQ(k.overlay().highlightLength[0], 2);  // half of 7 units is 3: "HE~" shows two
    EXPECT_EQ(k.overlay().lineLength[1], 31);      // cut at 31 units
    for (int32_t ms : {2500, 3500, 7000, 60000}) k.at(ms);  // an end before its start, times past the end
    EXPECT_TRUE(k.bandIsBlank());
}

}  // namespace
