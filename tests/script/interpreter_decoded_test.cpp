// A list runs alike from its decoded form and from its bytes: the same traces, the same count
// of actions in every run, the same values left on the stack, also for hostile lists (jumps
// into a record's middle or out of the list, records running past the list, truncated
// operands) and at the exact action where a run limit cuts it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/player.h"
#include "engine/graphics/edit_text.h"
#include "engine/script/atoms.h"
#include "engine/script/decoded_actions.h"
#include "tests/script/decoded_runs.h"
#include "tests/script/interpreter_harness.h"
#include "tests/script/random_actions.h"
#include "tests/support/place_builder.h"
#include "tests/support/player_fixture.h"
#include "tests/support/text_builder.h"

using fixture::ActionBuilder;
using namespace fixture;
using namespace scripttest;

namespace {

void expectAlike(const std::vector<ActionBuilder>& frames, Limits limits, const std::string& name,
                 int ticks = 2) {
    const Bytes image = movieWithActions(frames);
    Outcome bytes = play(image, false, limits, ticks);
    Outcome decoded = play(image, true, limits, ticks);
    EXPECT_EQ(decoded.lines, bytes.lines) << name;
    EXPECT_EQ(decoded.actionsPerRun, bytes.actionsPerRun) << name;
    EXPECT_EQ(decoded.stackTop, bytes.stackTop) << name;
    EXPECT_EQ(decoded.depth, bytes.depth) << name;
}

ActionBuilder traced(const char* text) {
    ActionBuilder a;
    a.pushString(text).trace();
    return a;
}

// i counts up in a loop that runs until a limit cuts it; the second frame traces how far it
// got.
ActionBuilder countingLoop(bool withPool) {
    ActionBuilder a;
    if (withPool) a.constantPool({"i", "s"});
    a.pushString("i").pushInteger(0).op(kActSetVariable);
    a.label("top");
    a.pushString("i").getVariable("i").pushInteger(1).op(kActAdd2).op(kActSetVariable);
    // The loop's test: Less2, Not and If, which the loop takes at once when it can.
    a.getVariable("i").pushInteger(100000000).op(kActLess2).op(kActNot).ifTrue("done");
    // Three values in one Push: the two past the first are charged.
    a.action(kActPush, {7, 1, 0, 0, 0, 7, 2, 0, 0, 0, 2}).op(kActPop).op(kActPop).op(kActPop);
    if (withPool) a.pushConstant(1).pushConstant(7).op(kActPop).op(kActPop);
    a.pushRegister(0).pushInteger(3).op(kActMultiply).storeRegister(0).op(kActPop);
    a.jump("top");
    a.label("done");
    return a;
}

ActionBuilder traceVariable(const char* name) {
    ActionBuilder a;
    a.getVariable(name).trace().op(kActStop);
    return a;
}

// Pushes one value of the kinds a run of register arithmetic meets.
using PushValue = void (*)(ActionBuilder&);
struct Operand {
    const char* name;
    PushValue push;
};
const Operand kOperands[] = {
    {"integer", [](ActionBuilder& a) { a.pushInteger(7); }},
    {"negative", [](ActionBuilder& a) { a.pushInteger(-3); }},
    {"zero", [](ActionBuilder& a) { a.pushInteger(0); }},
    {"near the top", [](ActionBuilder& a) { a.pushInteger(0x7FFFFFF0); }},
    {"near the bottom", [](ActionBuilder& a) { a.pushInteger(-0x7FFFFFF0); }},
    {"half the top", [](ActionBuilder& a) { a.pushInteger(0x40000000); }},  // twice: an infinity
    {"fixed", [](ActionBuilder& a) { a.pushFloat(0x3FC00000u); }},          // 1.5
    {"large fixed", [](ActionBuilder& a) { a.pushFloat(0x46FFFE00u); }},    // 32767
    {"infinity", [](ActionBuilder& a) { a.pushDouble(0x7FF00000u, 0); }},
    {"string", [](ActionBuilder& a) { a.pushString("12"); }},
    {"boolean", [](ActionBuilder& a) { a.pushBoolean(true); }},
    {"undefined", [](ActionBuilder& a) { a.pushUndefined(); }},
    {"object", [](ActionBuilder& a) {
         a.pushInteger(0).pushString("Object").op(kActNewObject);
     }},
};

// Register arithmetic in the shapes compiled loops take: two or three pushes and one or two
// operations, the result left on the stack, or stored in a register and popped, or a comparison
// deciding a branch; an operation on values already on the stack stored in a register; a Jump
// after a store. Each shape runs three times round a loop.
ActionBuilder registerRuns(const Operand& left, const Operand& right, uint8_t operation) {
    ActionBuilder a;
    left.push(a);
    a.storeRegister(0).op(kActPop);
    right.push(a);
    a.storeRegister(1).op(kActPop);
    a.pushString("a");
    left.push(a);
    a.op(kActSetVariable).pushString("b");
    right.push(a);
    a.op(kActSetVariable);
    a.pushString("n").pushInteger(0).op(kActSetVariable);
    // Registers holding a text and an object before the first stores into them.
    a.pushString("x").pushInteger(1).op(kActAdd2).storeRegister(2).op(kActPop);
    a.pushInteger(0).pushString("Object").op(kActNewObject).storeRegister(3).op(kActPop);
    a.label("top");
    a.pushRegister(0).pushRegister(1).op(operation).trace();
    a.pushRegister(1).pushInteger(3).op(operation).storeRegister(2).op(kActPop);
    a.pushRegister(2).trace();
    a.pushRegister(0).pushRegister(1).pushInteger(2).op(kActMultiply).op(operation);
    a.storeRegister(3).op(kActPop).pushRegister(3).trace();
    a.pushRegister(0).pushRegister(1).pushInteger(2).op(kActMultiply).op(operation).trace();
    a.pushRegister(1).pushRegister(0).pushRegister(1).op(operation).op(kActAdd2).trace();
    a.getVariable("a").getVariable("b").op(operation).storeRegister(2).op(kActPop);
    a.pushRegister(2).trace();
    a.pushRegister(1).pushRegister(0).pushInteger(2).op(kActSubtract).op(kActLess2).op(kActNot);
    a.ifTrue("skip3").pushString("less than less two").trace();
    a.label("skip3");
    a.pushRegister(1).pushRegister(0).op(kActLess2).op(kActNot).ifTrue("skip");
    a.pushString("less").trace();
    a.label("skip");
    // A store into the register that held an object or a string.
    a.pushRegister(0).pushInteger(1).op(operation).storeRegister(0).op(kActPop);
    a.getVariable("n").pushInteger(1).op(kActAdd2).setVariable("n");
    a.getVariable("n").pushInteger(3).op(kActLess2).op(kActNot).ifTrue("done");
    a.pushRegister(1).pushInteger(1).op(kActAdd2).storeRegister(1).op(kActPop).jump("top");
    a.label("done");
    a.pushRegister(0).trace().pushRegister(1).trace();
    return a;
}

// A name pushed as a string, or as its index in the pool ["a", "b", "c", "n", "_root.c"].
ActionBuilder& pushName(ActionBuilder& a, bool pool, const char* name) {
    if (!pool) return a.pushString(name);
    const std::string names[] = {"a", "b", "c", "n", "_root.c"};
    for (uint16_t k = 0; k < 5; ++k)
        if (names[k] == name) return a.pushConstant(k);
    return a.pushString(name);
}

ActionBuilder& readName(ActionBuilder& a, bool pool, const char* name) {
    return pushName(a, pool, name).op(kActGetVariable);
}

// Arithmetic on variables in the shapes compiled loops take: a name pushed, two or three values
// read from variables or pushed, one or two operations and SetVariable of the name; the same
// left on the stack or deciding a branch. Variables that are missing, named by a path or by a
// pool index past the pool, or hold a text or an object are met too. Each shape runs three
// times round a loop.
ActionBuilder variableRuns(const Operand& left, const Operand& right, uint8_t operation, bool pool) {
    ActionBuilder a;
    if (pool) a.constantPool({"a", "b", "c", "n", "_root.c"});
    pushName(a, pool, "a");
    left.push(a);
    a.op(kActSetVariable);
    pushName(a, pool, "b");
    right.push(a);
    a.op(kActSetVariable);
    // c holds a text made at run time, then an object, before the steps store numbers in it.
    pushName(a, pool, "c").pushString("x").pushInteger(1).op(kActAdd2).op(kActSetVariable);
    // Found once, so remembered: the first round's steps find them in place.
    for (const char* name : {"a", "b", "c"}) readName(a, pool, name).op(kActPop);
    pushName(a, pool, "n").pushInteger(0).op(kActSetVariable);
    a.label("top");
    pushName(a, pool, "c");
    readName(a, pool, "a");
    readName(a, pool, "b").op(operation).op(kActSetVariable);
    readName(a, pool, "c").trace();
    pushName(a, pool, "c").pushInteger(0).pushString("Object").op(kActNewObject).op(kActSetVariable);
    pushName(a, pool, "c");
    readName(a, pool, "a");
    readName(a, pool, "b").pushInteger(2).op(kActMultiply).op(operation).op(kActSetVariable);
    readName(a, pool, "c").trace();
    readName(a, pool, "a");
    readName(a, pool, "b").op(operation).trace();
    readName(a, pool, "b");
    readName(a, pool, "a").op(kActLess2).op(kActNot).ifTrue("skip");
    a.pushString("less").trace();
    a.label("skip");
    // A variable never set, one named by a path, a pool index past the pool.
    pushName(a, pool, "c");
    readName(a, pool, "d");
    readName(a, pool, "a").op(operation).op(kActSetVariable);
    readName(a, pool, "c").trace();
    pushName(a, pool, "_root.c");
    readName(a, pool, "a");
    readName(a, pool, "_root.c").op(operation).op(kActSetVariable);
    readName(a, pool, "c").trace();
    a.pushConstant(9);
    readName(a, pool, "a").pushInteger(1).op(operation).op(kActSetVariable);
    // The variable set is one of the values read.
    pushName(a, pool, "a");
    readName(a, pool, "a").pushInteger(1).op(operation).op(kActSetVariable);
    pushName(a, pool, "n");
    readName(a, pool, "n").pushInteger(1).op(kActAdd2).op(kActSetVariable);
    readName(a, pool, "n").pushInteger(3).op(kActLess2).op(kActNot).ifTrue("done");
    a.jump("top");
    a.label("done");
    readName(a, pool, "a").trace();
    readName(a, pool, "b").trace();
    return a;
}

// obj.member pushed and read: the object read from a variable, the member's name pushed.
ActionBuilder& readMember(ActionBuilder& a, bool pool, const char* object, const char* member) {
    return readName(a, pool, object).pushString(member).op(kActGetMember);
}

ActionBuilder& pushMemberTarget(ActionBuilder& a, bool pool, const char* object, const char* member) {
    return readName(a, pool, object).pushString(member);
}

// The same shapes on members of objects: o.c = o.a op o.b and the like, with members that are
// missing, that hold a text or an object, named __proto__, of an array, of a clip and of a
// value that is not an object.
ActionBuilder memberRuns(const Operand& left, const Operand& right, uint8_t operation, bool pool) {
    ActionBuilder a;
    if (pool) a.constantPool({"a", "b", "c", "n", "_root.c"});
    pushName(a, pool, "a").pushInteger(0).pushString("Object").op(kActNewObject).op(kActSetVariable);
    pushMemberTarget(a, pool, "a", "x");
    left.push(a);
    a.op(kActSetMember);
    pushMemberTarget(a, pool, "a", "y");
    right.push(a);
    a.op(kActSetMember);
    pushMemberTarget(a, pool, "a", "z").pushString("x").pushInteger(1).op(kActAdd2).op(kActSetMember);
    pushName(a, pool, "b").pushInteger(3).pushInteger(2).pushInteger(2).pushString("Array")
        .op(kActNewObject).op(kActSetVariable);
    pushName(a, pool, "c").pushString("_root").op(kActGetVariable).op(kActSetVariable);
    pushName(a, pool, "n").pushInteger(0).op(kActSetVariable);
    for (const char* member : {"x", "y", "z"}) readMember(a, pool, "a", member).op(kActPop);
    a.label("top");
    pushMemberTarget(a, pool, "a", "z");
    readMember(a, pool, "a", "x");
    readMember(a, pool, "a", "y").op(operation).op(kActSetMember);
    readMember(a, pool, "a", "z").trace();
    pushMemberTarget(a, pool, "a", "z").pushInteger(0).pushString("Object").op(kActNewObject)
        .op(kActSetMember);
    pushMemberTarget(a, pool, "a", "z");
    readMember(a, pool, "a", "x");
    readMember(a, pool, "a", "y").pushInteger(2).op(kActMultiply).op(operation).op(kActSetMember);
    readMember(a, pool, "a", "z").trace();
    readMember(a, pool, "a", "x");
    readName(a, pool, "n").op(operation).trace();
    readMember(a, pool, "a", "y");
    readMember(a, pool, "a", "x").op(kActLess2).op(kActNot).ifTrue("skip");
    a.pushString("less").trace();
    a.label("skip");
    // A member never set, __proto__, an array's length, a clip's and a number's member.
    pushName(a, pool, "v");
    readMember(a, pool, "a", "w");
    readMember(a, pool, "a", "x").op(operation).op(kActSetVariable);
    readName(a, pool, "v").trace();
    pushMemberTarget(a, pool, "a", "__proto__");
    readMember(a, pool, "a", "x").pushInteger(1).op(operation).op(kActSetMember);
    readMember(a, pool, "a", "__proto__").trace();
    readMember(a, pool, "a", "toString").op(kActTypeOf).trace();  // inherited through __proto__
    pushMemberTarget(a, pool, "c", "_x");
    readMember(a, pool, "b", "length");
    readMember(a, pool, "c", "_x").op(operation).op(kActSetMember);
    readMember(a, pool, "c", "_x").trace();
    readMember(a, pool, "b", "1");
    readMember(a, pool, "b", "length").op(operation).trace();
    pushMemberTarget(a, pool, "v", "x");
    readMember(a, pool, "v", "x").pushInteger(1).op(operation).op(kActSetMember);
    // The member set is one of the values read.
    pushMemberTarget(a, pool, "a", "x");
    readMember(a, pool, "a", "x").pushInteger(1).op(operation).op(kActSetMember);
    pushName(a, pool, "n");
    readName(a, pool, "n").pushInteger(1).op(kActAdd2).op(kActSetVariable);
    readName(a, pool, "n").pushInteger(3).op(kActLess2).op(kActNot).ifTrue("done");
    a.jump("top");
    a.label("done");
    readMember(a, pool, "a", "x").trace();
    readMember(a, pool, "a", "y").trace();
    return a;
}

// The same steps where the first set searched is a function's locals or activation, and
// inside a with block (whose frame reads variables through its target first).
ActionBuilder variableFrames() {
    ActionBuilder body;
    body.pushString("x").pushInteger(5).op(kActDefineLocal);
    body.pushString("x").getVariable("x").getVariable("p").op(kActAdd2).op(kActSetVariable);
    body.pushString("p").getVariable("p").pushInteger(2).op(kActMultiply).op(kActSetVariable);
    body.getVariable("x").getVariable("p").op(kActAdd2).op(kActReturn);
    ActionBuilder params;
    params.pushString("p").getVariable("p").getVariable("q").op(kActSubtract).op(kActSetVariable);
    params.getVariable("p").op(kActReturn);
    ActionBuilder inner;
    inner.pushString("v").getVariable("v").pushInteger(1).op(kActAdd2).op(kActSetVariable);
    inner.getVariable("v").trace();
    ActionBuilder a;
    a.defineFunction("f", {"p"}, body).defineFunction("g", {"p", "q"}, params);
    a.pushString("v").pushInteger(1).op(kActSetVariable);
    a.pushInteger(4).pushInteger(1).pushString("f").op(kActCallFunction).trace();
    a.pushInteger(3).pushInteger(10).pushInteger(2).pushString("g").op(kActCallFunction).trace();
    a.pushString("o").pushInteger(0).pushString("Object").op(kActNewObject).op(kActSetVariable);
    a.getVariable("o").with(inner);
    a.getVariable("v").trace();
    return a;
}

}  // namespace

