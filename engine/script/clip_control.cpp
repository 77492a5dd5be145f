// Steering clips: frames, duplicating, attaching, removing and dragging.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/core/dictionary.h"
#include "engine/core/display_tree.h"
#include "engine/core/loaded_movie.h"
#include "engine/core/player.h"
#include "engine/core/timeline.h"
#include "engine/script/clip.h"
#include "engine/script/clip_geometry.h"
#include "engine/script/path.h"

namespace {

// Moves a clip's playhead, places copies or exported characters as new clips, takes clips out of
// the display list and ties script objects to display instances. Work starts from the script
// object, goes through its node and timeline, and stops quietly when the one it needs is gone. A
// removal requested while a running call still stands on the clip is queued in the context, and
// runDeferredRemovals has to be called later to carry it out. A timeline holds one counted
// reference to its script object from createTimelineClip until releaseTimelineClip. A level root
// is a node directly below the tree's root.
bool isLevelRoot(const DisplayNode* n) { return n && n->parent && !n->parent->parent; }

// The clip object of the instance a placement made, when it shows its own timeline.
AsObject* placedClip(DisplayNode* n) {
    return n && n->timeline && n->timeline->node == n ? n->timeline->scriptObject : nullptr;
}

// True when inner is node or lies below it.
bool within(const DisplayNode* inner, const DisplayNode* node) {
    // The climb is capped, so a chain longer than kMaxNesting * 4 parents ends in false instead of
    // going on.
    for (int steps = 0; inner && steps < kMaxNesting * 4; ++steps, inner = inner->parent)
        if (inner == node) return true;
    return false;
}

void removeNow(ActionInterpreter& context, AsObject* clip) {
    DisplayNode* node = clipNode(clip);
    // A clip whose instance is already gone is a no-op here, which lets a queued removal run after
    // something else took the clip away.
    if (!node || !node->parent) return;
    if (!isLevelRoot(node)) {
        removeAtDepth(*node->parent, node->depth);
        return;
    }
    SPlayer* player = context.player;
    Timeline* t = clipTimeline(clip);
    if (!player || !t || !t->movie) return;
    // A level root cannot be taken out by depth like other instances: level 0 lives inside the
    // player, so removing it resets the whole player, while another level is cleared through the
    // display.
    if (t->movie == &player->level0) resetPlayer(*player);
    else clearLevel(player->display, *t->movie);
}

}  // namespace

void clipPlay(AsObject* clip) {
    if (Timeline* t = clipTimeline(clip)) play(*t);
}

void clipStop(AsObject* clip) {
    if (Timeline* t = clipTimeline(clip)) stop(*t);
}

void clipGotoIndex(AsObject* clip, int32_t index, bool andPlay) {
    Timeline* t = clipTimeline(clip);
    if (!t) return;
    if (andPlay) {
        // The playhead moves first and play follows, so the clip ends up running even if it was
        // stopped before the jump.
        gotoFrame(*t, index, true);
        play(*t);
    } else {
        gotoAndStop(*t, index);
    }
}

bool clipGotoLabel(AsObject* clip, const char* label, bool andPlay) {
    Timeline* t = clipTimeline(clip);
    if (!t || !label) return false;
    int32_t index = findLabel(*t, label);
    if (index < 0) return false;
    clipGotoIndex(clip, index, andPlay);
    return true;
}

void clipNextFrame(AsObject* clip) {
    if (Timeline* t = clipTimeline(clip)) gotoAndStop(*t, t->currentFrame + 1);
}

void clipPrevFrame(AsObject* clip) {
    if (Timeline* t = clipTimeline(clip)) gotoAndStop(*t, t->currentFrame - 1);
}

bool clipGotoArgument(ActionInterpreter& context, AsObject* clip, const AsValue& frame,
                      bool andPlay) {
    if (!clipTimeline(clip)) return false;
    AsNumber n = toNumber(frame, context.version);
    // Text that does not parse as a number is tried as a frame label; text that does parse is
    // taken as a frame number.
    if (n.kind == NumberKind::unparsable) {
        const char* label = frame.tag == kTagString ? frame.text
                            : frame.tag == kTagStringObject && frame.object
                                ? frame.object->payload.inner.text
                                : nullptr;
        return label && clipGotoLabel(clip, label, andPlay);
    }
    if (n.kind == NumberKind::nan) return false;
    int32_t number = n.kind == NumberKind::fixed ? roundFixed(n.value) : n.value;
    if (number < 0) return false;
    // Scripts count frames from 1 and timelines from 0. A fixed 2.75 rounds to 3 and becomes index
    // 2.
    clipGotoIndex(clip, number - 1, andPlay);
    return true;
}

