// The keyboard focus: the focusable instances, tab order, arrow navigation by position, and
// pressing the focused button with enter or space.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/core/button_tracking.h"
#include "engine/core/display_tree.h"
#include "engine/core/input.h"
#include "engine/core/keyboard_focus.h"
#include "engine/core/player.h"
#include "engine/core/timeline_links.h"

namespace {

// Moves the keyboard focus among the buttons and editable text fields of the display tree.
// collectFocusables must list them first; tabFocus then steps through the list in reading order,
// while moveFocus chooses by position. Both end in takeFocus, which updates the caret, the tracked
// button and the focus rectangle and then runs the queued actions. Those actions can change the
// tree, so node pointers held across them must not be followed without checking the input state
// again. forgetInputNode clears that state's pointers to a removed instance.
constexpr uint16_t kEditTextReadOnly = 0x0008;
constexpr int32_t kOutOfMemoryInput = 776;

enum : int32_t {
    kKeyLeft = 1,
    kKeyRight = 2,
    kKeyEnter = 13,
    kKeyUp = 14,
    kKeyDown = 15,
    kKeyTab = 18,
    kKeySpace = 32,
};

bool focusable(const DisplayNode& node) {
    const CharacterDef* def = node.character;
    if (!def) return false;
    if (def->kind == kButtonKind) return true;
    if (def->kind != kEditTextKind || !def->body || def->bodyLength < 2) return false;
    // The body starts with its flags, low byte first: bytes 08 00 give 0x0008, a read-only field
    // that takes no focus.
    const uint16_t flags = uint16_t(def->body[0] | def->body[1] << 8);
    return !(flags & kEditTextReadOnly);
}

bool append(InputState& in, DisplayNode& node) {
    if (in.focusableCount == in.focusableCapacity) {
        const int32_t grown = in.focusableCapacity + kFocusablesGrowth;
        // Growing may move the array, so pointers from findTarget do not outlive an append. If
        // realloc fails, the old array and its capacity still hold.
        void* items = std::realloc(in.focusables, size_t(grown) * sizeof(FocusTarget));
        if (!items) return false;
        in.focusables = static_cast<FocusTarget*>(items);
        in.focusableCapacity = grown;
    }
    in.focusables[in.focusableCount++] = FocusTarget{&node, deviceBoundsOf(node)};
    return true;
}

// Parents before children, siblings in depth order.
bool collect(InputState& in, DisplayNode& node, int depth) {
    // Deeper instances are left out without an error, because false is reserved for running out of
    // memory.
    if (depth > kMaxNesting * 4) return true;
    for (DisplayNode* c = node.firstChild; c; c = c->next) {
        if (focusable(*c) && !append(in, *c)) return false;
        if (!collect(in, *c, depth + 1)) return false;
    }
    return true;
}

// Instances the focus may reach: shown, with somewhere to draw the focus rectangle.
bool reachable(const FocusTarget& t) {
    // The node can be null here, since forgetInputNode blanks list entries in place.
    return t.node && !rectIsEmpty(t.bounds) && shownInTree(*t.node);
}

// One unit down weighs as much as six units right. A target at x 0, y 10 has key 20 and comes
// before one at x 90, y 0 with key 30. The 64-bit sum cannot overflow.
int64_t readingKey(const BoundsRect& r) { return int64_t(r.xmin) / 3 + 2 * int64_t(r.ymin); }

// Compares only one edge, the same on both rectangles, so a target overlapping the focus still
// qualifies. With the focus at y 100 to 140, one at y 90 to 130 counts as up, because 130 < 140.
bool isCandidate(int32_t direction, const BoundsRect& c, const BoundsRect& f) {
    switch (direction) {
    case kFocusUp: return c.ymax < f.ymax;
    case kFocusDown: return c.ymax > f.ymax;
    case kFocusRight: return c.xmax > f.xmax;
    default: return c.xmin < f.xmin;
    }
}

// Overlap with the focus across the direction of travel.
bool overlapsAcross(int32_t direction, const BoundsRect& c, const BoundsRect& f) {
    // The comparisons are strict, so rectangles that merely touch do not overlap.
    if (direction == kFocusUp || direction == kFocusDown) return c.xmin < f.xmax && c.xmax > f.xmin;
    return c.ymin < f.ymax && c.ymax > f.ymin;
}

int64_t centreDistance(const BoundsRect& a, const BoundsRect& b) {
    const int64_t dx = (int64_t(a.xmin) + a.xmax) / 2 - (int64_t(b.xmin) + b.xmax) / 2;
    const int64_t dy = (int64_t(a.ymin) + a.ymax) / 2 - (int64_t(b.ymin) + b.ymax) / 2;
    return dx * dx + dy * dy;
}

// Whether candidate a beats candidate b for the direction.
bool beats(int32_t direction, const BoundsRect& a, const BoundsRect& b, const BoundsRect& f) {
    const bool overA = overlapsAcross(direction, a, f);
    const bool overB = overlapsAcross(direction, b, f);
    // Overlap outranks distance: a far target in line with the focus beats a near one off to the
    // side.
    if (overA != overB) return overA;
    if (!overA && direction == kFocusDown) {
        const bool belowA = a.ymin >= f.ymax;
        const bool belowB = b.ymin >= f.ymax;
        // Going down with neither in line, a target that starts above the bottom edge of the focus
        // wins over one wholly below it, whatever the distances. With that edge at 140, a top of
        // 120 beats a top of 150.
        if (belowA != belowB) return !belowA;
    }
    return centreDistance(a, f) < centreDistance(b, f);
}

FocusTarget* findTarget(InputState& in, const DisplayNode* node) {
    for (int32_t i = 0; i < in.focusableCount; ++i)
        if (in.focusables[i].node == node) return &in.focusables[i];
    return nullptr;
}

bool isButton(const DisplayNode* node) {
    return node && node->character && node->character->kind == kButtonKind;
}

void moveFocus(SPlayer& p, int32_t direction) {
    InputState& in = p.input;
    FocusTarget* current = findTarget(in, in.focus.node);
    // Refreshes the bounds from the list. A focus that is no longer listed keeps its last bounds,
    // so navigation still has a place to start from.
    if (current) in.focus.bounds = current->bounds;
    const BoundsRect& f = in.focus.bounds;
    // All four directions are worked out on each arrow key, and only the requested one is
    // followed.
    for (int32_t d = 0; d < 4; ++d) {
        FocusTarget best;
        for (int32_t i = 0; i < in.focusableCount; ++i) {
            const FocusTarget& c = in.focusables[i];
            if (c.node == in.focus.node || !reachable(c) || !isCandidate(d, c.bounds, f)) continue;
            // A tie does not beat the current best, so the earlier target in tree order stays.
            if (!best.node || beats(d, c.bounds, best.bounds, f)) best = c;
        }
        in.navigation[d] = best;
    }
    if (DisplayNode* next = in.navigation[direction].node) takeFocus(p, next);
}

// Down then up on the focused button, as a pointer would press it.
void pressFocus(SPlayer& p) {
    InputState& in = p.input;
    DisplayNode* node = in.focus.node;
    DisplayTree& tree = p.display;
    if (!isButton(node)) {
        // A field reached by the keyboard takes the caret, as a press on it would give.
        if (node) {
            moveCaret(p, node);
            p.textInput.field = node;
            p.textInput.hasKeyboard = true;
        }
        return;
    }
    // The pointer may have moved the tracking to another button, so this one is first tracked as
    // not pressed; the press below then starts from that state.
    if (tree.tracked.node != node) trackButton(tree, node, false);
    trackButton(tree, node, true);
    runQueuedActions(&p);
    // The press actions may have removed the button or moved the focus. The old pointer is only
    // compared here, and the release is sent only if the focus stayed.
    if (in.focus.node == node) {
        trackButton(tree, node, false);
        runQueuedActions(&p);
    }
    // The actions may have changed the tree: the focus moves on among what is there now.
    if (!in.focus.node && collectFocusables(p)) tabFocus(p);
}

}  // namespace

