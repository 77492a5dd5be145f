// Calls of user functions as scripts make them: recursion, `arguments` kept past the call,
// activation objects changed by the body, functions defined inside functions, with blocks in
// a body, calls nested in arguments, and recursion up to and past the depth limit. Each case
// runs decoded and from its bytes, with the same traces and the same actions per run, also
// when a low action limit cuts it at every action of its first rounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/player.h"
#include "tests/script/decoded_runs.h"
#include "tests/script/interpreter_harness.h"

using fixture::ActionBuilder;
using namespace fixture;
using namespace scripttest;

namespace {

// Calls name with the arguments already pushed (last first).
ActionBuilder& call(ActionBuilder& a, int32_t argc, const char* name) {
    return a.pushInteger(argc).pushString(name).op(kActCallFunction);
}

// Traces name(n) for each n.
void traceCalls(ActionBuilder& a, const char* name, std::initializer_list<int32_t> values) {
    for (int32_t n : values) {
        a.pushInteger(n);
        call(a, 1, name).trace();
    }
}

struct Case {
    const char* name;
    ActionBuilder list;
    Lines expected;
};

std::vector<Case> callCases() {
    std::vector<Case> cases;
    {
        // fact(n) = n < 2 ? 1 : n * fact(n - 1)
        ActionBuilder fact;
        fact.getVariable("n").pushInteger(2).op(kActLess2).op(kActNot).ifTrue("more");
        fact.pushInteger(1).op(kActReturn);
        fact.label("more").getVariable("n");
        fact.getVariable("n").pushInteger(1).op(kActSubtract);
        call(fact, 1, "fact").op(kActMultiply).op(kActReturn);
        ActionBuilder a;
        a.defineFunction("fact", {"n"}, fact);
        traceCalls(a, "fact", {10, 1});
        cases.push_back({"recursion", a, {"3628800", "1"}});
    }
    {
        // down(n) = n == 0 ? 0 : 1 + down(n - 1), deeper than calls nest in place.
        ActionBuilder down;
        down.getVariable("n").pushInteger(0).op(kActEquals2).op(kActNot).ifTrue("more");
        down.pushInteger(0).op(kActReturn);
        down.label("more").pushInteger(1);
        down.getVariable("n").pushInteger(1).op(kActSubtract);
        call(down, 1, "down").op(kActAdd2).op(kActReturn);
        ActionBuilder a;
        a.defineFunction("down", {"n"}, down);
        traceCalls(a, "down", {63, 64, 65, 200, 254});
        cases.push_back({"deep recursion", a, {"63", "64", "65", "200", "254"}});
        // Past the depth limit the run is cut; the next frame plays on.
        ActionBuilder b;
        b.defineFunction("down", {"n"}, down);
        b.pushString("before").trace().pushInteger(400);
        call(b, 1, "down").trace();
        b.pushString("not reached").trace();
        cases.push_back({"recursion past the depth limit", b, {"before", "next frame"}});
    }
    {
        // keep(a) { if (first == undefined) first = arguments; return arguments.a }
        ActionBuilder keep;
        keep.getVariable("first").op(kActTypeOf).pushString("undefined").op(kActStringEquals)
            .op(kActNot).ifTrue("kept");
        keep.pushString("first").getVariable("arguments").op(kActSetVariable);
        keep.label("kept").getVariable("arguments").pushString("a").op(kActGetMember)
            .op(kActReturn);
        ActionBuilder a;
        a.defineFunction("keep", {"a"}, keep);
        traceCalls(a, "keep", {1, 2, 3});
        a.getVariable("first").pushString("a").op(kActGetMember).trace();
        cases.push_back({"arguments kept past the call", a, {"1", "2", "3", "1"}});
    }
    {
        // grow(a) { t = typeof arguments.extra; arguments.extra = a; a = a + 1; return t + a }
        ActionBuilder grow;
        grow.pushString("t").getVariable("arguments").pushString("extra").op(kActGetMember)
            .op(kActTypeOf).op(kActSetVariable);
        grow.getVariable("arguments").pushString("extra").getVariable("a").op(kActSetMember);
        grow.pushString("a").getVariable("a").pushInteger(1).op(kActAdd2).op(kActSetVariable);
        grow.getVariable("t").getVariable("a").op(kActAdd2).op(kActReturn);
        // drop(a, b) { delete arguments.a; return typeof a + b }
        ActionBuilder drop;
        drop.getVariable("arguments").pushString("a").op(kActDelete);
        drop.getVariable("a").op(kActTypeOf).getVariable("b").op(kActAdd2).op(kActReturn);
        ActionBuilder a;
        a.defineFunction("grow", {"a"}, grow).defineFunction("drop", {"a", "b"}, drop);
        traceCalls(a, "grow", {5, 7});
        for (int32_t n : {1, 2}) {
            a.pushInteger(n).pushInteger(9);
            call(a, 2, "drop").trace();
        }
        cases.push_back({"an activation object changed by the body",
                         a,
                         {"undefined6", "undefined8", "undefined1", "undefined2"}});
    }
    {
        // twice(a, a) takes the first argument; A and a are one name.
        ActionBuilder twice;
        twice.getVariable("A").op(kActReturn);
        ActionBuilder a;
        a.defineFunction("twice", {"a", "A", "b"}, twice);
        for (int32_t n : {1, 3}) {
            a.pushInteger(n + 1).pushInteger(n);
            call(a, 2, "twice").trace();
        }
        cases.push_back({"a parameter named twice", a, {"1", "3"}});
    }
    {
        // outer() { var x = "local"; function inner() { return x } return inner() }: inner
        // does not see outer's locals but the timeline's x.
        ActionBuilder inner;
        inner.getVariable("x").op(kActReturn);
        ActionBuilder outer;
        outer.pushString("x").pushString("local").op(kActDefineLocal);
        outer.defineFunction("inner", {}, inner);
        call(outer, 0, "inner").getVariable("x").op(kActAdd2).op(kActReturn);
        ActionBuilder a;
        a.pushString("x").pushString("timeline ").op(kActSetVariable);
        a.defineFunction("outer", {}, outer);
        call(a, 0, "outer").trace();
        call(a, 0, "outer").trace();
        cases.push_back({"a function defined in a function", a,
                         {"timeline local", "timeline local"}});
    }
    {
        // f(a) { with (_root) { trace(a); trace(_name) } return a + 1 }
        ActionBuilder body;
        body.getVariable("a").trace().getVariable("_name").op(kActTypeOf).trace();
        ActionBuilder f;
        f.pushString("_root").with(body);
        f.getVariable("a").pushInteger(1).op(kActAdd2).op(kActReturn);
        ActionBuilder a;
        a.defineFunction("f", {"a"}, f);
        traceCalls(a, "f", {4, 5});
        cases.push_back({"a with block in a function", a,
                         {"4", "string", "5", "5", "string", "6"}});
    }
    {
        // f(a) { with (_root) { return a + 1 } trace("after") }: the return ends the function.
        ActionBuilder body;
        body.getVariable("a").pushInteger(1).op(kActAdd2).op(kActReturn);
        ActionBuilder f;
        f.pushString("_root").with(body);
        f.pushString("after").trace();
        ActionBuilder a;
        a.defineFunction("f", {"a"}, f);
        traceCalls(a, "f", {4, 5});
        a.pushString("done").trace();
        cases.push_back({"a return in a with block", a, {"5", "6", "done"}});
    }
    {
        // add(add(1, 2), add(3, 4)), a method call on an object and a constructor.
        ActionBuilder add;
        add.getVariable("a").getVariable("b").op(kActAdd2).op(kActReturn);
        ActionBuilder make;
        make.pushString("this").op(kActGetVariable).pushString("v").getVariable("v0")
            .op(kActSetMember);
        ActionBuilder a;
        a.defineFunction("add", {"a", "b"}, add).defineFunction("make", {"v0"}, make);
        a.pushInteger(4).pushInteger(3);
        call(a, 2, "add");
        a.pushInteger(2).pushInteger(1);
        call(a, 2, "add");
        call(a, 2, "add").trace();
        a.pushString("o").pushInteger(0).pushString("Object").op(kActNewObject)
            .op(kActSetVariable);
        a.getVariable("o").pushString("sum").getVariable("add").op(kActSetMember);
        a.pushInteger(20).pushInteger(10).pushInteger(2).getVariable("o").pushString("sum")
            .op(kActCallMethod).trace();
        a.pushString("m").pushInteger(8).pushInteger(1).pushString("make").op(kActNewObject)
            .op(kActSetVariable);
        a.getVariable("m").pushString("v").op(kActGetMember).trace();
        cases.push_back({"calls in arguments, methods and constructors", a, {"10", "30", "8"}});
    }
    return cases;
}

ActionBuilder traced(const char* text) {
    ActionBuilder a;
    a.pushString(text).trace();
    return a;
}

}  // namespace

