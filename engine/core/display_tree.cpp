// Placing, modifying and removing instances; the list of timelines; deferred releases.
#include "engine/core/display_tree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/display_button.h"
#include "engine/core/loaded_movie.h"
#include "engine/core/movie_loading.h"
#include "engine/core/place_object.h"
#include "engine/core/player.h"
#include "engine/core/timeline.h"
#include "engine/core/timeline_links.h"
#include "engine/core/work_meter.h"

namespace {

char* copyName(const char* name) {
    size_t n = std::strlen(name);
    char* copy = static_cast<char*>(std::malloc(n + 1));
    if (copy) std::memcpy(copy, name, n + 1);
    return copy;
}

// A sprite or button placed inside an instance of itself would place itself again without end.
bool wouldNest(const DisplayNode& parent, const CharacterDef* character) {
    int depth = 0;
    for (const DisplayNode* n = &parent; n; n = n->parent) {
        if (++depth >= kMaxNesting) return true;
        if (n->character == character) return true;
    }
    return false;
}

void useCharacter(CharacterDef* def) {
    if (def) ++def->useCount;
}

void dropCharacter(CharacterDef* def) { releaseCharacterUse(def); }

void releaseCharacter(DisplayNode& node) {
    if (node.characterReleased) return;
    dropCharacter(node.character);
    node.characterReleased = true;
}

// Walks of a child list are charged by the nodes they pass (see work_meter.h).
void linkBefore(DisplayNode& parent, DisplayNode* node, DisplayNode* before) {
    DisplayNode* last = parent.lastChild;
    DisplayNode** link = &parent.firstChild;
    if (!before && last && !last->next) {
        link = &last->next;
    } else {
        uint64_t steps = 0;
        while (*link && *link != before) {
            link = &(*link)->next;
            ++steps;
        }
        chargeWork(steps);
    }
    node->next = *link;
    *link = node;
    node->parent = &parent;
    if (!node->next) parent.lastChild = node;
}

void unlink(DisplayNode& node) {
    if (!node.parent) return;
    DisplayNode& parent = *node.parent;
    DisplayNode* previous = nullptr;
    DisplayNode** link = &parent.firstChild;
    uint64_t steps = 0;
    while (*link && *link != &node) {
        previous = *link;
        link = &(*link)->next;
        ++steps;
    }
    chargeWork(steps);
    if (*link) {
        *link = node.next;
        if (parent.lastChild == &node) parent.lastChild = previous;
    }
    node.next = nullptr;
}

// The first child whose depth is at least depth, or none: at once when depth lies past the
// deepest child.
DisplayNode* firstAtOrAfter(const DisplayNode& parent, uint16_t depth) {
    if (parent.lastChild && parent.lastChild->depth < depth) return nullptr;
    DisplayNode* c = parent.firstChild;
    uint64_t steps = 0;
    while (c && c->depth < depth) {
        c = c->next;
        ++steps;
    }
    chargeWork(steps);
    return c;
}

// The field of an edit-text instance went: the caret and the keyboard leave it.
void forgetTextInput(DisplayTree& tree, DisplayNode& node) {
    SPlayer* p = tree.player;
    if (!p) return;
    if (p->focusedText == &node) p->focusedText = nullptr;
    if (p->textInput.field == &node) p->textInput = TextInputState{};
}

Timeline* parentTimeline(const DisplayNode& parent) { return parent.timeline; }

bool makeTimeline(DisplayTree& tree, DisplayNode& parent, DisplayNode& node,
                  const PlaceInfo& info) {
    auto* t = new (std::nothrow) Timeline();
    if (!t) return false;
    CharacterDef* def = node.character;
    const bool sprite = def->kind == kSpriteKind;
    initTimeline(*t, sprite ? def->body : nullptr, 0, sprite ? def->sprite.blockLength : 0);
    t->movie = def->owner;
    t->player = tree.player;
    t->tree = &tree;
    t->node = &node;
    t->depth = node.depth;
    t->frameCount = sprite ? def->sprite.frameCount : 0;
    node.timeline = t;
    node.ownsTimeline = true;
    createClipObject(*t, node);
    registerTimeline(tree, *t);
    if (info.flags & kPlaceClipActions) readClipActions(*t, info.clipActions, info.clipActionsLength);
    (void)parent;
    return true;
}

void finalizeNode(DisplayNode& node) {
    // A removed node takes no children, but free any that came all the same.
    while (DisplayNode* c = node.firstChild) {
        node.firstChild = c->next;
        c->next = nullptr;
        DisplayTree& tree = *c->tree;
        forgetPlayerNode(tree, *c);
        if (c->editText && tree.hooks.freeEditText) tree.hooks.freeEditText(tree.hooks.context, *c);
        if (tree.hooks.freeRasterCache) tree.hooks.freeRasterCache(tree.hooks.context, *c);
        if (c->ownsTimeline && c->timeline) unregisterTimeline(tree, *c->timeline);
        finalizeNode(*c);
    }
    node.lastChild = nullptr;
    if (node.ownsTimeline && node.timeline) {
        Timeline* t = node.timeline;
        forgetTimelineActions(*t);
        releaseClipObject(*t, node);
        if (node.loadedMovie) releaseNodeMovie(node);
        else delete t;
    }
    node.timeline = nullptr;
    node.parent = nullptr;
    std::free(node.name);
    node.name = nullptr;
    if (!node.characterReleased) dropCharacter(node.character);
    poolDelete(&node);
}

// Marks the timelines of a node about to be freed, and of any children it still holds.
void markLeaving(DisplayNode& node) {
    for (DisplayNode* c = node.firstChild; c; c = c->next) markLeaving(*c);
    if (node.ownsTimeline && node.timeline) node.timeline->leaving = true;
}

}  // namespace

