// Control flow: jumps, conditions, constant pools, registers, tell targets, with blocks and
// frame calls.
#include <gtest/gtest.h>

#include "tests/script/interpreter_harness.h"

using fixture::ActionBuilder;
using namespace fixture;
using namespace scripttest;

namespace {

// Traces the type of whatever is on top of the stack (undefined when it is empty).
ActionBuilder& traceTypeOfTop(ActionBuilder& a) { return a.op(kActTypeOf).trace(); }

}  // namespace

TEST(InterpreterControl, AConditionalJumpLoopsUntilItsTestFails) {
    ActionBuilder a;
    a.pushInteger(0).storeRegister(0).op(kActPop);
    a.label("top");
    // The jump leaves the loop when the test is false, hence the Not. With 2 in the register, 2 <
    // 3 holds and the body runs; with 3 it fails, Not gives true and control goes to "done".
    // StoreRegister leaves its value on the stack, so a Pop follows it to keep the stack level on
    // every pass.
    a.pushRegister(0).pushInteger(3).op(kActLess2).op(kActNot).ifTrue("done");
    a.pushRegister(0).trace();
    a.pushRegister(0).op(kActIncrement).storeRegister(0).op(kActPop);
    a.jump("top");
    a.label("done");
    a.pushString("end").trace();
    EXPECT_EQ(traceOf(a), (Lines{"0", "1", "2", "end"}));
}

// Targets past either end finish the list and are not clamped to it. Clamping the backward jump to
// the start would trace "x" over and over.
TEST(InterpreterControl, AJumpOutsideTheListEndsTheList) {
    ActionBuilder a;
    a.pushString("before").trace().jumpBy(1000).pushString("after").trace();
    EXPECT_EQ(traceOf(a), (Lines{"before"}));
    ActionBuilder back;
    back.pushString("x").trace().jumpBy(-200);
    EXPECT_EQ(traceOf(back), (Lines{"x"}));
}

TEST(InterpreterControl, ATruncatedRecordEndsTheList) {
    ActionBuilder a;
    a.pushString("ok").trace();
    // A Push claiming 40 bytes with only 3 left in the list.
    a.raw({kActPush, 40, 0, kPushInteger, 1, 2});
    EXPECT_EQ(traceOf(a), (Lines{"ok"}));
    ActionBuilder b;
    b.pushString("ok").trace();
    // The record's length is honest here, but the string runs up to its end without a zero byte.
    // Reading must not go on into the next record, and the valid actions that follow are not run
    // either.
    b.raw({kActPush, 3, 0, kPushString, 'a', 'b'});  // a string without its terminator
    b.pushString("after").trace();
    EXPECT_EQ(traceOf(b), (Lines{"ok"}));
}

TEST(InterpreterControl, ConstantIndexesBeyondThePoolPushNull) {
    ActionBuilder a;
    a.constantPool({"zero", "one"});
    a.pushConstant(1).trace();
    // A pool of two has indexes 0 and 1, so 2 is the first one outside and catches an off-by-one
    // check. The next push uses the two-byte form, as 300 does not fit in one byte.
    a.pushConstant(2);  // equal to the count
    traceTypeOfTop(a);
    a.pushConstant16(300);
    traceTypeOfTop(a);
    EXPECT_EQ(traceOf(a), (Lines{"one", "null", "null"}));
}

// Having no pool differs from having one that is too short: the first pushes undefined, the second
// null.
TEST(InterpreterControl, APushWithoutAPoolPushesUndefined) {
    ActionBuilder a;
    a.pushConstant(0);
    traceTypeOfTop(a);
    EXPECT_EQ(traceOf(a), (Lines{"undefined"}));
}

TEST(InterpreterControl, AnEmptyPoolIsAPoolWhoseIndexesPushNull) {
    ActionBuilder body;
    body.pushConstant(0);
    traceTypeOfTop(body);
    ActionBuilder a;
    a.constantPool({});
    a.pushConstant(0);
    traceTypeOfTop(a);
    // A function keeps a copy of the pool in force where it was defined, empty or not.
    a.defineFunction("f", {}, body);
    // The body has to see the empty pool as a pool. If its copy were treated as no pool at all,
    // the second line would read "undefined".
    a.pushInteger(0).pushString("f").op(kActCallFunction).op(kActPop);
    EXPECT_EQ(traceOf(a), (Lines{"null", "null"}));
}

TEST(InterpreterControl, RegistersHoldCopiesAndUnknownRegistersAreUndefined) {
    ActionBuilder a;
    a.pushString("kept").storeRegister(2).op(kActPop);
    // Reading twice shows that a push from a register leaves the register filled.
    a.pushRegister(2).trace().pushRegister(2).trace();
    a.pushInteger(9).storeRegister(7).op(kActPop);  // ignored
    a.pushRegister(7);
    traceTypeOfTop(a);
    EXPECT_EQ(traceOf(a), (Lines{"kept", "kept", "undefined"}));
}

TEST(InterpreterControl, PoppingAnEmptyStackGivesUndefined) {
    ActionBuilder a;
    // Two pops on the empty stack must not push its depth below zero. Add2 then takes two
    // undefined operands, whose sum traces as 0, and that trace empties the stack again for the
    // final check.
    a.op(kActPop).op(kActPop).op(kActAdd2);
    a.trace();
    traceTypeOfTop(a);
    EXPECT_EQ(traceOf(a), (Lines{"0", "undefined"}));
}

