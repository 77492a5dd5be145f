// Calls of user functions as scripts make them: recursion, `arguments` kept past the call,
// activation objects changed by the body, functions defined inside functions, with blocks in
// a body, calls nested in arguments, recursion up to and past the depth limit, and method
// calls (this, prototypes, clips, methods replaced or removed while they run) and
// constructions. Each case
// runs decoded and from its bytes, with the same traces and the same actions per run, also
// when a low action limit cuts it at every action of its first rounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/player.h"
#include "tests/script/decoded_runs.h"
#include "tests/script/interpreter_harness.h"
#include "tests/support/place_builder.h"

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

// Calls object.method with the arguments already pushed (last first), the object read by name.
ActionBuilder& callMethod(ActionBuilder& a, int32_t argc, const char* object, const char* method) {
    return a.pushInteger(argc).getVariable(object).pushString(method).op(kActCallMethod);
}

// object.name = function (params) { body }
ActionBuilder& setMethod(ActionBuilder& a, const char* object, const char* name,
                         const std::vector<std::string>& params, const ActionBuilder& body) {
    return a.getVariable(object).pushString(name).defineFunction("", params, body)
        .op(kActSetMember);
}

// name = new Object()
ActionBuilder& newObject(ActionBuilder& a, const char* name) {
    return a.pushString(name).pushInteger(0).pushString("Object").op(kActNewObject)
        .op(kActSetVariable);
}

// this.member
ActionBuilder& getThis(ActionBuilder& a, const char* member) {
    return a.pushString("this").op(kActGetVariable).pushString(member).op(kActGetMember);
}

struct Case {
    const char* name;
    ActionBuilder list;
    Lines expected;
    ActionBuilder kid = {};  // when not empty: the first frame of a sprite "kid" placed first
};

// join(a, b) = a + "|" + b
ActionBuilder joinBody() {
    ActionBuilder join;
    join.getVariable("a").pushString("|").op(kActAdd2).getVariable("b").op(kActAdd2)
        .op(kActReturn);
    return join;
}

// zap(n) { if (n) duplicateMovieClip("/kid", "copy", 1); return "zapped" + n }: the copy
// takes the kid's depth, so the kid goes.
ActionBuilder zapBody() {
    ActionBuilder zap;
    zap.getVariable("n").op(kActNot).ifTrue("keep");
    zap.pushString("/kid").pushString("copy").pushInteger(1).op(kActCloneSprite);
    zap.label("keep").pushString("zapped").getVariable("n").op(kActAdd2).op(kActReturn);
    return zap;
}

ActionBuilder traced(const char* text) {
    ActionBuilder a;
    a.pushString(text).trace();
    return a;
}