// Frees every removed node, children before their parents (the list holds them newest first).
void freePending(DisplayTree& tree) {
    DisplayNode* list = tree.pendingRelease;
    tree.pendingRelease = nullptr;
    DisplayNode* oldestFirst = nullptr;
    while (list) {
        DisplayNode* n = list;
        list = n->pendingNext;
        n->pendingNext = oldestFirst;
        oldestFirst = n;
        markLeaving(*n);
    }
    // The whole batch leaves the global handler lists in one pass.
    if (oldestFirst) forgetLeavingClipHandlers(tree.player);
    while (DisplayNode* n = oldestFirst) {
        oldestFirst = n->pendingNext;
        if (n->awaitingUnload && tree.awaitingUnload > 0) --tree.awaitingUnload;
        finalizeNode(*n);
    }
}

DisplayTree::DisplayTree() {
    root.tree = this;
    rectSetEmpty(lastUpdated);
    visibleArea = BoundsRect{0, 2000, 0, 2000};
}

DisplayTree::~DisplayTree() {
    resetDisplayTree(*this);
    destroyPool(nodePool);
    destroyPool(edgePool);
    destroyPool(fillPool);
}

bool initDisplayTree(DisplayTree& tree, SPlayer* player, int32_t edgeRecordSize,
                     int32_t fillRecordSize) {
    tree.player = player;
    tree.root.tree = &tree;
    initPool(tree.nodePool, int32_t(sizeof(DisplayNode)), kNodesPerBlock);
    initPool(tree.edgePool, edgeRecordSize > 0 ? edgeRecordSize : 64, kEdgesPerBlock);
    initPool(tree.fillPool, fillRecordSize > 0 ? fillRecordSize : 128, kFillsPerBlock);
    // One block each up front, so that a player that cannot get them learns it at creation.
    void* probe = poolAlloc(tree.nodePool);
    poolFree(probe);
    return probe != nullptr;
}

void resetDisplayTree(DisplayTree& tree) {
    tree.walkDepth++;
    while (tree.root.firstChild) removeNode(*tree.root.firstChild);
    tree.walkDepth--;
    // Unload actions are not run when the whole tree goes.
    freePending(tree);
    // The levels' timelines that stay on the list leave it too, so none keeps a back link
    // into a list that is gone.
    while (Timeline* t = tree.timelines) unregisterTimeline(tree, *t);
    tree.tracked = TrackedButton{};
    tree.rebuild = RebuildState{};
    tree.background = 0xFFFFFFFF;
    tree.backgroundPriority = 0;
    tree.dirty = DirtyList{};
    tree.deviceText = false;
    tree.instanceCounter = 0;
    markAllDirty(tree);
}

DisplayNode* childAtDepth(const DisplayNode& parent, uint16_t depth) {
    DisplayNode* c = firstAtOrAfter(parent, depth);
    return c && c->depth == depth ? c : nullptr;
}

void markDirty(DisplayNode& node) {
    node.dirty = 1;
    if (node.tree) node.tree->changed = true;
}

