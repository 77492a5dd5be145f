// Character sets and device text: GB2312 both ways, and FreeType text with Chinese characters.
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/host_services.h"
#include "host/device_text.h"
#include "platform/device_font.h"
#include "platform/settings.h"

namespace {

// Checks the GB2312 conversions in both directions and the drawing of device text. The conversion
// tests feed valid, broken and unmappable input and compare the units or bytes and the returned
// counts. The drawing tests open a font, draw into a word image (mode 1) or a frame buffer (mode
// 2), and compare the ink with the measured widths or with the other mode. Fonts are opened and
// closed within each test.
TEST(Gb2312, TextRoundTripsThroughUcs2) {
    const uint8_t text[] = {'K', 'w', 'a', ' ', 0xD6, 0xD0, 0xCE, 0xC4, '!'};  // "Kwa 中文!"
    // No byte yields more than one unit, so one unit per byte plus the ending zero is always
    // enough room.
    uint16_t units[sizeof text + 1];
    int32_t count = 0;
    // Nine bytes become seven units: four for the Latin letters and space, two for the byte pairs
    // and one for the exclamation mark.
    ASSERT_EQ(gb2312ToUcs(text, int32_t(sizeof text), units, &count), 7);
    EXPECT_EQ(units[4], 0x4E2D);
    EXPECT_EQ(units[5], 0x6587);
    EXPECT_EQ(units[7], 0);
    uint8_t back[32];
    ASSERT_EQ(ucsToGb2312(units, count, back, int32_t(sizeof back)), int32_t(sizeof text));
    EXPECT_EQ(std::vector<uint8_t>(back, back + sizeof text), std::vector<uint8_t>(text, text + sizeof text));
}

TEST(Gb2312, InvalidSequencesBecomeReplacementCharacters) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::vector<uint16_t> units;
    } cases[] = {
        {{0xFF, 'a'}, {0xFFFD, 'a'}},              // no GB2312 lead byte
        {{'a', 0xD6}, {'a', 0xFFFD}},              // a lead byte cut off by the end
        {{0xD6, 0x20, 'b'}, {0xFFFD, 0x20, 'b'}},  // a lead byte without its trail byte
        {{0xD6, 0xD0, 0xD6, 0xD0}, {0x4E2D, 0x4E2D}},
    };
    // A bad lead byte uses up only itself. In 0xD6, 0x20, 'b' the space is kept and converted on
    // its own, giving three units from three bytes.
    for (const Case& c : cases) {
        // The non-zero fill makes the check for the ending zero meaningful; a cleared buffer would
        // pass even if nothing were written there.
        std::vector<uint16_t> out(c.bytes.size() + 1, 0x1234);
        const int32_t n = gb2312ToUcs(c.bytes.data(), int32_t(c.bytes.size()), out.data(), nullptr);
        ASSERT_LE(size_t(n), c.bytes.size());
        EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + n), c.units);
        EXPECT_EQ(out[size_t(n)], 0) << "the text is ended";
    }
}

TEST(Gb2312, SurrogatesAndMissingCharactersBecomeQuestionMarks) {
    const uint16_t units[] = {0xD800, 'x', 0xDC00, 0x0E01 /* Thai */, 0x4E2D};
    uint8_t out[16];
    // Five units give six bytes: one each for the two surrogates, the x and the Thai letter, and
    // two for the Chinese character.
    ASSERT_EQ(ucsToGb2312(units, 5, out, int32_t(sizeof out)), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "?x??");
    EXPECT_EQ(out[4], 0xD6);
    // The capacity is one byte and the character needs two, so the conversion stops before it.
    EXPECT_EQ(ucsToGb2312(units + 4, 1, out, 1), 0) << "half a character is not written";
}

// Columns of a mode-1 image that hold any ink, between x0 and x1.
bool inkBetween(const std::vector<uint32_t>& words, int32_t width, int32_t height, int32_t x0,
                int32_t x1) {
    // The image is stored row by row, and x1 is exclusive and cut to the width, so a cell reaching
    // past the right edge cannot run into the next row.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = x0; x < x1 && x < width; ++x)
            if (words[size_t(y * width + x)] != 0) return true;
    return false;
}

TEST(DeviceText, ChineseAndLatinInOneLineInkEveryCell) {
    HostFont* font = openHostFont(16);
    ASSERT_NE(font, nullptr) << "no font at all on this machine";
    ASSERT_NE(deviceFontFile(fontFamilyFor(defaultSettings(), "SSong")).find("uming"),
              std::string::npos)
        << "the Song font of scripts/install-deps.sh is missing";
    const uint16_t text[] = {0x4E2D, 'A', 0x6587, 'g', 0x5B57};  // 中A文g字
    const int32_t width = 120, height = 20;
    // Every word starts with a value that is neither ink nor background, so the last loop also
    // proves that mode 1 clears the whole image.
    std::vector<uint32_t> words(size_t(width * height), 0xDEADBEEF);
    HostRect rect{0, 0, width, height};
    ASSERT_EQ(drawHostText(font, rect, text, 5, 0x0000FF, 0, 1, words.data(), nullptr), 5);
    int32_t x = 0;
    // Each character is measured alone and its ink looked for in its own cell. The sum must equal
    // the width of the whole line, so no spacing may depend on neighbours.
    for (int32_t i = 0; i < 5; ++i) {
        const int32_t w = hostTextWidth(font, text + i, 1);
        EXPECT_GT(w, 0);
        EXPECT_TRUE(inkBetween(words, width, height, x, x + w)) << "character " << i;
        x += w;
    }
    EXPECT_EQ(hostTextWidth(font, text, 5), x);
    // One column after the measured width is left out of the check, which tolerates a glyph that
    // overhangs by a pixel.
    EXPECT_FALSE(inkBetween(words, width, height, x + 1, width)) << "nothing past the text";
    // Only two values may occur, so edges are not smoothed. The colour 0x0000FF arrives as
    // 0x00FF0000: the low byte of the argument is red, which the image keeps in its third byte.
    for (uint32_t w : words) ASSERT_TRUE(w == 0 || w == 0x00FF0000u) << std::hex << w;
    closeHostFont(font);
}

