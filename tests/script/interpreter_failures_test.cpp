// A run that runs out of memory ends, unwinds its frames and lets the movie play on.
#include <gtest/gtest.h>

#include "engine/script/object.h"
#include "tests/script/interpreter_harness.h"

using fixture::ActionBuilder;
using namespace fixture;
using namespace scripttest;

namespace {

// A native that reports memory running out, as any failed allocation of a run does.
bool exhaustMemory(ActionInterpreter& context, const AsValue&, int, AsValue*, AsValue&) {
    // The flag is raised inside f's call, two calls deep, so the abort has to end both the body
    // and the list that called it.
    context.aborted = true;
    return false;
}

struct TraceLog {
    std::vector<std::string> lines;
};

// The text is copied into a string, so the log does not depend on how long the pointer stays
// valid.
void collect(void* owner, const char* text) { static_cast<TraceLog*>(owner)->lines.emplace_back(text); }

}  // namespace

TEST(InterpreterFailures, AnAbortedRunUnwindsAndPlayingGoesOn) {
    ActionBuilder body;
    // Zero arguments, then the name, which resolves to the native set on the root below.
    body.pushInteger(0).pushString("boom").op(kActCallFunction);
    body.pushString("after boom").trace();
    ActionBuilder first;
    first.pushString("before").trace();
    first.defineFunction("f", {}, body);
    first.pushInteger(0).pushString("f").op(kActCallFunction);
    first.pushString("rest of list").trace();
    ActionBuilder second;
    second.pushString("frame two").trace().op(kActStop);
    Bytes image = movieWithActions({first, second});

    int32_t error = 0;
    SPlayer* player = createPlayer(image.data(), int32_t(image.size()), nullptr, &error);
    ASSERT_NE(player, nullptr);
    ActionInterpreter& script = player->script;
    AsObject* root = player->level0.root.scriptObject;
    ASSERT_NE(root, nullptr);
    AsObject* fn = makeObject(script.objects, kTagNativeFunction, nullptr);
    ASSERT_NE(fn, nullptr);
    fn->payload.native = exhaustMemory;
    // Set before startPlayer, because the first frame's list already calls boom.
    setOwnProperty(script.objects, root, "boom", makeObjectValue(kTagNativeFunction, fn));
    TraceLog out;
    script.traceSink = collect;
    script.traceOwner = &out;

    startPlayer(player);
    // Neither "after boom" nor "rest of list" is traced: the abort ends the calling list too, not
    // just f.
    EXPECT_EQ(out.lines, (Lines{"before"}));
    EXPECT_EQ(player->scriptRunning, 0);
    EXPECT_EQ(script.depth, 0);
    // The flag must be cleared again for the next frame's list to run.
    EXPECT_FALSE(script.aborted);
    postEvent(player, kEventTick, 0, 1);
    EXPECT_EQ(out.lines, (Lines{"before", "frame two"}));
    destroyPlayer(player);
}

TEST(InterpreterFailures, AnEndInsideAConstructorBodyPushesUndefinedAfterTheObject) {
    ActionBuilder body;
    body.end();
    ActionBuilder a;
    a.defineFunction("C", {}, body);
    a.pushInteger(0).pushString("C").op(kActNewObject);
    // The top of the stack is traced first: the undefined pushed last, then the object beneath it.
    a.op(kActTypeOf).trace().op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"undefined", "object"}));
}
