// Script speed: a loop of arithmetic, clip property reads and writes, function calls and
// text concatenation, and a loop of Math calls, string methods and array pushes and pops, run
// as the first frame's actions; reported as actions per second. Then the loop
// `s = s + i * 3; i = i + 1` six ways (names pushed as strings, from a constant pool, in
// registers, through a function call, as an object's property, through a method call), each beside the same loop in
// Lua 5.4, with the ratio of the two in wall time and in instructions counted by callgrind.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "bench/instruction_counts.h"

#include "engine/core/player.h"
#include "engine/script/clip.h"
#include "tests/support/action_builder.h"
#include "tests/support/movie_builder.h"

namespace {

using fixture::ActionBuilder;

// Loop count of loopBody and builtinsLoopBody. The results can be checked by hand: in loopBody, n
// gains the length of "v" + i, so i below 10 adds 2, below 100 adds 3, below 1000 adds 4 and the
// other 4000 passes add 5: 20 + 270 + 3600 + 20000 = 23890.
constexpr int32_t kIterations = 5000;

// for (i = 0; i < kIterations; i++) {
//     x = i * 3 + 7 - i / 2;  _x = x % 100;  y = getProperty("", _x) + 1;
//     z = twice(i, y) (withCalls) or z = (i + y) * 2;  s = "v" + i;  n = n + s.length;
// }
// trace(n)
ActionBuilder loopBody(bool withCalls) {
    // Computes (a + b) * 2, the same value as the inline branch below, so the two variants of the
    // loop differ in the cost of the call and not in their result.
    ActionBuilder twice;
    twice.getVariable("a").getVariable("b").op(fixture::kActAdd2).pushInteger(2)
        .op(fixture::kActMultiply).op(fixture::kActReturn);

    ActionBuilder a;
    // Defined once ahead of the loop, and also when withCalls is false, so both variants carry the
    // same set-up.
    a.defineFunction("twice", {"a", "b"}, twice);
    a.pushString("i").pushInteger(0).op(fixture::kActSetVariable);
    a.pushString("n").pushInteger(0).op(fixture::kActSetVariable);
    a.label("top");
    // ifTrue jumps on a true value, so the loop test is inverted: the jump out is taken once i <
    // kIterations no longer holds.
    a.getVariable("i").pushInteger(kIterations).op(fixture::kActLess2).op(fixture::kActNot);
    a.ifTrue("done");
    // x = i * 3 + 7 - i / 2
    a.pushString("x");
    // The target name already lies on the stack and waits under the value until SetVariable takes
    // both. Operands go left first: for i = 4 this makes 12, then 19, then 19 - 2 = 17.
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
        // Arguments go last first, then their count, then the function's name, so i arrives as a
        // and y as b. The name z stays at the bottom for SetVariable.
        a.pushString("z").getVariable("y").getVariable("i").pushInteger(2).pushString("twice")
            .op(fixture::kActCallFunction).op(fixture::kActSetVariable);
    } else {
        a.pushString("z").getVariable("i").getVariable("y").op(fixture::kActAdd2).pushInteger(2)
            .op(fixture::kActMultiply).op(fixture::kActSetVariable);
    }
    // s = "v" + i; n = n + s.length
    a.pushString("s").pushString("v").getVariable("i").op(fixture::kActAdd2)
        .op(fixture::kActSetVariable);
    // Two copies of the name n are pushed: the lower one is the target, the upper one is turned
    // into the value that the length is added to.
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
    // The stack must hold the arguments before this is called; count, object and method name go on
    // top in that order. The call's result is left on the stack, and the builder is returned so
    // that the next action can be chained on.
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
    // A constructor call has the same shape as a function call: the argument count, here 0, goes
    // under the class name.
    a.pushString("a").pushInteger(0).pushString("Array").op(fixture::kActNewObject)
        .op(fixture::kActSetVariable);
    a.label("top");
    a.getVariable("i").pushInteger(kIterations).op(fixture::kActLess2).op(fixture::kActNot);
    a.ifTrue("done");
    a.pushString("x");
    a.getVariable("i").pushInteger(1).op(fixture::kActAdd2);
    callMethod(a, 1, "Math", "sqrt");
    a.getVariable("i");
    // The square root is still on the stack below i, so the Add2 after sin joins the two results,
    // and floor then takes that sum as its one argument.
    callMethod(a, 1, "Math", "sin").op(fixture::kActAdd2);
    callMethod(a, 1, "Math", "floor").op(fixture::kActSetVariable);
    // -i is made as 0 - i. Its absolute value becomes the second argument of max, because x is
    // pushed after it and so counts as the first.
    a.pushString("m").pushInteger(0).getVariable("i").op(fixture::kActSubtract);
    callMethod(a, 1, "Math", "abs").getVariable("x");
    callMethod(a, 2, "Math", "max").op(fixture::kActSetVariable);
    a.pushString("s").pushString("item").getVariable("i").op(fixture::kActAdd2)
        .op(fixture::kActSetVariable);
    // The 0 is the argument count of toUpperCase, laid down early because the result of substring
    // must land right above it as the object. Then 4 and 1 go last first for substring(1, 4),
    // which cuts "tem" from "item0".
    a.pushString("t").pushInteger(0).pushInteger(4).pushInteger(1);
    callMethod(a, 2, "s", "substring").pushString("toUpperCase").op(fixture::kActCallMethod)
        .op(fixture::kActSetVariable);
    // indexOf("m") in "item..." is 3 and t.length is 3, so n grows by 6 on each pass.
    a.pushString("n").getVariable("n").pushString("m");
    callMethod(a, 1, "s", "indexOf").op(fixture::kActAdd2);
    a.getVariable("t").pushString("length").op(fixture::kActGetMember).op(fixture::kActAdd2)
        .op(fixture::kActSetVariable);
    // Two pushes and one pop leave the array one element longer per pass. Each call's result is
    // dropped at once, or the stack would grow with the loop.
    a.getVariable("i");
    callMethod(a, 1, "a", "push").op(fixture::kActPop);
    a.getVariable("x");
    callMethod(a, 1, "a", "push").op(fixture::kActPop);
    callMethod(a, 0, "a", "pop").op(fixture::kActPop);
    a.pushString("i").getVariable("i").op(fixture::kActIncrement).op(fixture::kActSetVariable);
    a.jump("top");
    a.label("done");
    // With 5000 passes the traced value is 30000 from n plus 5000 elements left in the array,
    // 35000.
    a.getVariable("n").getVariable("a").pushString("length").op(fixture::kActGetMember)
        .op(fixture::kActAdd2).trace();
    return a;
}

