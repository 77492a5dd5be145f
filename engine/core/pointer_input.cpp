// Pointer events: the global mouse handlers, the caret, button tracking, panning a zoomed view
// and the tick's second look under a still pointer.
#include "engine/core/button_tracking.h"
#include "engine/core/display_tree.h"
#include "engine/core/input.h"
#include "engine/core/input_event.h"
#include "engine/core/player.h"
#include "engine/core/timeline_links.h"

namespace {

// Turns pointer events into caret moves, selection drags, button changes and panning. Each handler
// goes on only if its InputEvent is accepted, then records the pointer and fires the global clip
// handlers, and ends by running queued actions and collecting what must be redrawn. In between, a
// running selection comes first, then panning, then the hit test. hitPointer also remembers its
// point and button state, so that the tick can repeat the test when instances move under a still
// pointer.
bool insideView(const DisplayTree& tree, Point pixel) {
    const int32_t shift = tree.qualityMode == 1 ? 1 : tree.qualityMode == 2 ? 2 : 0;
    return rectContains(tree.visibleArea, Point{pixel.x << shift, pixel.y << shift});
}

void giveFieldThePress(SPlayer& p, DisplayNode& field, Point pixel) {
    // A press during a selection drag is dropped, so the drag keeps its field. Otherwise the caret
    // moves before the pen hook is called, so the hook works on the focused field.
    if (fieldSelecting(p)) return;
    if (p.focusedText != &field) moveCaret(p, &field);
    const TextInputHooks& hooks = p.input.text;
    if (hooks.pen) hooks.pen(hooks.context, field, pixel, true);
    // Only selectable fields are hit, and a selectable field takes the keys.
    p.textInput.field = &field;
    p.textInput.hasKeyboard = true;
}

// Moves the zoomed area with the pointer, keeping it inside the movie's frame.
void pan(SPlayer& p, Point pixel) {
    const FixedMatrix& view = p.display.view;
    InputState& in = p.input;
    const int32_t shift = p.display.qualityMode == 1 ? 1 : p.display.qualityMode == 2 ? 2 : 0;
    // Both scales are divisors below, so a view with a zero or negative one is not panned.
    if (view.a <= 0 || view.d <= 0) return;
    // Pixels become device units through the shift, then movie units through the 16.16 scale. With
    // shift 2 and view.a at 32768 (one half), a move of 10 pixels gives 40 * 65536 / 32768 = 80
    // units.
    const int64_t dx = (int64_t(pixel.x - in.panAnchor.x) << shift) * 65536 / view.a;
    const int64_t dy = (int64_t(pixel.y - in.panAnchor.y) << shift) * 65536 / view.d;
    in.panAnchor = pixel;
    // Moves a span without changing its size. With 100..300, by 500 and a frame of 0..400, the
    // start 600 is pulled back to 200, giving 200..400. The lower limit is applied last, so a span
    // larger than the frame starts at min.
    auto slide = [](int32_t& lo, int32_t& hi, int64_t by, int32_t min, int32_t max) {
        const int64_t size = int64_t(hi) - lo;
        int64_t at = lo + by;
        if (at + size > max) at = max - size;
        if (at < min) at = min;
        lo = int32_t(at);
        hi = int32_t(at + size);
    };
    BoundsRect& zoom = p.zoom;
    const BoundsRect& frame = p.level0.frameRect;
    const BoundsRect before = zoom;
    slide(zoom.xmin, zoom.xmax, dx, frame.xmin, frame.xmax);
    slide(zoom.ymin, zoom.ymax, dy, frame.ymin, frame.ymax);
    // At the frame's edge nothing has moved, and a layout would mark everything for redraw.
    if (zoom.xmin == before.xmin && zoom.ymin == before.ymin) return;
    layoutView(p);
    collectChanges(p);
}

bool zoomed(const SPlayer& p) { return !rectIsEmpty(p.zoom); }

// Remembers where the pointer is (held inside the range scaling allows) and with which button
// state, and fires the global handlers of the event; answers the point.
Point notePointer(SPlayer& p, Point pixel, int32_t buttons, ClipEvent event) {
    pixel = clampPointer(pixel);
    p.mouse = MouseState{pixel.x, pixel.y, buttons};
    fireClipEvent(p.script, event);
    return pixel;
}

// The field running a selection drag takes the pointer's moves and its release.
void penOnField(SPlayer& p, Point pixel, bool down) {
    const TextInputHooks& hooks = p.input.text;
    // Callers check fieldSelecting first, which guarantees that focusedText is not null here.
    if (hooks.pen) hooks.pen(hooks.context, *p.focusedText, pixel, down);
    markDirty(*p.focusedText);
}

void finishEvent(SPlayer& p) {
    runQueuedActions(&p);
    collectChanges(p);
}

}  // namespace

