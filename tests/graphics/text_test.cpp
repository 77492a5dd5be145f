// Fonts and static text: glyph outlines drawn through the shape machinery, text records, and
// hostile fonts and texts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/dictionary.h"
#include "engine/core/player.h"
#include "engine/graphics/font_glyphs.h"
#include "tests/support/place_builder.h"
#include "tests/support/player_fixture.h"
#include "tests/support/shape_builder.h"
#include "tests/support/text_builder.h"

namespace {

using namespace fixture;

// Packs fonts and text records into small movies and checks them in two ways. The drawing tests
// render to 16-bit pixels and compare them with an equal shape or with expected colours, mostly
// through renderRuns(), whose boxes stand in slots 10 pixels apart. The font tests look
// definitions up by id through Fonts and query codes, names, advances and outlines. Malformed
// fonts and texts get both: a blank frame and failed lookups.
constexpr int32_t kSide = 64;

MovieBuilder smallMovie() {
    MovieHeader h;
    h.frame = BoundsRect{0, kSide * 20, 0, kSide * 20};
    MovieBuilder m(h);
    m.tag(kSetBackgroundColor, Writer().rgb(255, 255, 255).take());
    return m;
}

std::vector<uint16_t> render(const Bytes& image, int32_t quality) {
    MoviePlayer player(image, false);
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
    // stand in this function; a failed load yields the black buffer instead.
    EXPECT_TRUE(player);
    std::vector<uint16_t> pixels(size_t(kSide * kSide), 0);
    if (!player) return pixels;
    setQuality(player.get(), quality);
    attachFrameBuffer(player.get(), kSide, kSide, kSide * 2, 16, reinterpret_cast<uint8_t*>(pixels.data()));
    startPlayer(player.get());
    return pixels;
}

// Drops the low bits of each channel: 200 becomes 200 >> 3 = 25, so rgb565(200, 0, 0) is 25 << 11
// = 0xC800.
uint16_t rgb565(uint8_t r, uint8_t g, uint8_t b) { return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }

// A square with a triangular notch: straight edges in several directions, placed where the
// shape below is drawn (glyph units are twips at a height of 1024 twips).
Glyph notchedGlyph() {
    Glyph g;
    g.contours = {{{100, 120}, {580, 120}, {580, 720}, {340, 480}, {100, 720}}};
    g.code = 'A';
    g.advance = 600;
    return g;
}

TEST(StaticText, AGlyphDrawsTheSamePixelsAsItsOutlineDrawnAsAShape) {
    for (int32_t quality : {0, 1, 2}) {
        MovieBuilder text = smallMovie();
        text.tag(kDefineFont2, defineFont2(1, "Box", {notchedGlyph()}));
        TextRun run;
        run.fontId = 1;
        run.height = 1024;
        run.hasColour = true;
        run.r = 200;
        run.glyphs = {{0, 600}};
        text.tag(kDefineText, defineText(2, BoundsRect{0, 800, 0, 800}, FixedMatrix{}, {run}));
        text.tag(kPlaceObject2, placeObject2(Place(1).id(2))).showFrame();

        MovieBuilder shape = smallMovie();
        ShapeBuilder s;
        s.style(s.solidFill(200, 0, 0));
        // The last lineTo returns to the start, because the shape's path is closed by hand,
        // whereas the glyph's contour lists its five points once.
        s.moveTo(100, 120).lineTo(580, 120).lineTo(580, 720).lineTo(340, 480).lineTo(100, 720).lineTo(100, 120);
        shape.tag(kDefineShape3, s.body(2, BoundsRect{100, 580, 120, 720}));
        shape.tag(kPlaceObject2, placeObject2(Place(1).id(2))).showFrame();

        const std::vector<uint16_t> a = render(text.build(), quality);
        const std::vector<uint16_t> b = render(shape.build(), quality);
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) ADD_FAILURE() << "quality " << quality << " at " << i % kSide << "," << i / kSide << ": " << std::hex << a[i] << " " << b[i];
        // Guards against two equally blank images: pixel (15, 15) covers 300 to 320 twips, inside
        // the square and above the notch, whose tip is at y = 480.
        EXPECT_EQ(a[size_t(15 * kSide + 15)], rgb565(200, 0, 0)) << "the glyph is filled";
    }
}

// Colour inside the box glyph drawn in slot i (boxes 5 pixels wide, 10 pixels apart).
struct ColourRuns {
    std::vector<uint16_t> pixels;
    // Row 10 is halfway down a 20-pixel box and column 2 is inside its 5 pixels, so slot 3 reads
    // column 32.
    uint16_t at(int32_t slot) const { return pixels[size_t(10 * kSide + 2 + slot * 10)]; }
};

