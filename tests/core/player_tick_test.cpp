// The tick: frame pacing by the host clock, the timer, stop and pause, the update rectangle,
// the adaptive quality switch and the caret blink.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/player.h"
#include "host/headless_host.h"
#include "tests/support/movie_builder.h"

using fixture::Bytes;
using fixture::MovieBuilder;
using fixture::MovieHeader;

namespace {

// A player over a movie of frames frames at 12 frames per second, with a 16-bit buffer.
struct Running {
    // The destructor body runs before any member goes, so host and pixels outlive the player that
    // uses them.
    HeadlessHost host;
    SPlayer* player = nullptr;
    std::vector<uint8_t> pixels;

    explicit Running(int frames = 3, uint16_t rate = 0x0C00, bool start = true) {
        MovieHeader h;
        h.rate = rate;
        MovieBuilder movie(h);
        movie.tag(fixture::kProtect, Bytes(10, 0));
        for (int i = 0; i < frames; ++i) movie.showFrame();
        Bytes image = movie.build();
        // Set before the player exists, so its first frame is due at 1000 and tests can count from
        // there.
        host.now = 1000;
        int32_t error = -1;
        player = createPlayer(image.data(), int32_t(image.size()), &host, &error);
        EXPECT_NE(player, nullptr);
        // 32 by 24 pixels of 2 bytes; the stride of 64 passed below is exactly one row.
        pixels.assign(32 * 24 * 2, 0);
        attachFrameBuffer(player, 32, 24, 64, 16, pixels.data());
        if (start) startPlayer(player);
    }
    ~Running() { destroyPlayer(player); }

