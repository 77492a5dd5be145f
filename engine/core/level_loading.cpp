// Movies loaded by URL requests into levels: above 0 beside the first movie, or in its place.
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/display_tree.h"
#include "engine/core/host_services.h"
#include "engine/core/movie_loading.h"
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

void pushWhole(SPlayer& p, LoadedMovie& m, const MovieImage& image) {
    MovieStream stream{image.data, image.length, &m, false};
    m.stream = &stream;
    pushData(p, stream);
    m.stream = nullptr;
}

}  // namespace

MovieImage::~MovieImage() { std::free(inflated); }

bool openMovieImage(SPlayer& p, const uint8_t* image, int32_t length, MovieImage& out) {
    out.data = nullptr;
    out.length = 0;
    if (!image || length <= 0) return false;
    const uint8_t* data = image;
    int32_t n = length;
    if (n >= 4 && std::memcmp(image, "KWC", 3) == 0 && image[3] < 6) {
        if (!inflateImage(image, length, p.owner, &out.inflated, &n)) return false;
        data = out.inflated;
    }
    if (n <= 28 || std::memcmp(data, "KWA", 3) != 0 || data[3] >= 6) return false;
    out.data = data;
    out.length = n;
    return true;
}

bool loadLevelImage(SPlayer& p, int32_t level, const uint8_t* image, int32_t length,
                    const char* url) {
    if (level <= 0) return false;
    dropLevel(p, level);
    MovieImage ready;
    if (!openMovieImage(p, image, length, ready)) return false;
    LoadedMovie* m = getLevel(p, level, false);
    if (!m) return false;
    m->url = url ? url : "";
    pushWhole(p, *m, ready);
    if (m->root.error < 0) {
        dropLevel(p, level);
        return false;
    }
    if (p.started) {
        m->root.holdFirstFrame = true;
        showFirstFrame(*m);
    }
    return true;
}

bool replaceLevel0(SPlayer& p, const uint8_t* image, int32_t length, const char* url) {
    MovieImage ready;
    const bool usable = openMovieImage(p, image, length, ready);
    // Level 0 is the whole player: it goes even when nothing can take its place, and its music
    // with it.
    stopDeviceMusic(p);
    resetPlayer(p);
    if (!usable) return false;
    p.loadToLevel0 = true;
    LoadedMovie* level = getLevel(p, 0, false);
    if (level) {
        level->url = url ? url : "";
        pushWhole(p, *level, ready);
    }
    p.loadToLevel0 = false;
    if (!level || level->root.error < 0 || !p.started) return false;
    // As startPlayer does: the first frame's actions run (at the next tick, before any frame
    // step) and the timer runs at the new movie's frame rate.
    level->root.holdFirstFrame = true;
    restartTimer(p);
    return true;
}
