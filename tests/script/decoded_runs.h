// Runs a test movie with its lists decoded or from their bytes, for tests that compare the
// two: what it traced, the actions of every run, and the stack and depth it left.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/player.h"
#include "tests/script/interpreter_harness.h"

namespace scripttest {

struct Outcome {
    std::vector<std::string> lines;
    std::vector<uint32_t> actionsPerRun;
    int32_t stackTop = 0;
    int32_t depth = 0;
};

struct Limits {
    uint32_t actions = kMaxActionsPerRun;
    uint64_t textBytes = kMaxTextBytesPerRun;
};

inline Outcome play(const fixture::Bytes& image, bool decoded, Limits limits, int ticks) {
    Outcome out;
    int32_t error = 0;
    SPlayer* player = createPlayer(image.data(), int32_t(image.size()), nullptr, &error);
    if (!player) return out;
    player->script.decodeLists = decoded;
    player->script.actionLimit = limits.actions;
    player->script.textByteLimit = limits.textBytes;
    player->script.traceSink = [](void* owner, const char* text) {
        static_cast<Outcome*>(owner)->lines.emplace_back(text);
    };
    player->script.traceOwner = &out;
    startPlayer(player);
    out.actionsPerRun.push_back(player->script.actionsThisRun);
    for (int i = 0; i < ticks; ++i) {
        postEvent(player, kEventTick, 0, 1);
        out.actionsPerRun.push_back(player->script.actionsThisRun);
    }
    out.stackTop = player->script.stack.top;
    out.depth = player->script.depth;
    destroyPlayer(player);
    return out;
}

}  // namespace scripttest
