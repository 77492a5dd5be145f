// Movies loaded into levels above 0 by URL requests.
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/display_tree.h"
#include "engine/core/host_services.h"
#include "engine/core/player.h"
#include "engine/core/timeline.h"

namespace {

// Unlinks a level above 0 from the player and destroys it.
void dropLevel(SPlayer& p, int32_t level) {
    for (LoadedMovie** link = &p.level0.nextLevel; *link; link = &(*link)->nextLevel) {
        LoadedMovie* m = *link;
        if (m->root.depth != level) continue;
        *link = m->nextLevel;
        clearLevel(p.display, *m);
        unregisterTimeline(p.display, m->root);
        delete m;
        return;
    }
}

}  // namespace

bool loadLevelImage(SPlayer& p, int32_t level, const uint8_t* image, int32_t length) {
    if (level <= 0) return false;
    dropLevel(p, level);
    if (!image || length <= 0) return false;
    uint8_t* inflated = nullptr;
    const uint8_t* data = image;
    int32_t n = length;
    if (n >= 4 && std::memcmp(image, "KWC", 3) == 0 && image[3] < 6) {
        if (!inflateImage(image, length, p.owner, &inflated, &n)) return false;
        data = inflated;
    }
    bool ok = n > 28 && std::memcmp(data, "KWA", 3) == 0 && data[3] < 6;
    LoadedMovie* m = ok ? getLevel(p, level, false) : nullptr;
    if (m) {
        MovieStream stream{data, n, m, false};
        m->stream = &stream;
        pushData(p, stream);
        m->stream = nullptr;
        ok = m->root.error >= 0;
        if (ok && p.started) showFirstFrame(*m);
        if (!ok) dropLevel(p, level);
    }
    std::free(inflated);
    return ok;
}