void setFocusRect(SPlayer& p, const BoundsRect& rect, bool show) {
    TrackedButton& tb = p.display.tracked;
    // The old rectangle must be marked before it is overwritten, or its outline would stay on
    // screen.
    if (tb.showFocus && !rectIsEmpty(tb.focusRect)) addDirty(p.display, tb.focusRect);
    tb.focusRect = rect;
    tb.showFocus = show;
    if (show && !rectIsEmpty(rect)) addDirty(p.display, rect);
}

bool fieldSelecting(const SPlayer& p) {
    const TextInputHooks& hooks = p.input.text;
    return p.focusedText && hooks.selecting && hooks.selecting(hooks.context, *p.focusedText);
}

void moveCaret(SPlayer& p, DisplayNode* field) {
    const TextInputHooks& hooks = p.input.text;
    if (DisplayNode* old = p.focusedText; old && old != field) {
        // Focus is dropped before the hook runs, and the old field loses its caret before the new
        // one gets it. A null field just removes the caret.
        p.focusedText = nullptr;
        if (hooks.setCaret) hooks.setCaret(hooks.context, *old, false);
        markDirty(*old);
    }
    if (!field || p.focusedText == field) return;
    p.focusedText = field;
    if (hooks.setCaret) hooks.setCaret(hooks.context, *field, true);
    markDirty(*field);
}

void collectChanges(SPlayer& p) {
    // This may mark areas dirty, so it comes before render gathers them.
    refreshFocusRect(p);
    BoundsRect changed = render(p.display);
    if (!rectIsEmpty(changed)) addUpdateRect(p.raster, changed);
}

void hitPointer(SPlayer& p, Point pixel, bool down, bool collect) {
    DisplayTree& tree = p.display;
    DisplayNode* node = hitTest(tree, pixel);
    if (node && node->character && node->character->kind == kEditTextKind) {
        if (down) giveFieldThePress(p, *node, pixel);
    } else {
        p.textInput.hasKeyboard = false;
        if (down && !fieldSelecting(p)) moveCaret(p, nullptr);
        if (trackButton(tree, node, down)) {
            DisplayNode* tracked = tree.tracked.node;
            // The focus rectangle follows the tracked button but is hidden, since the pointer has
            // taken over.
            setFocusRect(p, tracked ? deviceBoundsOf(*tracked) : BoundsRect{}, false);
            runQueuedActions(&p);
            if (collect) collectChanges(p);
        }
    }
    // The tick looks again only at points inside the view.
    InputState& in = p.input;
    // A point outside the view is stored as -1, which makes retestPointer return at once.
    in.hitPoint = insideView(tree, pixel) ? pixel : Point{-1, -1};
    in.hitDown = down;
}

void retestPointer(SPlayer& p) {
    if (!p.started || p.textInput.hasKeyboard || p.drag.dragging || p.input.hitPoint.x < 0) return;
    // No collecting here: the tick draws all its changes together afterwards.
    hitPointer(p, p.input.hitPoint, p.input.hitDown, false);
}

void pointerDown(SPlayer& p, Point pixel) {
    InputEvent event(p);
    if (!event.accepted) return;
    pixel = notePointer(p, pixel, 1, ClipEvent::mouseDown);
    hitPointer(p, pixel, true, true);
    // Checked after the hit test, which may have begun tracking a button or a selection; only a
    // press that neither claimed starts a pan.
    if (!p.display.tracked.node && !fieldSelecting(p) && zoomed(p)) {
        p.input.panning = true;
        p.input.panAnchor = pixel;
    }
    finishEvent(p);
}

void pointerUp(SPlayer& p, Point pixel) {
    InputEvent event(p);
    if (!event.accepted) return;
    pixel = notePointer(p, pixel, 0, ClipEvent::mouseUp);
    // The release goes to just one taker, so ending a selection or a pan does not also release a
    // button.
    if (fieldSelecting(p)) penOnField(p, pixel, false);
    else if (p.input.panning) p.input.panning = false;
    else hitPointer(p, pixel, false, true);
    finishEvent(p);
}

void pointerMove(SPlayer& p, Point pixel) {
    InputEvent event(p);
    if (!event.accepted) return;
    // A move carries no button state of its own, so the one from the last press or release is
    // kept.
    pixel = notePointer(p, pixel, p.mouse.buttons, ClipEvent::mouseMove);
    if (p.drag.dragging) moveDraggedClip(p);
    if (fieldSelecting(p)) penOnField(p, pixel, true);
    else if (!p.input.panning) hitPointer(p, pixel, p.mouse.buttons != 0, true);
    else pan(p, pixel);
    finishEvent(p);
}