InputState::~InputState() { std::free(focusables); }

bool collectFocusables(SPlayer& p) {
    InputState& in = p.input;
    // Only the count is reset; the array keeps its capacity for the next collection.
    in.focusableCount = 0;
    if (collect(in, p.display.root, 0)) return true;
    // A partial list is dropped, so navigation does not run on half the tree.
    in.focusableCount = 0;
    reportOutOfMemory(&p, kOutOfMemoryInput);
    return false;
}

bool shownInTree(const DisplayNode& node) {
    int steps = 0;
    for (const DisplayNode* n = &node; n && steps < kMaxNesting * 4; n = n->parent, ++steps)
        if (!n->visible) return false;
    return true;
}

// The node's own visible flag is not examined, so a hidden button under shown ancestors passes.
// The root has no parent and passes too.
bool ancestorsShown(const DisplayNode& node) { return !node.parent || shownInTree(*node.parent); }

void tabFocus(SPlayer& p) {
    InputState& in = p.input;
    // After the focus was dropped, tab continues from the instance that last had it instead of
    // starting over. The fallback may read that node because forgetInputNode clears previousFocus
    // on removal.
    if (!in.focus.node && in.previousFocus) {
        FocusTarget* restored = findTarget(in, in.previousFocus);
        in.focus = restored ? *restored : FocusTarget{in.previousFocus, deviceBoundsOf(*in.previousFocus)};
    }
    std::vector<FocusTarget> order;
    for (int32_t i = 0; i < in.focusableCount; ++i)
        if (reachable(in.focusables[i])) order.push_back(in.focusables[i]);
    if (order.empty()) return;
    // Stable, so instances with equal keys keep their tree order from one tab to the next.
    std::stable_sort(order.begin(), order.end(), [](const FocusTarget& a, const FocusTarget& b) {
        return readingKey(a.bounds) < readingKey(b.bounds);
    });
    size_t next = 0;
    if (in.focus.node) {
        auto at = std::find_if(order.begin(), order.end(),
                               [&](const FocusTarget& t) { return t.node == in.focus.node; });
        if (at != order.end()) {
            // Instances sharing a key are taken in turn rather than skipped.
            next = size_t(at - order.begin() + 1) % order.size();
        } else {
            // The focus is not among the reachable instances, for example because it was hidden,
            // so its place is found by key. With keys 10, 20, 30 and a focus key of 20 the next is
            // 30; a focus key of 35 wraps to the first.
            const int64_t key = readingKey(in.focus.bounds);
            while (next < order.size() && readingKey(order[next].bounds) <= key) ++next;
            if (next == order.size()) next = 0;
        }
    }
    takeFocus(p, order[next].node);
}