ColourRuns renderRuns(const std::vector<TextRun>& runs, const std::vector<Glyph>& glyphs) {
    MovieBuilder m = smallMovie();
    m.tag(kDefineFont2, defineFont2(1, "Box", glyphs));
    m.tag(kDefineText2, defineText(2, BoundsRect{0, 800, 0, 800}, FixedMatrix{}, runs, true));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(2))).showFrame();
    return ColourRuns{render(m.build(), 0)};
}

TEST(StaticText, RecordsKeepFontHeightAndPenUnlessTheyChangeThem) {
    const std::vector<Glyph> glyphs = {boxGlyph('a', 0, -1024, 256, 0, 1024)};
    TextRun first;
    first.fontId = 1;
    first.height = 400;  // boxes 100 twips wide, 400 tall
    first.hasColour = true;
    first.r = 255;
    first.hasX = first.hasY = true;
    first.y = 400;
    first.glyphs = {{0, 200}};
    TextRun blue;  // only a colour: same font, height, baseline, pen after the first glyph
    blue.hasColour = true;
    blue.b = 255;
    blue.glyphs = {{0, 200}};
    TextRun moved;  // x set: the pen jumps back to slot 3
    moved.hasColour = true;
    moved.g = 255;
    moved.hasX = true;
    moved.x = 600;
    moved.glyphs = {{0, 200}};
    ColourRuns r = renderRuns({first, blue, moved}, glyphs);
    EXPECT_EQ(r.at(0), rgb565(255, 0, 0));
    EXPECT_EQ(r.at(1), rgb565(0, 0, 255));
    // After blue the pen is at 400 twips, slot 2; x = 600 moves it on to slot 3 before anything is
    // drawn there.
    EXPECT_EQ(r.at(2), 0xFFFF) << "nothing drawn in slot 2";
    EXPECT_EQ(r.at(3), rgb565(0, 255, 0));
}

TEST(StaticText, MissingFontsAndColoursHideGlyphsButAdvancesStillMove) {
    const std::vector<Glyph> glyphs = {boxGlyph('a', 0, -1024, 256, 0, 1024)};
    TextRun noColour;
    noColour.fontId = 1;
    noColour.height = 400;
    noColour.hasY = true;
    noColour.y = 400;
    noColour.glyphs = {{0, 200}};
    // Its two glyphs draw nothing but still move the pen by 2 * 200 twips, past slots 1 and 2.
    TextRun missingFont;
    missingFont.fontId = 9;
    missingFont.height = 400;
    missingFont.hasColour = true;
    missingFont.r = 255;
    missingFont.glyphs = {{0, 200}, {5, 200}};
    TextRun again;
    again.fontId = 1;
    again.height = 400;
    again.glyphs = {{7, 200} /* past the glyph count */, {0, 200}};
    ColourRuns r = renderRuns({noColour, missingFont, again}, glyphs);
    for (int32_t slot : {0, 1, 2, 3}) EXPECT_EQ(r.at(slot), 0xFFFF) << slot;
    // Four advances of 200 put the pen at 800 twips, pixel 40, where the next glyph takes its
    // colour from missingFont and its baseline from noColour. It lies past the text's bounds of
    // 800 twips and is drawn all the same, so the bounds do not clip.
    EXPECT_EQ(r.at(4), rgb565(255, 0, 0));
}

TEST(StaticText, OverlappingContoursFillWithoutAHole) {
    Glyph g;
    // The boxes share units 300 to 600, which at height 400 are 117 to 234 twips, pixels 6 to 11;
    // an even-odd fill would leave column 8 white.
    g.contours = {{{0, -1024}, {600, -1024}, {600, 0}, {0, 0}}, {{300, -1024}, {900, -1024}, {900, 0}, {300, 0}}};
    TextRun run;
    run.fontId = 1;
    run.height = 400;
    run.hasColour = true;
    run.r = 255;
    run.hasY = true;
    run.y = 400;
    run.glyphs = {{0, 200}};
    ColourRuns r = renderRuns({run}, {g});
    EXPECT_EQ(r.pixels[size_t(10 * kSide + 8)], rgb565(255, 0, 0)) << "the overlap is filled";
}

// Dictionary entries of a movie made of fonts alone.
struct Fonts {
    MoviePlayer player;
    explicit Fonts(const Bytes& image) : player(image) {}
    const CharacterDef* font(uint16_t id) { return findCharacter(player->level0, id); }
};

