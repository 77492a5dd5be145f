// Script speed: a loop of arithmetic, clip property reads and writes, function calls and
// text concatenation, and a loop of Math calls, string methods and array pushes and pops, run
// as the first frame's actions; reported as actions per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/core/player.h"
#include "engine/script/clip.h"
#include "tests/support/action_builder.h"
#include "tests/support/movie_builder.h"

namespace {

using fixture::ActionBuilder;

constexpr int32_t kIterations = 5000;

// for (i = 0; i < kIterations; i++) {
//     x = i * 3 + 7 - i / 2;  _x = x % 100;  y = getProperty("", _x) + 1;
//     z = twice(i, y) (withCalls) or z = (i + y) * 2;  s = "v" + i;  n = n + s.length;
// }
// trace(n)
ActionBuilder loopBody(bool withCalls) {
    ActionBuilder twice;
    twice.getVariable("a").getVariable("b").op(fixture::kActAdd2).pushInteger(2)
        .op(fixture::kActMultiply).op(fixture::kActReturn);

    ActionBuilder a;
    a.defineFunction("twice", {"a", "b"}, twice);
    a.pushString("i").pushInteger(0).op(fixture::kActSetVariable);
    a.pushString("n").pushInteger(0).op(fixture::kActSetVariable);
    a.label("top");
    a.getVariable("i").pushInteger(kIterations).op(fixture::kActLess2).op(fixture::kActNot);
    a.ifTrue("done");
    // x = i * 3 + 7 - i / 2
    a.pushString("x");
    a.getVariable("i").pushInteger(3).op(fixture::kActMultiply).pushInteger(7)
        .op(fixture::kActAdd2);
    a.getVariable("i").pushInteger(2).op(fixture::kActDivide).op(fixture::kActSubtract);
    a.op(fixture::kActSetVariable);
    // _x = x % 100, then read it back
    a.pushString("").pushInteger(0).getVariable("x").pushInteger(100).op(fixture::kActModulo)
        .op(fixture::kActSetProperty);
    a.pushString("y").pushString("").pushInteger(0).op(fixture::kActGetProperty).pushInteger(1)
        .op(fixture::kActAdd2).op(fixture::kActSetVariable);
    // z = twice(i, y)
    if (withCalls) {
        a.pushString("z").getVariable("y").getVariable("i").pushInteger(2).pushString("twice")
            .op(fixture::kActCallFunction).op(fixture::kActSetVariable);
    } else {
        a.pushString("z").getVariable("i").getVariable("y").op(fixture::kActAdd2).pushInteger(2)
            .op(fixture::kActMultiply).op(fixture::kActSetVariable);
    }
    // s = "v" + i; n = n + s.length
    a.pushString("s").pushString("v").getVariable("i").op(fixture::kActAdd2)
        .op(fixture::kActSetVariable);
    a.pushString("n").getVariable("n").getVariable("s").pushString("length")
        .op(fixture::kActGetMember).op(fixture::kActAdd2).op(fixture::kActSetVariable);
    // i++
    a.pushString("i").getVariable("i").op(fixture::kActIncrement).op(fixture::kActSetVariable);
    a.jump("top");
    a.label("done");
    a.getVariable("n").trace();
    return a;
}

// Calls obj.method(args) with the arguments already pushed (last first).
ActionBuilder& callMethod(ActionBuilder& a, int argc, const char* object, const char* method) {
    return a.pushInteger(argc).getVariable(object).pushString(method).op(fixture::kActCallMethod);
}

// for (i = 0; i < kIterations; i++) {
//     x = Math.floor(Math.sqrt(i + 1) + Math.sin(i));  m = Math.max(x, Math.abs(-i));
//     s = "item" + i;  t = s.substring(1, 4).toUpperCase();  n = n + s.indexOf("m") + t.length;
//     a.push(i); a.push(x); a.pop();
// }
// trace(n + a.length)
ActionBuilder builtinsLoopBody() {
    ActionBuilder a;
    a.pushString("i").pushInteger(0).op(fixture::kActSetVariable);
    a.pushString("n").pushInteger(0).op(fixture::kActSetVariable);
    a.pushString("a").pushInteger(0).pushString("Array").op(fixture::kActNewObject)
        .op(fixture::kActSetVariable);
    a.label("top");
    a.getVariable("i").pushInteger(kIterations).op(fixture::kActLess2).op(fixture::kActNot);
    a.ifTrue("done");
    a.pushString("x");
    a.getVariable("i").pushInteger(1).op(fixture::kActAdd2);
    callMethod(a, 1, "Math", "sqrt");
    a.getVariable("i");
    callMethod(a, 1, "Math", "sin").op(fixture::kActAdd2);
    callMethod(a, 1, "Math", "floor").op(fixture::kActSetVariable);
    a.pushString("m").pushInteger(0).getVariable("i").op(fixture::kActSubtract);
    callMethod(a, 1, "Math", "abs").getVariable("x");
    callMethod(a, 2, "Math", "max").op(fixture::kActSetVariable);
    a.pushString("s").pushString("item").getVariable("i").op(fixture::kActAdd2)
        .op(fixture::kActSetVariable);
    a.pushString("t").pushInteger(0).pushInteger(4).pushInteger(1);
    callMethod(a, 2, "s", "substring").pushString("toUpperCase").op(fixture::kActCallMethod)
        .op(fixture::kActSetVariable);
    a.pushString("n").getVariable("n").pushString("m");
    callMethod(a, 1, "s", "indexOf").op(fixture::kActAdd2);
    a.getVariable("t").pushString("length").op(fixture::kActGetMember).op(fixture::kActAdd2)
        .op(fixture::kActSetVariable);
    a.getVariable("i");
    callMethod(a, 1, "a", "push").op(fixture::kActPop);
    a.getVariable("x");
    callMethod(a, 1, "a", "push").op(fixture::kActPop);
    callMethod(a, 0, "a", "pop").op(fixture::kActPop);
    a.pushString("i").getVariable("i").op(fixture::kActIncrement).op(fixture::kActSetVariable);
    a.jump("top");
    a.label("done");
    a.getVariable("n").getVariable("a").pushString("length").op(fixture::kActGetMember)
        .op(fixture::kActAdd2).trace();
    return a;
}

void runActions(benchmark::State& state, const ActionBuilder& body) {
    std::vector<ActionBuilder> frames{body};
    fixture::Bytes movie = fixture::movieWithActions(frames);
    uint64_t actions = 0;
    for (auto _ : state) {
        int32_t error = 0;
        SPlayer* player = createPlayer(movie.data(), int32_t(movie.size()), nullptr, &error);
        if (!player) {
            state.SkipWithError("the movie was refused");
            return;
        }
        startPlayer(player);
        actions += player->script.actionsThisRun;
        benchmark::DoNotOptimize(player->script.stack.top);
        destroyPlayer(player);
    }
    state.SetItemsProcessed(int64_t(actions));
    state.counters["actions_per_run"] =
        benchmark::Counter(double(actions) / double(state.iterations() ? state.iterations() : 1));
}

void runLoop(benchmark::State& state, bool withCalls) { runActions(state, loopBody(withCalls)); }

void BM_ScriptLoop(benchmark::State& state) { runLoop(state, false); }
void BM_ScriptLoopWithCalls(benchmark::State& state) { runLoop(state, true); }
void BM_ScriptBuiltins(benchmark::State& state) { runActions(state, builtinsLoopBody()); }

}  // namespace

BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptLoopWithCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptBuiltins)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