// Times whole runs: a fresh player is created, started and destroyed in every pass, so the cost of
// loading the movie is part of the figure. The movie's bytes are built once, outside the timed
// loop.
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
        // Both reads of the player's script state have to come before destroyPlayer, which ends
        // the life of the player they go through.
        actions += player->script.actionsThisRun;
        benchmark::DoNotOptimize(player->script.stack.top);
        destroyPlayer(player);
    }
    // The library divides this total by the elapsed time, which gives actions per second; the
    // counter beside it gives the actions of a single run.
    state.SetItemsProcessed(int64_t(actions));
    state.counters["actions_per_run"] =
        benchmark::Counter(double(actions) / double(state.iterations() ? state.iterations() : 1));
}

void runLoop(benchmark::State& state, bool withCalls) { runActions(state, loopBody(withCalls)); }

// ---- the loop beside Lua ----

constexpr int32_t kPeerIterations = 20000;

// Selects how peerLoopBody reaches s and i. The registers form returns early there, and names and
// constantPool share the default branch of its switch.
enum class LoopForm { names, constantPool, registers, calls, property, method };

// The name serves as benchmark suffix, as key of the instruction counts and as row title of the
// table, so it must be unique among the cases.
struct LoopCase {
    LoopForm form;
    const char* name;
    const char* lua;  // the same loop in Lua
};

// The Lua texts spell out the count 20000, which must agree with kPeerIterations: a differing
// count gives another sum and runLuaLoop skips the case. Each text sets its variables afresh, so
// one Lua state can run it again and again. names and constant_pool share one text, using globals,
// while registers uses locals.
const LoopCase kLoopCases[] = {
    {LoopForm::names, "names", "s = 0; i = 0; while i < 20000 do s = s + i * 3; i = i + 1 end; return s"},
    {LoopForm::constantPool, "constant_pool",
     "s = 0; i = 0; while i < 20000 do s = s + i * 3; i = i + 1 end; return s"},
    {LoopForm::registers, "registers",
     "local s, i = 0, 0; while i < 20000 do s = s + i * 3; i = i + 1 end; return s"},
    {LoopForm::calls, "calls",
     "function add(a, b) return a + b end; s = 0; i = 0; "
     "while i < 20000 do s = add(s, i * 3); i = i + 1 end; return s"},
    {LoopForm::property, "property",
     "o = {}; o.s = 0; i = 0; while i < 20000 do o.s = o.s + i * 3; i = i + 1 end; return o.s"},
    {LoopForm::method, "method",
     "o = {}; function o:add(a, b) return a + b end; s = 0; i = 0; "
     "while i < 20000 do s = o:add(s, i * 3); i = i + 1 end; return s"},
};