TEST(InterpreterDecoded, HostileRecordsRunAsTheirBytesDo) {
    struct Case {
        const char* name;
        ActionBuilder list;
    };
    std::vector<Case> cases;
    {
        // The jump lands on the second byte of the pushed integer, whose bytes are actions:
        // PushDuplicate, Trace, Pop, End.
        ActionBuilder a;
        a.pushString("mid").jumpBy(4).raw({0x96, 5, 0, 7, 0x4C, 0x26, 0x17, 0x00});
        a.pushString("after").trace();
        cases.push_back({"jump into a record", a});
    }
    {
        ActionBuilder a;
        a.pushString("x").trace().jumpBy(-200).pushString("never").trace();
        cases.push_back({"jump before the list", a});
        ActionBuilder b;
        b.pushBoolean(true).ifBy(3000).pushString("never").trace();
        cases.push_back({"branch past the list", b});
        ActionBuilder c;
        c.pushBoolean(false).ifBy(3000).pushString("fell through").trace();
        cases.push_back({"branch not taken past the list", c});
    }
    {
        ActionBuilder a;
        a.pushString("before").trace().raw({0x96, 0x10, 0x00, 0x07});
        cases.push_back({"record running past the list", a});
        ActionBuilder b;
        b.pushString("kept").action(kActPush, {7, 5, 0, 0, 0, 0, 'a', 'b'}).trace().trace();
        cases.push_back({"push with a truncated string", b});
        ActionBuilder c;
        c.action(kActPush, {0x0F, 4, 9, 7, 4, 0, 0, 0, 0x1F}).trace().trace();
        cases.push_back({"push of unknown types and a register past the last", c});
        ActionBuilder d;
        d.pushInteger(1).action(kActStoreRegister, {}).pushRegister(0).trace();
        cases.push_back({"store register without its operand", d});
    }
    {
        // A skipped definition: the function's body runs as actions of the list.
        ActionBuilder body = traced("body");
        ActionBuilder a;
        a.waitForFrame(500, 1).defineFunction("f", {}, body).pushString("after").trace();
        cases.push_back({"skipped function definition", a});
        ActionBuilder b;
        b.setTarget("nowhere").pushString("skipped").trace().setTarget("");
        b.pushString("back").trace();
        cases.push_back({"tellTarget of a missing clip", b});
        ActionBuilder c;
        c.setTarget("nowhere").pushString("skipped").trace();
        cases.push_back({"tellTarget ending with the list", c});
    }
    {
        ActionBuilder add;
        add.getVariable("a").getVariable("b").op(kActAdd2).op(kActReturn);
        ActionBuilder a;
        a.constantPool({"n", "add"});
        a.defineFunction("add", {"a", "b"}, add);
        a.pushConstant(0).pushInteger(0).op(kActSetVariable);
        a.label("top");
        a.pushConstant(0).pushInteger(5).getVariable("n").pushInteger(2).pushConstant(1);
        a.op(kActCallFunction).op(kActSetVariable);
        a.getVariable("n").pushInteger(40).op(kActLess2).ifTrue("top");
        a.getVariable("n").trace().pushConstant(9).trace().pushConstant(1).trace();
        ActionBuilder inner;
        inner.pushString("in with").trace().getVariable("_name").trace();
        a.pushString("_root").with(inner).pushString("after with").trace();
        cases.push_back({"calls, pools and a with block", a});
    }
    for (const Case& c : cases) expectAlike({c.list, traced("played on")}, Limits{}, c.name);
}

