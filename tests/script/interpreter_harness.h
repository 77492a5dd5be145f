// Runs test movies in a player without a host and collects what their scripts trace.
#pragma once

#include <string>
#include <vector>

#include "engine/core/player.h"
#include "tests/support/action_builder.h"

namespace scripttest {

struct TracedPlayer {
    SPlayer* player = nullptr;
    std::vector<std::string> lines;

    explicit TracedPlayer(const fixture::Bytes& image) {
        int32_t error = 0;
        player = createPlayer(image.data(), int32_t(image.size()), nullptr, &error);
        if (player) {
            player->script.traceSink = [](void* owner, const char* text) {
                static_cast<TracedPlayer*>(owner)->lines.emplace_back(text);
            };
            player->script.traceOwner = this;
            startPlayer(player);
        }
    }
    ~TracedPlayer() { destroyPlayer(player); }
    TracedPlayer(const TracedPlayer&) = delete;
    TracedPlayer& operator=(const TracedPlayer&) = delete;

    // Advances frames with ticks that ignore the clock.
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) postEvent(player, kEventTick, 0, 1);
    }
};

// The lines traced by a one-frame movie running these actions.
inline std::vector<std::string> traceOf(const fixture::ActionBuilder& actions, uint8_t version = 5) {
    TracedPlayer p(fixture::movieWithActions({actions}, version));
    return p.lines;
}

using Lines = std::vector<std::string>;

}  // namespace scripttest