AsObject* duplicateClip(ActionInterpreter& context, AsObject* source, const char* name,
                        int32_t depth) {
    (void)context;
    DisplayNode* node = clipNode(source);
    Timeline* t = clipTimeline(source);
    if (!node || !t || !node->parent || isLevelRoot(node) || !node->character) return nullptr;
    PlaceInfo info;
    info.flags = kPlaceCharacter | kPlaceMatrix | kPlaceRatio | kPlaceName;
    info.character = node->character;
    info.matrix = node->matrix;
    if (node->cxform.flags) {
        info.cxform = node->cxform;
        info.flags |= kPlaceCxform;
    }
    // The ratio is set explicitly and not taken from the source; attachClip uses 0 in the same
    // place.
    info.ratio = 0xFFFF;
    if (node->clipDepth) {
        info.clipDepth = node->clipDepth;
        info.flags |= kPlaceClipDepth;
    }
    info.name = name ? name : "";
    if (t->clipActions && t->clipActionsLength > 0) {
        info.clipActions = t->clipActions;
        info.clipActionsLength = t->clipActionsLength;
        info.flags |= kPlaceClipActions;
    }
    // Only the low 16 bits of the depth survive. methodDuplicate has already set bit 0x4000, so a
    // script depth of 1 arrives as 0x4001.
    info.depth = uint16_t(depth);
    DisplayNode& parent = *node->parent;
    // Whatever occupies the target depth goes first, so the copy replaces it. The parent reference
    // is taken beforehand because the source itself may sit at that depth.
    removeAtDepth(parent, info.depth);
    return placedClip(placeNode(parent, info));
}

AsObject* attachClip(ActionInterpreter& context, AsObject* clip, const char* exportName,
                     const char* name, int32_t depth) {
    (void)context;
    DisplayNode* node = clipNode(clip);
    Timeline* t = clipTimeline(clip);
    if (!node || !t || !t->movie || !exportName) return nullptr;
    // Export names are looked up in the movie that owns the clip's timeline, so a clip from
    // another loaded movie sees that movie's exports.
    int32_t id = findExport(*t->movie, exportName);
    if (id < 0) return nullptr;
    CharacterDef* character = findCharacter(*t->movie, uint16_t(id));
    if (!character) return nullptr;
    PlaceInfo info;
    info.flags = kPlaceCharacter | kPlaceMatrix | kPlaceRatio | kPlaceName;
    info.character = character;
    info.ratio = 0;
    info.name = name ? name : "";
    // Setting 0x6000 keeps attached clips in a high depth range: depth 1 becomes 0x6001, or 24577.
    // Small depths therefore stay apart from duplicates, which start at 0x4000.
    info.depth = uint16_t(uint32_t(depth) | 0x6000u);
    return placedClip(placeNode(*node, info));
}

void removeClip(ActionInterpreter& context, AsObject* clip) { removeNow(context, clip); }

bool clipRemovalMustWait(ActionInterpreter& context, AsObject* clip) {
    DisplayNode* node = clipNode(clip);
    if (!node || context.depth <= 0 || !context.frames) return false;
    // Removing a level resets or clears a whole movie, so it waits whenever a call is active,
    // whichever clip that call runs on.
    if (isLevelRoot(node)) return true;
    // The call depth may exceed the frames stored. With a capacity of 16 and a depth of 20, the
    // scan stops at frame 15.
    int32_t last = context.depth < context.frameCapacity ? context.depth : context.frameCapacity - 1;
    for (int32_t i = 1; i <= last; ++i) {
        const CallFrame& f = context.frames[i];
        // A frame blocks removal when its timeline clip, current target or saved target is the
        // clip or lies below it, since the running code would lose its instance.
        if (within(clipNode(f.timelineClip), node) || within(clipNode(f.target), node) ||
            within(clipNode(f.savedTarget), node))
            return true;
    }
    return false;
}

void requestClipRemoval(ActionInterpreter& context, AsObject* clip) {
    if (!clipNode(clip)) return;
    if (!clipRemovalMustWait(context, clip)) return removeNow(context, clip);
    // A clip is queued once; a second entry would retain and release it again for a removal that
    // finds nothing to do.
    for (int32_t i = 0; i < context.deferredRemovalCount; ++i)
        if (context.deferredRemovals[i].clip == clip) return;
    // A full list drops the request: removing now could free what the running list reads.
    if (context.deferredRemovalCount >= kMaxDeferredRemovals) return;
    // The queue owns this reference, so the object outlives the script's own references until
    // runDeferredRemovals releases it.
    retain(clip);
    context.deferredRemovals[context.deferredRemovalCount++].clip = clip;
}

