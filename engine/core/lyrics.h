// The timed text of tag 202: its entries, its clock, the two lines it shows and the band they
// are drawn in, over the picture, after each render.
#pragma once

#include <cstdint>

#include "engine/core/host_services.h"
#include "engine/graphics/geometry.h"

struct SPlayer;

constexpr int32_t kMaxLyricsEntries = 200;
constexpr int32_t kLyricsLineUnits = 32;  // 31 units and a terminating 0

struct LyricsEntry {
    int32_t start = 0;                // ms
    int32_t end = 0;                  // ms
    const uint8_t* text = nullptr;    // UCS-2 little-endian inside the tag body
    int32_t length = 0;               // units before the 0 unit (or the body's end)
    uint32_t colour = 0;              // packed RGB
    uint32_t highlight = 255;         // pure red
};

struct LyricsOverlay {
    const uint8_t* body = nullptr;
    int32_t length = 0;
    LyricsEntry* entries = nullptr;   // hostAlloc
    int32_t count = 0;
    HostFont* font = nullptr;
    int32_t lineHeight = 0;
    int32_t spaceWidth = 0;
    int32_t startTime = 0;            // 0 while the clock has not started
    int32_t pauseTime = 0;
    bool paused = false;
    int32_t offset = 0;               // time spent paused
    int32_t current = -1;
    int32_t lineEntry[2] = {0, 1};
    uint16_t lineText[2][kLyricsLineUnits] = {};
    int32_t lineLength[2] = {};
    int32_t highlightLength[2] = {};
    uint32_t lineColour[2] = {};
    uint32_t highlightColour[2] = {};
};

// The overlay the player uses: level 0's.
LyricsOverlay* activeLyrics(SPlayer& player);

// Parses a tag 202 body (more than 200 entries, or entries cut off by the body's end, fail).
bool loadLyrics(LyricsOverlay& overlay, SPlayer& player, const uint8_t* body, int32_t length);
void clearLyrics(LyricsOverlay& overlay, SPlayer& player);
void startClock(LyricsOverlay& overlay, SPlayer& player);
void resetClock(LyricsOverlay& overlay);
void pauseClock(LyricsOverlay& overlay, SPlayer& player);
void resumeClock(LyricsOverlay& overlay, SPlayer& player);
// Chooses the current entry, the two lines and their highlights for the clock's time.
void updateLyrics(LyricsOverlay& overlay, SPlayer& player);
// The movie's frame fitted into the frame buffer (aspect kept, centred), in pixels.
BoundsRect fittedFrame(const SPlayer& player);
// The band the lines are drawn in, in pixels (empty without a frame buffer).
BoundsRect lyricsBand(const SPlayer& player);
// The boxes of the upper and lower line, in pixels.
HostRect lyricsLineBox(const LyricsOverlay& overlay, const SPlayer& player, int32_t line);
// Draws both lines, each with its highlighted prefix over it, into the frame buffer.
void drawLyrics(LyricsOverlay& overlay, SPlayer& player);
// The font is made again for a newly attached frame buffer.
void refreshLyricsFont(LyricsOverlay& overlay, SPlayer& player);