DisplayNode* placeNode(DisplayNode& parent, const PlaceInfo& info) {
    DisplayTree& tree = *parent.tree;
    CharacterDef* def = info.character;
    if (!def || parent.removed || wouldNest(parent, def)) return nullptr;

    DisplayNode* before = firstAtOrAfter(parent, info.depth);
    if (before && before->depth == info.depth && info.depth >= kScriptDepth) {
        DisplayNode* old = before;
        before = old->next;
        removeNode(*old);
    }

    DisplayNode* node =
        tree.nodePool.inUse < kMaxNodes ? poolNew<DisplayNode>(tree.nodePool) : nullptr;
    if (!node) {
        reportOutOfMemory(tree.player, kOutOfMemoryNode);
        return nullptr;
    }
    node->tree = &tree;
    linkBefore(parent, node, before);
    node->matrix = info.matrix;
    node->cxform = info.cxform;
    node->depth = info.depth;
    node->ratio = info.ratio;
    node->scriptOwned = info.scriptOwned;
    node->character = def;
    useCharacter(def);
    rectSetEmpty(node->drawnBounds);
    rectSetEmpty(node->dragConstraint);

    if ((info.flags & kPlaceName) && info.name && info.name[0]) {
        node->name = copyName(info.name);
    } else if (def->kind == kSpriteKind) {
        char generated[24];
        int32_t& counter = tree.player ? tree.player->instanceCounter : tree.instanceCounter;
        std::snprintf(generated, sizeof generated, "instance%d", int(++counter));
        node->name = copyName(generated);
    }
    node->timeline = parentTimeline(parent);
    node->clipDepth = (info.flags & kPlaceClipDepth) ? info.clipDepth : 0;
    markDirty(*node);

    switch (def->kind) {
    case kSpriteKind:
    case kShapeKind:
        if (def->kind == kShapeKind && info.depth < kAttachDepth) break;
        if (!makeTimeline(tree, parent, *node, info)) {
            reportOutOfMemory(tree.player, kOutOfMemoryNode);
            removeNode(*node);
            return nullptr;
        }
        gotoFrame(*node->timeline, 0, false);
        break;
    case kButtonKind: {
        setButtonState(*node, kButtonIdle);
        TrackedButton& tb = tree.tracked;
        if (tb.state != kButtonNone && !tb.node && tb.parent == &parent && tb.character == def &&
            tb.depth == node->depth && tb.ratio == node->ratio) {
            tb.node = node;
            setButtonState(*node, tb.state);
        }
        break;
    }
    case kEditTextKind:
        if (tree.hooks.createEditText &&
            !tree.hooks.createEditText(tree.hooks.context, *node, &parent != tree.rebuild.node)) {
            reportOutOfMemory(tree.player, kOutOfMemoryEditText);
            removeNode(*node);
            return nullptr;
        }
        break;
    default:
        break;
    }
    return node;
}

void modifyNode(DisplayNode& parent, const PlaceInfo& info) {
    DisplayNode* node = childAtDepth(parent, info.depth);
    if (!node || node->scriptOwned) return;
    DisplayTree& tree = *parent.tree;
    markDirty(*node);
    CharacterDef* def = info.character;
    if ((info.flags & kPlaceCharacter) && def && def != node->character) {
        const uint8_t oldKind = node->character ? node->character->kind : uint8_t(kShapeKind);
        const uint8_t newKind = def->kind;
        auto special = [](uint8_t k) { return k == kSpriteKind || k == kButtonKind; };
        bool replace = oldKind == newKind || (!special(oldKind) && !special(newKind));
        if (replace && wouldNest(parent, def)) replace = false;
        if (replace) {
            if (tree.hooks.freeRasterCache) tree.hooks.freeRasterCache(tree.hooks.context, *node);
            // An edit-text field belongs to its character: it goes with the old edit text, and
            // a new edit text gets a field of its own.
            if (oldKind == kEditTextKind || newKind == kEditTextKind) {
                if (node->editText && tree.hooks.freeEditText)
                    tree.hooks.freeEditText(tree.hooks.context, *node);
                node->editText = nullptr;
                forgetTextInput(tree, *node);
            }
            dropCharacter(node->character);
            node->character = def;
            useCharacter(def);
            if (newKind == kEditTextKind && tree.hooks.createEditText &&
                !tree.hooks.createEditText(tree.hooks.context, *node, true))
                reportOutOfMemory(tree.player, kOutOfMemoryEditText);
        }
    }
    if (info.flags & kPlaceMatrix) node->matrix = info.matrix;
    if (info.flags & kPlaceCxform) node->cxform = info.cxform;
    if (info.flags & kPlaceRatio) node->ratio = info.ratio;
}

void removeAtDepth(DisplayNode& parent, uint16_t depth) {
    if (DisplayNode* node = childAtDepth(parent, depth)) removeNode(*node);
}

