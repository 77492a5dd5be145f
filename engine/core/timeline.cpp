// The tag loop of a timeline: frames, gotos forward and backward, looping, labels.
#include "engine/core/timeline.h"

#include "engine/core/display_tree.h"
#include "engine/core/frame_tags.h"
#include "engine/core/loaded_movie.h"
#include "engine/core/timeline_links.h"

namespace {

// Moves a timeline through its frames by handling tags one at a time until currentFrame reaches
// the wanted frame. advanceAll calls advance for the registered timelines on each tick, advance
// calls gotoFrame, and that goes through runToFrame to stepTag, which passes each tag to
// handleFrameTag. Going backward means replaying from the first tag, since tags can only be run
// forward. Functions that may remove instances bracket their work with beginWalk and endWalk;
// these calls nest, so each begin needs its end.
bool isMovieRoot(const Timeline& t) { return t.movie && &t.movie->root == &t; }

// An error on the movie's root comes before the timeline's own, so it halts the movie's sprite
// timelines as well.
int32_t movieError(const Timeline& t) {
    if (t.movie && t.movie->root.error) return t.movie->root.error;
    return t.error;
}

int32_t available(const Timeline& t) {
    return isMovieRoot(t) ? t.movie->loadedLength : t.loadedLength;
}

// Frame -1 means that nothing is shown yet, so a run to frame 0 still has tags to handle. The
// display list and the playing state are left alone.
void backToFirstTag(Timeline& t) {
    t.reader.pos = t.firstTag;
    t.reader.tagEnd = kNoTagLimit;
    t.reader.bitsLeft = 0;
    t.reader.bitBuffer = 0;
    t.currentFrame = -1;
    t.frameLabel = nullptr;
    t.ended = false;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool sameLabel(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (lowerAscii(*a) != lowerAscii(*b)) return false;
    // True only when both strings ended together: "ab" against "abc" compares NUL with 'c' and
    // fails.
    return *a == *b;
}

// A level's root instance: character 0xFFFE of the level-root kind at the level's depth.
bool placeLevelRoot(Timeline& t) {
    if (!t.tree || !t.movie) return false;
    LoadedMovie& movie = *t.movie;
    // The definition is created once and found again by later calls.
    CharacterDef* def = findCharacter(movie, kLevelRootId);
    if (!def) {
        def = defineCharacter(movie, kLevelRootId);
        if (!def) {
            reportOutOfMemory(t, kOutOfMemoryPlayer);
            return false;
        }
        def->kind = kLevelRootKind;
    }
    // An ordinary character of the movie under that id is not a level root.
    if (def->kind != kLevelRootKind) return false;
    PlaceInfo info;
    info.flags = kPlaceCharacter | kPlaceMatrix;
    info.character = def;
    info.depth = uint16_t(t.depth);
    DisplayNode* node = placeNode(t.tree->root, info);
    if (!node) return false;
    node->timeline = &t;
    // The timeline belongs to the LoadedMovie, so the node must not own it.
    node->ownsTimeline = false;
    t.node = node;
    createClipObject(t, *node);
    return true;
}

}  // namespace

void initTimeline(Timeline& t, const uint8_t* block, int32_t firstTag, int32_t loaded) {
    initReader(t.reader, block, loaded);
    t.firstTag = firstTag;
    t.loadedLength = loaded;
    backToFirstTag(t);
}

int32_t stepTag(Timeline& t) {
    if (t.ended) return kStepEnded;
    if (int32_t error = movieError(t)) return error;
    const int32_t code = openTag(t.reader, available(t));
    if (code < 0) return kStepNotLoaded;
    handleFrameTag(t, code);
    leaveTag(t.reader);
    // Asked again after the handler, so an error raised by this tag is returned by this very step.
    return movieError(t);
}

// Relies on handleFrameTag to raise currentFrame. If the frame is already reached or passed, no
// tag is run and the result is kStepDone.
int32_t runToFrame(Timeline& t, int32_t frame) {
    int32_t result = kStepDone;
    while (t.currentFrame < frame) {
        result = stepTag(t);
        if (result != kStepDone) break;
    }
    return result;
}

int32_t gotoFrame(Timeline& t, int32_t frame, bool seek) {
    if (int32_t error = movieError(t)) return error;
    if (isMovieRoot(t) && !t.movie->headerRead) return kStepNotLoaded;
    if (isMovieRoot(t) && !t.node && !placeLevelRoot(t)) return -2;
    // With no display tree there is nothing to rebuild, so seek is ignored and a frame already
    // passed is not revisited.
    if (!t.tree) return runToFrame(t, frame);

    DisplayTree& tree = *t.tree;
    beginWalk(tree);
    int32_t result = kStepDone;
    if (!seek) {
        result = runToFrame(t, frame);
    } else if (frame < t.currentFrame) {
        // The rebuild state belongs to the whole tree, so it is set aside and put back for a
        // rebuild that may already be under way around this call.
        const RebuildState outer = tree.rebuild;
        tree.rebuild = RebuildState{};
        backToFirstTag(t);
        if (t.node) beginRebuild(*t.node);
        t.resync = true;
        t.seeking = true;
        // Going from frame 9 to 4 replays 0 to 3 with seeking set, then runs 4 with it cleared so
        // that the target frame takes full effect. If the silent part stops early, the target is
        // not tried and that result is returned.
        result = runToFrame(t, frame - 1);
        t.seeking = false;
        if (result == kStepDone) result = runToFrame(t, frame);
        if (t.node) endRebuild(tree);
        tree.rebuild = outer;
    } else {
        // Seeking to the current frame also lands here: neither run steps a tag, but resync is
        // set.
        t.resync = true;
        t.seeking = true;
        result = runToFrame(t, frame - 1);
        t.seeking = false;
        if (result == kStepDone) result = runToFrame(t, frame);
    }
    endWalk(tree);
    return result;
}

void advance(Timeline& t) {
    if (t.holdFirstFrame) {
        t.holdFirstFrame = false;
        return;
    }
    if (t.tree) beginWalk(*t.tree);
    // Queued before the frame is stepped, so these actions go in ahead of those the new frame
    // queues.
    if (t.clipEventFlags & kClipEnterFrame)
        for (const ClipHandler& h : t.enterFrameHandlers)
            queueTimelineActions(h.target ? *h.target : t, h.actions, h.length);
    if (t.playing) {
        int32_t target = t.currentFrame + 1;
        // While the movie is still loading, the target stops at the last loaded frame. With 5
        // frames loaded and frame 4 showing, target 5 becomes 4, nothing is stepped, and the
        // timeline keeps playing and tries again next tick.
        if (isMovieRoot(t) && t.movie->framesLoaded < kAllFramesLoaded &&
            target > t.movie->framesLoaded - 1)
            target = t.movie->framesLoaded - 1;
        const int32_t result = target > t.currentFrame ? gotoFrame(t, target, false) : kStepDone;
        // An error ends playback. kStepNotLoaded matches neither branch, so the timeline stays
        // playing and retries on the next tick.
        if (result < 0) {
            stopStreamSound(t);
            t.playing = false;
        } else if (result == kStepEnded) {
            stopStreamSound(t);
            // A timeline that ends on frame 0 has nothing to loop through, so it stops instead of
            // being rebuilt on each tick.
            if (t.loop && t.currentFrame != 0) {
                t.looped = true;
                gotoFrame(t, 0, true);
            } else {
                t.playing = false;
            }
        }
    }
    if (t.tree) endWalk(*t.tree);
}

void advanceAll(DisplayTree& tree) {
    // Timelines removed meanwhile stay allocated until the walk ends, so next stays valid.
    beginWalk(tree);
    for (Timeline* t = tree.timelines; t;) {
        Timeline* next = t->next;
        // A timeline removed by one that advanced earlier in this walk is still reachable here but
        // must not be stepped.
        if (t->registered) advance(*t);
        t = next;
    }
    endWalk(tree);
}

void play(Timeline& t) {
    t.resync = true;
    t.playing = true;
}

void stop(Timeline& t) {
    t.playing = false;
    stopStreamSound(t);
}

void gotoAndStop(Timeline& t, int32_t frame) {
    stop(t);
    gotoFrame(t, frame < 0 ? 0 : frame, true);
}

// Unlike a backward gotoFrame, this removes the child instances outright instead of rebuilding
// them. Whether the timeline is playing does not change.
void rewind(Timeline& t) {
    if (t.tree) beginWalk(*t.tree);
    backToFirstTag(t);
    if (t.node)
        while (t.node->firstChild) removeNode(*t.node->firstChild);
    runToFrame(t, 0);
    if (t.tree) endWalk(*t.tree);
}

int32_t findLabel(Timeline& t, const char* name) {
    if (!name) return -1;
    // Scanning with a copy leaves the timeline's own position and open tag untouched.
    TagReader r = t.reader;
    r.pos = t.firstTag;
    r.tagEnd = kNoTagLimit;
    r.bitsLeft = 0;
    int32_t frame = 0;
    for (;;) {
        const int32_t code = openTag(r, available(t));
        // A label in data that has not arrived yet is also reported as -1, so a later call may
        // find it.
        if (code < 0 || code == 0) return -1;
        // Frames count from 0: a label met after two tags of code 1 belongs to frame 2.
        if (code == 1) {
            ++frame;
        } else if (code == 43) {
            const char* label = readStringInPlace(r);
            if (!r.overrun && sameLabel(label, name)) return frame;
        }
        leaveTag(r);
    }
}

bool showFirstFrame(LoadedMovie& movie) {
    gotoFrame(movie.root, 0, false);
    // Tests the frame instead of gotoFrame's result, so a level whose first frame was already on
    // show also counts.
    return movie.root.currentFrame >= 0;
}
