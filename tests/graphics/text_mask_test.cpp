// Text as a clipping mask, and password fields.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/player.h"
#include "engine/graphics/edit_text.h"
#include "tests/support/place_builder.h"
#include "tests/support/player_fixture.h"
#include "tests/support/shape_builder.h"
#include "tests/support/text_builder.h"

namespace {

using namespace fixture;

// Builds small movies in memory, renders them into a 64 by 64 buffer of 16-bit pixels and compares
// chosen pixels with the colours expected there. render() plays an image from the builder and
// hands back the buffer; one test uses static text to clip a green rectangle, the other looks at
// which rows a password field marks.
constexpr int32_t kSide = 64;

std::vector<uint16_t> render(const Bytes& image) {
    MoviePlayer player(image, false);
    // Zero is black, so a white pixel in a test shows that the frame was really drawn.
    std::vector<uint16_t> pixels(size_t(kSide * kSide), 0);
    setQuality(player.get(), 0);
    attachFrameBuffer(player.get(), kSide, kSide, kSide * 2, 16, reinterpret_cast<uint8_t*>(pixels.data()));
    startPlayer(player.get());
    return pixels;
}

TEST(TextMask, AllGlyphsDefineTheMaskWhateverTheirColours) {
    MovieHeader h;
    h.frame = BoundsRect{0, kSide * 20, 0, kSide * 20};
    MovieBuilder m(h);
    m.tag(kSetBackgroundColor, Writer().rgb(255, 255, 255).take());
    m.tag(kDefineFont2, defineFont2(1, "Box", {boxGlyph('a', 0, -1024, 512, 0, 1024)}));
    TextRun red;
    red.fontId = 1;
    red.height = 400;
    red.hasColour = true;
    red.r = 255;
    red.a = 0;  // invisible as text, still a mask
    red.hasY = true;
    red.y = 400;
    red.glyphs = {{0, 400}};
    // Sets no font, height or y, so it keeps those of the red run and continues at its pen, 400
    // twips or 20 pixels along.
    TextRun blue;
    blue.hasColour = true;
    blue.b = 255;
    blue.glyphs = {{0, 400}};
    m.tag(kDefineText2, defineText(2, BoundsRect{0, 1280, 0, 1280}, FixedMatrix{}, {red, blue}, true));
    ShapeBuilder green;
    green.style(green.solidFill(0, 255, 0)).rect(0, 0, 1280, 1280);
    m.tag(kDefineShape3, green.body(3, BoundsRect{0, 1280, 0, 1280}));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(2).clipDepth(2)));
    m.tag(kPlaceObject2, placeObject2(Place(2).id(3))).showFrame();
    const std::vector<uint16_t> p = render(m.build());
    const uint16_t g = uint16_t(0x3F << 5);
    // The box is 512 * 400 / 1024 = 200 twips wide, so the glyphs cover columns 0 to 9 and 20 to
    // 29; column 15 falls in the gap.
    EXPECT_EQ(p[size_t(10 * kSide + 5)], g) << "inside the first glyph";
    EXPECT_EQ(p[size_t(10 * kSide + 25)], g) << "inside the second glyph";
    EXPECT_EQ(p[size_t(10 * kSide + 15)], 0xFFFF) << "between the glyphs";
    EXPECT_EQ(p[size_t(40 * kSide + 5)], 0xFFFF) << "below the text";
}

TEST(PasswordField, ShowsAStarForEveryCharacter) {
    std::vector<Glyph> glyphs = {boxGlyph('*', 0, -300, 256, 0, 512), boxGlyph('a', 0, -700, 512, 0, 512)};
    MovieHeader h;
    h.frame = BoundsRect{0, kSide * 20, 0, kSide * 20};
    MovieBuilder m(h);
    m.tag(kSetBackgroundColor, Writer().rgb(255, 255, 255).take());
    m.tag(kDefineFont2, defineFont2(1, "Stars", glyphs));
    EditTextDefinition definition;
    definition.bounds = BoundsRect{0, 1280, 0, 400};
    definition.flags = kEditUseOutlines | kEditPassword;
    definition.fontId = 1;
    definition.height = 240;
    definition.variable = "secret";
    definition.hasText = true;
    definition.text = "aa";
    m.tag(kDefineEditText, defineEditText(2, definition));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(2))).showFrame();
    const std::vector<uint16_t> p = render(m.build());
    // Stars are 300 units tall (70 twips, 3 pixels) above the baseline at 40 + 800 * 240 / 1024.
    const int32_t baseline = (40 + 187) / 20;
    // At height 240 an 'a' would be 700 * 240 / 1024 = 164 twips or 8 pixels tall and reach row 5,
    // which is baseline - 6 = 11 - 6; a star stops 3 pixels above the baseline.
    int32_t high = 0, low = 0;
    for (int32_t x = 0; x < 20; ++x) {
        high += p[size_t((baseline - 6) * kSide + x)] != 0xFFFF;
        low += p[size_t((baseline - 1) * kSide + x)] != 0xFFFF;
    }
    EXPECT_EQ(high, 0) << "no full-height glyph of 'a'";
    EXPECT_GT(low, 0) << "the stars";
}

}  // namespace
