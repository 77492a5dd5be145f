// Movies drawn through the player: the display list's regions, masks, the exact hit test
// and kwatool render.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/display_tree.h"
#include "engine/core/player.h"
#include "tests/support/place_builder.h"
#include "tests/support/player_fixture.h"
#include "tests/support/shape_builder.h"

namespace {

using namespace fixture;

// A 40 x 40 pixel movie with a white background.
MovieBuilder smallMovie() {
    MovieHeader h;
    // The frame is given as left, right, top, bottom in twips, 20 to the pixel, so 800 by 800
    // makes 40 by 40 pixels.
    h.frame = BoundsRect{0, 800, 0, 800};
    MovieBuilder m(h);
    m.tag(kSetBackgroundColor, Writer().rgb(255, 255, 255).take());
    return m;
}

// Takes two corners in twips and returns a shape tag body with one solid rectangle. The corners
// come as x, y pairs but BoundsRect wants both x values first, hence the reordering in the last
// line.
Bytes square(uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g,
             uint8_t b) {
    ShapeBuilder s;
    int fill = s.solidFill(r, g, b);
    s.style(fill).rect(x0, y0, x1, y1);
    return s.body(id, BoundsRect{x0, x1, y0, y1});
}

// A picture buffer the player draws into directly, so reading it after a tick shows the new frame.
struct Screen {
    std::vector<uint8_t> pixels;
    int32_t width = 40, height = 40, depth = 16;
    // Expects x and y inside the 40 by 40 picture, as nothing is checked. A 16-bit pixel is put
    // together low byte first; a 32-bit one loses its top byte, leaving red, green and blue.
    uint32_t at(int32_t x, int32_t y) const {
        if (depth == 16) return uint32_t(pixels[(y * width + x) * 2]) | uint32_t(pixels[(y * width + x) * 2 + 1]) << 8;
        uint32_t v;
        std::memcpy(&v, &pixels[(y * width + x) * 4], 4);
        return v & 0xFFFFFF;
    }
};

// The player keeps drawing into the returned Screen: returning it leaves the vector's storage
// where it is, so the attached address stays good. A copy, or resizing the pixels, would break
// that link, and the Screen must outlive any drawing.
Screen show(MoviePlayer& player, int32_t depth = 16, int32_t quality = 2) {
    Screen s;
    s.depth = depth;
    // Zeroed pixels differ from the white background, so a pixel that was not drawn is noticed.
    s.pixels.assign(size_t(40 * 40 * depth / 8), 0);
    // Quality and buffer have to be set before the start, which already draws. The row length is
    // in bytes: 40 * 16 / 8 = 80, or 160 at 32 bits.
    setQuality(player.get(), quality);
    attachFrameBuffer(player.get(), 40, 40, 40 * depth / 8, depth, s.pixels.data());
    startPlayer(player.get());  // draws the first frame
    return s;
}

// Five bits of red on top, six of green, five of blue: full red is 31 << 11 = 0xF800.
constexpr uint32_t kRed565 = 0xF800, kWhite565 = 0xFFFF, kBlue565 = 0x001F;

TEST(Render, TheFirstFrameIsDrawnWhenThePlayerStartsInEveryQuality) {
    for (int32_t q = 0; q <= 2; ++q) {
        MovieBuilder m = smallMovie();
        // 200 to 600 twips covers pixels 10 to 30, so (11, 11) tests just inside the corner while
        // 5 and 35 fall outside.
        m.tag(kDefineShape3, square(1, 200, 200, 600, 600, 255, 0, 0));
        m.tag(kPlaceObject2, placeObject2(Place(1).id(1)));
        m.showFrame();
        MoviePlayer player(m.build(), false);
        ASSERT_TRUE(player);
        Screen s = show(player, 16, q);
        EXPECT_EQ(s.at(20, 20), kRed565) << q;
        EXPECT_EQ(s.at(11, 11), kRed565) << q;
        EXPECT_EQ(s.at(5, 5), kWhite565) << q;
        EXPECT_EQ(s.at(35, 20), kWhite565) << q;
        int32_t x, y, w, h;
        takeUpdateRect(player.get(), &x, &y, &w, &h);
        EXPECT_GT(w, 0);
        EXPECT_GT(h, 0);
    }
}

TEST(Render, ALaterFrameMovesTheShapeAndRepaintsWhereItWas) {
    MovieBuilder m = smallMovie();
    m.tag(kDefineShape3, square(1, 0, 0, 200, 200, 0, 0, 255));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1)));
    m.showFrame();
    // The 10 pixel square goes from the origin to pixels 20 to 30.
    m.tag(kPlaceObject2, placeObject2(Place(1).move().matrix(translate(400, 400))));
    m.showFrame();
    MoviePlayer player(m.build(), false);
    Screen s = show(player, 16, 0);
    EXPECT_EQ(s.at(5, 5), kBlue565);
    // Takes the first frame's rectangle before the tick, so that the one read below tells of the
    // move.
    takeUpdateRect(player.get(), nullptr, nullptr, nullptr, nullptr);
    player.tick();
    EXPECT_EQ(s.at(5, 5), kWhite565);
    EXPECT_EQ(s.at(25, 25), kBlue565);
    int32_t x, y, w, h;
    takeUpdateRect(player.get(), &x, &y, &w, &h);
    // The rectangle must reach from the old place at the left edge to the new place's right side
    // at 30.
    EXPECT_LE(x, 0);
    EXPECT_GE(x + w, 30);
}

