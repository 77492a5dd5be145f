// Bitmap and gradient fills drawn by a whole player: bitmap tags decoded from the dictionary
// on first use, fill matrices from the shape, the painters called by the rasteriser.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/player.h"
#include "host/headless_host.h"
#include "tests/support/image_builder.h"
#include "tests/support/shape_builder.h"

using fixture::Bytes;
using fixture::Writer;

namespace {

constexpr uint16_t kBitmapId = 1;
constexpr uint16_t kShapeId = 2;

// A DefineShape covering the whole 400 x 400 twip frame with one fill style.
Bytes squareShape(uint16_t id, const std::function<int(fixture::ShapeBuilder&)>& style) {
    fixture::ShapeBuilder shape(fixture::kDefineShape);
    int fill = style(shape);
    shape.style(fill).rect(0, 0, 400, 400);
    return shape.body(id, BoundsRect{0, 400, 0, 400});
}

struct Played {
    HeadlessHost host;
    SPlayer* player = nullptr;
    std::vector<uint8_t> pixels;
    Bytes image;

    Played(fixture::MovieBuilder& movie, int32_t quality) {
        image = movie.build();
        int32_t error = -1;
        player = createPlayer(image.data(), int32_t(image.size()), &host, &error);
        EXPECT_NE(player, nullptr);
        if (!player) return;
        pixels.assign(20 * 20 * 2, 0);
        attachFrameBuffer(player, 20, 20, 40, 16, pixels.data());
        setQuality(player, quality);
        startPlayer(player);
        postEvent(player, kEventTick, 0, 1);  // draws the first frame
    }
    ~Played() { destroyPlayer(player); }
    uint16_t at(int x, int y) const {
        uint16_t v;
        std::memcpy(&v, pixels.data() + (size_t(y) * 20 + size_t(x)) * 2, 2);
        return v;
    }
};

fixture::MovieBuilder movieWith(const Bytes& bitmapTag, uint16_t bitmapCode, const Bytes& shape) {
    fixture::MovieHeader h;
    h.frame = BoundsRect{0, 400, 0, 400};  // 20 x 20 pixels
    fixture::MovieBuilder movie(h);
    movie.tag(fixture::kSetBackgroundColor, Bytes{255, 255, 255});
    if (!bitmapTag.empty()) movie.tag(bitmapCode, bitmapTag, true);
    movie.tag(fixture::kDefineShape, shape);
    Writer place;
    place.u8(0x02).u16(1).u16(kShapeId);  // PlaceObject2: character at depth 1
    movie.tag(fixture::kPlaceObject2, place);
    movie.showFrame();
    return movie;
}

// A clipped bitmap fill at (40, 40) twips whose pixels are 80 twips (4 screen pixels) wide.
int clippedBitmapStyle(fixture::ShapeBuilder& shape, uint16_t bitmapId, uint8_t type = 0x43) {
    FixedMatrix m;
    matrixSetScale(m, 80 * kFixedOne, 80 * kFixedOne);
    m.tx = 40;
    m.ty = 40;
    return shape.bitmapFill(bitmapId, m, type);
}

// The frame-filling square painted with clippedBitmapStyle of the bitmap.
Bytes clippedBitmapSquare(uint16_t bitmapId, uint8_t type = 0x43) {
    return squareShape(kShapeId, [bitmapId, type](fixture::ShapeBuilder& s) {
        return clippedBitmapStyle(s, bitmapId, type);
    });
}

// Channels 0, 0xF8 (red, blue) and 0xFC (green) are the same with or without dithering.
Bytes twoByTwo() {
    Bytes rows = {0xFF, 0xF8, 0, 0, 0xFF, 0, 0xFC, 0, 0xFF, 0, 0, 0xF8, 0xFF, 0, 0, 0};
    return fixture::losslessBody(kBitmapId, 5, 2, 2, 0, {}, rows);
}

TEST(FillMovie, ClippedLosslessBitmapIsDrawnAndItsBorderRepeated) {
    for (int32_t quality : {0, 2}) {
        auto shape = clippedBitmapSquare(kBitmapId);
        auto movie = movieWith(twoByTwo(), fixture::kDefineBitsLossless, shape);
        Played p(movie, quality);
        // The bitmap covers pixels 2 to 9; the points sampled stay clear of its pixel edges.
        EXPECT_EQ(p.at(3, 3), 0xF800) << quality;    // red
        EXPECT_EQ(p.at(7, 3), 0x07E0) << quality;    // green
        EXPECT_EQ(p.at(3, 7), 0x001F) << quality;    // blue
        EXPECT_EQ(p.at(7, 7), 0x0000) << quality;    // black
        EXPECT_EQ(p.at(1, 1), 0xF800) << quality;    // outside: the nearest border pixel
        EXPECT_EQ(p.at(16, 3), 0x07E0) << quality;
        EXPECT_EQ(p.at(3, 16), 0x001F) << quality;
        EXPECT_EQ(p.at(16, 16), 0x0000) << quality;
    }
}

TEST(FillMovie, EnlargedBitmapIsSmoothedInHighQuality) {
    auto shape = clippedBitmapSquare(kBitmapId, 0x41);
    auto movie = movieWith(twoByTwo(), fixture::kDefineBitsLossless, shape);
    Played p(movie, 2);
    // Between the red and the green pixel both colours show.
    uint16_t between = p.at(5, 2);
    EXPECT_GT(between >> 11, 2) << between;
    EXPECT_GT(between >> 5 & 0x3F, 4) << between;
}

TEST(FillMovie, BitmapFillOfAMissingCharacterPaintsRed) {
    auto shape = clippedBitmapSquare(77);
    auto movie = movieWith({}, 0, shape);
    Played p(movie, 0);
    EXPECT_EQ(p.at(10, 10), 0xF800);
}

TEST(FillMovie, DefineBitsWithoutTablesPaintsRed) {
    Bytes jpeg = fixture::jpegAbbreviatedImage(fixture::flatImage(8, 8, 0, 0, 255));
    auto shape = clippedBitmapSquare(kBitmapId);
    auto movie = movieWith(fixture::defineBitsBody(kBitmapId, jpeg), fixture::kDefineBits, shape);
    Played p(movie, 0);
    EXPECT_EQ(p.at(3, 3), 0xF800);
}

TEST(FillMovie, JpegBitmapIsDrawn) {
    Bytes jpeg = fixture::jpegImage(fixture::flatImage(16, 16, 0, 0, 255));
    auto shape = clippedBitmapSquare(kBitmapId);
    auto movie = movieWith(fixture::defineBitsBody(kBitmapId, jpeg), fixture::kDefineBitsJpeg2, shape);
    Played p(movie, 0);
    uint16_t v = p.at(4, 4);
    EXPECT_GE(v & 0x1F, 0x1D);     // blue
    EXPECT_LE(v >> 11, 1);         // hardly any red
}

TEST(FillMovie, LinearGradientRunsAcrossTheSquare) {
    // Black at the left to white at the right over the 200-twip square.
    auto shape = squareShape(kShapeId, [](fixture::ShapeBuilder& s) {
        FixedMatrix m;
        matrixSetScale(m, 400 * kFixedOne / 32768, 400 * kFixedOne / 32768);
        m.tx = 200;
        m.ty = 200;
        return s.linearGradient(m, {{0, 0, 0, 0, 255}, {255, 255, 255, 255, 255}});
    });
    auto movie = movieWith({}, 0, shape);
    Played p(movie, 0);
    int previous = -1;
    for (int x = 1; x < 20; ++x) {
        int green = p.at(x, 9) >> 5 & 0x3F;
        EXPECT_GE(green, previous) << x;
        previous = green;
    }
    EXPECT_LE(p.at(1, 9) >> 5 & 0x3F, 8);
    EXPECT_GE(p.at(19, 9) >> 5 & 0x3F, 58);
}

}  // namespace
