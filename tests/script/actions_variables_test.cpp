// Variables, paths, members, new objects and arrays, as scripts see them.
#include <gtest/gtest.h>

#include "tests/script/interpreter_harness.h"

using fixture::ActionBuilder;
using namespace fixture;
using namespace scripttest;

// Runs scripts that store and read values by name, path and member, and compares what they trace.
// SetVariable takes a name and then a value from the stack, SetMember an object, a name and a
// value, so the push order in each line matters. Undefined traces as an empty line, so reads that
// should find nothing go through TypeOf to tell it from an empty text. Variables set early in a
// script stay for its later lines, while each traceOf call runs a script of its own.
TEST(ActionsVariables, NamesAreCaseInsensitive) {
    ActionBuilder a;
    a.pushString("Score").pushInteger(10).op(kActSetVariable);
    a.getVariable("score").trace();
    a.pushString("SCORE").pushInteger(11).op(kActSetVariable);
    a.getVariable("Score").trace();
    EXPECT_EQ(traceOf(a), (Lines{"10", "11"}));
}

TEST(ActionsVariables, RootPathsReachTheSameVariable) {
    ActionBuilder a;
    a.pushString("x").pushString("here").op(kActSetVariable);
    a.getVariable("/:x").trace();
    a.getVariable("_level0.x").trace();
    a.getVariable("_root.x").trace();
    // The write goes through the path and the read through the plain name, so both must reach one
    // variable.
    a.pushString("/:y").pushInteger(4).op(kActSetVariable);
    a.getVariable("y").trace();
    a.getVariable("nope.x").op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"here", "here", "here", "4", "undefined"}));
}

TEST(ActionsVariables, NaNAndMissingNames) {
    ActionBuilder a;
    a.getVariable("nan").op(kActTypeOf).trace();
    a.getVariable("missing").op(kActTypeOf).trace();
    a.pushString("").op(kActGetVariable).op(kActTypeOf).trace();
    a.pushInteger(5).pushInteger(1).op(kActSetVariable);  // a name that is no string: nothing
    // Had the number been turned into a name, the line above would have made a variable "5" and
    // this would trace "number".
    a.getVariable("5").op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"object", "undefined", "undefined", "undefined"}));
}

TEST(ActionsVariables, ANameThatIsNoTextReadsNothing) {
    // Undefined names (pushed, popped from an empty stack where a text lay before, and the end
    // marker of an enumeration, which a fuzzed movie met with stale bits in its payload) and a
    // null name: a payload that is no text is never read as text.
    ActionBuilder a;
    a.pushUndefined().op(kActGetVariable).op(kActTypeOf).trace();
    a.pushString("a longer text than a word").op(kActPop).op(kActGetVariable).op(kActTypeOf).trace();
    a.pushString("inner").op(kActTypeOf).op(kActEnumerate).op(kActStackSwap).op(kActGetVariable).op(kActTypeOf).trace();
    a.pushNull().op(kActGetVariable).op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"undefined", "undefined", "undefined", "undefined"}));
}

TEST(ActionsVariables, AVeryLongPathSegmentIsNotFound) {
    std::string name(500, 'q');
    ActionBuilder a;
    a.getVariable(name + ".x").op(kActTypeOf).trace();
    // The store finds no target and is dropped; "ok" shows that the script runs on after it.
    a.pushString(name + ".x").pushInteger(1).op(kActSetVariable);
    a.pushString("ok").trace();
    EXPECT_EQ(traceOf(a), (Lines{"undefined", "ok"}));
}

TEST(ActionsVariables, MembersOfObjectsAndTexts) {
    ActionBuilder a;
    // The name waits under the count. InitObject replaces the count 0 with an empty object, which
    // leaves name and value in the order SetVariable needs.
    a.pushString("o").pushInteger(0).op(kActInitObject).op(kActSetVariable);
    a.getVariable("o").pushString("Name").pushString("v").op(kActSetMember);
    a.getVariable("o").pushString("name").op(kActGetMember).trace();
    // A number used as a member name becomes its text, so the read with "3" finds it.
    a.getVariable("o").pushInteger(3).pushString("three").op(kActSetMember);
    a.getVariable("o").pushString("3").op(kActGetMember).trace();
    a.pushString("hello").pushString("length").op(kActGetMember).trace();
    a.pushString("hello").pushString("Length").op(kActGetMember).trace();
    a.pushString("hello").pushString("size").op(kActGetMember).op(kActTypeOf).trace();
    a.pushInteger(4).pushString("x").op(kActGetMember).op(kActTypeOf).trace();
    a.getVariable("o").op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"v", "three", "5", "5", "undefined", "undefined", "object"}));
}