void runDeferredRemovals(ActionInterpreter& context) {
    // Removing may run unload actions that queue further removals; take the list first.
    while (context.deferredRemovalCount > 0) {
        int32_t count = context.deferredRemovalCount;
        DeferredRemoval pending[kMaxDeferredRemovals];
        for (int32_t i = 0; i < count; ++i) pending[i] = context.deferredRemovals[i];
        // The count is cleared before the removals run, so requests made during them fill the list
        // from slot 0 and are taken by the next round of the outer loop.
        context.deferredRemovalCount = 0;
        for (int32_t i = 0; i < count; ++i) {
            removeNow(context, pending[i].clip);
            release(context.objects, pending[i].clip);
        }
    }
}

void startClipDrag(ActionInterpreter& context, AsObject* clip, bool lockCentre, bool constrain,
                   const BoundsRect& rect) {
    SPlayer* player = context.player;
    DisplayNode* node = clipNode(clip);
    if (!player || !node) return;
    player->drag.dragging = true;
    player->drag.node = node;
    player->drag.start = Point{player->mouse.x, player->mouse.y};
    player->drag.lockCentre = lockCentre;
    player->drag.offsetKnown = false;   // taken at the first pointer move
    if (constrain) {
        node->dragConstraint = rect;
        // Corners may come in either order, and each axis is put right on its own: xmin 400 with
        // xmax 100 becomes 100 to 400.
        if (rect.xmin > rect.xmax) std::swap(node->dragConstraint.xmin, node->dragConstraint.xmax);
        if (rect.ymin > rect.ymax) std::swap(node->dragConstraint.ymin, node->dragConstraint.ymax);
    } else {
        // An empty rectangle means no limit, and setting it also wipes the limit of an earlier
        // drag.
        rectSetEmpty(node->dragConstraint);
    }
    // Without centre locking, or while the pointer's x is negative, the clip stays where it is for
    // now.
    if (!lockCentre || player->mouse.x < 0) return;
    // Locked to the centre: the clip's origin jumps to the pointer, so the kept offset is 0.
    Point p = pointerInParent(*player, *node);
    const BoundsRect& c = node->dragConstraint;
    if (!rectIsEmpty(c)) {
        p.x = p.x < c.xmin ? c.xmin : p.x > c.xmax ? c.xmax : p.x;
        p.y = p.y < c.ymin ? c.ymin : p.y > c.ymax ? c.ymax : p.y;
    }
    // The node is marked as script-owned even when the pointer is already at its origin; only a
    // real move marks it dirty.
    node->scriptOwned = 1;
    if (node->matrix.tx != p.x || node->matrix.ty != p.y) {
        node->matrix.tx = p.x;
        node->matrix.ty = p.y;
        markDirty(*node);
    }
}

void stopClipDrag(ActionInterpreter& context) {
    SPlayer* player = context.player;
    if (!player) return;
    player->drag.dragging = false;
    player->drag.node = nullptr;
}

AsObject* createTimelineClip(ActionInterpreter& context, Timeline& t, DisplayNode& node) {
    if (AsObject* existing = t.scriptObject) {
        // A level's object may be made before its root instance is placed.
        if (existing->kind == kTagClip && !existing->payload.node) existing->payload.node = &node;
        return existing;
    }
    AsObject* clip = makeClipObject(context.objects, &node);
    if (!clip) return nullptr;
    // This is the timeline's own reference, dropped again in releaseTimelineClip.
    retain(clip);
    t.scriptObject = clip;
    if (node.name && *node.name && node.parent)
        if (AsObject* parent = parentClip(clip)) addInstanceName(context.objects, parent, node.name, clip);
    // Made late (a level root whose frame was already shown): enter the instances placed so far.
    for (DisplayNode* c = node.firstChild; c; c = c->next)
        if (c->name && *c->name && c->timeline && c->timeline->node == c && c->timeline->scriptObject)
            addInstanceName(context.objects, clip, c->name, c->timeline->scriptObject);
    return clip;
}

void releaseTimelineClip(ActionInterpreter& context, Timeline& t, DisplayNode& node) {
    AsObject* clip = t.scriptObject;
    if (!clip) return;
    if (clip->kind == kTagClip && clip->payload.node == &node) {
        // The name entry is removed while payload.node is still set, because parentClip is given
        // only the clip to find the parent from.
        if (node.name && node.parent)
            if (AsObject* parent = parentClip(clip))
                removeInstanceChild(context.objects, parent, node.name, clip);
        clip->payload.node = nullptr;
    }
    t.scriptObject = nullptr;
    release(context.objects, clip);
}

void detachTimelineClip(Timeline& t, DisplayNode& node) {
    AsObject* clip = t.scriptObject;
    // Only the link to the node is cut. The timeline keeps its object and reference, so
    // createTimelineClip can later bind the same object to a new node.
    if (clip && clip->kind == kTagClip && clip->payload.node == &node) clip->payload.node = nullptr;
}

