// A run's budget counts what its actions make the interpreter do: values pushed and popped,
// constants copied. A run cut by a limit gives up only the list it was in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/script/action_queue.h"
#include "engine/script/interpreter.h"
#include "engine/script/object.h"
#include "tests/script/interpreter_harness.h"
#include "tests/support/hostile_movies.h"

using namespace fixture;
using namespace scripttest;

namespace {

// One frame holding a DoAction tag per list, in order.
Bytes frameOfLists(const std::vector<ActionBuilder>& lists) {
    MovieBuilder movie;
    for (const ActionBuilder& list : lists) movie.tag(kDoAction, list.doAction());
    movie.showFrame();
    return movie.build();
}

std::unique_ptr<TracedPlayer> afterBadFrame(const Bytes& movie) {
    auto p = std::make_unique<TracedPlayer>(movie);
    p->tick();
    return p;
}

}  // namespace

TEST(InterpreterBudget, ACutRunGivesUpOnlyTheListItWasIn) {
    ActionBuilder loopInPlace;
    loopInPlace.pushString("A").trace().label("top").jump("top");
    ActionBuilder loopInFunction;
    ActionBuilder body;
    body.label("top").jump("top");
    loopInFunction.pushString("A").trace().defineFunction("spin", {}, body);
    loopInFunction.pushInteger(0).pushString("spin").op(kActCallFunction);
    for (const ActionBuilder* first : {&loopInPlace, &loopInFunction}) {
        ActionBuilder b, c;
        b.pushString("B").trace();
        c.pushString("C").trace();
        TracedPlayer p(frameOfLists({*first, b, c}));
        p.tick();
        EXPECT_EQ(p.lines, (Lines{"A", "B", "C"}));
        EXPECT_EQ(p.player->script.mainQueue.readCount, p.player->script.mainQueue.writeCount);
    }
}

TEST(InterpreterBudget, AConstantPoolCostsItsEntries) {
    auto p = afterBadFrame(constantPoolLoop(32000));
    EXPECT_EQ(p->lines, (Lines{"played on"}));
    // Some 31 rounds of 32,000 entries use up the budget.
    EXPECT_LT(p->player->script.actionsThisRun, 1000u);
}

TEST(InterpreterBudget, PushedValuesAndPoppedArgumentsCostAnActionEach) {
    // Push 30,000 values, then hand them all to one call: f(...) and fscommand2(...).
    for (uint8_t call : {uint8_t(kActCallFunction), uint8_t(kActFsCommand2)}) {
        auto p = afterBadFrame(bigCallLoop(call, 30000));
        EXPECT_EQ(p->lines, (Lines{"played on"}));
        EXPECT_LT(p->player->script.actionsThisRun, 1000u);
    }
}

TEST(InterpreterBudget, FunctionsShareThePoolTheyWereDefinedUnder) {
    std::vector<std::string> pool(32000, "k");
    ActionBuilder body;
    body.pushConstant16(31999).op(kActReturn);
    ActionBuilder a;
    a.constantPool(pool).defineFunction("f", {}, body).defineFunction("g", {}, body);
    a.constantPool({"fresh"});
    a.pushInteger(0).pushString("g").op(kActCallFunction).trace();
    TracedPlayer p(movieWithActions({a}));
    EXPECT_EQ(p.lines, (Lines{"k"}));
    AsObject* root = p.player->script.root;
    PropertyNode* f = findOwn(root, "f");
    PropertyNode* g = findOwn(root, "g");
    ASSERT_TRUE(f && g && f->value.object && g->value.object);
    const FunctionRecord* rf = f->value.object->payload.function;
    const FunctionRecord* rg = g->value.object->payload.function;
    EXPECT_EQ(rf->constantPool, rg->constantPool);
    EXPECT_EQ(rf->poolCount, 32000u);
}

TEST(InterpreterBudget, AnArrayHoldingItselfTwiceJoinsInBoundedWork) {
    // Each nested level writes a million separators: without a budget for the whole join
    // this would take 2^17 such levels.
    AsObjectList list;
    AsObject* array = makeObject(list, kTagArray, nullptr);
    ASSERT_NE(array, nullptr);
    retain(array);
    auto* elements = static_cast<ArrayElements*>(std::calloc(1, sizeof(ArrayElements)));
    elements->items = static_cast<ArrayElement*>(std::calloc(2, sizeof(ArrayElement)));
    elements->count = elements->capacity = 2;
    for (uint32_t i = 0; i < 2; ++i) {
        elements->items[i].index = int32_t(i);
        elements->items[i].value = makeObjectValue(kTagArray, array);
    }
    array->payload.elements = elements;
    setOwnProperty(list, array, "length", makeInteger(1 << 20));
    char* text = toText(makeObjectValue(kTagArray, array), 5);
    // Past the join's budget there is no text, as past the text limit.
    EXPECT_EQ(text, nullptr);
    freeText(text);
    // The elements held no references of their own: let them go before the list does.
    std::free(elements->items);
    elements->items = nullptr;
    elements->count = elements->capacity = 0;
    destroyObjectList(list);
}