TEST(InterpreterDecoded, RunLimitsCutAtTheSameAction) {
    for (bool withPool : {false, true}) {
        // Every action of the first rounds, and some later.
        std::vector<uint32_t> limits{777u, 778u, 5000u};
        for (uint32_t limit = 1; limit <= 60; ++limit) limits.push_back(limit);
        for (uint32_t limit : limits) {
            expectAlike({countingLoop(withPool), traceVariable("i")}, Limits{limit},
                        "action limit " + std::to_string(limit) + (withPool ? " with pool" : ""));
        }
    }
    ActionBuilder grow;
    grow.pushString("abcdefgh").setVariable("s");
    grow.label("top").getVariable("s").getVariable("s").op(kActAdd2).setVariable("s").jump("top");
    for (uint64_t bytes : {0ull, 10ull, 100ull, 5000ull})
        expectAlike({grow, traceVariable("s")}, Limits{kMaxActionsPerRun, bytes},
                    "text limit " + std::to_string(bytes));
}

TEST(InterpreterDecoded, RandomListsRunAsTheirBytesDo) {
    Random r{0x9E3779B9u};
    for (int i = 0; i < 200; ++i) {
        ActionBuilder first = randomList(r);
        ActionBuilder second = randomList(r);
        expectAlike({first, second}, Limits{}, "random list " + std::to_string(i), 3);
        expectAlike({first, second}, Limits{20}, "random list with a low limit " + std::to_string(i), 3);
    }
}

