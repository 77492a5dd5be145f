// The tick: frame pacing by the host clock, the frame step, rendering, quality and caret.
#include "engine/core/input.h"
#include "engine/core/lyrics.h"
#include "engine/core/player.h"
#include "engine/sound/sound_stream.h"

// a - b for clock values that may have wrapped.
static int32_t clockDiff(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

static void startTimer(SPlayer& p) {
    if (p.started && !p.timerRunning) {
        int32_t period = p.level0.framePeriod / 10;
        if (period < 1) period = 1;
        if (startFrameTimer(&p, period)) p.timerRunning = true;
        p.caret.ticksPer400 = period > 400 ? 1 : 400 / period;
        p.caret.ticks = 0;
    }
    p.nextFrameTime = clockMs(&p);
}

// The band in the display tree's device units (pixels scaled by the supersampling).
static void markLyricsBand(SPlayer& p) {
    BoundsRect band = lyricsBand(p);
    if (band.xmin == kEmptyMarker) return;
    const int32_t shift = p.display.qualityMode == 2 ? 2 : p.display.qualityMode == 1 ? 1 : 0;
    band = BoundsRect{band.xmin << shift, band.xmax << shift, band.ymin << shift, band.ymax << shift};
    addDirty(p.display, band);
}

static void drawChanges(SPlayer& p) { collectChanges(p); }

int32_t startPlayer(SPlayer* player) {
    if (!player) return 0;
    runActions(player->script);
    // The first frame is drawn now; the first tick already moves on to the second.
    drawChanges(*player);
    startTimer(*player);
    return 1;
}

void restartTimer(SPlayer& p) { startTimer(p); }

static void advanceTimelines(SPlayer& p) {
    advanceAll(p.display);
    runActions(p.script);
}

static void switchQuality(SPlayer& p, int32_t took) {
    int32_t period = p.level0.framePeriod;
    if (took > period)
        ++p.slowFrames;
    else if (took < period / 4)
        ++p.fastFrames;
    ++p.framesCounted;
    if (p.framesCounted > 4 && p.ticksSinceSwitch > 10) {
        bool switched = false;
        if (p.highQuality && 3 * int64_t(p.slowFrames) > p.framesCounted) {
            p.highQuality = false;
            switched = true;
        } else if (!p.highQuality && 3 * int64_t(p.fastFrames) > p.framesCounted) {
            p.highQuality = true;
            switched = true;
        }
        if (switched) {
            p.ticksSinceSwitch = 0;
            layoutView(p);
        }
    }
    ++p.ticksSinceSwitch;
}

// The caret blinks every 400 ms: it counts timer ticks, also those that come before a frame is
// due (the timer fires about ten times per frame); the field is redrawn with the next frame.
static void countCaretTick(SPlayer& p) {
    if (++p.caret.ticks < p.caret.ticksPer400) return;
    p.caret.ticks = 0;
    p.caret.phase = !p.caret.phase;
    if (p.focusedText) markDirty(*p.focusedText);
}

// While level 0 streams sound into a running output, its frames follow the blocks heard;
// otherwise the clock paces them.
static bool frameIsDue(SPlayer& p, int32_t now) {
    const int32_t blocks = streamBlocksPlayed(p, p.level0.root);
    if (blocks >= 0) return blocks > p.level0.root.currentFrame;
    return clockDiff(now, p.nextFrameTime) >= 0;
}

static int32_t tick(SPlayer& p, bool honourClock) {
    if (!p.started || p.scriptRunning != 0) return 0;
    countCaretTick(p);
    feedOutput(p);
    int32_t now = clockMs(&p);
    if (honourClock && !frameIsDue(p, now)) return 0;
    p.nextFrameTime = int32_t(uint32_t(now) + uint32_t(p.level0.framePeriod));

    advanceTimelines(p);
    refreshEditTexts(p);
    // Instances that moved under a still pointer change button states.
    retestPointer(p);

    // The band is drawn again over a fresh picture every frame.
    LyricsOverlay* lyrics = activeLyrics(p);
    if (lyrics) {
        updateLyrics(*lyrics, p);
        markLyricsBand(p);
    }
    drawChanges(p);
    if (lyrics) drawLyrics(*lyrics, p);

    if (p.autoQuality) switchQuality(p, clockDiff(clockMs(&p), now));
    return 1;
}

// Pointer-wide arguments are held inside the 32-bit range before they become coordinates.
static int32_t narrow(intptr_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
}
static Point pointerArgument(intptr_t x, intptr_t y) { return Point{narrow(x), narrow(y)}; }
static int32_t keyArgument(intptr_t code) { return narrow(code); }

int32_t postEvent(SPlayer* player, int32_t kind, intptr_t a, intptr_t b) {
    if (!player || player->stopped) return 0;
    SPlayer& p = *player;
    switch (kind) {
    case kEventTick:
        return tick(p, b == 0);
    case kEventDeviceSound:
        return deviceMusicEvent(p, reinterpret_cast<DeviceSound*>(a), uint32_t(b));
    case kEventMouseDown:
        pointerDown(p, pointerArgument(a, b));
        return 0;
    case kEventMouseUp:
        pointerUp(p, pointerArgument(a, b));
        return 0;
    case kEventMouseMove:
        pointerMove(p, pointerArgument(a, b));
        return 0;
    case kEventKeyDown:
        keyDown(p, keyArgument(a));
        return 0;
    case kEventKeyUp:
        keyUp(p, keyArgument(a));
        return 0;
    default:
        return 0;
    }
}