TEST(DeviceText, ModeTwoDrawsTheSamePixelsIntoTheFrameBuffer) {
    HostFont* font = openHostFont(12);
    ASSERT_NE(font, nullptr);
    const uint16_t text[] = {0x4E2D, 'k'};
    const int32_t width = 40, height = 16;
    std::vector<uint32_t> words(size_t(width * height));
    HostRect rect{0, 0, width, height};
    drawHostText(font, rect, text, 2, 0xFFFFFF, 2, 1, words.data(), nullptr);
    std::vector<uint16_t> frame(size_t(60 * 30), 0);
    // The view describes 60 by 30 pixels of 16 bits, hence 120 bytes a row.
    FrameBufferView view{reinterpret_cast<uint8_t*>(frame.data()), 60, 30, 120, 16};
    // Right and bottom are coordinates, not sizes: 10 + 40 = 50 and 5 + 16 = 21, both exclusive.
    HostRect placed{10, 5, 10 + width, 5 + height};
    drawHostText(font, placed, text, 2, 0xFFFFFF, 2, 2, nullptr, &view);
    // The loop covers the whole frame and not just the rectangle, so drawing outside it fails too.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 60; ++x) {
            const bool inside = x >= 10 && x < 50 && y >= 5 && y < 21;
            const bool ink = inside && words[size_t((y - 5) * width + x - 10)] != 0;
            ASSERT_EQ(frame[size_t(y * 60 + x)], ink ? 0xFFFF : 0) << x << "," << y;
        }
    closeHostFont(font);
}

TEST(DeviceText, HostileSizesAndTextsDrawNothingOrClamp) {
    HostFont* font = openHostFont(0);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(hostFontHeight(font), 1);
    closeHostFont(font);
    font = openHostFont(1 << 30);
    // Sizes are held between 1 and 512, so an absurd request still gives a usable font.
    EXPECT_EQ(hostFontHeight(font), 512);
    const uint16_t lone[] = {0xD83D, 0xDE00, 0xFFFF};
    EXPECT_GE(hostTextWidth(font, lone, 3), 0);
    uint32_t word = 0;
    EXPECT_EQ(drawHostText(font, HostRect{0, 0, 0, 10}, lone, 3, 0, 0, 1, &word, nullptr), 0);
    // The right edge 4 lies left of the left edge 5, so the width is negative and must count as
    // empty.
    EXPECT_EQ(drawHostText(font, HostRect{5, 5, 4, 10}, lone, 3, 0, 0, 1, &word, nullptr), 0);
    // The result counts characters handled, not pixels drawn: all three are counted although the
    // image has a single word, and the ink must be cut to it.
    EXPECT_EQ(drawHostText(font, HostRect{0, 0, 1, 1}, lone, 3, 0, 0, 1, &word, nullptr), 3);
    EXPECT_EQ(drawHostText(font, HostRect{0, 0, 1, 1}, lone, 3, 0, 0, 2, nullptr, nullptr), 0);
    closeHostFont(font);
    EXPECT_EQ(hostTextWidth(nullptr, lone, 3), 0);
}

}  // namespace

namespace {

TEST(DeviceText, AFontWithoutChineseWarnsOnceAndDrawsReplacementBoxes) {
    if (deviceFontFile("DejaVu Sans").find("DejaVu") == std::string::npos) GTEST_SKIP() << "no DejaVu";
    // Both fonts must be opened during the capture, since the point is that the second one adds no
    // further warning.
    testing::internal::CaptureStderr();
    DeviceFont* first = openDeviceFont("DejaVu Sans", 16);
    DeviceFont* second = openDeviceFont("DejaVu Sans", 12);
    const std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(first && second);
    EXPECT_NE(warnings.find("no Chinese characters"), std::string::npos) << warnings;
    // The first and last match coincide only for a single occurrence; the check before it rules
    // out that both are simply not found.
    EXPECT_EQ(warnings.find("no Chinese characters"), warnings.rfind("no Chinese characters"))
        << "one warning";
    const uint16_t zhong = 0x4E2D;
    EXPECT_GT(deviceTextWidth(first, &zhong, 1), 0) << "a replacement box, not nothing";
    closeDeviceFont(first);
    closeDeviceFont(second);
}

}  // namespace