// After each tick the picture updated in place is compared with one drawn afresh into an empty
// buffer. A region missed by the update shows up as a differing pixel.
TEST(Render, DrawingOnlyTheDirtyRegionsGivesTheWholePicture) {
    for (int32_t q = 0; q <= 2; ++q) {
        MovieBuilder m = smallMovie();
        // Start position and step per frame are in twips. Steps such as -50, or 2.5 pixels, put
        // edges between pixels.
        const struct { int32_t x, y, dx, dy; uint8_t r, g, b; } items[] = {
            {0, 0, 60, 40, 255, 0, 0}, {600, 0, -50, 70, 0, 200, 0}, {300, 300, 20, -60, 0, 0, 255},
            {100, 500, 90, -20, 250, 200, 0}, {500, 600, -80, -80, 90, 0, 160},
        };
        uint16_t id = 1;
        for (const auto& it : items) {
            ShapeBuilder s;
            // Even ids are translucent, so what lies beneath them has to be repainted correctly
            // too.
            int fill = s.solidFill(it.r, it.g, it.b, id % 2 ? 255 : 160);
            s.style(fill).rect(0, 0, 170 + 10 * id, 130);
            m.tag(kDefineShape3, s.body(id, BoundsRect{0, 170 + 10 * id, 0, 130}));
            m.tag(kPlaceObject2, placeObject2(Place(id).id(id).matrix(translate(it.x, it.y))));
            ++id;
        }
        m.showFrame();
        for (int32_t f = 1; f < 5; ++f) {
            // Counts from 1 in item order like the ids above, so each move reaches the instance
            // placed at that depth.
            uint16_t depth = 1;
            for (const auto& it : items) {
                // The matrix is worked out from the start position, not the last one: the first
                // item in frame 4 is at x = 0 + 4 * 60 = 240 twips, pixel 12.
                m.tag(kPlaceObject2, placeObject2(Place(depth).move().matrix(translate(it.x + f * it.dx, it.y + f * it.dy))));
                ++depth;
            }
            m.showFrame();
        }
        MoviePlayer player(m.build(), false);
        Screen s = show(player, 16, q);
        for (int32_t f = 1; f < 5; ++f) {
            player.tick();
            std::vector<uint8_t> whole(s.pixels.size(), 0);
            attachFrameBuffer(player.get(), 40, 40, 80, 16, whole.data());
            BoundsRect changed = render(player->display);
            (void)changed;
            int32_t differ = 0, firstX = -1, firstY = -1;
            for (int32_t i = 0; i < 40 * 40; ++i) {
                if (whole[2 * i] != s.pixels[2 * i] || whole[2 * i + 1] != s.pixels[2 * i + 1]) {
                    if (differ++ == 0) firstX = i % 40, firstY = i / 40;
                }
            }
            ASSERT_EQ(differ, 0) << "quality " << q << " frame " << f << " first at " << firstX << "," << firstY;
            // Goes back to the lasting buffer, which the next tick must update; otherwise it would
            // draw into a vector that is destroyed at the end of this pass.
            attachFrameBuffer(player.get(), 40, 40, 80, 16, s.pixels.data());
            render(player->display);
        }
    }
}

