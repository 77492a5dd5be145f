// Functions: definition, calls with arguments, results, constructors, and their pools.
#include <gtest/gtest.h>

#include "tests/script/interpreter_harness.h"

using fixture::ActionBuilder;
using namespace fixture;
using namespace scripttest;

namespace {

// Calls name with the given integer arguments (pushed last first).
ActionBuilder& callWith(ActionBuilder& a, const char* name, std::initializer_list<int32_t> args) {
    // The first argument has to end up nearest the top, because the call binds parameters in that
    // order. For sum(3, 4) the stack reads 4, 3, 2, "sum" from bottom to top.
    std::vector<int32_t> v(args);
    for (auto it = v.rbegin(); it != v.rend(); ++it) a.pushInteger(*it);
    // The count goes above the arguments and the name above the count. The call leaves one result
    // on the stack, so a caller has to trace, pop or otherwise consume it, or later actions in the
    // same list will find it.
    return a.pushInteger(int32_t(v.size())).pushString(name).op(kActCallFunction);
}

}  // namespace

TEST(InterpreterFunctions, ANamedFunctionReturnsTheSumOfItsParameters) {
    ActionBuilder body;
    body.getVariable("a").getVariable("b").op(kActAdd2).op(kActReturn);
    ActionBuilder a;
    a.defineFunction("sum", {"a", "b"}, body);
    callWith(a, "sum", {3, 4}).trace();
    EXPECT_EQ(traceOf(a), (Lines{"7"}));
}

// With one argument, b has no value and its type is "undefined"; with four, b is 2 and its type is
// "number", while 3 and 4 bind to nothing.
TEST(InterpreterFunctions, MissingArgumentsAreUndefinedAndExtraOnesAreDropped) {
    ActionBuilder body;
    body.getVariable("b").op(kActTypeOf).op(kActReturn);
    ActionBuilder a;
    a.defineFunction("f", {"a", "b"}, body);
    callWith(a, "f", {1}).trace();
    callWith(a, "f", {1, 2, 3, 4}).trace();
    // Reading an empty stack gives undefined. A leftover 3 or 4 from the second call would make
    // this line "number" instead.
    a.op(kActTypeOf).trace();  // nothing is left behind on the stack
    EXPECT_EQ(traceOf(a), (Lines{"undefined", "number", "undefined"}));
}

// The count claims 2,147,483,632 arguments while a single value lies below it. The call takes just
// what is there, so a is 5 and the script goes on to trace the result.
TEST(InterpreterFunctions, AnArgumentCountLargerThanTheStackIsClamped) {
    ActionBuilder body;
    body.getVariable("a").op(kActReturn);
    ActionBuilder a;
    a.defineFunction("f", {"a"}, body);
    a.pushInteger(5).pushInteger(0x7FFFFFF0).pushString("f").op(kActCallFunction).trace();
    EXPECT_EQ(traceOf(a), (Lines{"5"}));
}

// Running off the end of the body still gives the caller a result to consume. The first call
// traces "in" and then the type of that result; the second pops the result, so TypeOf reads an
// empty stack.
TEST(InterpreterFunctions, AFunctionWithoutReturnYieldsUndefined) {
    ActionBuilder body;
    body.pushString("in").trace();
    ActionBuilder a;
    a.defineFunction("f", {}, body);
    callWith(a, "f", {}).op(kActTypeOf).trace();
    callWith(a, "f", {}).op(kActPop);
    a.op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"in", "undefined", "in", "undefined"}));
}

TEST(InterpreterFunctions, AnAnonymousFunctionIsPushedAndCanBeStoredAndCalled) {
    ActionBuilder body;
    body.pushInteger(11).op(kActReturn);
    ActionBuilder a;
    // An empty name makes the definition push the function instead of binding it. "g" is pushed
    // first because SetVariable expects the name below the value.
    a.pushString("g").defineFunction("", {}, body).op(kActSetVariable);
    // A function's type reads as "object" here, not "function".
    a.getVariable("g").op(kActTypeOf).trace();
    callWith(a, "g", {}).trace();
    EXPECT_EQ(traceOf(a), (Lines{"object", "11"}));
}

