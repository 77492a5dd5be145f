// What one frame of a hostile movie costs: scripts that loop for ever over big records, copy
// and remove clips by the thousand, call frames, seek and search labels over long timelines.
// Each case creates the player and plays its first two frames; the goal is about a second at
// most, whatever the movie does. Compare versions with instruction counts:
//   valgrind --tool=callgrind build/bench/bench_hostile --benchmark_filter=GotoPingPong
#include <benchmark/benchmark.h>

#include <functional>

#include "engine/core/player.h"
#include "tests/support/hostile_movies.h"

namespace {

using fixture::ActionBuilder;
using fixture::Bytes;

void playFirstFrames(benchmark::State& state, const Bytes& movie) {
    for (auto _ : state) {
        int32_t error = 0;
        SPlayer* player = createPlayer(movie.data(), int32_t(movie.size()), nullptr, &error);
        if (!player) {
            state.SkipWithError("the movie was refused");
            return;
        }
        startPlayer(player);
        state.counters["actions"] = player->script.actionsThisRun;  // of the first frame's run
        postEvent(player, kEventTick, 0, 1);
        destroyPlayer(player);
    }
}

void registerCase(const char* name, const std::function<Bytes()>& make) {
    benchmark::RegisterBenchmark(name, [movie = make()](benchmark::State& state) {
        playFirstFrames(state, movie);
    })->Unit(benchmark::kMillisecond);
}

int registerAll() {
    registerCase("EndlessLoop", [] {
        ActionBuilder bad;
        bad.label("top").jump("top");
        return fixture::badFirstFrame(bad);
    });
    registerCase("ConstantPoolLoop", [] { return fixture::constantPoolLoop(); });
    registerCase("CallWith30000Arguments", [] { return fixture::bigCallLoop(fixture::kActCallFunction); });
    registerCase("RisingCopies", [] { return fixture::risingCopies(); });
    registerCase("CopyAndRemoveWhileUnloading", [] { return fixture::copyAndRemoveWhileUnloading(); });
    registerCase("CallLastFrameLoop", [] { return fixture::callLastFrameLoop(); });
    registerCase("MissingLabelLoop", [] { return fixture::missingLabelLoop(); });
    registerCase("GotoFirstAndLastLoop", [] {
        return fixture::gotoLoop([](ActionBuilder& a) {
            a.gotoFrame(fixture::kLongMovieFrames - 1).gotoFrame(0);
        });
    });
    registerCase("GotoPingPong", [] { return fixture::gotoPingPong(); });
    registerCase("PlaceAndRemoveLoop", [] { return fixture::placeAndRemoveLoop(); });
    return 0;
}

const int registered = registerAll();

}  // namespace

BENCHMARK_MAIN();
