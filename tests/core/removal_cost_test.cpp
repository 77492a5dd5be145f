// Removing many instances at once costs in proportion to what goes: the global clip-event
// handler lists are scanned once for the batch, not once per removed clip.
#include <gtest/gtest.h>

#include "engine/core/timeline.h"
#include "engine/core/work_meter.h"
#include "engine/script/script_context.h"
#include "tests/support/action_builder.h"
#include "tests/support/place_builder.h"
#include "tests/support/player_fixture.h"

using namespace fixture;

TEST(RemovalCost, ClipsWithMouseHandlersLeaveTheHandlerListsInOnePass) {
    constexpr int kClips = 20000;
    MovieBuilder inner;
    inner.showFrame();
    MovieBuilder m;
    m.tag(kDefineSprite, spriteBody(1, inner));
    Bytes actions = clipActions({{kClipMouseMove, ActionBuilder().doAction()}});
    for (int d = 1; d <= kClips; ++d)
        m.tag(kPlaceObject2, placeObject2(Place(uint16_t(d)).id(1).clipActions(actions)));
    m.showFrame();
    for (int d = 1; d <= kClips; ++d) m.tag(kRemoveObject2, removeObject2(uint16_t(d)));
    m.showFrame();
    MoviePlayer p(m.build());
    const ClipEventList& handlers = p->script.clipEvents[int(ClipEvent::mouseMove)];
    ASSERT_EQ(handlers.count, uint32_t(kClips));
    const uint64_t before = workCharged();
    p.tick();
    EXPECT_EQ(handlers.count, 0u);
    // A scan of the handler lists per removed clip alone would charge kClips^2/2 sixteenths;
    // what is left (tags, the instance names leaving their sorted set) is far below.
    EXPECT_LT(workCharged() - before, uint64_t(kClips) * kClips / 8);
}
