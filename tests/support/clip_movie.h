// Movies for script tests about clips: shapes with bounds, sprites, named placements and
// exports, and a player run that collects every traced text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/player.h"
#include "engine/script/clip.h"
#include "host/headless_host.h"
#include "tests/support/action_builder.h"
#include "tests/support/movie_builder.h"

namespace fixture {

// DefineShape with the given bounds (twips) and no styles or edges.
inline Bytes shapeBody(uint16_t id, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) {
    Writer w;
    w.u16(id).rect(xmin, xmax, ymin, ymax);
    w.u8(0).u8(0);     // no fill styles, no line styles
    w.u8(0);           // index widths 0 and 0
    w.bits(0, 6).align();  // the end record
    return w.take();
}

// PlaceObject2 of a character at depth, with a name when given and a translation.
inline Bytes placeBody(uint16_t depth, uint16_t id, const char* name, int32_t tx = 0,
                       int32_t ty = 0) {
    Writer w;
    uint8_t flags = 0x02 | 0x04 | (name ? 0x20 : 0);
    w.u8(flags).u16(depth).u16(id);
    FixedMatrix m;
    m.tx = tx;
    m.ty = ty;
    w.matrix(m).align();
    if (name) w.string(name);
    return w.take();
}

inline Bytes exportBody(uint16_t id, const char* name) {
    Writer w;
    w.u16(1).u16(id).string(name);
    return w.take();
}

inline Bytes labelBody(const char* label) {
    Writer w;
    w.string(label);
    return w.take();
}

// A player run headless with a 240 x 320 frame buffer: every traced text in order.
struct TraceRun {
    HeadlessHost host;
    SPlayer* player = nullptr;
    std::vector<uint16_t> pixels = std::vector<uint16_t>(240 * 320);
    std::vector<std::string> lines;

    static void sink(void* owner, const char* text) {
        static_cast<TraceRun*>(owner)->lines.emplace_back(text ? text : "");
    }

    // Creates and starts the player (the first frame's actions run); false when refused.
    bool start(const Bytes& movie) {
        int32_t error = 0;
        player = createPlayer(movie.data(), int32_t(movie.size()), &host, &error);
        if (!player) return false;
        attachFrameBuffer(player, 240, 320, 240 * 2, 16, reinterpret_cast<uint8_t*>(pixels.data()));
        player->script.traceSink = sink;
        player->script.traceOwner = this;
        startPlayer(player);
        return true;
    }

    // One frame that does not wait for the clock.
    void tick() { postEvent(player, kEventTick, 0, 1); }

    ~TraceRun() {
        if (player) destroyPlayer(player);
    }
};

// The instance at depth under node (a level root or a sprite instance), or none.
inline DisplayNode* childAt(DisplayNode* node, uint16_t depth) {
    for (DisplayNode* c = node ? node->firstChild : nullptr; c; c = c->next)
        if (c->depth == depth) return c;
    return nullptr;
}

inline DisplayNode* levelRoot(SPlayer* player) {
    return player ? player->display.root.firstChild : nullptr;
}

}  // namespace fixture