// Method calls of user functions (each called often enough to run both ways).
void addMethodCases(std::vector<Case>& cases) {
    {
        // o.get(a) = v + a on o itself, v found on the object the method is called on;
        // base.m(a) = v + "/" + a found on p's prototype (base) and two steps up from q; q's
        // own m shadows it. o.where() = targetPath(this) + this.v: this is the timeline.
        ActionBuilder get;
        get.getVariable("v").getVariable("a").op(kActAdd2).op(kActReturn);
        ActionBuilder m;
        m.getVariable("v").pushString("/").op(kActAdd2).getVariable("a").op(kActAdd2)
            .op(kActReturn);
        ActionBuilder where;
        where.pushString("this").op(kActGetVariable).op(kActTargetPath);
        getThis(where, "v").op(kActAdd2).op(kActReturn);
        ActionBuilder own;
        own.pushString("own ").getVariable("a").op(kActAdd2).op(kActReturn);
        ActionBuilder a;
        newObject(a, "o").getVariable("o").pushString("v").pushString("o").op(kActSetMember);
        setMethod(a, "o", "get", {"a"}, get);
        setMethod(a, "o", "where", {}, where);
        a.pushString("v").pushString(" root v").op(kActSetVariable);
        newObject(a, "base");
        setMethod(a, "base", "m", {"a"}, m);
        newObject(a, "p").getVariable("p").pushString("__proto__").getVariable("base")
            .op(kActSetMember);
        a.getVariable("p").pushString("v").pushString("p").op(kActSetMember);
        newObject(a, "q").getVariable("q").pushString("__proto__").getVariable("p")
            .op(kActSetMember);
        a.getVariable("q").pushString("v").pushString("q").op(kActSetMember);
        for (int32_t n : {1, 2, 3}) {
            a.pushInteger(n);
            callMethod(a, 1, "o", "get").trace();
            a.pushInteger(n);
            callMethod(a, 1, "p", "m").trace();
            a.pushInteger(n);
            callMethod(a, 1, "q", "m").trace();
            callMethod(a, 0, "o", "where").trace();
        }
        setMethod(a, "q", "m", {"a"}, own);
        for (int32_t n : {4, 5}) {
            a.pushInteger(n);
            callMethod(a, 1, "q", "m").trace();
            a.pushInteger(n);
            callMethod(a, 1, "p", "m").trace();
        }
        cases.push_back({"this in methods, methods on the prototype",
                         a,
                         {"o1", "p/1", "q/1", "_level0 root v", "o2", "p/2", "q/2",
                          "_level0 root v", "o3", "p/3", "q/3", "_level0 root v", "own 4", "p/4",
                          "own 5", "p/5"}});
    }
    {
        // o.down(n) = n == 0 ? 0 : 1 + o.down(n - 1), deeper than calls nest in place, and
        // past the depth limit (the run is cut; the next frame plays on).
        ActionBuilder down;
        down.getVariable("n").pushInteger(0).op(kActEquals2).op(kActNot).ifTrue("more");
        down.pushInteger(0).op(kActReturn);
        down.label("more").pushInteger(1);
        down.getVariable("n").pushInteger(1).op(kActSubtract);
        callMethod(down, 1, "o", "down").op(kActAdd2).op(kActReturn);
        ActionBuilder a;
        newObject(a, "o");
        setMethod(a, "o", "down", {"n"}, down);
        for (int32_t n : {2, 63, 64, 65, 200, 400}) {
            a.pushInteger(n);
            callMethod(a, 1, "o", "down").trace();
        }
        a.pushString("not reached").trace();
        cases.push_back({"method recursion", a, {"2", "63", "64", "65", "200", "next frame"}});
    }
    {
        // The counts of the argument counts case, through o.join and o.seven.
        ActionBuilder seven;
        seven.pushInteger(7).op(kActReturn);
        ActionBuilder a;
        newObject(a, "o");
        setMethod(a, "o", "join", {"a", "b"}, joinBody());
        setMethod(a, "o", "seven", {}, seven);
        for (int round = 0; round < 2; ++round) {
            a.pushString("y").pushString("x").pushFloat(0x40000000u).getVariable("o")
                .pushString("join").op(kActCallMethod).trace();
            a.pushString("y").pushString("x").pushString("2").getVariable("o").pushString("join")
                .op(kActCallMethod).trace();
            a.op(kActPop).op(kActPop);
            a.pushString("y").pushString("x").pushInteger(9).getVariable("o").pushString("join")
                .op(kActCallMethod).trace();
            a.pushString("x").pushInteger(-1).getVariable("o").pushString("join")
                .op(kActCallMethod).trace().op(kActPop);
            a.pushString("left").pushString("over").pushString("y").pushString("x");
            callMethod(a, 4, "o", "join").trace();
            a.pushString("x");
            callMethod(a, 1, "o", "join").trace();
            a.pushString("b").pushString("a");
            callMethod(a, 2, "o", "seven").trace();
        }
        cases.push_back({"method argument counts",
                         a,
                         {"x|y", "|", "x|y", "|", "x|y", "x|", "7", "x|y", "|", "x|y", "|",
                          "x|y", "x|", "7"}});
    }
    {
        // A member holding a number, a missing member, a method of nothing, an empty name, a
        // name made by the script, a native stored as a method and a string's method.
        ActionBuilder a;
        newObject(a, "o");
        setMethod(a, "o", "join", {"a", "b"}, joinBody());
        a.getVariable("o").pushString("n").pushInteger(3).op(kActSetMember);
        a.getVariable("o").pushString("abs").getVariable("Math").pushString("abs")
            .op(kActGetMember).op(kActSetMember);
        a.pushString("s").pushString("abc").op(kActSetVariable);
        for (int round = 0; round < 2; ++round) {
            callMethod(a, 0, "o", "n").op(kActTypeOf).trace();
            callMethod(a, 0, "o", "missing").op(kActTypeOf).trace();
            callMethod(a, 0, "nothing", "join").op(kActTypeOf).trace();
            callMethod(a, 0, "o", "").op(kActTypeOf).trace();
            a.pushString("q").pushString("p").pushInteger(2).getVariable("o").pushString("jo")
                .pushString("in").op(kActStringAdd).op(kActCallMethod).trace();
            a.pushInteger(-4);
            callMethod(a, 1, "o", "abs").trace();
            callMethod(a, 0, "s", "toUpperCase").trace();
            a.pushString("y").pushString("x");
            callMethod(a, 2, "o", "join").trace();
        }
        cases.push_back({"methods that are not user functions",
                         a,
                         {"undefined", "undefined", "undefined", "undefined", "p|q", "4", "ABC",
                          "x|y", "undefined", "undefined", "undefined", "undefined", "p|q", "4",
                          "ABC", "x|y"}});
    }
    {
        // first(a) { o.m = second; return "first" + a }; second(a) { delete o.m; return
        // "second" + a }: each call replaces or removes the method it runs. drop() { o2 = 0;
        // return v }: the object's last reference but the call's own goes.
        ActionBuilder first;
        first.getVariable("o").pushString("m").getVariable("second").op(kActSetMember);
        first.pushString("first").getVariable("a").op(kActAdd2).op(kActReturn);
        ActionBuilder second;
        second.getVariable("o").pushString("m").op(kActDelete).op(kActPop);
        second.pushString("second").getVariable("a").op(kActAdd2).op(kActReturn);
        ActionBuilder drop;
        drop.pushString("o2").pushInteger(0).op(kActSetVariable);
        drop.getVariable("v").op(kActReturn);
        ActionBuilder a;
        a.defineFunction("first", {"a"}, first).defineFunction("second", {"a"}, second);
        a.defineFunction("drop", {}, drop);
        newObject(a, "o");
        for (int round = 0; round < 3; ++round) {
            a.getVariable("o").pushString("m").getVariable("first").op(kActSetMember);
            a.pushInteger(1);
            callMethod(a, 1, "o", "m").trace();
            a.pushInteger(2);
            callMethod(a, 1, "o", "m").trace();
            a.pushInteger(3);
            callMethod(a, 1, "o", "m").op(kActTypeOf).trace();
            newObject(a, "o2");
            a.getVariable("o2").pushString("v").pushString("kept").op(kActSetMember);
            a.getVariable("o2").pushString("drop").getVariable("drop").op(kActSetMember);
            callMethod(a, 0, "o2", "drop").trace();
            a.getVariable("o2").trace();
        }
        cases.push_back({"a method removed or replaced during the call",
                         a,
                         {"first1", "second2", "undefined", "kept", "0", "first1", "second2",
                          "undefined", "kept", "0", "first1", "second2", "undefined", "kept",
                          "0"}});
    }
    {
        // Method calls from a with block and a tellTarget, a method telling a target and
        // returning inside it, and one returning from a with block on this (the timeline,
        // which has no v).
        ActionBuilder told;
        told.setTarget("/").getVariable("a").pushInteger(1).op(kActAdd2).op(kActReturn);
        ActionBuilder withThis;
        withThis.getVariable("v").getVariable("a").op(kActAdd2).op(kActReturn);
        ActionBuilder inThis;
        inThis.pushString("this").op(kActGetVariable).with(withThis);
        inThis.pushString("not reached").op(kActReturn);
        ActionBuilder within;
        within.pushString("w");
        callMethod(within, 1, "o", "join").trace();
        ActionBuilder a;
        newObject(a, "o");
        a.getVariable("o").pushString("v").pushString("v").op(kActSetMember);
        setMethod(a, "o", "join", {"a", "b"}, joinBody());
        setMethod(a, "o", "told", {"a"}, told);
        setMethod(a, "o", "inThis", {"a"}, inThis);
        for (int round = 0; round < 3; ++round) {
            a.pushString("_root").with(within);
            a.setTarget("/").pushString("t");
            callMethod(a, 1, "o", "join").trace().setTarget("");
            a.pushInteger(1);
            callMethod(a, 1, "o", "told").trace();
            a.pushInteger(2);
            callMethod(a, 1, "o", "inThis").trace();
        }
        a.pushString("end").trace();
        cases.push_back({"method calls from with blocks and tellTargets",
                         a,
                         {"w|", "t|", "2", "2", "w|", "t|", "2", "2", "w|", "t|", "2", "2",
                          "end"}});
    }
    {
        // The kid's frame defines who(a) = _name + " " + a and calls this.who; the first frame
        // then calls kid.who and named(a) = _name + "/" + a + targetPath(this), a function of
        // its own set as the kid's method: it runs on the kid's timeline.
        ActionBuilder who;
        who.getVariable("_name").pushString(" ").op(kActAdd2).getVariable("a").op(kActAdd2)
            .op(kActReturn);
        ActionBuilder kid;
        kid.defineFunction("who", {"a"}, who);
        for (int32_t n : {1, 2}) {
            kid.pushInteger(n);
            callMethod(kid, 1, "this", "who").trace();
        }
        ActionBuilder named;
        named.getVariable("_name").pushString("/").op(kActAdd2).getVariable("a").op(kActAdd2);
        named.pushString("this").op(kActGetVariable).op(kActTargetPath).op(kActAdd2)
            .op(kActReturn);
        ActionBuilder a;
        setMethod(a, "kid", "named", {"a"}, named);
        for (int32_t n : {3, 4}) {
            a.pushInteger(n);
            callMethod(a, 1, "kid", "who").trace();
            a.pushInteger(n);
            callMethod(a, 1, "kid", "named").trace();
        }
        cases.push_back({"methods of a clip",
                         a,
                         {"kid 1", "kid 2", "kid 3", "kid/3_level0.kid", "kid 4", "kid/4_level0.kid"},
                         kid});
    }
    {
        // The kid's frame calls this.zap, the second time to replace the kid by a copy at its
        // depth: the kid's list goes no further; the copy runs the same frame to its end.
        const ActionBuilder zap = zapBody();
        ActionBuilder kid;
        kid.defineFunction("zap", {"n"}, zap);
        for (int32_t n : {0, 0, 1}) {
            kid.pushInteger(n);
            callMethod(kid, 1, "this", "zap").trace();
        }
        kid.pushString("kid after").trace();
        ActionBuilder a;
        a.getVariable("copy").op(kActTargetPath).trace();
        cases.push_back({"the caller's clip replaced during a method call",
                         a,
                         {"zapped0", "zapped0", "_level0.copy", "zapped0", "zapped0", "zapped1",
                          "kid after"},
                         kid});
    }
    {
        // The first frame calls k.zap, k naming the kid: the third call replaces the kid (the
        // method's own clip) by a copy, which ends the body's list with no result (an empty
        // trace); k then names nothing, its calls yield undefined. The kid and its copy each
        // trace "kid" when their frame runs.
        const ActionBuilder zap = zapBody();
        ActionBuilder a;
        a.pushString("k").getVariable("kid").op(kActSetVariable);
        setMethod(a, "kid", "zap", {"n"}, zap);
        for (int32_t n : {0, 0, 1, 0, 0}) {
            a.pushInteger(n);
            callMethod(a, 1, "k", "zap").trace();
        }
        a.getVariable("copy").op(kActTargetPath).trace();
        a.pushString("root after").trace();
        cases.push_back({"a method's clip replaced during the call",
                         a,
                         {"kid", "zapped0", "zapped0", "", "", "", "_level0.copy", "root after",
                          "kid"},
                         traced("kid")});
    }
}

