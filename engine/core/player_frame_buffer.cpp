// The host's frame buffer: attaching it and handing over the area that changed.
#include "engine/core/lyrics.h"
#include "engine/core/player.h"

int32_t attachFrameBuffer(SPlayer* player, int32_t width, int32_t height, int32_t stride,
                          int32_t depth, uint8_t* pixels) {
    if (!player) return 0;
    SPlayer& p = *player;
    // A buffer the raster target refuses (depth 1 or 4, no address, a short stride) is not
    // touched: nothing is filled or drawn until an acceptable one is attached.
    if (!attachRasterTarget(p.raster, width, height, stride, depth, pixels)) return 1;
    fillRasterTarget(p.raster, p.display.background);
    p.frameBufferRect = BoundsRect{0, width, 0, height};
    markAllDirty(p.display);
    layoutView(p);
    if (LyricsOverlay* lyrics = activeLyrics(p)) refreshLyricsFont(*lyrics, p);
    return 1;
}

int32_t takeUpdateRect(SPlayer* player, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
    if (!player) return 0;
    BoundsRect r = takeUpdateRect(player->raster);
    bool empty = r.xmin == kEmptyMarker || r.xmax <= r.xmin || r.ymax <= r.ymin;
    if (x) *x = empty ? 0 : r.xmin;
    if (y) *y = empty ? 0 : r.ymin;
    if (width) *width = empty ? 0 : r.xmax - r.xmin;
    if (height) *height = empty ? 0 : r.ymax - r.ymin;
    return 1;
}
