// A frame buffer of any size and depth that a fixture movie is drawn into, read back as RGB.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/player.h"
#include "tests/support/player_fixture.h"

namespace fixture {

struct FrameScreen {
    int32_t width = 0, height = 0, depth = 16;
    std::vector<uint8_t> pixels;

    FrameScreen(int32_t w, int32_t h, int32_t bits) : width(w), height(h), depth(bits) {
        pixels.assign(size_t(w) * size_t(h) * size_t(bytesPerPixel()), 0);
    }
    int32_t bytesPerPixel() const { return depth == 12 ? 2 : depth / 8; }
    int32_t stride() const { return width * bytesPerPixel(); }

    // Attaches the buffer at a quality and starts the player, which draws the first frame.
    void start(MoviePlayer& player, int32_t quality) {
        setQuality(player.get(), quality);
        attachFrameBuffer(player.get(), width, height, stride(), depth, pixels.data());
        startPlayer(player.get());
    }

    // 0xRRGGBB, each channel widened from the depth's bits (high bits repeated).
    uint32_t rgb(int32_t x, int32_t y) const {
        const uint8_t* p = pixels.data() + size_t(y) * size_t(stride()) + size_t(x) * size_t(bytesPerPixel());
        uint32_t r, g, b;
        if (depth == 32 || depth == 24) {
            b = p[0], g = p[1], r = p[2];
        } else {
            uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
            if (depth == 16) {
                r = (v >> 11) << 3 | (v >> 13), g = ((v >> 5) & 63) << 2 | ((v >> 9) & 3);
                b = (v & 31) << 3 | ((v >> 2) & 7);
            } else {
                r = ((v >> 8) & 15) * 17, g = ((v >> 4) & 15) * 17, b = (v & 15) * 17;
            }
        }
        return r << 16 | g << 8 | b;
    }
    uint32_t red(int32_t x, int32_t y) const { return rgb(x, y) >> 16; }
    uint32_t green(int32_t x, int32_t y) const { return (rgb(x, y) >> 8) & 0xFF; }
    uint32_t blue(int32_t x, int32_t y) const { return rgb(x, y) & 0xFF; }
};

// A movie of widthPx x heightPx pixels with a white background, for tests to add to.
inline MovieBuilder whiteMovie(int32_t widthPx, int32_t heightPx) {
    MovieHeader h;
    h.frame = BoundsRect{0, widthPx * 20, 0, heightPx * 20};
    MovieBuilder m(h);
    m.tag(kSetBackgroundColor, Writer().rgb(255, 255, 255).take());
    return m;
}

}  // namespace fixture