// Constructions by user functions (each made often enough to run both ways).
void addConstructorCases(std::vector<Case>& cases) {
    // P(a, b) { this.a = a; this.b = b }
    ActionBuilder pair;
    pair.pushString("this").op(kActGetVariable).pushString("a").getVariable("a").op(kActSetMember);
    pair.pushString("this").op(kActGetVariable).pushString("b").getVariable("b").op(kActSetMember);
    // Traces made.a + "," + made.b of the object left on the stack (names are one in any case:
    // "p" would be P).
    auto tracePair = [](ActionBuilder& a) {
        a.pushString("made").op(kActStackSwap).op(kActSetVariable);
        a.getVariable("made").pushString("a").op(kActGetMember).pushString(",").op(kActAdd2);
        a.getVariable("made").pushString("b").op(kActGetMember).op(kActAdd2).trace();
    };
    {
        // new P(n, "x"); R(a) { this.v = a; return "returned" + a } leaves its result above the
        // new object; E() { this.v = 1; End } leaves undefined above it.
        ActionBuilder returns;
        returns.pushString("this").op(kActGetVariable).pushString("v").getVariable("a")
            .op(kActSetMember);
        returns.pushString("returned").getVariable("a").op(kActAdd2).op(kActReturn);
        ActionBuilder ends;
        ends.pushString("this").op(kActGetVariable).pushString("v").pushInteger(1)
            .op(kActSetMember).op(kActEnd);
        ActionBuilder a;
        a.defineFunction("P", {"a", "b"}, pair).defineFunction("R", {"a"}, returns);
        a.defineFunction("E", {}, ends);
        for (int32_t n : {1, 2, 3}) {
            a.pushString("x").pushInteger(n).pushInteger(2).pushString("P").op(kActNewObject);
            tracePair(a);
            a.pushInteger(n).pushInteger(1).pushString("R").op(kActNewObject).trace();
            a.pushString("v").op(kActGetMember).trace();
            a.pushInteger(0).pushString("E").op(kActNewObject).op(kActTypeOf).trace();
            a.pushString("v").op(kActGetMember).trace();
        }
        cases.push_back({"constructors",
                         a,
                         {"1,x", "returned1", "1", "undefined", "1", "2,x", "returned2", "2",
                          "undefined", "1", "3,x", "returned3", "3", "undefined", "1"}});
    }
    {
        // The argument counts of calls, and more arguments than a call holds in place.
        ActionBuilder a;
        a.defineFunction("P", {"a", "b"}, pair);
        for (int round = 0; round < 2; ++round) {
            a.pushString("y").pushString("x").pushFloat(0x40000000u).pushString("P")
                .op(kActNewObject);
            tracePair(a);
            a.pushString("y").pushString("x").pushString("2").pushString("P").op(kActNewObject);
            tracePair(a);
            a.op(kActPop).op(kActPop);
            a.pushString("y").pushString("x").pushInteger(9).pushString("P").op(kActNewObject);
            tracePair(a);
            a.pushString("x").pushInteger(-1).pushString("P").op(kActNewObject);
            tracePair(a);
            a.op(kActPop);
            for (int32_t k = 0; k < 10; ++k) a.pushInteger(k);
            a.pushInteger(10).pushString("P").op(kActNewObject);
            tracePair(a);
            a.pushString("x").pushInteger(1).pushString("P").op(kActNewObject);
            tracePair(a);
        }
        cases.push_back({"constructor argument counts",
                         a,
                         {"x,y", ",", "x,y", ",", "9,8", "x,", "x,y", ",", "x,y", ",", "9,8",
                          "x,"}});
    }
    {
        // A constructor replacing itself (Q() { this.v = "q"; Q = 0 }), a number, a missing
        // name and a native constructor; a construction inside a with block, and one inside
        // a constructor (outer(a) { this.inner = new P(a, "in") }).
        ActionBuilder replaces;
        replaces.pushString("this").op(kActGetVariable).pushString("v").pushString("q")
            .op(kActSetMember);
        replaces.pushString("Q").pushInteger(0).op(kActSetVariable);
        ActionBuilder outer;
        outer.pushString("this").op(kActGetVariable).pushString("inner").pushString("in")
            .getVariable("a").pushInteger(2).pushString("P").op(kActNewObject).op(kActSetMember);
        ActionBuilder within;
        within.pushString("w").pushString("v").pushInteger(2).pushString("P").op(kActNewObject);
        tracePair(within);
        ActionBuilder a;
        a.defineFunction("P", {"a", "b"}, pair).defineFunction("outer", {"a"}, outer);
        a.pushString("n").pushInteger(3).op(kActSetVariable);
        newObject(a, "o");
        for (int round = 0; round < 3; ++round) {
            a.defineFunction("Q", {}, replaces);
            for (int k = 0; k < 2; ++k) {
                a.pushInteger(0).pushString("Q").op(kActNewObject).pushString("v")
                    .op(kActGetMember).trace();
            }
            a.pushInteger(0).pushString("n").op(kActNewObject).op(kActTypeOf).trace();
            a.pushInteger(0).pushString("missing").op(kActNewObject).op(kActTypeOf).trace();
            a.pushString("abc").pushInteger(1).pushString("String").op(kActNewObject).trace();
            a.pushString("o").with(within);
            a.pushInteger(round).pushInteger(1).pushString("outer").op(kActNewObject)
                .pushString("inner").op(kActGetMember);
            tracePair(a);
        }
        cases.push_back({"constructors replaced, not functions, nested",
                         a,
                         {"q", "", "undefined", "undefined", "abc", "v,w", "0,in", "q", "",
                          "undefined", "undefined", "abc", "v,w", "1,in", "q", "", "undefined",
                          "undefined", "abc", "v,w", "2,in"}});
    }
}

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
        // mark(a) { if (a == 2) arguments.seen_after_all = a; return typeof seen_after_all + a }:
        // only the second call changes its activation object (by a name that sorts after the
        // others), which the third call must not inherit.
        ActionBuilder mark;
        mark.getVariable("a").pushInteger(2).op(kActEquals2).op(kActNot).ifTrue("read");
        mark.getVariable("arguments").pushString("seen_after_all").getVariable("a")
            .op(kActSetMember);
        mark.label("read").getVariable("seen_after_all").op(kActTypeOf).getVariable("a").op(kActAdd2)
            .op(kActReturn);
        ActionBuilder a;
        a.defineFunction("mark", {"a"}, mark);
        traceCalls(a, "mark", {1, 2, 3, 4});
        cases.push_back({"an activation object changed by one call of several",
                         a,
                         {"undefined1", "number2", "undefined3", "undefined4"}});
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
    {
        // The count and the arguments as the stack has them: a fixed count, a text count (no
        // arguments, the values stay), a count past the stack's values, a negative one, more
        // arguments than parameters (texts left over), fewer, and none for a function
        // without parameters.
        ActionBuilder seven;
        seven.pushInteger(7).op(kActReturn);
        ActionBuilder a;
        a.defineFunction("join", {"a", "b"}, joinBody()).defineFunction("seven", {}, seven);
        a.pushString("y").pushString("x").pushFloat(0x40000000u).pushString("join")
            .op(kActCallFunction).trace();
        a.pushString("y").pushString("x").pushString("2").pushString("join")
            .op(kActCallFunction).trace();
        a.op(kActPop).op(kActPop);
        a.pushString("y").pushString("x").pushInteger(9).pushString("join")
            .op(kActCallFunction).trace();
        a.pushString("x").pushInteger(-1).pushString("join").op(kActCallFunction).trace()
            .op(kActPop);
        a.pushString("left").pushString("over").pushString("y").pushString("x");
        call(a, 4, "join").trace();
        a.pushString("x");
        call(a, 1, "join").trace();
        a.pushString("b").pushString("a");
        call(a, 2, "seven").trace();
        cases.push_back({"argument counts",
                         a,
                         {"x|y", "|", "x|y", "|", "x|y", "x|", "7"}});
    }
    {
        // Only a name on the stack (no count), a name made by the script, a global function
        // and a variable holding no function.
        ActionBuilder a;
        a.defineFunction("join", {"a", "b"}, joinBody());
        a.pushString("join").op(kActCallFunction).trace();
        a.pushString("q").pushString("p").pushInteger(2).pushString("jo").pushString("in")
            .op(kActStringAdd).op(kActCallFunction).trace();
        a.pushString("p").pushInteger(1).pushString("isNaN").op(kActCallFunction).trace();
        a.pushString("n").pushInteger(3).op(kActSetVariable);
        a.pushInteger(0).pushString("n").op(kActCallFunction).op(kActTypeOf).trace();
        cases.push_back({"calls of other names",
                         a,
                         {"|", "p|q", "true", "undefined"}});
    }
    {
        // Calls from a with block and a tellTarget, and a function whose body tells a target
        // and returns inside it.
        ActionBuilder told;
        told.setTarget("/").getVariable("a").pushInteger(1).op(kActAdd2).op(kActReturn);
        ActionBuilder within;
        within.pushString("w").pushInteger(1).pushString("join").op(kActCallFunction).trace();
        ActionBuilder a;
        a.defineFunction("join", {"a", "b"}, joinBody()).defineFunction("told", {"a"}, told);
        for (int round = 0; round < 2; ++round) {
            a.pushString("_root").with(within);
            a.setTarget("/").pushString("t").pushInteger(1).pushString("join")
                .op(kActCallFunction).trace().setTarget("");
            traceCalls(a, "told", {1});
        }
        a.pushString("end").trace();
        cases.push_back({"calls from with blocks and tellTargets",
                         a,
                         {"w|", "t|", "2", "w|", "t|", "2", "end"}});
    }
    {
        // f(a) { trace(typeof y); var y = a; return y }: each call has locals of its own.
        ActionBuilder f;
        f.getVariable("y").op(kActTypeOf).trace();
        f.pushString("y").getVariable("a").op(kActDefineLocal).getVariable("y").op(kActReturn);
        ActionBuilder a;
        a.defineFunction("f", {"a"}, f);
        traceCalls(a, "f", {1, 2});
        a.getVariable("y").op(kActTypeOf).trace();
        cases.push_back({"locals of each call", a, {"undefined", "1", "undefined", "2", "undefined"}});
    }
    {
        // A body with a constant pool of its own, called from a list with another: each list
        // reads its own after the call.
        ActionBuilder f;
        f.constantPool({"in body"}).pushConstant(0).trace().getVariable("a").op(kActReturn);
        ActionBuilder a;
        a.constantPool({"in caller", "f"});
        a.defineFunction("f", {"a"}, f);
        for (int32_t n : {1, 2}) {
            a.pushInteger(n).pushInteger(1).pushConstant(1).op(kActCallFunction).trace();
            a.pushConstant(0).trace();
        }
        cases.push_back({"constant pools of the body and the caller",
                         a,
                         {"in body", "1", "in caller", "in body", "2", "in caller"}});
    }
    {
        // outer(n) { inner(n) }: a call as the body's last action; the body then yields
        // undefined and inner's result stays on the stack.
        ActionBuilder inner;
        inner.getVariable("n").pushInteger(2).op(kActMultiply).op(kActReturn);
        ActionBuilder outer;
        outer.getVariable("n");
        call(outer, 1, "inner");
        ActionBuilder a;
        a.defineFunction("inner", {"n"}, inner).defineFunction("outer", {"n"}, outer);
        traceCalls(a, "outer", {3, 4});
        a.trace().trace();
        cases.push_back({"a call ending a body", a, {"", "", "8", "6"}});
    }
    {
        // The kid's frame calls a function of its own, the second time to replace the kid by a
        // copy at its depth: the kid's list goes no further. The copy then runs the same frame,
        // where the kid to copy is gone: its list runs to the end.
        const ActionBuilder zap = zapBody();
        ActionBuilder kid;
        kid.defineFunction("zap", {"n"}, zap);
        traceCalls(kid, "zap", {0, 1});
        kid.pushString("kid after").trace();
        ActionBuilder a;
        a.getVariable("copy").op(kActTargetPath).trace();
        cases.push_back({"the caller's clip replaced during the call",
                         a,
                         {"zapped0", "_level0.copy", "zapped0", "zapped1", "kid after"},
                         kid});
    }
    addMethodCases(cases);
    addConstructorCases(cases);
    return cases;
}

constexpr uint16_t kSpriteId = 7;

// The case's list in the first frame, "next frame" traced in the second; with a kid, the kid
// is placed before the first frame's actions.
Bytes caseImage(const Case& c) {
    if (c.kid.size() == 0) return movieWithActions({c.list, traced("next frame")});
    MovieBuilder sprite;
    sprite.tag(kDoAction, c.kid.doAction()).showFrame();
    MovieBuilder movie;
    movie.tag(kDefineSprite, spriteBody(kSpriteId, sprite));
    movie.tag(kPlaceObject2, placeObject2(Place(1).id(kSpriteId).name("kid")));
    movie.tag(kDoAction, c.list.doAction()).showFrame();
    movie.tag(kDoAction, traced("next frame").doAction()).showFrame();
    return movie.build();
}

}  // namespace

TEST(InterpreterCalls, CallsRunAlikeDecodedAndFromBytes) {
    for (Case& c : callCases()) {
        const Bytes image = caseImage(c);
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
        const Bytes image = caseImage(c);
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
