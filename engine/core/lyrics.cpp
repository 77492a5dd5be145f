// Tag-202 lyrics: loading the entries, the clock that follows the music, the line choice.
#include "engine/core/lyrics.h"

#include "engine/core/host_services.h"
#include "engine/core/player.h"

// Turns a lyrics tag into timed entries and works out, from a clock that leaves out pauses, which
// two lines show and how much of the current one is highlighted. loadLyrics fills the overlay,
// startClock sets it running, and updateLyrics stores its results in the overlay's line arrays for
// drawing. Entry text is not copied, so the tag body must outlive the entries.
constexpr uint16_t kLyricsMarker = '~';  // separates syllables; never shown

LyricsOverlay* activeLyrics(SPlayer& player) {
    return player.lyrics ? player.lyrics : player.level0.lyrics;
}

static uint16_t unitAt(const uint8_t* text, int32_t i) {
    return uint16_t(text[2 * i] | text[2 * i + 1] << 8);
}

void clearLyrics(LyricsOverlay& o, SPlayer& player) {
    hostFree(o.entries);
    deleteFont(&player, o.font);
    o = LyricsOverlay{};
}

void refreshLyricsFont(LyricsOverlay& o, SPlayer& player) {
    deleteFont(&player, o.font);
    o.font = createFont(&player, 15);
    o.lineHeight = fontHeight(&player, o.font);
    static const uint16_t space[1] = {' '};
    o.spaceWidth = textWidth(&player, o.font, space, 1);
}

// The old overlay is cleared first and count stays 0 until every entry is parsed, so a failed load
// shows nothing. A tag with 0 entries succeeds.
bool loadLyrics(LyricsOverlay& o, SPlayer& player, const uint8_t* body, int32_t length) {
    clearLyrics(o, player);
    if (!body || length < 2) return false;
    TagReader r;
    initReader(r, body, length);
    int32_t count = readU16(r);
    if (count > kMaxLyricsEntries) return false;
    o.body = body;
    o.length = length;
    if (count > 0) {
        o.entries = static_cast<LyricsEntry*>(hostAlloc(sizeof(LyricsEntry) * size_t(count)));
        if (!o.entries) {
            reportError(&player, kOutOfMemory, kErrorLyrics);
            return false;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        LyricsEntry e;
        // Times are stored in tenths of a second: 25 becomes 2500 ms.
        e.start = readU16(r) * 100;
        e.end = readU16(r) * 100;
        e.colour = readU32(r);
        e.text = body + r.pos;
        // The text runs to its 0 unit, never past the body.
        int32_t units = bytesLeft(r) / 2;
        int32_t n = 0;
        while (n < units && unitAt(e.text, n) != 0) ++n;
        e.length = n;
        skipBytes(r, n < units ? 2 * n + 2 : 2 * n);
        if (r.overrun) {
            clearLyrics(o, player);
            return false;
        }
        // hostAlloc runs no constructors, so the whole entry is assigned, which also brings the
        // default highlight colour.
        o.entries[i] = e;
    }
    o.count = count;
    refreshLyricsFont(o, player);
    return true;
}

void startClock(LyricsOverlay& o, SPlayer& player) {
    o.startTime = clockMs(&player);
    if (o.startTime == 0) o.startTime = 1;  // 0 means "not started"
    o.paused = false;
    o.offset = 0;
}

void resetClock(LyricsOverlay& o) {
    o.startTime = 0;
    o.offset = 0;
}

void pauseClock(LyricsOverlay& o, SPlayer& player) {
    if (o.startTime != 0) o.pauseTime = clockMs(&player);
    o.paused = true;
}

// Adds the pause to offset: started at 1000, paused at 5000 and resumed at 8000 gives 3000, so at
// 9000 the lyrics time is 9000 - 1000 - 3000 = 5000. The unsigned subtraction survives a wrap of
// the clock.
void resumeClock(LyricsOverlay& o, SPlayer& player) {
    o.paused = false;
    if (o.startTime != 0)
        o.offset += int32_t(uint32_t(clockMs(&player)) - uint32_t(o.pauseTime));
    else
        startClock(o, player);
}

static void copyLine(LyricsOverlay& o, int32_t line) {
    o.lineLength[line] = 0;
    o.lineText[line][0] = 0;
    int32_t index = o.lineEntry[line];
    if (index < 0 || index >= o.count) return;
    const LyricsEntry& e = o.entries[index];
    int32_t n = 0;
    for (int32_t i = 0; i < e.length && n < kLyricsLineUnits - 1; ++i) {
        uint16_t u = unitAt(e.text, i);
        if (u != kLyricsMarker) o.lineText[line][n++] = u;
    }
    o.lineText[line][n] = 0;
    o.lineLength[line] = n;
    o.lineColour[line] = e.colour;
    o.highlightColour[line] = e.highlight;
}

void updateLyrics(LyricsOverlay& o, SPlayer& player) {
    if (o.count == 0 || o.startTime == 0 || o.paused) return;
    int32_t t = int32_t(uint32_t(clockMs(&player)) - uint32_t(o.startTime) - uint32_t(o.offset));
    int32_t i = 0;
    for (; i < o.count; ++i) {
        const LyricsEntry& e = o.entries[i];
        // An entry stays current past its end until the next one starts, so a gap does not blank
        // the lines.
        if (e.start <= t && (t < e.end || (i + 1 < o.count && t < o.entries[i + 1].start))) break;
    }
    if (i == o.count) {
        o.current = -1;
        for (int line = 0; line < 2; ++line) {
            o.lineLength[line] = 0;
            o.lineText[line][0] = 0;
            o.highlightLength[line] = 0;
        }
        return;
    }
    o.current = i;
    int32_t first = o.lineEntry[0] < o.lineEntry[1] ? o.lineEntry[0] : o.lineEntry[1];
    // The lines alternate, so the line being sung stays put and the other moves ahead: from
    // entries {0, 1}, entry 1 gives {2, 1} and entry 2 then gives {2, 3}. The last entry has no
    // successor, so the pair is kept.
    if (i != first && i + 1 < o.count) {
        if (i != o.lineEntry[0] && i != o.lineEntry[1]) {
            o.lineEntry[0] = i;
            o.lineEntry[1] = i + 1;
        } else if (i == o.lineEntry[0]) {
            o.lineEntry[1] = i + 1;
        } else {
            o.lineEntry[0] = i + 1;
        }
    }
    copyLine(o, 0);
    copyLine(o, 1);

    const LyricsEntry& e = o.entries[i];
    int32_t span = e.end - e.start;
    int32_t n = e.length;
    // Highlighting grows evenly over the entry: 10 units over 2000 ms give 2 after 500 ms. Without
    // a positive span the whole text counts as sung.
    if (span > 0) {
        int32_t elapsed = t - e.start < span ? t - e.start : span;
        n = int32_t(int64_t(e.length) * elapsed / span);
    }
    // n counts raw units, but the stored line has no markers: 4 units of "la~la" are 3 shown ones.
    int32_t shown = 0;
    for (int32_t k = 0; k < n && k < e.length; ++k)
        if (unitAt(e.text, k) != kLyricsMarker) ++shown;
    for (int line = 0; line < 2; ++line)
        o.highlightLength[line] = o.lineEntry[line] == i ? shown : 0;
}