// What the loop leaves in s: the sum of i * 3 below the count.
constexpr int64_t kPeerResult = int64_t(3) * kPeerIterations * (kPeerIterations - 1) / 2;

// A name pushed as a string, or as its index in the constant pool ["s", "i", "add", "o"].
ActionBuilder& pushName(ActionBuilder& a, LoopForm form, const char* name) {
    if (form != LoopForm::constantPool) return a.pushString(name);
    const char* pool[] = {"s", "i", "add", "o"};
    // The index is the position in this array, so its order must match the constantPool call in
    // peerLoopBody; with another order there, a different variable would be read without
    // complaint.
    for (uint16_t k = 0; k < 4; ++k)
        if (std::string(pool[k]) == name) return a.pushConstant(k);
    // A name outside the pool still works, pushed as a string.
    return a.pushString(name);
}

ActionBuilder& readName(ActionBuilder& a, LoopForm form, const char* name) {
    return pushName(a, form, name).op(fixture::kActGetVariable);
}

ActionBuilder peerLoopBody(LoopForm form) {
    ActionBuilder a;
    // Storing in a register leaves the value on the stack, so a Pop follows each store to keep the
    // stack level.
    if (form == LoopForm::registers) {
        // s in register 0, i in register 1.
        a.pushInteger(0).storeRegister(0).op(fixture::kActPop);
        a.pushInteger(0).storeRegister(1).op(fixture::kActPop);
        a.label("top");
        a.pushRegister(1).pushInteger(kPeerIterations).op(fixture::kActLess2).op(fixture::kActNot);
        a.ifTrue("done");
        a.pushRegister(0).pushRegister(1).pushInteger(3).op(fixture::kActMultiply)
            .op(fixture::kActAdd2).storeRegister(0).op(fixture::kActPop);
        a.pushRegister(1).pushInteger(1).op(fixture::kActAdd2).storeRegister(1).op(fixture::kActPop);
        a.jump("top");
        a.label("done");
        a.pushRegister(0).trace();
        return a;
    }
    // The pool has to be in place before the first pushConstant that refers to it.
    if (form == LoopForm::constantPool) a.constantPool({"s", "i", "add", "o"});
    if (form == LoopForm::calls) {
        ActionBuilder add;
        add.getVariable("a").getVariable("b").op(fixture::kActAdd2).op(fixture::kActReturn);
        a.defineFunction("add", {"a", "b"}, add);
    }
    if (form == LoopForm::method) {
        // o = new Object(); o.add = function (a, b) { return a + b }
        ActionBuilder add;
        add.getVariable("a").getVariable("b").op(fixture::kActAdd2).op(fixture::kActReturn);
        pushName(a, form, "o").pushInteger(0).pushString("Object").op(fixture::kActNewObject)
            .op(fixture::kActSetVariable);
        // SetMember takes object, member name and value in that order, so the function value is
        // put on the stack last.
        readName(a, form, "o").pushString("add").defineFunction("", {"a", "b"}, add)
            .op(fixture::kActSetMember);
    }
    // In this form the sum lives in o.s, and no variable s is made.
    if (form == LoopForm::property) {
        pushName(a, form, "o").pushInteger(0).pushString("Object").op(fixture::kActNewObject)
            .op(fixture::kActSetVariable);
        readName(a, form, "o").pushString("s").pushInteger(0).op(fixture::kActSetMember);
    } else {
        pushName(a, form, "s").pushInteger(0).op(fixture::kActSetVariable);
    }
    pushName(a, form, "i").pushInteger(0).op(fixture::kActSetVariable);
    a.label("top");
    readName(a, form, "i").pushInteger(kPeerIterations).op(fixture::kActLess2).op(fixture::kActNot);
    a.ifTrue("done");
    switch (form) {
    // i * 3 is the second argument and is therefore pushed first; s follows as the first, then the
    // count 2.
    case LoopForm::calls:  // s = add(s, i * 3)
        pushName(a, form, "s");
        readName(a, form, "i").pushInteger(3).op(fixture::kActMultiply);
        readName(a, form, "s").pushInteger(2);
        pushName(a, form, "add").op(fixture::kActCallFunction).op(fixture::kActSetVariable);
        break;
    case LoopForm::method:  // s = o.add(s, i * 3)
        pushName(a, form, "s");
        readName(a, form, "i").pushInteger(3).op(fixture::kActMultiply);
        readName(a, form, "s").pushInteger(2);
        readName(a, form, "o").pushString("add").op(fixture::kActCallMethod)
            .op(fixture::kActSetVariable);
        break;
    // The first o and "s" are the target and wait at the bottom for SetMember; the second pair is
    // used up by GetMember to fetch the old sum.
    case LoopForm::property:  // o.s = o.s + i * 3
        readName(a, form, "o").pushString("s");
        readName(a, form, "o").pushString("s").op(fixture::kActGetMember);
        readName(a, form, "i").pushInteger(3).op(fixture::kActMultiply).op(fixture::kActAdd2)
            .op(fixture::kActSetMember);
        break;
    default:  // s = s + i * 3
        pushName(a, form, "s");
        readName(a, form, "s");
        readName(a, form, "i").pushInteger(3).op(fixture::kActMultiply).op(fixture::kActAdd2)
            .op(fixture::kActSetVariable);
        break;
    }
    pushName(a, form, "i");
    readName(a, form, "i").pushInteger(1).op(fixture::kActAdd2).op(fixture::kActSetVariable);
    a.jump("top");
    a.label("done");
    if (form == LoopForm::property) readName(a, form, "o").pushString("s").op(fixture::kActGetMember);
    else readName(a, form, "s");
    a.trace();
    return a;
}

