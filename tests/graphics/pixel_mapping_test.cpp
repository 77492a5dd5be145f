// Movie coordinates on whole pixels land on pixel boundaries at every quality and depth, and
// bitmaps shown at whole multiples of their size sample the texel under each pixel's centre.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/frame_screen.h"
#include "tests/support/image_builder.h"
#include "tests/support/place_builder.h"
#include "tests/support/shape_builder.h"

namespace {

using namespace fixture;

Bytes redRect(uint16_t id, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    ShapeBuilder s;
    s.style(s.solidFill(255, 0, 0)).rect(x0, y0, x1, y1);
    return s.body(id, BoundsRect{x0, x1, y0, y1});
}

// The rectangle from pixel (20, 20) to (100, 80) of a 160 x 100 movie, drawn into frame
// buffers of the movie's size, twice it and one and a half times it; once defined where it
// lies, once centred on its origin and moved there (negative coordinates).
TEST(PixelMapping, ARectangleOnWholePixelsCoversExactlyItsColumnsAtEveryQualityAndDepth) {
    struct Case {
        int32_t depth, halves;  // frame buffer size in halves of the movie's
        bool centred;
    };
    std::vector<Case> cases;
    for (int32_t depth : {12, 16, 24, 32}) cases.push_back({depth, 2, false});
    for (int32_t halves : {3, 4}) cases.push_back({16, halves, false});
    for (int32_t halves : {2, 3}) cases.push_back({32, halves, true});
    for (const Case& c : cases)
        for (int32_t q = 0; q <= 2; ++q) {
            MovieBuilder m = whiteMovie(160, 100);
            if (c.centred) {
                m.tag(kDefineShape3, redRect(1, -800, -600, 800, 600));
                m.tag(kPlaceObject2, placeObject2(Place(1).id(1).matrix(translate(1200, 1000))));
            } else {
                m.tag(kDefineShape3, redRect(1, 400, 400, 2000, 1600));
                m.tag(kPlaceObject2, placeObject2(Place(1).id(1)));
            }
            m.showFrame();
            MoviePlayer player(m.build(), false);
            ASSERT_TRUE(player);
            FrameScreen s(80 * c.halves, 50 * c.halves, c.depth);
            s.start(player, q);
            const std::string where = "depth " + std::to_string(c.depth) + " size " +
                                      std::to_string(s.width) + (c.centred ? " centred" : "") +
                                      " quality " + std::to_string(q);
            auto at = [&](int32_t px) { return px * c.halves / 2; };
            const int32_t mid = at(50);
            EXPECT_EQ(s.rgb(at(20) - 1, mid), 0xFFFFFFu) << where;
            EXPECT_EQ(s.rgb(at(20), mid), 0xFF0000u) << where;
            EXPECT_EQ(s.rgb(at(100) - 1, mid), 0xFF0000u) << where;
            EXPECT_EQ(s.rgb(at(100), mid), 0xFFFFFFu) << where;
            EXPECT_EQ(s.rgb(mid, at(20) - 1), 0xFFFFFFu) << where;
            EXPECT_EQ(s.rgb(mid, at(20)), 0xFF0000u) << where;
            EXPECT_EQ(s.rgb(mid, at(80) - 1), 0xFF0000u) << where;
            EXPECT_EQ(s.rgb(mid, at(80)), 0xFFFFFFu) << where;
        }
}

}  // namespace

namespace {

// A full-stage linear gradient from black to blue: any white of the background that shows
// through at the stage's last column or row lifts the red channel.
TEST(PixelMapping, AFullStageGradientCoversTheLastColumnAndRow) {
    for (int32_t q = 0; q <= 2; ++q) {
        MovieBuilder m = whiteMovie(160, 100);
        ShapeBuilder shape;
        FixedMatrix g;
        matrixSetScale(g, kFixedOne * 3200 / 32768, kFixedOne);
        g.tx = 1600;
        g.ty = 1000;
        int fill = shape.linearGradient(g, {{0, 0, 0, 0, 255}, {255, 0, 0, 255, 255}});
        shape.style(fill).rect(0, 0, 3200, 2000);
        m.tag(kDefineShape3, shape.body(1, BoundsRect{0, 3200, 0, 2000}));
        m.tag(kPlaceObject2, placeObject2(Place(1).id(1)));
        m.showFrame();
        MoviePlayer player(m.build(), false);
        ASSERT_TRUE(player);
        FrameScreen s(160, 100, 32);
        s.start(player, q);
        for (int32_t y = 0; y < 100; y += 11) {
            EXPECT_EQ(s.red(0, y), 0u) << "quality " << q << " row " << y;
            EXPECT_EQ(s.red(159, y), 0u) << "quality " << q << " row " << y;
            EXPECT_GT(s.blue(159, y), 240u) << "quality " << q << " row " << y;
        }
        for (int32_t x = 0; x < 160; x += 13) EXPECT_EQ(s.red(x, 99), 0u) << "quality " << q << " column " << x;
    }
}

// A 4 x 4 bitmap of sixteen colours, each texel 20 pixels wide: pixel p shows texel p / 20.
Bytes sixteenColours(uint16_t id) {
    Bytes rows;
    for (int i = 0; i < 16; ++i) {
        rows.push_back(0xFF);               // alpha
        rows.push_back(uint8_t(i * 16));        // red: the texel's index
        rows.push_back(uint8_t((i / 4) * 64));  // green: its row
        rows.push_back(0);
    }
    return losslessBody(id, 5, 4, 4, 0, {}, rows);
}

TEST(PixelMapping, ABitmapShownAtAWholeMultipleShowsTheTexelUnderEachPixel) {
    for (int32_t q = 0; q <= 2; ++q) {
        MovieBuilder m = whiteMovie(100, 100);
        m.tag(kDefineBitsLossless, sixteenColours(1), true);
        ShapeBuilder shape;
        FixedMatrix f;
        matrixSetScale(f, 400 * kFixedOne, 400 * kFixedOne);  // 400 twips = 20 pixels a texel
        int fill = shape.bitmapFill(1, f, 0x43);  // clipped, not smoothed
        shape.style(fill).rect(0, 0, 1600, 1600);
        m.tag(kDefineShape3, shape.body(2, BoundsRect{0, 1600, 0, 1600}));
        m.tag(kPlaceObject2, placeObject2(Place(1).id(2)));
        m.showFrame();
        MoviePlayer player(m.build(), false);
        ASSERT_TRUE(player);
        FrameScreen s(100, 100, 32);
        s.start(player, q);
        for (int32_t y : {0, 1, 19, 20, 21, 39, 40, 79})
            for (int32_t x : {0, 1, 19, 20, 21, 39, 40, 59, 60, 79}) {
                const uint32_t texel = uint32_t((y / 20) * 4 + x / 20);
                EXPECT_EQ(s.red(x, y), texel * 16) << "quality " << q << " at " << x << "," << y;
                EXPECT_EQ(s.green(x, y), (texel / 4) * 64) << "quality " << q << " at " << x << "," << y;
            }
    }
}

}  // namespace