TEST(Fonts, CodeTablesNamesAndLayoutAreRead) {
    std::vector<Glyph> glyphs = {boxGlyph('a', 0, -10, 10, 0, 300), boxGlyph('c', 0, -10, 10, 0, 500),
                                 boxGlyph(0x4E2D, 0, -10, 10, 0, 1024)};
    MovieBuilder m = smallMovie();
    m.tag(kDefineFont2, defineFont2(1, "Song", glyphs, true, true, true, FontLayoutDefinition{900, 124, 30}));
    m.tag(kDefineFont, defineFont(2, {glyphs[0], glyphs[1]}));
    m.tag(kDefineFontInfo, defineFontInfo(2, "Old", {glyphs[0], glyphs[1]}));
    // The same codes in reverse order: if this table took over, 'c' would be glyph 0, not 1.
    m.tag(kDefineFontInfo, defineFontInfo(2, "Ignored", {glyphs[1], glyphs[0]}));
    m.tag(kDefineFont2, defineFont2(3, "Plain", {glyphs[0]}, false));
    m.showFrame();
    Fonts f(m.build());
    ASSERT_TRUE(f.font(1) && f.font(2) && f.font(3));
    EXPECT_EQ(glyphCount(*f.font(1)), 3);
    EXPECT_EQ(glyphForCode(*f.font(1), 0x4E2D), 2);
    EXPECT_EQ(glyphForCode(*f.font(1), 'b'), -1);
    EXPECT_EQ(glyphAdvance(*f.font(1), 1), 500);
    EXPECT_EQ(fontLayout(*f.font(1)).ascent, 900);
    EXPECT_EQ(fontLayout(*f.font(1)).leading, 30);
    int32_t length = 0;
    const uint8_t* name = fontName(*f.font(1), &length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name), size_t(length)), "Song");
    EXPECT_TRUE(fontStyle(*f.font(1)) & kFontWideCodes);

    EXPECT_EQ(glyphCount(*f.font(2)), 2);
    name = fontName(*f.font(2), &length);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name), size_t(length)), "Old")
        << "a second DefineFontInfo is ignored";
    EXPECT_EQ(glyphForCode(*f.font(2), 'c'), 1);
    EXPECT_EQ(glyphAdvance(*f.font(2), 1), 0) << "DefineFont has no layout";

    EXPECT_EQ(fontLayout(*f.font(3)).ascent, 0);
    EXPECT_EQ(glyphAdvance(*f.font(3), 0), 0);
    GlyphOutline outline;
    EXPECT_TRUE(glyphOutline(*f.font(3), 0, outline));
    EXPECT_FALSE(glyphOutline(*f.font(3), 1, outline));
}

TEST(Fonts, HostileOffsetTablesAndTextsAreSkipped) {
    // A DefineFont2 claiming 200 glyphs with offsets past its tag, a DefineFont whose first
    // offset is odd and huge, a text cut in the middle of its glyph entries.
    Writer bad2;
    // Flag 0x08 makes the offsets four bytes each. Only two of the 200 follow, and the first
    // points almost 4 GB ahead, so adding it to a 32-bit position could wrap.
    bad2.u16(1).u8(0x08).u8(0).u8(0).u16(200).u32(0xFFFFFFF0u).u32(4).u8(0);
    Writer bad1;
    // The first offset of a DefineFont also tells the glyph count, being twice that number; 0xFFFF
    // would mean 32767 glyphs, while just two offsets are present.
    bad1.u16(2).u16(0xFFFF).u16(3);
    MovieBuilder m = smallMovie();
    m.tag(kDefineFont2, bad2.take());
    m.tag(kDefineFont, bad1.take());
    TextRun run;
    run.fontId = 1;
    run.height = 0xFFFF;
    run.hasColour = true;
    // The advances are close to the ends of a signed 16-bit value, and 199 is the last index font
    // 1 claims to have.
    run.glyphs = {{0, 30000}, {1, -30000}, {199, 1}};
    Bytes text = defineText(3, BoundsRect{0, 800, 0, 800}, FixedMatrix{}, {run});
    Bytes cut(text.begin(), text.end() - 3);
    // Text 3 is already serialised with font 1, so this affects text 4 alone.
    run.fontId = 2;
    m.tag(kDefineText, cut);
    m.tag(kDefineText, defineText(4, BoundsRect{0, 800, 0, 800}, FixedMatrix{}, {run}));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(3)));
    m.tag(kPlaceObject2, placeObject2(Place(2).id(4))).showFrame();
    const std::vector<uint16_t> pixels = render(m.build(), 2);
    for (uint16_t p : pixels) ASSERT_EQ(p, 0xFFFF) << "nothing drawable";
    Fonts f(m.build());
    ASSERT_TRUE(f.font(1));
    GlyphOutline outline;
    // The font keeps its dictionary entry although its glyphs cannot be read, so each lookup has
    // to fail by itself: index 0 because of its offset, 1000 because it exceeds even the claimed
    // count.
    EXPECT_FALSE(glyphOutline(*f.font(1), 0, outline));
    EXPECT_FALSE(glyphOutline(*f.font(1), 1000, outline));
    EXPECT_EQ(glyphForCode(*f.font(1), 0), -1);
    EXPECT_FALSE(glyphOutline(*f.font(2), 0, outline));
}

}  // namespace
