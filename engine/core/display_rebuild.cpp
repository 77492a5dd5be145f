// Backward gotos: the frame is replayed into a fresh list and merged with the old one, so that
// instances unchanged between the two frames keep their identity, state and variables.
#include "engine/core/display_tree.h"
#include "engine/core/timeline.h"
#include "engine/core/timeline_links.h"
#include "engine/core/work_meter.h"

namespace {

// The caller must have read node->next already, as it is cleared here.
void dropDetached(DisplayNode* node, bool fresh) {
    node->next = nullptr;
    // A fresh duplicate never was on stage: it gets no unload.
    if (fresh && node->ownsTimeline && node->timeline) {
        // removeNode queues unload actions only when both the flag and the handlers are there, so
        // the duplicate is not kept waiting for any.
        node->timeline->unloadHandlers.clear();
        node->timeline->clipEventFlags &= uint16_t(~kClipUnload);
    }
    removeNode(*node);
}

bool sameTransforms(const DisplayNode& a, const DisplayNode& b) {
    const FixedMatrix& m = a.matrix;
    const FixedMatrix& n = b.matrix;
    return m.a == n.a && m.b == n.b && m.c == n.c && m.d == n.d && m.tx == n.tx && m.ty == n.ty &&
           cxformEqual(a.cxform, b.cxform);
}

bool isSprite(const DisplayNode& n) { return n.character && n.character->kind == kSpriteKind; }

}  // namespace

// Sets the old children aside so that the replay places into an empty list and cannot find or
// replace them. endRebuild must follow to merge them; if the node is removed first, removeNode
// drops them too.
void beginRebuild(DisplayNode& node) {
    DisplayTree& tree = *node.tree;
    tree.rebuild.node = &node;
    tree.rebuild.oldChildren = node.firstChild;
    node.firstChild = nullptr;
    node.lastChild = nullptr;
}

void endRebuild(DisplayTree& tree) {
    DisplayNode* owner = tree.rebuild.node;
    // No rebuild is open, or its node was removed meanwhile and removeNode reset the state.
    if (!owner) return;
    DisplayNode* oldList = tree.rebuild.oldChildren;
    DisplayNode* newList = owner->firstChild;
    tree.rebuild = RebuildState{};
    // Left empty until the merge is done, so that unlink finds nothing to search or relink when a
    // node is dropped.
    owner->firstChild = nullptr;
    owner->lastChild = nullptr;

    // Holds back unload actions and freeing until endWalk, so no script meets the half-merged
    // list.
    beginWalk(tree);
    DisplayNode* merged = nullptr;
    DisplayNode* last = nullptr;
    DisplayNode** tail = &merged;
    auto append = [&](DisplayNode* n) {
        n->next = nullptr;
        n->parent = owner;
        *tail = n;
        tail = &n->next;
        last = n;
    };
    // Both lists are sorted by depth and merged in one pass. With old depths 1 and 3 and new
    // depths 1 and 2, all below kScriptDepth, depth 1 is compared, 2 is appended and 3 is dropped.
    while (oldList || newList) {
        chargeWork(1);
        DisplayNode* o = oldList;
        DisplayNode* n = newList;
        // Old edit texts are dropped at any depth, script depths included; a replayed one comes in
        // from the new list.
        if (o && o->character && o->character->kind == kEditTextKind) {
            oldList = o->next;
            dropDetached(o, false);
            continue;
        }
        if (o && (!n || o->depth < n->depth)) {
            oldList = o->next;
            // The replay did not place this one again. From kScriptDepth up it survives all the
            // same.
            if (o->depth < kScriptDepth) dropDetached(o, false);
            else append(o);
            continue;
        }
        // n cannot be null here: the loop needs one of the two, and an old node without a new one
        // was handled above.
        if (!o || n->depth < o->depth) {
            newList = n->next;
            append(n);
            continue;
        }
        // The same depth in both lists.
        oldList = o->next;
        newList = n->next;
        bool keepOld = false;
        if (o->character == n->character && o->ratio == n->ratio && o->clipDepth == n->clipDepth) {
            if (sameTransforms(*o, *n)) {
                keepOld = true;
            } else if (isSprite(*o)) {
                // A moved sprite keeps its identity and takes the replayed position, unless a
                // script owns it. Other kinds that moved are replaced by the new node.
                keepOld = true;
                if (!o->scriptOwned) {
                    o->matrix = n->matrix;
                    o->cxform = n->cxform;
                    markDirty(*o);
                }
            }
        } else if (isSprite(*o) && isSprite(*n) && o->ratio == n->ratio) {
            // Two sprites of equal ratio keep the old instance even if character or clipDepth
            // differ; only the matrix and colour transform are taken over.
            keepOld = true;
            if (!o->scriptOwned) {
                o->matrix = n->matrix;
                o->cxform = n->cxform;
                markDirty(*o);
            }
        }
        if (keepOld) {
            append(o);
            dropDetached(n, true);
        } else {
            dropDetached(o, false);
            append(n);
        }
    }
    owner->firstChild = merged;
    owner->lastChild = last;
    markDirty(*owner);

    // A pressed button replaced by an equal one stays pressed.
    TrackedButton& tb = tree.tracked;
    // placeNode adopts a tracked button only while tb.node is null, which it need not be while the
    // old button still exists, so the merged list is searched again here.
    if (!tb.node && tb.state != kButtonNone && tb.parent == owner)
        for (DisplayNode* c = owner->firstChild; c; c = c->next)
            if (c->character == tb.character && c->depth == tb.depth && c->ratio == tb.ratio) {
                tb.node = c;
                break;
            }
    // Called with the list complete but before endWalk, which may run unload actions and free the
    // dropped nodes.
    if (tree.hooks.rebuiltChildren) tree.hooks.rebuiltChildren(tree.hooks.context, *owner);
    endWalk(tree);
}