// Overwrites what was there, so after several traces the last one remains. The owner must point to
// a std::string.
void keepTrace(void* owner, const char* text) { *static_cast<std::string*>(owner) = text; }

// One run of a movie whose first frame holds the loop; the traced result, or "" when refused.
std::string runMovieOnce(const fixture::Bytes& movie) {
    // The player holds a pointer to this local through traceOwner, which is sound because the
    // player is destroyed before the function returns.
    std::string traced;
    int32_t error = 0;
    SPlayer* player = createPlayer(movie.data(), int32_t(movie.size()), nullptr, &error);
    if (!player) return traced;
    // Sink and owner must be set before startPlayer, since the first frame's actions, with the
    // trace at their end, run inside that call.
    player->script.traceSink = keepTrace;
    player->script.traceOwner = &traced;
    startPlayer(player);
    destroyPlayer(player);
    return traced;
}

// Holds one Lua state with the loop compiled once and kept in the registry, so that run() measures
// execution without compiling.
struct LuaLoop {
    lua_State* state = luaL_newstate();
    int chunk = LUA_NOREF;
    explicit LuaLoop(const char* source) {
        luaL_openlibs(state);
        // If the source does not compile, chunk stays LUA_NOREF; run() then fetches nil, the call
        // fails and the result is -1.
        if (luaL_loadstring(state, source) == LUA_OK) chunk = luaL_ref(state, LUA_REGISTRYINDEX);
    }
    ~LuaLoop() { lua_close(state); }
    // One run of the compiled chunk; its result, or -1 when it failed.
    int64_t run() {
        // lua_pcall consumes the function it calls, so it is fetched from the registry again for
        // each run.
        lua_rawgeti(state, LUA_REGISTRYINDEX, chunk);
        if (lua_pcall(state, 0, 1, 0) != LUA_OK) {
            // A failed call leaves an error message in place of the result; popping either one
            // keeps the Lua stack level over many runs.
            lua_pop(state, 1);
            return -1;
        }
        int64_t result = lua_tointeger(state, -1);
        lua_pop(state, 1);
        return result;
    }
};

