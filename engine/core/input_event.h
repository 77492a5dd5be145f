// The bracket around one input event: events come only once the player has started, never
// while a script runs, and never inside another event (a handler cannot post one).
#pragma once

#include "engine/core/player.h"

struct InputEvent {
    SPlayer& player;
    const bool accepted;

    explicit InputEvent(SPlayer& p)
        : player(p), accepted(p.started && p.scriptRunning == 0 && !p.input.handling) {
        if (accepted) player.input.handling = true;
    }
    ~InputEvent() {
        if (accepted) player.input.handling = false;
    }
    InputEvent(const InputEvent&) = delete;
    InputEvent& operator=(const InputEvent&) = delete;
};

// Pointer coordinates far outside any frame buffer are held at a bound, so that scaling them
// into supersampled units cannot overflow.
inline Point clampPointer(Point pixel) {
    constexpr int32_t kLimit = 1 << 20;
    auto clamp = [](int32_t v) { return v < -kLimit ? -kLimit : v > kLimit ? kLimit : v; };
    return Point{clamp(pixel.x), clamp(pixel.y)};
}