    int32_t frame() const { return player->level0.root.currentFrame; }
    // Moves the clock, then ticks. The result is 1 when the tick advanced the movie and 0 when it
    // did not.
    int32_t tickAt(int32_t now) {
        host.now = now;
        return postEvent(player, kEventTick, 0, 0);
    }
    // The final 1 makes the tick run whatever the clock says, so tests can count ticks without
    // working out times.
    int32_t tickIgnoringClock() { return postEvent(player, kEventTick, 0, 1); }
};

TEST(Tick, TwelveFramesPerSecondGiveTheTimerAndCaretPeriods) {
    Running r;
    EXPECT_EQ(r.player->level0.framePeriod, 83);
    EXPECT_TRUE(r.player->timerRunning);
    EXPECT_EQ(r.host.timerStarts, 1);
    // A tenth of the frame period: 83 / 10 = 8 ms. The caret then needs 400 / 8 = 50 timer ticks.
    EXPECT_EQ(r.host.timerPeriod, 8);
    EXPECT_EQ(r.player->caret.ticksPer400, 50);
    EXPECT_EQ(r.player->nextFrameTime, 1000);
    startPlayer(r.player);
    EXPECT_EQ(r.host.timerStarts, 1) << "a running timer is not started twice";
}

TEST(Tick, SlowRatesGiveOneTickPer400Ms) {
    Running r(3, 0x0100);  // 1 frame per second: timer period 100 ms
    EXPECT_EQ(r.host.timerPeriod, 100);
    EXPECT_EQ(r.player->caret.ticksPer400, 4);
    Running slow(3, 0x0080);  // half a frame per second: 200 ms
    EXPECT_EQ(slow.player->caret.ticksPer400, 2);
    // 0x0020 / 256 is an eighth of a frame per second, so a frame lasts 8000 ms and the timer 800.
    // 400 / 800 rounds down to 0, and the count is held at 1.
    Running slower(3, 0x0020);  // 8 s per frame: 800 ms timer
    EXPECT_EQ(slower.host.timerPeriod, 800);
    EXPECT_EQ(slower.player->caret.ticksPer400, 1);
}

TEST(Tick, FramesAdvanceWhenTheirTimeHasCome) {
    Running r;
    ASSERT_EQ(r.frame(), 0);
    EXPECT_EQ(r.tickAt(1000), 1);
    EXPECT_EQ(r.frame(), 1);
    // The first frame was taken at 1000 and the next is due one period of 83 ms later.
    EXPECT_EQ(r.player->nextFrameTime, 1083);
    EXPECT_EQ(r.tickAt(1083), 1);
    EXPECT_EQ(r.frame(), 2);
}

TEST(Tick, ATickBeforeTheNextFrameTimeChangesNothing) {
    Running r;
    ASSERT_EQ(r.tickAt(1000), 1);
    int32_t due = r.player->nextFrameTime;
    int32_t ticksSince = r.player->ticksSinceSwitch;
    int32_t x = 0, y = 0, w = 0, h = 0;
    // Takes away what the first tick drew, so the rectangle read after the early tick can only be
    // its own.
    takeUpdateRect(r.player, &x, &y, &w, &h);
    // One millisecond before the frame is due at 1083.
    EXPECT_EQ(r.tickAt(1082), 0);
    EXPECT_EQ(r.frame(), 1);
    EXPECT_EQ(r.player->nextFrameTime, due);
    EXPECT_EQ(r.player->ticksSinceSwitch, ticksSince);
    takeUpdateRect(r.player, &x, &y, &w, &h);
    EXPECT_EQ(w, 0) << "nothing was drawn";
}

TEST(Tick, TheClockMayWrap) {
    Running r;
    // The tick at INT32_MAX - 5 makes the next frame due at INT32_MIN + 77, past the wrap.
    // INT32_MIN + 50 is then 27 ms early and INT32_MIN + 80 is 3 ms late.
    r.player->nextFrameTime = INT32_MAX - 10;
    EXPECT_EQ(r.tickAt(INT32_MAX - 20), 0);
    EXPECT_EQ(r.tickAt(INT32_MAX - 5), 1);
    EXPECT_EQ(r.tickAt(INT32_MIN + 50), 0) << "83 ms after INT32_MAX - 5 is not yet";
    EXPECT_EQ(r.tickAt(INT32_MIN + 80), 1);
}

TEST(Tick, ASecondArgumentIgnoresTheClock) {
    Running r;
    // Well before the first frame time of 1000, so a tick that looked at the clock would do
    // nothing.
    r.host.now = 0;
    EXPECT_EQ(r.tickIgnoringClock(), 1);
    EXPECT_EQ(r.tickIgnoringClock(), 1);
    EXPECT_EQ(r.frame(), 2);
}

TEST(Tick, NothingAdvancesWhileAScriptRuns) {
    Running r;
    // Set by hand to stand for a script in progress. It holds back even a tick that ignores the
    // clock.
    r.player->scriptRunning = 1;
    EXPECT_EQ(r.tickIgnoringClock(), 0);
    EXPECT_EQ(r.frame(), 0);
    r.player->scriptRunning = 0;
    EXPECT_EQ(r.tickIgnoringClock(), 1);
}

TEST(Tick, UpdateRectangleIsHandedOverOnce) {
    Running r;
    int32_t x = -1, y = -1, w = -1, h = -1;
    takeUpdateRect(r.player, &x, &y, &w, &h);  // whatever attaching left
    ASSERT_EQ(r.tickIgnoringClock(), 1);
    // Marked between two ticks, so the second one has the whole 32 by 24 view to redraw.
    markAllDirty(r.player->display);
    ASSERT_EQ(r.tickIgnoringClock(), 1);
    EXPECT_EQ(takeUpdateRect(r.player, &x, &y, &w, &h), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 24);
    // Taking the rectangle empties it. The second call still returns 1, so a caller must look at
    // the size to see that nothing changed.
    EXPECT_EQ(takeUpdateRect(r.player, &x, &y, &w, &h), 1);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
}

TEST(Tick, AStoppedPlayerIgnoresEventsUntilRestarted) {
    Running r;
    ASSERT_EQ(r.tickIgnoringClock(), 1);
    ASSERT_EQ(r.frame(), 1);
    EXPECT_EQ(stopPlayer(r.player), 1);
    EXPECT_TRUE(r.player->stopped);
    EXPECT_EQ(r.tickIgnoringClock(), 0);
    EXPECT_EQ(postEvent(r.player, kEventMouseMove, 5, 6), 0);
    // -1 is the position before any mouse event; the refused move to (5, 6) must leave it alone.
    EXPECT_EQ(r.player->mouse.x, -1) << "events are not looked at while stopped";
    EXPECT_EQ(r.frame(), 1);

    EXPECT_EQ(restartPlayer(r.player), 1);
    EXPECT_FALSE(r.player->stopped);
    // Restart goes back to the first frame, unlike resume, which carries on from where the movie
    // was.
    EXPECT_EQ(r.frame(), 0);
    EXPECT_TRUE(r.player->level0.root.playing);
    EXPECT_EQ(r.tickIgnoringClock(), 1);
    EXPECT_EQ(r.frame(), 1);
}

TEST(Tick, PauseKeepsThePlayingFlagForResume) {
    Running r;
    EXPECT_EQ(pausePlayer(r.player), 1);
    EXPECT_TRUE(r.player->stopped);
    // Pausing saves the root's playing flag here before clearing it, and resuming puts the saved
    // value back.
    EXPECT_TRUE(r.player->savedPlaying);
    EXPECT_FALSE(r.player->level0.root.playing);
    EXPECT_EQ(r.tickIgnoringClock(), 0);
    EXPECT_EQ(resumePlayer(r.player), 1);
    EXPECT_FALSE(r.player->stopped);
    EXPECT_TRUE(r.player->level0.root.playing);
    EXPECT_EQ(r.tickIgnoringClock(), 1);
    EXPECT_EQ(r.frame(), 1);

    // The root is stopped before the pause, so the flag that gets saved is false and resume has
    // nothing to switch on.
    stop(r.player->level0.root);
    pausePlayer(r.player);
    resumePlayer(r.player);
    EXPECT_FALSE(r.player->level0.root.playing) << "a stopped movie stays stopped";
}

TEST(Tick, ResumeAndRestartDoNothingUnlessStopped) {
    Running r;
    ASSERT_EQ(r.tickIgnoringClock(), 1);
    // Both calls return 1 although they do nothing, so only the frame number shows that the movie
    // was not rewound.
    EXPECT_EQ(restartPlayer(r.player), 1);
    EXPECT_EQ(r.frame(), 1);
    EXPECT_EQ(resumePlayer(r.player), 1);
    EXPECT_EQ(r.frame(), 1);
}

TEST(Tick, SlowFramesSwitchHighQualityOffAndFastOnesBackOn) {
    Running r;
    r.player->autoQuality = true;
    // The clock moves on with every read, so the time measured across a tick comes out longer than
    // the period.
    r.host.advancePerRead = 100;  // each tick takes 100 ms of a 83 ms period
    for (int i = 0; i < 4; ++i) r.tickIgnoringClock();
    EXPECT_TRUE(r.player->highQuality) << "4 frames are not enough to judge";
    // The fifth slow tick is the first that may switch.
    r.tickIgnoringClock();
    EXPECT_FALSE(r.player->highQuality);
    EXPECT_EQ(r.player->display.qualityMode, 0);
    EXPECT_EQ(r.player->ticksSinceSwitch, 1);
    EXPECT_EQ(r.player->slowFrames, 5);

    r.host.advancePerRead = 0;
    // Ten fast ticks are still too close to the last switch; the eleventh brings high quality
    // back. The pause between switches keeps the quality from flickering.
    for (int i = 0; i < 10; ++i) r.tickIgnoringClock();
    EXPECT_FALSE(r.player->highQuality) << "no switch within 10 ticks of the last";
    r.tickIgnoringClock();
    EXPECT_TRUE(r.player->highQuality);
    // Switching off set the mode to 0; switching on restores the player's chosen quality.
    EXPECT_EQ(r.player->display.qualityMode, r.player->quality);
}

TEST(Tick, WithoutAutoQualityNothingIsMeasured) {
    Running r;
    r.host.advancePerRead = 100;
    // Twenty slow ticks would be far more than the five needed for a switch if autoQuality were
    // on.
    for (int i = 0; i < 20; ++i) r.tickIgnoringClock();
    EXPECT_TRUE(r.player->highQuality);
    EXPECT_EQ(r.player->framesCounted, 0);
}

TEST(Tick, TheCaretBlinksEvery400MsOfTimerTicks) {
    Running r;  // 12 frames per second: the timer fires every 8 ms, a frame is due every 83 ms
    const bool phase = r.player->caret.phase;
    int32_t frames = 0;
    // Runs 49 ticks, from 1000 to 1384. The first advances at once, and 384 ms leave room for four
    // more periods of 83 ms, which gives 5. The caret counts all 49, including the ticks that
    // return 0.
    for (int32_t now = 1000; now < 1000 + 49 * 8; now += 8) frames += r.tickAt(now);
    EXPECT_EQ(r.player->caret.phase, phase) << "49 timer ticks are less than 400 ms";
    r.tickAt(1000 + 49 * 8);
    EXPECT_NE(r.player->caret.phase, phase);
    EXPECT_EQ(frames, 5) << "only the ticks whose frame was due advanced";
}

TEST(Tick, CaretPhaseTogglesEveryTicksPer400Ms) {
    Running r;
    bool phase = r.player->caret.phase;
    // The clock stands still here, so the caret must be counting ticks and not elapsed time.
    for (int i = 0; i < 49; ++i) r.tickIgnoringClock();
    EXPECT_EQ(r.player->caret.phase, phase);
    r.tickIgnoringClock();
    EXPECT_NE(r.player->caret.phase, phase);
}

TEST(Tick, DestroyingStopsTheTimer) {
    // Held by pointer so that the player can be destroyed early while its host stays alive to be
    // examined.
    auto r = std::make_unique<Running>();
    HeadlessHost& host = r->host;
    EXPECT_TRUE(host.timerRunning);
    destroyPlayer(r->player);
    // Keeps the destructor of Running from destroying the same player again.
    r->player = nullptr;
    EXPECT_FALSE(host.timerRunning);
    EXPECT_EQ(host.timerStops, 1);
}

TEST(Tick, SetQualityRelaysOutTheView) {
    Running r;
    EXPECT_EQ(setQuality(r.player, 1), 1);
    EXPECT_EQ(r.player->quality, 1);
    EXPECT_EQ(r.player->display.qualityMode, 1);
    // Values above the highest quality are held at 2.
    setQuality(r.player, 9);
    EXPECT_EQ(r.player->quality, 2);
}

}  // namespace