TEST(InterpreterCalls, CallsRunAlikeDecodedAndFromBytes) {
    for (Case& c : callCases()) {
        const Bytes image = movieWithActions({c.list, traced("next frame")});
        Outcome bytes = play(image, false, Limits{}, 1);
        Outcome decoded = play(image, true, Limits{}, 1);
        Lines expected = c.expected;
        if (expected.empty() || expected.back() != "next frame") expected.push_back("next frame");
        EXPECT_EQ(decoded.lines, expected) << c.name;
        EXPECT_EQ(bytes.lines, expected) << c.name;
        EXPECT_EQ(decoded.actionsPerRun, bytes.actionsPerRun) << c.name;
        EXPECT_EQ(decoded.stackTop, bytes.stackTop) << c.name;
    }
}

TEST(InterpreterCalls, RunLimitsCutCallsAtTheSameAction) {
    for (Case& c : callCases()) {
        const Bytes image = movieWithActions({c.list, traced("next frame")});
        for (uint32_t limit = 1; limit <= 120; limit += (limit < 60 ? 1 : 7)) {
            Outcome bytes = play(image, false, Limits{limit}, 1);
            Outcome decoded = play(image, true, Limits{limit}, 1);
            const std::string name = std::string(c.name) + ", limit " + std::to_string(limit);
            EXPECT_EQ(decoded.lines, bytes.lines) << name;
            EXPECT_EQ(decoded.actionsPerRun, bytes.actionsPerRun) << name;
            EXPECT_EQ(decoded.stackTop, bytes.stackTop) << name;
        }
    }
}
