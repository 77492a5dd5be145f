// Feeds arbitrary bytes to the container parser, then serializes, verifies and opens the
// payload as a player for a few ticks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "downloads/container.h"
#include "downloads/container_play.h"
#include "downloads/digest.h"
#include "engine/core/player.h"
#include "host/headless_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(1) << 20) return 0;
    RecordPtr record(parseContainer(data, size));
    if (!record) return 0;
    int32_t number;
    getNumber(record.get(), u"size", number);
    downloadState(record.get());
    serializeContainer(record.get());
    verifyReference(record.get());

    // Opening needs a matching digest: try the record as it is, then with the digest stored,
    // so that the engine sees the payload too.
    HeadlessHost host;
    int32_t error = 0;
    SPlayer* player = openForPlay(record.get(), &host, &error);
    if (!player && computeReference(record.get()) == 1) {
        fillCredits(record.get());
        player = openForPlay(record.get(), &host, &error);
    }
    if (player) {
        // The same short runs as fuzz_player: a looping script must not eat the input's time.
        player->script.actionLimit = 20000;
        player->script.textByteLimit = uint64_t(1) << 20;
        const int32_t width = 32, height = 24, stride = width * 2;
        std::vector<uint8_t> pixels(size_t(stride * height));
        attachFrameBuffer(player, width, height, stride, 16, pixels.data());
        startPlayer(player);
        int32_t x, y, w, h;
        for (int i = 0; i < 20; ++i) {
            postEvent(player, kEventTick, 0, 1);
            takeUpdateRect(player, &x, &y, &w, &h);
        }
        destroyPlayer(player);
    }
    return 0;
}