bool handleFocusKey(SPlayer& p, int32_t code) {
    // While a field has the caret, no key moves the focus, not even tab; keyDown passes the key to
    // the field instead.
    if (p.focusedText) return false;
    InputState& in = p.input;
    if (code == kKeyTab) {
        tabFocus(p);
        return true;
    }
    // Arrows, enter and space need a focus with a visible rectangle. Tab is handled above this
    // test because it can create one.
    if (!in.focus.node || rectIsEmpty(p.display.tracked.focusRect)) return false;
    switch (code) {
    case kKeyUp: moveFocus(p, kFocusUp); return true;
    case kKeyDown: moveFocus(p, kFocusDown); return true;
    case kKeyRight: moveFocus(p, kFocusRight); return true;
    case kKeyLeft: moveFocus(p, kFocusLeft); return true;
    case kKeyEnter:
    case kKeySpace: pressFocus(p); return true;
    default: return false;
    }
}

void takeFocus(SPlayer& p, DisplayNode* node) {
    InputState& in = p.input;
    DisplayTree& tree = p.display;
    // The caret is taken away even when the new focus is a text field; pressFocus gives it to the
    // field on enter or space.
    moveCaret(p, nullptr);
    p.textInput.hasKeyboard = false;
    // Taking the same focus again does not overwrite previousFocus.
    if (in.focus.node && in.focus.node != node) in.previousFocus = in.focus.node;
    if (!node) {
        in.focus = FocusTarget{};
        setFocusRect(p, BoundsRect{}, false);
        return;
    }
    const FocusTarget* known = findTarget(in, node);
    in.focus = known ? *known : FocusTarget{node, deviceBoundsOf(*node)};
    trackButton(tree, isButton(node) ? node : nullptr, false);
    setFocusRect(p, in.focus.bounds, true);
    // Runs last because the actions may remove the node, which is not used after this call.
    runQueuedActions(&p);
}

void refreshFocusRect(SPlayer& p) {
    TrackedButton& tb = p.display.tracked;
    if (!tb.showFocus) return;
    InputState& in = p.input;
    // The focused instance is gone while its rectangle is still shown, so the rectangle is erased.
    if (!in.focus.node) {
        setFocusRect(p, BoundsRect{}, false);
        return;
    }
    const BoundsRect now = deviceBoundsOf(*in.focus.node);
    in.focus.bounds = now;
    const BoundsRect& shown = tb.focusRect;
    // Sets the rectangle again only when an edge has moved.
    if (now.xmin != shown.xmin || now.xmax != shown.xmax || now.ymin != shown.ymin ||
        now.ymax != shown.ymax)
        setFocusRect(p, now, true);
}

void forgetInputNode(SPlayer& p, DisplayNode& node) {
    InputState& in = p.input;
    if (in.focus.node == &node) in.focus = FocusTarget{};
    if (in.previousFocus == &node) in.previousFocus = nullptr;
    for (FocusTarget& t : in.navigation)
        if (t.node == &node) t = FocusTarget{};
    // Entries are blanked, not removed, so indices and the count stay valid for a loop in
    // progress. Readers of the list must therefore accept a null node.
    for (int32_t i = 0; i < in.focusableCount; ++i)
        if (in.focusables[i].node == &node) in.focusables[i].node = nullptr;
}

// Leaves the text hooks, the handling flag and the allocated list in place; only the list's count
// is cleared.
void resetInput(SPlayer& p) {
    InputState& in = p.input;
    in.key = KeyState{};
    in.hitPoint = Point{-1, -1};
    in.hitDown = false;
    in.panning = false;
    in.focus = FocusTarget{};
    in.previousFocus = nullptr;
    for (FocusTarget& t : in.navigation) t = FocusTarget{};
    in.focusableCount = 0;
    in.dropTarget.clear();
}
