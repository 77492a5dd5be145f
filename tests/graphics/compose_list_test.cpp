// Composing a span's sources into the work row: whether the result may be written without
// reading the backdrop.
#include <gtest/gtest.h>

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

}  // namespace
