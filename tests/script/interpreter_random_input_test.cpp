// Action lists of random bytes (biased toward real action codes) never crash, hang or leave
// the interpreter busy.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/script/interpreter_harness.h"
#include "tests/script/random_actions.h"

using fixture::ActionBuilder;
using namespace fixture;
using namespace scripttest;

TEST(InterpreterRandomInput, RandomListsEndTheirRunsCleanly) {
    Random r{0x12345678u};
    for (int i = 0; i < 120; ++i) {
        ActionBuilder first = randomList(r);
        ActionBuilder second = randomList(r);
        TracedPlayer p(movieWithActions({first, second}));
        ASSERT_NE(p.player, nullptr);
        p.tick(3);
        EXPECT_EQ(p.player->scriptRunning, 0) << i;
        EXPECT_EQ(p.player->script.depth, 0) << i;
    }
}