TEST(InterpreterDecoded, ACachedListIsDecodedAfreshWhenItsBytesChange) {
    AtomTable atoms;
    DecodedCache cache;
    uint8_t list[] = {0x96, 5, 0, 7, 1, 0, 0, 0, 0x17, 0x00};
    const DecodedList* first = decodedList(cache, atoms, list, sizeof list);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->count, 4u);  // the push, the pop, the End and the list's end
    EXPECT_EQ(first->actions[0].op, DecodedOp::pushOne);
    EXPECT_EQ(decodedList(cache, atoms, list, sizeof list), first);
    // Another list loaded where the first was: a Pop, then the pushed bytes as actions.
    list[0] = 0x17;
    const DecodedList* second = decodedList(cache, atoms, list, sizeof list);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->actions[0].op, DecodedOp::pop);
    EXPECT_EQ(decodedIndexAt(*second, 8), -1);  // no record starts at the old Pop's place
    clearDecodedCache(cache);
    clearAtomTable(atoms);
}

TEST(InterpreterDecoded, RegisterArithmeticRunsAsItsRecordsDo) {
    const uint8_t operations[] = {kActAdd, kActSubtract, kActMultiply, kActAdd2, kActLess2,
                                  kActEquals2};
    for (uint8_t operation : operations)
        for (const Operand& left : kOperands)
            for (const Operand& right : kOperands)
                expectAlike({registerRuns(left, right, operation), traced("played on")}, Limits{},
                            std::string(left.name) + " " + right.name + " op " +
                                std::to_string(operation),
                            0);
    // Run limits falling inside every run of the loop.
    for (uint32_t limit = 1; limit <= 90; ++limit)
        for (uint8_t operation : {kActAdd2, kActLess2})
            expectAlike({registerRuns(kOperands[0], kOperands[4], operation),
                         traceVariable("n")},
                        Limits{limit}, "action limit " + std::to_string(limit), 1);
}