// The untimed first run proves that the loop is correct: s must trace as "599970000", which is 3 *
// 20000 * 19999 / 2. Timed passes then include creating and destroying the player, spread over the
// 20000 iterations.
void runOursLoop(benchmark::State& state, const LoopCase* loop) {
    std::vector<ActionBuilder> frames{peerLoopBody(loop->form)};
    const fixture::Bytes movie = fixture::movieWithActions(frames);
    if (runMovieOnce(movie) != std::to_string(kPeerResult)) {
        state.SkipWithError("the loop did not reach its result");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(runMovieOnce(movie));
}

void runLuaLoop(benchmark::State& state, const LoopCase* loop) {
    LuaLoop lua(loop->lua);
    // A failing script returns -1, which can never equal the expected sum, so this one comparison
    // covers errors and wrong results.
    if (lua.run() != kPeerResult) {
        state.SkipWithError("the Lua loop did not reach its result");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(lua.run());
}

// The quickest repetition of each benchmark, in milliseconds.
std::map<std::string, double> msPerRun;

// Notes the times in msPerRun on their way to the console, for printPeerTable to read afterwards.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // With repetitions the library also reports mean, median and deviation; these are not
            // measured runs and would spoil the minimum.
            if (r.run_type != Run::RT_Iteration) continue;
            // The adjusted time comes in the benchmark's own unit: 250 microseconds become 0.25,
            // and milliseconds, the unit used for the benchmarks registered here, pass unchanged.
            double ms = r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond ? 1e-3 : 1);
            std::string name = r.run_name.function_name;
            auto it = msPerRun.find(name);
            if (it == msPerRun.end() || ms < it->second) msPerRun[name] = ms;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Work of the child process. The Lua state is made outside the counted piece, while runMovieOnce
// counts the player's creation and destruction too. The keys must match those printPeerTable looks
// up.
void countLoops() {
    for (const LoopCase& loop : kLoopCases) {
        std::vector<ActionBuilder> frames{peerLoopBody(loop.form)};
        const fixture::Bytes movie = fixture::movieWithActions(frames);
        bench::countPiece(std::string("ours/") + loop.name, [&] { runMovieOnce(movie); });
        LuaLoop lua(loop.lua);
        bench::countPiece(std::string("lua/") + loop.name, [&] { lua.run(); });
    }
}

void printPeerTable(const std::map<std::string, uint64_t>& counts) {
    std::printf("\nloop s = s + i * 3; i = i + 1, %d iterations; per iteration:\n", kPeerIterations);
    std::printf("%-14s %12s %12s %8s %10s %10s %8s\n", "form", "ours instr", "lua instr", "ours/lua",
                "ours ns", "lua ns", "ours/lua");
    for (const LoopCase& loop : kLoopCases) {
        std::string ours = std::string("ours/") + loop.name, lua = std::string("lua/") + loop.name;
        // A loop without a count, or below without a time, shows as 0, so its row still appears.
        double oi = counts.count(ours) ? double(counts.at(ours)) / kPeerIterations : 0;
        double li = counts.count(lua) ? double(counts.at(lua)) / kPeerIterations : 0;
        double ot = msPerRun.count("BM_Ours/" + std::string(loop.name)) ? msPerRun["BM_Ours/" + std::string(loop.name)] : 0;
        double lt = msPerRun.count("BM_Lua/" + std::string(loop.name)) ? msPerRun["BM_Lua/" + std::string(loop.name)] : 0;
        // Milliseconds per run become nanoseconds per iteration: the factor is 1e6 / 20000 = 50,
        // so 2 ms is 100 ns.
        ot *= 1e6 / kPeerIterations;
        lt *= 1e6 / kPeerIterations;
        // A ratio is printed as 0 when the Lua figure is missing, which avoids a division by zero.
        std::printf("%-14s %12.0f %12.0f %8.2f %10.1f %10.1f %8.2f\n", loop.name, oi, li, li ? oi / li : 0,
                    ot, lt, lt ? ot / lt : 0);
    }
}

void BM_ScriptLoop(benchmark::State& state) { runLoop(state, false); }
void BM_ScriptLoopWithCalls(benchmark::State& state) { runLoop(state, true); }
void BM_ScriptBuiltins(benchmark::State& state) { runActions(state, builtinsLoopBody()); }

}  // namespace

BENCHMARK(BM_ScriptLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptLoopWithCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptBuiltins)->Unit(benchmark::kMillisecond);

// --count-instructions: the child run under callgrind. --no-count: wall times only.
int main(int argc, char** argv) {
    // Must come first: the child is this same program, and returning here keeps it from running
    // the benchmarks and from starting a child of its own.
    if (bench::isCountingChild(argc, argv)) {
        countLoops();
        return 0;
    }
    bool count = true;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--no-count") count = false;
    for (const LoopCase& loop : kLoopCases) {
        // The pointer to the case is used later, when the benchmarks run; it stays valid because
        // kLoopCases is a static array.
        benchmark::RegisterBenchmark((std::string("BM_Ours/") + loop.name).c_str(), runOursLoop, &loop)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3);
        benchmark::RegisterBenchmark((std::string("BM_Lua/") + loop.name).c_str(), runLuaLoop, &loop)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(3);
    }
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Comes after the benchmarks, since their reporter fills the times the table prints. With
    // --no-count an empty map is passed and the instruction columns read 0.
    printPeerTable(count ? bench::countInstructions() : std::map<std::string, uint64_t>{});
    benchmark::Shutdown();
    return 0;
}