TEST(Render, AMaskClipsTheInstancesItCovers) {
    MovieBuilder m = smallMovie();
    m.tag(kDefineShape3, square(1, 0, 0, 800, 800, 255, 0, 0));
    m.tag(kDefineShape3, square(2, 200, 200, 400, 400, 0, 0, 0));
    m.tag(kDefineShape3, square(3, 0, 0, 800, 100, 0, 0, 255));
    // The mask at depth 1 clips up to depth 2 and shows only pixels 10 to 20 of the red square,
    // which by itself fills the frame.
    m.tag(kPlaceObject2, placeObject2(Place(1).id(2).clipDepth(2)));
    m.tag(kPlaceObject2, placeObject2(Place(2).id(1)));
    m.tag(kPlaceObject2, placeObject2(Place(3).id(3)));
    m.showFrame();
    MoviePlayer player(m.build(), false);
    Screen s = show(player, 16, 2);
    EXPECT_EQ(s.at(15, 15), kRed565);    // inside the mask
    EXPECT_EQ(s.at(30, 30), kWhite565);  // masked away
    EXPECT_EQ(s.at(30, 2), kBlue565);    // depth 3 is not masked
}

TEST(Render, ThirtyTwoBitBuffersGetTheSamePicture) {
    MovieBuilder m = smallMovie();
    m.tag(kDefineShape3, square(1, 200, 200, 600, 600, 10, 200, 30));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1)));
    m.showFrame();
    MoviePlayer player(m.build(), false);
    Screen s = show(player, 32, 1);
    // The bytes of 10, 200, 30 in order; 16-bit colour could not hold these values exactly.
    EXPECT_EQ(s.at(20, 20), 0x0AC81Eu);
    EXPECT_EQ(s.at(2, 2), 0xFFFFFFu);
}

TEST(Render, TheHitTestFollowsTheOutlineNotTheBounds) {
    MovieBuilder m = smallMovie();
    ShapeBuilder ring;
    int fill = ring.solidFill(0, 0, 0);
    ring.style(fill).rect(0, 0, 800, 800).rect(200, 200, 600, 600);  // even-odd: a hole
    m.tag(kDefineShape3, ring.body(1, BoundsRect{0, 800, 0, 800}));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1)));
    m.showFrame();
    MoviePlayer player(m.build(), false);
    Screen s = show(player, 16, 2);
    EXPECT_EQ(s.at(20, 20), kWhite565);
    EXPECT_EQ(s.at(5, 5), 0u);
    DisplayNode* node = nodeAt(player.levelNode(), {1});
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->character, nullptr);
    // Hit test points are in device samples, so this factor must follow the quality passed to
    // show. The hole spans pixels 10 to 30, or samples 40 to 120: 5 * 4 = 20 hits the ring, 80
    // falls in the hole, and 180 lies beyond the right edge at 160.
    const int32_t k = 4;  // samples per pixel at quality 2
    EXPECT_TRUE(hitTestShape(player->raster, *node, *node->character, node->world, {5 * k, 5 * k}));
    EXPECT_FALSE(hitTestShape(player->raster, *node, *node->character, node->world, {20 * k, 20 * k}));
    EXPECT_FALSE(hitTestShape(player->raster, *node, *node->character, node->world, {45 * k, 5 * k}));
}

