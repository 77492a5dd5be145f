// Composing a span's sources into the work row: whether the result may be written without
// reading the backdrop.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/graphics/compose_list.h"
#include "tests/graphics/painter_fixture.h"

namespace {

// Lists (top first) that leave every pixel opaque, and lists that may not: a see-through
// lowest source, or an opaque one whose pixels are not all known to be opaque.
TEST(ComposeList, AnswersOpaqueOnlyWhereNoPixelLetsTheBackdropThrough) {
    PaintRow row(kFormatArgb32, 4, 64);
    const GradientRecord seeThrough[] = {{0, 0x10204080}, {255, 0xA0E0D0C0}};
    const GradientRecord opaque[] = {{0, 0xFF204080}, {255, 0xFFE0D0C0}};
    const FixedMatrix m{131072, 0, 0, 131072, -0x400000, -0x300000};
    FillSource solid, glass, clearGradient, solidGradient;
    for (FillSource* s : {&solid, &glass, &clearGradient, &solidGradient}) initSource(*s, &row.context);
    setSolidFill(solid, rgba(200, 100, 50, 255), false);
    setSolidFill(glass, rgba(20, 10, 5, 60), true);
    setGradientFill(clearGradient, kStyleRadial, seeThrough, 2, m, false);
    setGradientFill(solidGradient, kStyleLinear, opaque, 2, m, false);
    for (FillSource* s : {&solid, &glass, &clearGradient, &solidGradient}) buildSource(*s);
    struct Case {
        std::vector<FillSource*> list;
        bool opaque;
    };
    const Case cases[] = {
        {{&solid}, true},
        {{&glass, &solid}, true},
        {{&clearGradient, &glass, &clearGradient, &solid}, true},
        {{&glass, &solidGradient}, true},
        {{&clearGradient, &solidGradient}, true},
        {{&glass}, false},
        {{&solid, &glass}, false},  // not claimed: lists end at their first opaque source
        {{&clearGradient}, false},
        {{&solidGradient, &clearGradient}, false},
        {{&clearGradient, &glass}, false},
    };
    std::vector<PixelColor> out(64);
    for (const Case& c : cases) {
        for (int32_t y : {0, 40}) {
            const bool said = composeList(c.list.data(), int(c.list.size()), 3, 50, y, out.data());
            EXPECT_EQ(said, c.opaque) << "list of " << c.list.size() << " on row " << y;
            bool allOpaque = true;
            for (int32_t i = 0; i < 50; ++i) allOpaque = allOpaque && out[i].alpha == 255;
            if (said) {
                EXPECT_TRUE(allOpaque) << "list of " << c.list.size();
            }
        }
    }
    for (FillSource* s : {&solid, &glass, &clearGradient, &solidGradient}) releaseSource(*s);
}

// Short spans take their gradients' colours pixel by pixel, longer ones in lanes and from kept
// rows: a row composed in pieces of every length gives every pixel the colour its sources
// give it on their own, blended bottom to top.
TEST(ComposeList, PiecesOfEveryLengthGiveEachPixelItsSourcesColours) {
    PaintRow row(kFormatArgb32, 4, 64);
    const GradientRecord ramp[] = {{0, 0x60FF2010}, {90, 0xC0103070}, {255, 0x3020E0A0}};
    const GradientRecord opaqueRamp[] = {{0, 0xFF204080}, {255, 0xFFE0D0C0}};
    // Rows alike, rows that differ (c), rotated, mirrored and steep, at fractional steps.
    const FixedMatrix alike{150000, 0, 0, 131072, -0x380000, -0x300000};
    const FixedMatrix leaning{-97000, 41000, 23000, 120000, 0x200000, -0x250000};
    const FixedMatrix steep{900000, -610000, 380000, 700000, -0x1500000, 0x900000};
    FillSource solid, glass, linearAlike, linearLeaning, radialLeaning, radialSteep, opaqueRadial;
    FillSource* all[] = {&solid, &glass, &linearAlike, &linearLeaning, &radialLeaning, &radialSteep, &opaqueRadial};
    for (FillSource* s : all) initSource(*s, &row.context);
    setSolidFill(solid, rgba(200, 100, 50, 255), false);
    setSolidFill(glass, rgba(20, 10, 5, 60), true);
    setGradientFill(linearAlike, kStyleLinear, ramp, 3, alike, true);
    setGradientFill(linearLeaning, kStyleLinear, ramp, 3, leaning, true);
    setGradientFill(radialLeaning, kStyleRadial, ramp, 3, leaning, true);
    setGradientFill(radialSteep, kStyleRadial, ramp, 3, steep, true);
    setGradientFill(opaqueRadial, kStyleRadial, opaqueRamp, 2, leaning, false);
    for (FillSource* s : all) buildSource(*s);
    const std::vector<std::vector<FillSource*>> lists = {
        {&linearAlike, &solid},
        {&radialLeaning, &linearAlike, &glass, &radialSteep, &linearLeaning, &solid},
        {&linearLeaning, &radialSteep, &radialLeaning, &opaqueRadial},
        {&radialSteep, &linearAlike, &glass},
        {&linearAlike},
    };
    // A stretch of the first block of kept colours, and one across the end of that block.
    const std::pair<int32_t, int32_t> stretches[] = {{5, 61}, {237, 281}};
    std::vector<PixelColor> out(64);
    for (size_t l = 0; l < lists.size(); ++l) {
        const std::vector<FillSource*>& list = lists[l];
        for (int32_t y : {0, 7, 33}) {
            for (int32_t piece = 1; piece <= 13; ++piece) {
                for (const auto& [from, to] : stretches) {
                    for (int32_t x = from; x < to; x += piece) {
                        const int32_t len = std::min(piece, to - x);
                        composeList(list.data(), int(list.size()), x, len, y, out.data());
                        for (int32_t i = 0; i < len; ++i) {
                            // What each source gives the pixel alone, bottom to top, from nothing.
                            PixelColor want{};
                            for (size_t k = list.size(); k-- > 0;)
                                want = sourceOver(sourceColour(list[k], x + i, y), want);
                            const PixelColor& got = out[size_t(i)];
                            ASSERT_TRUE(got.blue == want.blue && got.green == want.green && got.red == want.red &&
                                        got.alpha == want.alpha)
                                << "list " << l << " row " << y << " pieces of " << piece << " pixel " << x + i;
                        }
                    }
                }
            }
        }
    }
    for (FillSource* s : all) releaseSource(*s);
}

}  // namespace
