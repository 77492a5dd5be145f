// Hostile scripts end their run and the movie plays on: endless loops, endless recursion,
// stacks that grow without end, nested runs, objects held only by the stack or a register.
#include <gtest/gtest.h>

#include "engine/script/action_queue.h"
#include "engine/script/interpreter.h"
#include "tests/script/interpreter_harness.h"
#include "tests/support/hostile_movies.h"

using fixture::ActionBuilder;
using namespace fixture;
using namespace scripttest;

namespace {

// A two-frame movie: the first frame runs bad, the second traces "played on".
TracedPlayer* playBadFirstFrame(const ActionBuilder& bad) {
    auto* p = new TracedPlayer(badFirstFrame(bad));
    p->tick();
    return p;
}

}  // namespace

TEST(InterpreterLimits, AnEndlessLoopIsCutAndTheMovieGoesOn) {
    ActionBuilder bad;
    bad.pushString("start").trace().label("top").jump("top");
    std::unique_ptr<TracedPlayer> p(playBadFirstFrame(bad));
    EXPECT_EQ(p->lines, (Lines{"start", "played on"}));
    EXPECT_EQ(p->player->scriptRunning, 0);
}

TEST(InterpreterLimits, EndlessRecursionIsCutAtTheDepthLimit) {
    ActionBuilder body;
    body.pushInteger(0).pushString("r").op(kActCallFunction).op(kActReturn);
    ActionBuilder bad;
    bad.defineFunction("r", {}, body);
    bad.pushInteger(0).pushString("r").op(kActCallFunction);
    std::unique_ptr<TracedPlayer> p(playBadFirstFrame(bad));
    EXPECT_EQ(p->lines, (Lines{"played on"}));
    EXPECT_EQ(p->player->script.depth, 0);
    EXPECT_EQ(p->player->script.stack.top, -1);
}

TEST(InterpreterLimits, AStackThatGrowsWithoutEndIsCut) {
    ActionBuilder bad;
    bad.label("top").pushInteger(1).jump("top");
    std::unique_ptr<TracedPlayer> p(playBadFirstFrame(bad));
    EXPECT_EQ(p->lines, (Lines{"played on"}));
    EXPECT_LE(p->player->script.stack.capacity, kMaxStackValues);
}

TEST(InterpreterLimits, ARunStartedDuringARunDoesNothing) {
    ActionBuilder a;
    a.pushString("x").trace();
    TracedPlayer p(movieWithActions({a, a}));
    p.player->scriptRunning = 1;
    EXPECT_EQ(runActions(p.player->script), 0);
    p.player->scriptRunning = 0;
}

TEST(InterpreterLimits, AnObjectHeldOnlyByARegisterOutlivesItsPop) {
    ActionBuilder a;
    a.pushString("k").pushInteger(3).pushInteger(1).op(kActInitObject).storeRegister(0).op(kActPop);
    a.pushRegister(0).pushString("k").op(kActGetMember).trace();
    EXPECT_EQ(traceOf(a), (Lines{"3"}));
}

TEST(InterpreterLimits, DeletingTheVariableOfAnObjectStillOnTheStackKeepsTheObject) {
    ActionBuilder a;
    a.pushString("k").pushString("alive").pushInteger(1).op(kActInitObject);
    a.op(kActPushDuplicate).setVariable("o");
    a.pushString("o").op(kActDelete2);
    a.pushString("k").op(kActGetMember).trace();
    a.getVariable("o").op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"alive", "undefined"}));
}

TEST(InterpreterLimits, TheQueueKeepsAtMost2048Entries) {
    ActionQueue q;
    ASSERT_TRUE(initActionQueue(q, kMainQueueCapacity));
    static const uint8_t list[1] = {0};
    int accepted = 0;
    for (int i = 0; i < 2100; ++i) accepted += enqueueActions(q, list, nullptr, 1) ? 1 : 0;
    EXPECT_EQ(accepted, 2048);
    EXPECT_EQ(q.capacity, 2048u);
    freeActionQueue(q);
}

TEST(InterpreterLimits, CancellingATimelineEmptiesOnlyItsEntries) {
    ActionQueue q;
    ASSERT_TRUE(initActionQueue(q, 1));
    static const uint8_t list[1] = {0};
    Timeline* a = reinterpret_cast<Timeline*>(0x10);
    Timeline* b = reinterpret_cast<Timeline*>(0x20);
    for (int i = 0; i < 5; ++i) enqueueActions(q, list, i % 2 ? a : b, 1);
    cancelActions(q, a);
    int left = 0;
    for (uint32_t n = q.readCount; n != q.writeCount; ++n) left += q.entries[n & q.mask].actions ? 1 : 0;
    EXPECT_EQ(left, 3);
    freeActionQueue(q);
}

TEST(InterpreterLimits, ATextThatDoublesWithoutEndStopsAtTheLongestText) {
    // StringAdd and the typed Add2 agree.
    for (uint8_t add : {uint8_t(kActStringAdd), uint8_t(kActAdd2)}) {
        ActionBuilder bad;
        bad.pushString("x").setVariable("s");
        bad.label("top").getVariable("s").getVariable("s").op(add).setVariable("s").jump("top");
        ActionBuilder second;
        second.getVariable("s").op(kActStringLength).trace().op(kActStop);
        TracedPlayer p(movieWithActions({bad, second}));
        p.tick();
        // The doubling past the longest text fails as out of memory: the run ends there and
        // the text keeps the last length that could be made.
        EXPECT_EQ(p.lines, (Lines{std::to_string(kMaxTextLength)})) << int(add);
        EXPECT_EQ(p.player->scriptRunning, 0);
    }
}

TEST(InterpreterLimits, ALoopThatCopiesLongTextsIsCutBeforeItsActionsRunOut) {
    ActionBuilder bad;
    bad.pushString(std::string(4096, 'y')).setVariable("s");
    bad.label("top").getVariable("s").getVariable("s").op(kActStringAdd).setVariable("t").jump("top");
    std::unique_ptr<TracedPlayer> p(playBadFirstFrame(bad));
    EXPECT_EQ(p->lines, (Lines{"played on"}));
    // 8 KiB a round: the text budget ends the run after some 8,000 rounds, long before the
    // million actions would.
    EXPECT_LT(p->player->script.actionsThisRun, kMaxActionsPerRun / 10);
}