void removeNode(DisplayNode& node) {
    DisplayTree& tree = *node.tree;
    if (&node == &tree.root || node.removed) return;
    beginWalk(tree);
    node.removed = true;
    if (node.drawn) addDirty(tree, node.drawnBounds);
    tree.changed = true;
    while (node.firstChild) removeNode(*node.firstChild);
    if (tree.rebuild.node == &node) {
        while (DisplayNode* old = tree.rebuild.oldChildren) {
            tree.rebuild.oldChildren = old->next;
            old->next = nullptr;
            removeNode(*old);
        }
        tree.rebuild = RebuildState{};
    }
    forgetPlayerNode(tree, node);
    if (node.editText && tree.hooks.freeEditText) tree.hooks.freeEditText(tree.hooks.context, node);
    node.editText = nullptr;
    if (tree.hooks.freeRasterCache) tree.hooks.freeRasterCache(tree.hooks.context, node);
    // The parent pointer stays until the node is freed: its script object leaves the
    // parent's then, and unload actions may still ask for their parent.
    unlink(node);
    if (!node.ownsTimeline && node.timeline && node.timeline->node == &node)
        node.timeline->node = nullptr;

    // The timeline goes once the outermost walk is over, after its unload actions ran, so
    // that nothing walking the tree or the list of timelines meets a freed one.
    if (node.ownsTimeline && node.timeline) {
        Timeline& t = *node.timeline;
        stopStreamSound(t);
        unregisterTimeline(tree, t);
        if ((t.clipEventFlags & kClipUnload) && !t.unloadHandlers.empty()) {
            for (const ClipHandler& h : t.unloadHandlers)
                queueTimelineActions(h.target ? *h.target : t, h.actions, h.length);
            node.awaitingUnload = true;
            ++tree.awaitingUnload;
        }
    }
    // Nothing shows the character any more, so a FreeCharacter later in the frame may go;
    // but unload actions still to run may look at their clip, which keeps it until they ran.
    if (!node.awaitingUnload) releaseCharacter(node);
    node.pendingNext = tree.pendingRelease;
    tree.pendingRelease = &node;
    endWalk(tree);
}

void beginWalk(DisplayTree& tree) { ++tree.walkDepth; }

void endWalk(DisplayTree& tree) {
    if (tree.walkDepth > 0) --tree.walkDepth;
    if (tree.walkDepth == 0 && tree.pendingRelease) releasePending(tree);
}

void releasePending(DisplayTree& tree) {
    if (tree.walkDepth > 0 || !tree.pendingRelease) return;
    ++tree.walkDepth;
    // While the interpreter cannot run the unload actions (a script is running), every
    // removed node waits: each may be the parent of one that waits. The count keeps that
    // check from walking the list at the end of every walk.
    const bool ran = tree.awaitingUnload == 0 || runQueuedActions(tree.player);
    --tree.walkDepth;
    if (!ran) return;
    freePending(tree);
}

void registerTimeline(DisplayTree& tree, Timeline& t) {
    if (t.registered) return;
    t.next = tree.timelines;
    t.previous = nullptr;
    if (t.next) t.next->previous = &t;
    tree.timelines = &t;
    t.registered = true;
    t.tree = &tree;
}

void unregisterTimeline(DisplayTree& tree, Timeline& t) {
    if (!t.registered) return;
    // next is left as it is, so that a walk of the list standing on t can still go on. The
    // back link makes this one step: a search from the head made removing every instance of
    // a large tree take time in the square of its size.
    if (t.previous)
        t.previous->next = t.next;
    else if (tree.timelines == &t)
        tree.timelines = t.next;
    if (t.next) t.next->previous = t.previous;
    t.previous = nullptr;
    t.registered = false;
}

void registerLevel(DisplayTree& tree, LoadedMovie& movie) {
    movie.root.tree = &tree;
    movie.root.player = tree.player;
    registerTimeline(tree, movie.root);
}

void clearLevel(DisplayTree& tree, LoadedMovie& movie) {
    Timeline& t = movie.root;
    if (t.node) {
        DisplayNode* node = t.node;
        // The level's root instance belongs to the movie, not to the node.
        node->ownsTimeline = false;
        detachLevelClip(t, *node);
        // A level that goes runs no unload actions: nothing of it may outlive its dictionary.
        beginWalk(tree);
        removeNode(*node);
        t.node = nullptr;
        for (DisplayNode* n = tree.pendingRelease; n; n = n->pendingNext) {
            n->awaitingUnload = false;
            releaseCharacter(*n);
        }
        tree.awaitingUnload = 0;
        endWalk(tree);
        if (tree.walkDepth == 0) freePending(tree);
    }
    const bool wasRegistered = t.registered;
    unregisterTimeline(tree, t);
    forgetTimelineActions(t);
    releaseLyrics(movie, tree.player);
    t.enterFrameHandlers.clear();
    t.unloadHandlers.clear();
    t.clipEventFlags = 0;
    clearMovieData(movie);
    if (wasRegistered) registerTimeline(tree, t);
}

bool offerBackground(DisplayTree& tree, PackedRgba colour, int32_t priority) {
    if (priority <= tree.backgroundPriority) return false;
    tree.backgroundPriority = priority;
    if (colour != tree.background) {
        tree.background = colour;
        markAllDirty(tree);
    }
    return true;
}