TEST(ActionsVariables, InitObjectTakesPairsAndDeleteRemovesThem) {
    ActionBuilder a;
    a.pushString("o");
    // The last number counts pairs, not values: 2 takes the four pushes before it.
    a.pushString("a").pushInteger(1).pushString("b").pushInteger(2).pushInteger(2).op(kActInitObject);
    a.op(kActSetVariable);
    a.getVariable("o").pushString("b").op(kActGetMember).trace();
    a.getVariable("o").pushString("a").op(kActDelete);
    a.getVariable("o").pushString("a").op(kActGetMember).op(kActTypeOf).trace();
    // A count of 600 is refused and takes no pairs. One result replaces the count, and once it is
    // popped "y" and "x" are still there.
    a.pushString("x").pushString("y").pushInteger(600).op(kActInitObject).op(kActPop).trace().trace();
    EXPECT_EQ(traceOf(a), (Lines{"2", "undefined", "y", "x"}));
    // Pairs the stack does not hold pop as undefined: nothing is left behind.
    ActionBuilder shortStack;
    // The count asks for two pairs, but the stack holds three values. "marker" is used up by the
    // second pair, so TypeOf finds an empty stack; a marker left behind would trace "string".
    shortStack.pushString("marker").pushString("a").pushInteger(1).pushInteger(2);
    shortStack.op(kActInitObject).op(kActPop).op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(shortStack), (Lines{"undefined"}));
}

TEST(ActionsVariables, InitArrayWithACountOutOfRangeLeavesTheElements) {
    ActionBuilder a;
    for (int i = 0; i < 600; ++i) a.pushInteger(i);
    a.pushInteger(600).op(kActInitArray).op(kActPop);
    // The refused count leaves all 600 elements in place, so the last one pushed, 599, is on top.
    a.trace();
    // The stack still holds numbers below, so "undefined" proves that InitArray pushed a result in
    // place of "x".
    a.pushString("x").op(kActInitArray).op(kActTypeOf).trace();  // a count that is no number
    EXPECT_EQ(traceOf(a), (Lines{"599", "undefined"}));
}

TEST(ActionsVariables, LocalsInFunctionsAndOnTheClipElsewhere) {
    ActionBuilder body;
    body.pushString("v").pushString("local").op(kActDefineLocal);
    body.pushString("w").op(kActDefineLocal2);
    body.getVariable("w").op(kActTypeOf).trace();
    body.getVariable("v").op(kActReturn);
    ActionBuilder a;
    a.defineFunction("f", {}, body);
    // A call takes the function name from the top, then the argument count, here 0.
    a.pushInteger(0).pushString("f").op(kActCallFunction).trace();
    // The local went with the call and never reached the clip.
    a.getVariable("v").op(kActTypeOf).trace();
    // Outside a function there is no local scope, so DefineLocal sets a variable of the clip.
    a.pushString("v").pushString("clip").op(kActDefineLocal);
    a.getVariable("v").trace();
    EXPECT_EQ(traceOf(a), (Lines{"undefined", "local", "undefined", "clip"}));
}

TEST(ActionsVariables, TargetPathOfTheRootAndOfOtherValues) {
    ActionBuilder a;
    a.getVariable("_root").op(kActTargetPath).trace();
    a.pushInteger(3).op(kActTargetPath).op(kActTypeOf).trace();
    a.getVariable("_root").op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"_level0", "undefined", "object"}));
}

TEST(ActionsVariables, EnumerateSeesNoProperties) {
    ActionBuilder a;
    // Names would lie above the end marker, so the marker on top means that none were listed.
    a.pushString("o").op(kActEnumerate).op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"undefined"}));
}

TEST(ActionsVariables, APrototypeCycleDoesNotHangLookups) {
    ActionBuilder a;
    a.pushString("o").pushInteger(0).op(kActInitObject).op(kActSetVariable);
    // The object becomes its own prototype. A lookup of a missing member that followed the chain
    // without a limit would never return.
    a.getVariable("o").pushString("__proto__").getVariable("o").op(kActSetMember);
    a.getVariable("o").pushString("missing").op(kActGetMember).op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"undefined"}));
}

TEST(ActionsVariables, AMemberOfAnObjectHeldOnlyByTheStackOutlivesTheObject) {
    ActionBuilder a;
    // ({inner: {v: 5}}).inner.v: the outer object goes when its member is read.
    a.pushString("inner");
    // The name "inner" stays below while {v: 5} is built, and then forms the single pair of the
    // outer object.
    a.pushString("v").pushInteger(5).pushInteger(1).op(kActInitObject);
    a.pushInteger(1).op(kActInitObject);
    // The first GetMember takes the outer object off the stack, its only holder. The inner object
    // must be held before the outer one is freed, or the second GetMember would read freed memory.
    a.pushString("inner").op(kActGetMember).pushString("v").op(kActGetMember).trace();
    // (function () {}).prototype: the function goes, its prototype object stays readable.
    a.defineFunction("", {}, ActionBuilder());
    a.pushString("prototype").op(kActGetMember).op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"5", "object"}));
}
