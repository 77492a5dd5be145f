// Feeds arbitrary bytes to createPlayer and plays what it makes for a few hundred ticks,
// drawing every frame it reaches and running the scripts of those frames.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/host_services.h"
#include "engine/core/player.h"
#include "host/headless_host.h"

namespace {

// Every URL the movie asks for answers with the input itself, so that loads into clips, levels
// and level 0 meet the hostile movie too.
struct SelfServingHost : HeadlessHost {
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint8_t* fetchUrl(const char*, int32_t limit, int32_t* length) override {
        *length = 0;
        if (!size || size > size_t(limit)) return nullptr;
        auto* copy = static_cast<uint8_t*>(hostAlloc(size));
        if (!copy) return nullptr;
        std::memcpy(copy, data, size);
        *length = int32_t(size);
        return copy;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(1) << 20) return 0;
    SelfServingHost host;
    host.data = data;
    host.size = size;
    int32_t error = 0;
    SPlayer* player = createPlayer(data, int32_t(size), &host, &error);
    if (!player) return 0;
    // A run that loops stops sooner than in a real player, so each input stays quick.
    player->script.actionLimit = 20000;
    player->script.textByteLimit = uint64_t(1) << 20;
    // The last byte picks the frame buffer's depth and the qualities the run switches
    // through, so that every pixel writer and sampling mode meets the movie's bitmaps.
    static const int32_t kDepths[5] = {16, 32, 8, 12, 24};
    const uint8_t choice = size ? data[size - 1] : 0;
    const int32_t depth = kDepths[choice % 5];
    const int32_t width = 48, height = 40, stride = width * (depth == 12 ? 2 : depth / 8);
    std::vector<uint8_t> pixels(size_t(stride * height));
    attachFrameBuffer(player, width, height, stride, depth, pixels.data());
    setQuality(player, (choice >> 3) % 3);
    startPlayer(player);
    int32_t x, y, w, h;
    // Large inputs (long runs without length control) play fewer frames, so that one input
    // stays within the run's timeout.
    const int ticks = size > (size_t(1) << 16) ? 60 : 300;
    for (int i = 0; i < ticks; ++i) {
        postEvent(player, kEventTick, 0, 1);  // the clock is ignored
        takeUpdateRect(player, &x, &y, &w, &h);
        if (i % 75 == 74) setQuality(player, (i / 75 + (choice >> 5)) % 3);
        if (i == 100) {
            pausePlayer(player);
            resumePlayer(player);
        }
        if (i == 200) {
            stopPlayer(player);
            restartPlayer(player);
        }
    }
    destroyPlayer(player);
    for (int32_t selector = 1; selector <= 4; ++selector) hostFree(readFileInfo(data, int32_t(size), selector));
    return 0;
}