TEST(InterpreterDecoded, VariableArithmeticRunsAsItsRecordsDo) {
    const uint8_t operations[] = {kActAdd, kActSubtract, kActMultiply, kActAdd2, kActLess2,
                                  kActEquals2};
    struct Form {
        const char* name;
        ActionBuilder (*runs)(const Operand&, const Operand&, uint8_t, bool);
    };
    for (const Form& form : {Form{"variables", variableRuns}, Form{"members", memberRuns}})
        for (bool pool : {false, true})
            for (uint8_t operation : operations)
                for (const Operand& left : kOperands)
                    for (const Operand& right : kOperands)
                        if (!pool || operation == kActAdd2 || operation == kActLess2)
                            expectAlike({form.runs(left, right, operation, pool), traced("played on")},
                                        Limits{},
                                        std::string(form.name) + " " + left.name + " " + right.name +
                                            " op " + std::to_string(operation) +
                                            (pool ? " pooled" : ""),
                                        0);
    expectAlike({variableFrames(), traced("played on")}, Limits{}, "functions and with", 0);
    // Run limits falling inside every run of the loop.
    for (uint32_t limit = 1; limit <= 120; ++limit)
        for (bool pool : {false, true})
            for (auto runs : {variableRuns, memberRuns})
                expectAlike({runs(kOperands[0], kOperands[1], kActAdd2, pool), traceVariable("n")},
                            Limits{limit}, "action limit " + std::to_string(limit), 1);
}

TEST(InterpreterDecoded, AVariableShownInAFieldIsSetAsTheFieldShows) {
    // counter = counter + 1 three times, with a field showing counter.
    ActionBuilder a;
    a.pushString("counter").pushInteger(0).op(kActSetVariable);
    for (int i = 0; i < 3; ++i)
        a.pushString("counter").getVariable("counter").pushInteger(1).op(kActAdd2)
            .op(kActSetVariable);
    EditTextDefinition field;
    field.variable = "counter";
    MovieBuilder m;
    m.tag(kDefineEditText, defineEditText(2, field));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(2)));
    m.tag(kDoAction, a.doAction()).showFrame();
    const Bytes image = m.build();
    for (bool decoded : {false, true}) {
        MoviePlayer player(image, false);
        ASSERT_TRUE(player);
        player->script.decodeLists = decoded;
        startPlayer(player.get());
        DisplayNode* node = nodeAt(player.levelNode(), {1});
        ASSERT_TRUE(node && node->editText);
        std::string shown;
        for (int32_t i = 0; i < node->editText->length; ++i) shown += char(node->editText->text[i]);
        EXPECT_EQ(shown, "3") << (decoded ? "decoded" : "bytes");
    }
}
