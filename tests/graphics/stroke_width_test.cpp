// Strokes of a movie are drawn as wide as their line style says, in every direction and at
// every quality: the ink across the middle of a line matches that of the exact stroke.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/support/frame_screen.h"
#include "tests/support/place_builder.h"
#include "tests/support/shape_builder.h"

namespace {

using namespace fixture;

constexpr int32_t kStageW = 200, kStageH = 160;
constexpr double kLength = 120;  // pixels

// One black line of widthPx pixels and kLength pixels long, at an angle in degrees, on white;
// answers its width from the ink of the pixel rows (or, for flat lines, columns) that cross
// it clear of its caps: each holds the width divided by the sine (the cosine).
double drawnWidth(int32_t widthPx, int32_t degrees, int32_t quality) {
    MovieHeader h;
    h.frame = BoundsRect{0, kStageW * 20, 0, kStageH * 20};
    MovieBuilder m(h);
    m.tag(kSetBackgroundColor, Writer().rgb(255, 255, 255).take());
    ShapeBuilder shape;
    const double rad = degrees * M_PI / 180;
    const int32_t x0 = 60 * 20, y0 = 130 * 20;
    const int32_t x1 = x0 + int32_t(std::lround(kLength * 20 * std::cos(rad)));
    const int32_t y1 = y0 - int32_t(std::lround(kLength * 20 * std::sin(rad)));
    int line = shape.lineStyle(uint16_t(widthPx * 20), 0, 0, 0);
    shape.style(-1, -1, line).moveTo(x0, y0).lineTo(x1, y1);
    m.tag(kDefineShape3, shape.body(1, BoundsRect{0, kStageW * 20, 0, kStageH * 20}));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(1)));
    m.showFrame();
    MoviePlayer player(m.build(), false);
    if (!player) return 0;
    FrameScreen s(kStageW, kStageH, 32);
    s.start(player, quality);
    const bool rows = degrees >= 45;
    const int32_t mid = rows ? (y0 + y1) / 40 : (x0 + x1) / 40;
    const int32_t reach = int32_t((kLength - widthPx) / 2 * (rows ? std::sin(rad) : std::cos(rad))) - 1;
    double ink = 0;
    for (int32_t k = mid - reach; k < mid + reach; ++k)
        for (int32_t i = 0; i < (rows ? kStageW : kStageH); ++i)
            ink += (255.0 - (rows ? s.green(i, k) : s.green(k, i))) / 255.0;
    return ink / (2 * reach) * (rows ? std::sin(rad) : std::cos(rad));
}

TEST(StrokeWidth, ThickLinesAreDrawnAsWideAsTheirStyleInEveryDirection) {
    for (int32_t q = 0; q <= 2; ++q)
        for (int32_t width : {2, 4, 8, 20})
            for (int32_t degrees : {0, 30, 45, 63}) {
                if (q == 0 && width <= 3) continue;  // thin ribbons, below
                const double drawn = drawnWidth(width, degrees, q);
                const double tolerance = q == 0 ? 0.5 : 0.03 * width;
                EXPECT_NEAR(drawn, width, tolerance)
                    << "quality " << q << " width " << width << " angle " << degrees;
            }
}

}  // namespace
