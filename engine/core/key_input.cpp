// Key events: the key held, the global key handlers, key conditions of buttons, the keyboard
// focus, and keys typed into the field with the caret.
#include <string>

#include "engine/core/button_tracking.h"
#include "engine/core/display_tree.h"
#include "engine/core/input.h"
#include "engine/core/input_event.h"
#include "engine/core/keyboard_focus.h"
#include "engine/core/player.h"
#include "engine/core/timeline.h"
#include "engine/core/timeline_links.h"

namespace {

void finishEvent(SPlayer& p) {
    runQueuedActions(&p);
    collectChanges(p);
}

// The first shown DefineButton2 in tree order with a key condition for the code runs it.
bool runKeyCondition(SPlayer& p, int32_t code) {
    InputState& in = p.input;
    for (int32_t i = 0; i < in.focusableCount; ++i) {
        DisplayNode* node = in.focusables[i].node;
        if (!node || !node->character || node->character->kind != kButtonKind) continue;
        if (node->character->tagCode != 34 || !ancestorsShown(*node)) continue;
        if (queueKeyActions(*node, code)) return true;
    }
    return false;
}

void typeIntoField(SPlayer& p, int32_t code) {
    DisplayNode* field = p.focusedText;
    const TextInputHooks& hooks = p.input.text;
    if (!field || !hooks.key) return;
    markDirty(*field);
    const char* bound = hooks.key(hooks.context, *field, code);
    if (!bound || !*bound) return;
    // The name lives with the field, which the called frame may remove.
    const std::string variable = bound;
    callChangedFrame(p, *field, variable.c_str());
}

}  // namespace

void keyDown(SPlayer& p, int32_t code) {
    InputEvent event(p);
    if (!event.accepted) return;
    p.input.key = KeyState{code, true};
    fireClipEvent(p.script, ClipEvent::keyDown);
    if (!collectFocusables(p)) return finishEvent(p);
    if (runKeyCondition(p, code)) return finishEvent(p);
    if (!handleFocusKey(p, code)) typeIntoField(p, code);
    finishEvent(p);
}

void keyUp(SPlayer& p, int32_t code) {
    InputEvent event(p);
    if (!event.accepted) return;
    // Only the most recent key is known to be held.
    if (p.input.key.last == code) p.input.key.held = false;
    fireClipEvent(p.script, ClipEvent::keyUp);
    finishEvent(p);
}

bool callChangedFrame(SPlayer& p, DisplayNode& field, const char* variable) {
    Timeline* t = field.timeline;
    if (!t || !variable) return false;
    const std::string label = std::string(variable) + "_changed";
    const int32_t index = findLabel(*t, label.c_str());
    if (index < 0) return false;
    // The DoAction lists of that frame run now; the timeline stays where it is.
    TagReader r;
    initReader(r, t->reader.data, t->loadedLength);
    r.pos = t->firstTag;
    int32_t frame = 0;
    while (frame <= index) {
        const int32_t code = openTag(r, t->loadedLength);
        if (code <= 0) break;
        if (code == 1) ++frame;
        else if (code == 12 && frame == index) queueTimelineActions(*t, r.data + r.pos, r.tagEnd - r.pos);
        leaveTag(r);
    }
    runQueuedActions(&p);
    collectChanges(p);
    return true;
}