// Both bodies define a local x. The one in inner must not overwrite the one in outer, which is
// read after the nested call returns, and neither may remain once the calls end, so the last type
// is "undefined".
TEST(InterpreterFunctions, FunctionsCallFunctionsAndLocalsStayLocal) {
    ActionBuilder inner;
    inner.pushString("x").pushString("inner").op(kActDefineLocal);
    inner.getVariable("x").op(kActReturn);
    ActionBuilder outer;
    outer.pushString("x").pushString("outer").op(kActDefineLocal);
    // The result of inner is traced while outer is still running, which puts "inner" ahead of
    // "outer" in the expected lines.
    callWith(outer, "inner", {}).trace();
    outer.getVariable("x").op(kActReturn);
    ActionBuilder a;
    a.defineFunction("inner", {}, inner).defineFunction("outer", {}, outer);
    callWith(a, "outer", {}).trace();
    a.getVariable("x").op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"inner", "outer", "undefined"}));
}

// Each call starts with the pool that was current at the definition, so constant 0 is "outer
// pool". The pool set inside the body replaces it for the rest of that call and no longer: the
// second call and the main list both read "outer pool" again.
TEST(InterpreterFunctions, AConstantPoolInsideABodyLeavesTheFunctionsOwnPoolIntact) {
    ActionBuilder body;
    body.pushConstant(0).trace();
    body.constantPool({"body pool"});
    body.pushConstant(0).trace();
    ActionBuilder a;
    a.constantPool({"outer pool"});
    a.defineFunction("f", {}, body);
    callWith(a, "f", {}).op(kActPop);
    callWith(a, "f", {}).op(kActPop);
    a.pushConstant(0).trace();
    EXPECT_EQ(traceOf(a), (Lines{"outer pool", "body pool", "outer pool", "body pool", "outer pool"}));
}

// Deleting the variable drops the name while the body is still executing. The constant is read
// after the deletion, so the running call must keep the function's code and pool alive until it
// ends. The final "undefined" proves that the deletion took effect.
TEST(InterpreterFunctions, AFunctionThatDeletesItselfWhileRunningKeepsWorking) {
    ActionBuilder body;
    body.pushString("f").op(kActDelete2);
    body.pushConstant(0).trace();
    ActionBuilder a;
    a.constantPool({"still here"});
    a.defineFunction("f", {}, body);
    callWith(a, "f", {}).op(kActPop);
    a.getVariable("f").op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"still here", "undefined"}));
}

TEST(InterpreterFunctions, NewOnAUserFunctionGivesAnObjectThatTheBodyFillsThroughThis) {
    ActionBuilder body;
    body.getVariable("this").pushString("v").getVariable("n").op(kActSetMember);
    ActionBuilder a;
    a.defineFunction("Thing", {"n"}, body);
    // "t" waits at the bottom as the variable name. NewObject consumes 5, the count 1 and "Thing",
    // then leaves the new object above "t", just as SetVariable needs it. The body returns
    // nothing, yet the result is the object and not undefined.
    a.pushString("t").pushInteger(5).pushInteger(1).pushString("Thing").op(kActNewObject);
    a.op(kActSetVariable);
    a.getVariable("t").pushString("v").op(kActGetMember).trace();
    a.getVariable("t").op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"5", "object"}));
}

TEST(InterpreterFunctions, CallMethodRunsAFunctionStoredOnAnObjectWithThatObjectInScope) {
    ActionBuilder body;
    body.getVariable("k").op(kActReturn);  // found on the target object
    ActionBuilder a;
    a.pushString("o").pushString("k").pushString("from object").pushInteger(1).op(kActInitObject);
    a.op(kActSetVariable);
    a.getVariable("o").pushString("m").defineFunction("", {}, body).op(kActSetMember);
    // CallMethod takes the method name from the top, then the object, the argument count and the
    // arguments.
    a.pushInteger(0).getVariable("o").pushString("m").op(kActCallMethod).trace();
    a.pushInteger(0).getVariable("o").pushString("missing").op(kActCallMethod).op(kActTypeOf).trace();
    // A plain text can be a target too. With no index given, charAt still yields a string; only
    // its type is checked.
    a.pushInteger(0).pushString("text").pushString("charAt").op(kActCallMethod).op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"from object", "undefined", "string"}));
}

