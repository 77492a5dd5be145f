// Where the lyrics are drawn: a band near the bottom of the movie's frame as it is fitted into
// the frame buffer, two lines in it, each drawn in its colour with its sung part over it.
#include "engine/core/lyrics.h"
#include "engine/core/player.h"

// Places the lyrics over the picture, starting from the movie's frame scaled and centred in the
// frame buffer. The band and both line boxes are percentages of that fitted frame, though they run
// to the buffer's right edge. The geometry is worked out anew on each call, while the text,
// lengths and colours drawn are those updateLyrics last left in the overlay.
BoundsRect fittedFrame(const SPlayer& p) {
    const BoundsRect& buffer = p.frameBufferRect;
    const BoundsRect& frame = p.level0.frameRect;
    if (buffer.xmin == kEmptyMarker || frame.xmin == kEmptyMarker) return BoundsRect{};
    const int64_t bw = buffer.xmax - buffer.xmin, bh = buffer.ymax - buffer.ymin;
    // The frame is in twentieths of a pixel: 11000 by 8000 is 550 by 400. In an 800 by 600 buffer
    // it fills the width and becomes 581 high, starting 9 pixels down.
    const int64_t fw = (int64_t(frame.xmax) - frame.xmin) / 20, fh = (int64_t(frame.ymax) - frame.ymin) / 20;
    if (bw <= 0 || bh <= 0) return BoundsRect{};
    if (fw <= 0 || fh <= 0) return buffer;
    // The larger scale that still fits both sides.
    int64_t w = bw, h = fh * bw / fw;
    if (h > bh) {
        h = bh;
        w = fw * bh / fh;
    }
    const int32_t x = int32_t(buffer.xmin + (bw - w) / 2), y = int32_t(buffer.ymin + (bh - h) / 2);
    return BoundsRect{x, int32_t(x + w), y, int32_t(y + h)};
}

BoundsRect lyricsBand(const SPlayer& p) {
    const BoundsRect f = fittedFrame(p);
    if (f.xmin == kEmptyMarker) return f;
    const int32_t w = f.xmax - f.xmin, h = f.ymax - f.ymin;
    // BoundsRect takes both x values before the y values, unlike HostRect below.
    return BoundsRect{f.xmin + w * 3 / 100, p.frameBufferRect.xmax, f.ymin + h * 73 / 100,
                      f.ymin + h * 92 / 100};
}

HostRect lyricsLineBox(const LyricsOverlay& o, const SPlayer& p, int32_t line) {
    const BoundsRect f = fittedFrame(p);
    if (f.xmin == kEmptyMarker) return HostRect{};
    const int32_t w = f.xmax - f.xmin, h = f.ymax - f.ymin;
    HostRect upper{f.xmin + w * 3 / 100, f.ymin + h * 74 / 100, p.frameBufferRect.xmax, f.ymin + h * 80 / 100};
    // On a small frame 6 percent of the height may be less than the font needs, so the box grows
    // downwards.
    if (upper.ymax - upper.ymin < o.lineHeight) upper.ymax = upper.ymin + o.lineHeight;
    if (line == 0) return upper;
    // The lower box follows the upper one's final bottom: with that at 320 and a line height of
    // 20, its top is 320 - 8 + 9 = 321.
    const int32_t top = upper.ymax - o.lineHeight * 40 / 100 + 9;
    return HostRect{upper.xmin + 2 * o.lineHeight + 5, top, upper.xmax, top + o.lineHeight};
}

void drawLyrics(LyricsOverlay& o, SPlayer& p) {
    if (o.count == 0 || !o.font) return;
    for (int32_t line = 0; line < 2; ++line) {
        if (o.lineLength[line] == 0) continue;
        const HostRect box = lyricsLineBox(o, p, line);
        drawText(&p, o.font, box, o.lineText[line], o.lineLength[line], o.lineColour[line], 0, 2, nullptr);
        // The sung prefix starts in the same box as the full line, so it must be drawn second to
        // cover the same glyphs.
        if (o.highlightLength[line] > 0)
            drawText(&p, o.font, box, o.lineText[line], o.highlightLength[line], o.highlightColour[line], 0, 2,
                     nullptr);
    }
}
