// The button under the pointer: its state machine of nine transitions and what each one shows.
#include "engine/core/button_tracking.h"

#include "engine/core/display_button.h"
#include "engine/core/display_tree.h"

namespace {

// The state is idle unless a tracked button exists.
uint8_t trackedState(const TrackedButton& tb) { return tb.node ? tb.state : uint8_t(kButtonIdle); }

bool menu(const DisplayNode* node) { return node && node->character && isMenuButton(*node->character); }

// A pointer that meets a button while nothing is tracked: over it, or pressed on a menu button.
bool trackFromIdle(DisplayTree& tree, DisplayNode* node, bool down) {
    if (!node || node->removed || (down && !menu(node))) return false;
    runButtonTransition(tree, *node, down ? kIdleToDownMenu : kIdleToOver);
    return true;
}

void unionDrawn(const DisplayNode& node, const FixedMatrix& world, BoundsRect& out, int depth) {
    if (depth > kMaxNesting * 4 || !node.visible) return;
    const CharacterDef* def = node.character;
    if (def && def->kind != kSpriteKind && def->kind != kLevelRootKind && def->kind != kButtonKind &&
        !rectIsEmpty(def->bounds))
        rectUnion(out, transformRect(world, def->bounds));
    for (const DisplayNode* c = node.firstChild; c; c = c->next)
        unionDrawn(*c, matrixConcat(c->matrix, world), out, depth + 1);
}

}  // namespace

uint8_t stateAfter(int32_t transition) {
    switch (transition) {
    case kIdleToOver: case kDownToOver: return kButtonOver;
    case kOverToDown: case kOutDownToDown: case kIdleToDownMenu: return kButtonDown;
    case kDownToOutDown: return kButtonOutDown;
    default: return kButtonIdle;
    }
}

bool isMenuButton(const CharacterDef& button) {
    return button.kind == kButtonKind && button.tagCode == 34 && (button.button.flags & 1);
}

bool trackButton(DisplayTree& tree, DisplayNode* node, bool down) {
    TrackedButton& tb = tree.tracked;
    DisplayNode* tracked = tb.node;
    int32_t transition = -1;
    switch (trackedState(tb)) {
    case kButtonOver:
        if (node != tracked) transition = kOverToIdle;
        else if (down) transition = kOverToDown;
        break;
    case kButtonDown:
        if (node != tracked) transition = menu(tracked) ? kDownToIdleMenu : kDownToOutDown;
        else if (!down) transition = kDownToOver;
        break;
    case kButtonOutDown:
        if (node == tracked) transition = kOutDownToDown;
        else if (!down) transition = kOutDownToIdle;
        break;
    default: {
        beginWalk(tree);
        const bool entered = trackFromIdle(tree, node, down);
        endWalk(tree);
        return entered;
    }
    }
    if (transition < 0) return false;
    // Removals made while states change wait until the tracking is over.
    beginWalk(tree);
    runButtonTransition(tree, *tracked, transition);
    // Leaving one button for another is one event: the second is entered at once.
    if (stateAfter(transition) == kButtonIdle && node != tracked) trackFromIdle(tree, node, down);
    endWalk(tree);
    return true;
}

void runButtonTransition(DisplayTree& tree, DisplayNode& button, int32_t transition) {
    const uint8_t state = stateAfter(transition);
    setButtonState(button, state);
    queueTransitionActions(button, transition);
    startTransitionSound(button, transition);
    TrackedButton& tb = tree.tracked;
    if (state == kButtonIdle) {
        tb.node = nullptr;
        tb.state = kButtonNone;
        tb.parent = nullptr;
        tb.character = nullptr;
        return;
    }
    tb.node = &button;
    tb.state = state;
    tb.parent = button.parent;
    tb.character = button.character;
    tb.depth = button.depth;
    tb.ratio = button.ratio;
}

FixedMatrix deviceWorldOf(const DisplayNode& node) {
    const DisplayNode* path[kMaxNesting * 4];
    int count = 0;
    for (const DisplayNode* n = &node; n && n->parent && count < kMaxNesting * 4; n = n->parent)
        path[count++] = n;
    FixedMatrix world = node.tree ? node.tree->view : FixedMatrix{};
    // From the outermost instance inwards: each matrix applies before those around it.
    for (int i = count - 1; i >= 0; --i) world = matrixConcat(path[i]->matrix, world);
    return world;
}

BoundsRect deviceBoundsOf(const DisplayNode& node) {
    BoundsRect out;
    unionDrawn(node, deviceWorldOf(node), out, 0);
    return out;
}