TEST(InterpreterFunctions, GlobalFunctionsIsNaNAndEscape) {
    ActionBuilder a;
    a.pushString("abc").pushInteger(1).pushString("isNaN").op(kActCallFunction).trace();
    // The lower-case name reaches the same function, so the lookup ignores case here.
    a.pushInteger(4).pushInteger(1).pushString("isnan").op(kActCallFunction).trace();
    // A missing argument counts as undefined, which is not a number, hence "true".
    a.pushInteger(0).pushString("isNaN").op(kActCallFunction).trace();
    a.pushInteger(12).pushInteger(1).pushString("escape").op(kActCallFunction).trace();
    a.pushInteger(0).pushString("nothing").op(kActCallFunction).op(kActTypeOf).trace();
    // A number in place of the name matches no function and gives undefined, like the unknown name
    // above.
    a.pushInteger(0).pushInteger(7).op(kActCallFunction).op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"true", "false", "true", "12", "undefined", "undefined"}));
}

// Return ends the first frame's list before "never" is pushed. The value stays on the stack across
// frames, and the second frame, which pushes nothing itself, traces it.
TEST(InterpreterFunctions, ReturnInTheMainListLeavesItsValue) {
    ActionBuilder a;
    a.pushString("left").op(kActReturn).pushString("never").trace();
    ActionBuilder b;
    b.trace();
    TracedPlayer p(movieWithActions({a, b}));
    p.tick();
    EXPECT_EQ(p.lines, (Lines{"left"}));
}

TEST(InterpreterFunctions, ALoopAroundACallJumpsBackAfterTheCallReturns) {
    ActionBuilder body;
    body.getVariable("n").pushInteger(10).op(kActMultiply).op(kActReturn);
    ActionBuilder a;
    a.defineFunction("tenfold", {"n"}, body);
    // Storing to a register leaves the value on the stack, so it is popped to start the loop with
    // an empty stack.
    a.pushInteger(1).storeRegister(0).op(kActPop);
    a.label("top");
    a.pushRegister(0).pushInteger(1).pushString("tenfold").op(kActCallFunction).trace();
    // The stored value stays behind as the left operand: 2 < 4 and 3 < 4 jump back, 4 < 4 falls
    // through, giving three rounds. Register 0 has to survive each call for this to count
    // correctly.
    a.pushRegister(0).op(kActIncrement).storeRegister(0).pushInteger(4).op(kActLess2).ifTrue("top");
    a.pushString("done").trace();
    EXPECT_EQ(traceOf(a), (Lines{"10", "20", "30", "done"}));
}

// A with block puts its object in scope without hiding the function's own names, so p is found one
// and two blocks deep and local is found from the innermost.
TEST(InterpreterFunctions, ParametersAndLocalsAreSeenInsideNestedWithBlocks) {
    ActionBuilder inner;
    inner.getVariable("p").trace().getVariable("local").trace();
    ActionBuilder outer;
    outer.getVariable("p").trace();
    outer.pushString("_root").with(inner);
    ActionBuilder body;
    body.pushString("local").pushString("L").op(kActDefineLocal);
    body.pushString("_root").with(outer);
    ActionBuilder a;
    a.defineFunction("f", {"p"}, body);
    callWith(a, "f", {7}).op(kActPop);
    EXPECT_EQ(traceOf(a), (Lines{"7", "7", "L"}));
}

// Return two blocks deep must unwind both of them and the body, so neither "after" text is traced
// and 5 becomes the call's result.
TEST(InterpreterFunctions, ReturnInsideWithBlocksReturnsFromTheFunction) {
    ActionBuilder inner;
    inner.pushInteger(5).op(kActReturn);
    ActionBuilder outer;
    outer.pushString("_root").with(inner);
    outer.pushString("after the inner block").trace();
    ActionBuilder body;
    body.pushString("_root").with(outer);
    body.pushString("after the outer block").trace();
    ActionBuilder a;
    a.defineFunction("f", {}, body);
    callWith(a, "f", {}).trace();
    a.trace();  // the stack holds nothing more: undefined
    // The same block in the main list ends only itself. Its 5 stays on the stack for the next
    // trace, and the list continues to "goes on".
    a.pushString("_root").with(inner);  // outside a function the block alone ends
    a.trace().pushString("goes on").trace();
    EXPECT_EQ(traceOf(a), (Lines{"5", "", "5", "goes on"}));
}
