// Redrawing only the dirty rectangles of a frame gives the same picture as drawing the whole
// frame afresh.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/display_tree.h"
#include "tests/support/frame_screen.h"
#include "tests/support/place_builder.h"
#include "tests/support/shape_builder.h"

namespace {

using namespace fixture;

Bytes rectShape(uint16_t id, int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
    ShapeBuilder s;
    s.style(s.solidFill(r, g, b)).rect(0, 0, w, h);
    return s.body(id, BoundsRect{0, w, 0, h});
}

// The frame buffer after playing to frame `frame`: drawn afresh when a new player starts there.
std::vector<uint8_t> freshFrame(const Bytes& movie, int32_t frame, int32_t w, int32_t h, int32_t q) {
    MoviePlayer player(movie, false);
    FrameScreen s(w, h, 16);
    setQuality(player.get(), q);
    startPlayer(player.get());
    player.tick(frame);
    attachFrameBuffer(player.get(), w, h, s.stride(), 16, s.pixels.data());
    render(player->display);  // attaching marked the whole buffer dirty
    return s.pixels;
}

// "" when the two 16-bit buffers of width w agree, else where they first differ.
std::string difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t w) {
    if (a.size() != b.size()) return "sizes differ";
    int32_t count = 0;
    std::string first;
    for (size_t i = 0; i < a.size(); i += 2)
        if (a[i] != b[i] || a[i + 1] != b[i + 1]) {
            if (count++ == 0)
                first = "pixel " + std::to_string(int32_t(i / 2) % w) + "," + std::to_string(int32_t(i / 2) / w);
        }
    return count == 0 ? "" : first + " and " + std::to_string(count - 1) + " more";
}

TEST(DirtyRegion, AnObjectStartingInThePixelRowARegionWasRoundedOutToIsDrawn) {
    // A green bar moves up and left; the red bar below it starts inside the last pixel row of
    // the rectangle left dirty by the move.
    for (int32_t q = 1; q <= 2; ++q) {
        MovieBuilder m = whiteMovie(100, 100);
        m.tag(kDefineShape3, rectShape(1, 300, 1180, 0, 255, 0));
        m.tag(kDefineShape3, rectShape(2, 1200, 200, 255, 0, 0));
        m.tag(kPlaceObject2, placeObject2(Place(1).id(1).matrix(translate(1500, 400))));
        m.tag(kPlaceObject2, placeObject2(Place(2).id(2).matrix(translate(140, 1422))));
        m.showFrame();
        m.tag(kPlaceObject2, placeObject2(Place(1).move().matrix(translate(200, 190))));
        m.showFrame();
        MoviePlayer player(m.build(), false);
        ASSERT_TRUE(player);
        FrameScreen s(100, 100, 16);
        s.start(player, q);
        player.tick();
        for (int32_t x = 7; x <= 27; ++x) EXPECT_GT(s.red(x, 71), 200u) << "quality " << q << " x " << x;
        EXPECT_EQ(difference(s.pixels, freshFrame(m.build(), 1, 100, 100, q), 100), "") << "quality " << q;
    }
}

}  // namespace

namespace {

uint32_t nextRandom(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// Random animations of rectangles, some half transparent, moved by fractions of a pixel,
// removed and placed again: every frame drawn by dirty rectangles equals a fresh drawing.
TEST(DirtyRegion, EveryFrameOfARandomAnimationEqualsAFreshDrawing) {
    uint32_t state = 2024;
    for (int32_t movie = 0; movie < 4; ++movie) {
        MovieBuilder m = whiteMovie(80, 60);
        constexpr int32_t kObjects = 5, kFrames = 6;
        for (uint16_t id = 1; id <= kObjects; ++id) {
            ShapeBuilder s;
            uint8_t alpha = nextRandom(state) % 3 == 0 ? 128 : 255;
            int fill = s.solidFill(uint8_t(nextRandom(state)), uint8_t(nextRandom(state)),
                                   uint8_t(nextRandom(state)), alpha);
            int32_t w = 20 + int32_t(nextRandom(state) % 600), h = 20 + int32_t(nextRandom(state) % 500);
            s.style(fill).rect(0, 0, w, h);
            m.tag(kDefineShape3, s.body(id, BoundsRect{0, w, 0, h}));
        }
        auto somewhere = [&] { return translate(int32_t(nextRandom(state) % 1500), int32_t(nextRandom(state) % 1100)); };
        for (uint16_t id = 1; id <= kObjects; ++id)
            m.tag(kPlaceObject2, placeObject2(Place(id).id(id).matrix(somewhere())));
        m.showFrame();
        for (int32_t f = 1; f < kFrames; ++f) {
            for (uint16_t depth = 1; depth <= kObjects; ++depth) {
                uint32_t what = nextRandom(state) % 4;
                if (what == 0) m.tag(kPlaceObject2, placeObject2(Place(depth).move().matrix(somewhere())));
                if (what == 1) {
                    m.tag(kRemoveObject2, removeObject2(depth));
                    m.tag(kPlaceObject2, placeObject2(Place(depth).id(depth).matrix(somewhere())));
                }
            }
            m.showFrame();
        }
        const Bytes image = m.build();
        for (int32_t q = 0; q <= 2; ++q) {
            MoviePlayer player(image, false);
            ASSERT_TRUE(player);
            FrameScreen s(80, 60, 16);
            s.start(player, q);
            for (int32_t f = 1; f < kFrames; ++f) {
                player.tick();
                EXPECT_EQ(difference(s.pixels, freshFrame(image, f, 80, 60, q), 80), "")
                    << "movie " << movie << " quality " << q << " frame " << f;
            }
        }
    }
}

}  // namespace
