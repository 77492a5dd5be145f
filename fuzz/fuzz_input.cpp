// Plays arbitrary movies under arbitrary pointer and key events: the input's tail holds the
// events (five bytes each: kind, then two 16-bit arguments), its last byte their number.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/player.h"
#include "host/headless_host.h"

namespace {

constexpr int32_t kKinds[5] = {kEventMouseMove, kEventMouseDown, kEventMouseUp, kEventKeyDown,
                               kEventKeyUp};

int32_t s16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > size_t(1) << 20) return 0;
    const size_t events = data[size - 1];
    if (size < 1 + events * 5) return 0;
    const size_t movieSize = size - 1 - events * 5;
    const uint8_t* event = data + movieSize;
    HeadlessHost host;
    int32_t error = 0;
    SPlayer* player = createPlayer(data, int32_t(movieSize), &host, &error);
    if (!player) return 0;
    player->script.actionLimit = 20000;
    player->script.textByteLimit = uint64_t(1) << 20;
    const int32_t width = 64, height = 64;
    std::vector<uint16_t> pixels(size_t(width * height));
    attachFrameBuffer(player, width, height, width * 2, 16, reinterpret_cast<uint8_t*>(pixels.data()));
    startPlayer(player);
    int32_t x, y, w, h;
    for (size_t i = 0; i < events; ++i, event += 5) {
        // The kind byte's high bits ask for ticks first, so events meet moving instances.
        for (int t = 0; t < (event[0] >> 5); ++t) postEvent(player, kEventTick, 0, 1);
        const int32_t kind = kKinds[(event[0] & 0x1F) % 5];
        const bool key = kind == kEventKeyDown || kind == kEventKeyUp;
        // Key codes stay small so that they meet the key conditions and the focus keys.
        const intptr_t a = key ? (event[1] & 0x3F) : s16(event + 1);
        postEvent(player, kind, a, s16(event + 3));
        takeUpdateRect(player, &x, &y, &w, &h);
    }
    for (int t = 0; t < 4; ++t) postEvent(player, kEventTick, 0, 1);
    destroyPlayer(player);
    return 0;
}