TEST(InterpreterControl, UnknownTypesOfPushConsumeOnlyTheirTypeByte) {
    ActionBuilder a;
    // After the unknown type 0x2A the next byte is read as a type again. It announces an integer,
    // whose four bytes 5, 0, 0, 0 are low byte first and make 5.
    a.action(kActPush, {0x2A, kPushInteger, 5, 0, 0, 0}).trace();
    EXPECT_EQ(traceOf(a), (Lines{"5"}));
}

TEST(InterpreterControl, SkippedActionsLeaveTheirOperandsOnTheStack) {
    ActionBuilder a;
    // Had InstanceOf taken its operands, 2 and 1 could not both be traced. They come out in
    // reverse order of pushing.
    a.pushInteger(1).pushInteger(2).op(kActInstanceOf).trace().trace();
    a.pushString("abc").op(kActMbStringLength).trace();
    EXPECT_EQ(traceOf(a), (Lines{"2", "1", "abc"}));
}

// Even the empty setTarget is skipped, so the line after it is not traced. The skip lasts no
// longer than this list: the next frame's actions run normally.
TEST(InterpreterControl, TellTargetToAMissingClipSkipsTheRestOfTheList) {
    ActionBuilder a;
    a.pushString("a").trace();
    a.setTarget("nowhere");
    a.pushString("skipped").trace();
    a.setTarget("");
    a.pushString("also skipped").trace();
    TracedPlayer p(movieWithActions({a, ActionBuilder().pushString("next").trace()}));
    EXPECT_EQ(p.lines, (Lines{"a"}));
    p.tick();  // the tell target ended with its list
    EXPECT_EQ(p.lines, (Lines{"a", "next"}));
}

TEST(InterpreterControl, TellTargetOnRootRunsActionsThereAndEndsWithAnEmptyTarget) {
    ActionBuilder a;
    a.setTarget("/");
    a.pushString("v").pushInteger(7).op(kActSetVariable);
    a.setTarget("");
    a.pushString("/:v").op(kActGetVariable).trace();
    EXPECT_EQ(traceOf(a), (Lines{"7"}));
}

TEST(InterpreterControl, WithOnAClipFindsItsVariables) {
    ActionBuilder body;
    body.pushString("inner").op(kActGetVariable).trace();
    ActionBuilder a;
    // The body reads the name without a path, so it is the with block on _root that must supply
    // the value.
    a.pushString("inner").pushString("root value").op(kActSetVariable);
    a.pushString("_root").with(body);
    a.pushString("after").trace();
    EXPECT_EQ(traceOf(a), (Lines{"root value", "after"}));
}

TEST(InterpreterControl, WithOnAPlainObjectRunsTheBodyInPlace) {
    ActionBuilder body;
    body.pushString("body").trace();
    ActionBuilder a;
    // InitObject with a count of 0 makes an empty object. It names no clip, yet the body must run,
    // and the list continues after it.
    a.pushInteger(0).op(kActInitObject).with(body).pushString("after").trace();
    EXPECT_EQ(traceOf(a), (Lines{"body", "after"}));
}

// A body is part of the enclosing list, so index 0 refers to the pool declared before the with
// action.
TEST(InterpreterControl, WithBodiesUseTheConstantsOfTheirList) {
    ActionBuilder body;
    body.pushConstant(0).trace();
    ActionBuilder a;
    a.constantPool({"constant"});
    a.pushString("_root").with(body);
    EXPECT_EQ(traceOf(a), (Lines{"constant"}));
}

TEST(InterpreterControl, ABodyLongerThanItsListStopsAtTheListsEnd) {
    ActionBuilder a;
    a.pushString("_root");
    // The size is stored low byte first: 0xFF, 0x7F is 0x7FFF, or 32767. The end of the body has
    // to be cut to the end of the list, and the actions that are there still run once.
    a.raw({kActWith, 2, 0, 0xFF, 0x7F});  // a body of 32767 bytes
    a.pushString("in body").trace();
    EXPECT_EQ(traceOf(a), (Lines{"in body"}));
}

TEST(InterpreterControl, CallRunsTheActionsOfAnotherFrameAndComesBack) {
    ActionBuilder first;
    // The frame is given as the string "2" and counted from 1. Its actions run to their end before
    // the caller goes on, so "frame two" falls between the other lines. The stop below keeps
    // playback from reaching that frame by itself.
    first.pushString("before").trace().pushString("2").op(kActCall).pushString("after").trace();
    first.op(kActStop);
    ActionBuilder second;
    second.pushString("frame two").trace();
    TracedPlayer p(movieWithActions({first, second}));
    EXPECT_EQ(p.lines, (Lines{"before", "frame two", "after"}));
}

// Frames count from 1, so 0 names none. Neither call ends the list.
TEST(InterpreterControl, CallOfFrameZeroOrAnUnknownLabelDoesNothing) {
    ActionBuilder a;
    a.pushInteger(0).op(kActCall).pushString("nolabel").op(kActCall).pushString("done").trace();
    EXPECT_EQ(traceOf(a), (Lines{"done"}));
}

TEST(InterpreterControl, GetUrlRequestsAreCollectedAndTheRunGoesOn) {
    ActionBuilder a;
    for (int i = 0; i < 40; ++i) a.getUrl("http://example.invalid/", "_blank");
    // GetUrl2 takes both values from the stack, the URL pushed first and the target on top.
    a.pushString("u").pushString("_level1").getUrl2(0x40);
    a.pushInteger(5).pushString("t").getUrl2(0);  // a URL that is not a string is dropped
    a.pushString("done").trace();
    TracedPlayer p(movieWithActions({a}));
    EXPECT_EQ(p.lines, (Lines{"done"}));
    // No request may be left pending once the player has been set up, even after forty or more in
    // a single list.
    EXPECT_EQ(p.player->script.pendingUrlCount, 0);
}
