// Movies loaded into clips: the clip's timeline becomes the loaded movie's root timeline.
#include <new>

#include "engine/core/display_tree.h"
#include "engine/core/movie_loading.h"
#include "engine/core/player.h"
#include "engine/core/timeline.h"
#include "engine/core/timeline_links.h"

// Replaces a clip's own empty timeline with the root of a movie read from memory, and undoes that
// link on release. The image is read completely into a new LoadedMovie before the clip is touched,
// so a failed load leaves the clip as it was. Only then are the old timeline's ties cut and the
// root put in its place.
bool loadClipImage(SPlayer& p, DisplayNode& clip, const uint8_t* image, int32_t length,
                   const char* url) {
    Timeline* empty = clip.timeline;
    if (clip.removed || clip.loadedMovie || clip.firstChild || !clip.ownsTimeline || !empty ||
        empty->node != &clip || clip.tree != &p.display)
        return false;
    MovieImage ready;
    if (!openMovieImage(p, image, length, ready)) return false;
    auto* movie = new (std::nothrow) LoadedMovie;
    if (!movie) {
        reportOutOfMemory(&p, kOutOfMemoryNode);
        return false;
    }
    movie->root.player = &p;
    movie->url = url ? url : "";
    MovieStream stream{ready.data, ready.length, movie, false};
    movie->stream = &stream;
    pushData(p, stream);
    // The stream is a local variable, so the movie must not keep its address.
    movie->stream = nullptr;
    if (movie->root.error < 0 || !movie->headerRead) {
        delete movie;
        return false;
    }

    // The clip's object (and with it its name in the parent) passes to the movie's root.
    Timeline& root = movie->root;
    root.scriptObject = empty->scriptObject;
    empty->scriptObject = nullptr;
    stopStreamSound(*empty);
    // Registration and queued actions go before the delete, or they would refer to a destroyed
    // timeline.
    unregisterTimeline(p.display, *empty);
    forgetTimelineActions(*empty);
    delete empty;

    root.tree = &p.display;
    root.node = &clip;
    root.depth = clip.depth;
    // Until here clip.timeline still holds the deleted address, so nothing may use it earlier.
    clip.timeline = &root;
    clip.loadedMovie = movie;
    registerTimeline(p.display, root);
    root.holdFirstFrame = true;
    showFirstFrame(*movie);
    markDirty(clip);
    return true;
}

void releaseNodeMovie(DisplayNode& node) {
    LoadedMovie* movie = node.loadedMovie;
    if (!movie) return;
    node.loadedMovie = nullptr;
    // The root goes with the movie, so the node must not keep pointing at it.
    if (node.timeline == &movie->root) node.timeline = nullptr;
    Timeline& root = movie->root;
    if (root.tree) unregisterTimeline(*root.tree, root);
    root.node = nullptr;
    releaseLyrics(*movie, root.player);
    delete movie;
}