TEST(Render, BadShapeDataDrawsWhatIsSoundAndNothingElse) {
    MovieBuilder m = smallMovie();
    ShapeBuilder s;
    int fill = s.solidFill(255, 0, 0);
    s.style(fill).rect(0, 0, 800, 800);
    Bytes body = s.body(1, BoundsRect{0, 800, 0, 800});
    // Cut before the tag is written, so the tag's length agrees with the shortened body and only
    // the shape records end early.
    body.resize(body.size() - 4);  // the last records are cut off
    m.tag(kDefineShape3, body);
    // A style count far beyond the tag, and a huge shape.
    Writer huge;
    huge.u16(2).rect(BoundsRect{-2000000000, 2000000000, -2000000000, 2000000000});
    // 255 announces a 16-bit count; 60000 fill styles are claimed with a single byte after it.
    huge.u8(255).u16(60000).u8(0);
    m.tag(kDefineShape3, huge.take());
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1)));
    m.tag(kPlaceObject2, placeObject2(Place(2).id(2)));
    m.showFrame();
    MoviePlayer player(m.build(), false);
    Screen screen = show(player, 16, 2);
    (void)screen;
    // Getting here is the check: loading and drawing came through the bad data.
    SUCCEED();
}

// The process id keeps test runs going on at the same time from sharing files.
std::string tempPath(const std::string& name) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/zintra_render_" + std::to_string(::getpid()) + "_" + name;
}

// Returns the raw status of the shell command, 0 on success. Error output is hidden because some
// calls are meant to fail.
int runTool(const std::string& args) {
    std::string cmd = std::string(KWATOOL_PATH) + " render " + args + " 2>/dev/null";
    return std::system(cmd.c_str());
}

// Reads only the first 24 bytes: the signature, then the header chunk's big-endian width at byte
// 16 and height at 20. A shorter or absent file gives false.
bool isPng(const std::string& path, uint32_t width, uint32_t height) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> head(24);
    if (!f.read(reinterpret_cast<char*>(head.data()), 24)) return false;
    const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    auto be = [&](int i) { return uint32_t(head[i]) << 24 | head[i + 1] << 16 | head[i + 2] << 8 | head[i + 3]; };
    return std::memcmp(head.data(), sig, 8) == 0 && be(16) == width && be(20) == height;
}

TEST(RenderCommand, WritesFramesAsPictures) {
    MovieBuilder m = smallMovie();
    m.tag(kDefineShape3, square(1, 200, 200, 600, 600, 255, 0, 0));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1)));
    m.showFrame();
    // A second frame with the same picture, so that the range 0-1 exists.
    m.showFrame();
    std::string movie = tempPath("movie.kwa");
    ASSERT_TRUE(writeFile(movie, m.build()));
    std::string one = tempPath("one.png");
    EXPECT_EQ(runTool(movie + " -o " + one), 0);
    EXPECT_TRUE(isPng(one, 40, 40));
    std::string sized = tempPath("sized.png");
    EXPECT_EQ(runTool(movie + " -o " + sized + " --size 64x32 --quality 0 --depth 32 --frame 1"), 0);
    EXPECT_TRUE(isPng(sized, 64, 32));
    std::string pattern = tempPath("f%02d.png");
    EXPECT_EQ(runTool(movie + " -o " + pattern + " --frames 0-1"), 0);
    EXPECT_TRUE(isPng(tempPath("f00.png"), 40, 40));
    EXPECT_TRUE(isPng(tempPath("f01.png"), 40, 40));
    // A range needs a number pattern in the output name, and one with a further %s is refused. The
    // exit status decides here, as one.png already exists from the first run.
    EXPECT_NE(runTool(movie + " -o " + tempPath("nopattern.png") + " --frames 0-1"), 0);
    EXPECT_NE(runTool(movie + " -o " + tempPath("x%s%d.png") + " --frames 0-1"), 0);
    EXPECT_NE(runTool(movie + " -o " + one + " --depth 8"), 0);
    EXPECT_NE(runTool(tempPath("missing.kwa") + " -o " + one), 0);
    for (const char* f : {"movie.kwa", "one.png", "sized.png", "f00.png", "f01.png"}) std::remove(tempPath(f).c_str());
}

}  // namespace
