// Key answers from the player's last key event; Mouse has names without behaviour.
#include <gtest/gtest.h>

#include "tests/support/clip_movie.h"

using namespace fixture;

namespace {

// Traces Key.METHOD(args...) with integer arguments.
ActionBuilder& traceKeyCall(ActionBuilder& a, const char* cls, const char* method,
                            std::vector<int32_t> args = {}) {
    // Arguments go in reverse so that the first one lies nearest the count.
    for (auto it = args.rbegin(); it != args.rend(); ++it) a.pushInteger(*it);
    a.pushInteger(int32_t(args.size())).getVariable(cls).pushString(method).op(kActCallMethod);
    return a.trace();
}

// The same actions run in every frame, so the traced lines come in equal groups, one per frame
// played.
Bytes framesTracing(const ActionBuilder& each, int frames) {
    MovieBuilder m;
    for (int i = 0; i < frames; ++i) m.tag(kDoAction, each.doAction()).showFrame();
    return m.build();
}

}  // namespace

// The first frame runs at the start, before any key event, hence "false". Key 49 ('1') then reads
// as down for two ticks with no further event. Pressing '2' replaces it although '1' was never
// released.
TEST(KeyClass, IsDownHoldsWhileTheKeyIsHeldAcrossFrames) {
    ActionBuilder each;
    traceKeyCall(each, "Key", "isDown", {49});
    TraceRun run;
    ASSERT_TRUE(run.start(framesTracing(each, 5)));
    postEvent(run.player, kEventKeyDown, '1', 0);
    run.tick();
    run.tick();
    postEvent(run.player, kEventKeyDown, '2', 0);  // only the last key can be down
    run.tick();
    postEvent(run.player, kEventKeyUp, '2', 0);
    run.tick();
    EXPECT_EQ(run.lines, (std::vector<std::string>{"false", "true", "true", "false", "false"}));
}

TEST(KeyClass, CodesFollowTheTableAndAsciiIsZeroForArrows) {
    struct Case {
        int32_t playerCode;
        const char* code;
        const char* ascii;
    };
    // The first four are arrows, with a code but no character. 18 becomes 9 in both answers, while
    // 32 and 999 give 0 for both.
    const Case cases[] = {{1, "37", "0"},   {2, "39", "0"},  {14, "38", "0"}, {15, "40", "0"},
                          {13, "13", "13"}, {8, "8", "8"},   {18, "9", "9"},  {42, "42", "42"},
                          {35, "35", "35"}, {53, "53", "53"}, {32, "0", "0"}, {999, "0", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playerCode);
        ActionBuilder each;
        traceKeyCall(each, "Key", "getCode");
        traceKeyCall(each, "Key", "getAscii");
        TraceRun run;
        ASSERT_TRUE(run.start(framesTracing(each, 2)));
        postEvent(run.player, kEventKeyDown, c.playerCode, 0);
        run.tick();
        // Two lines a frame: 0 and 1 precede the key event, 2 and 3 answer it. The size is
        // asserted first because the lines are then indexed.
        ASSERT_EQ(run.lines.size(), 4u);
        EXPECT_EQ(run.lines[2], c.code);
        EXPECT_EQ(run.lines[3], c.ascii);
    }
}

TEST(KeyClass, NamesWithoutBehaviourYieldUndefinedAndBadArgumentsAreNotDown) {
    ActionBuilder each;
    traceKeyCall(each, "Key", "isToggled", {1});
    // Written out because the helper passes only integers. The text "x" is no key code, so it is
    // not down even while that key is held.
    each.pushString("x").pushInteger(1).getVariable("Key").pushString("isDown").op(kActCallMethod).trace();
    traceKeyCall(each, "Key", "isDown");
    TraceRun run;
    ASSERT_TRUE(run.start(framesTracing(each, 2)));
    postEvent(run.player, kEventKeyDown, 'x', 0);
    run.tick();
    // Three lines a frame; 3 to 5 come from the frame after the key went down.
    ASSERT_EQ(run.lines.size(), 6u);
    EXPECT_EQ(run.lines[3], "");  // undefined traces as no text
    EXPECT_EQ(run.lines[4], "false");
    EXPECT_EQ(run.lines[5], "false");
    ASSERT_NE(run.player->script.builtins[kTagMouseClass], nullptr);
}
