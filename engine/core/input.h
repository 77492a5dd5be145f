// Input events of the player: the pointer, keys, the keyboard focus and dragging.
#pragma once

#include <cstdint>

#include "engine/core/input_state.h"
#include "engine/graphics/geometry.h"

struct SPlayer;
struct DisplayNode;

// The handlers of postEvent's input kinds; points are frame-buffer pixels. Each does nothing
// before the player has started, while a script runs, or while another event is handled.
void pointerDown(SPlayer& player, Point pixel);
void pointerUp(SPlayer& player, Point pixel);
void pointerMove(SPlayer& player, Point pixel);
void keyDown(SPlayer& player, int32_t code);
void keyUp(SPlayer& player, int32_t code);

// The hit handling of one pointer position: edit-text caret, button tracking, the focus
// rectangle and the point the tick tests again. collect renders the changes at once.
void hitPointer(SPlayer& player, Point pixel, bool down, bool collect);
// The tick's second look under a still pointer, so that instances moving under it change
// button states; nothing while a text field has the keyboard, during a drag, or before any
// pointer event.
void retestPointer(SPlayer& player);

// Moves the dragged clip to the pointer and finds the drop target.
void moveDraggedClip(SPlayer& player);
// The target path of the clip under the pointer, the dragged clip left out; empty when none.
void updateDropTarget(SPlayer& player);

// Keyboard focus: true when the key moved or pressed the focus.
bool handleFocusKey(SPlayer& player, int32_t code);
// Gives the focus to an instance (none drops it): the button is tracked as under the pointer.
void takeFocus(SPlayer& player, DisplayNode* node);
// Sets the focus rectangle (device units) of the tracked button, erasing the old one.
void setFocusRect(SPlayer& player, const BoundsRect& rect, bool show);
// Keeps the shown focus rectangle on its button as the view or the button moves.
void refreshFocusRect(SPlayer& player);

// Edit-text fields: whether the caret field runs a selection drag; the caret moving to a
// field (none takes it away).
bool fieldSelecting(const SPlayer& player);
void moveCaret(SPlayer& player, DisplayNode* field);

// Renders what changed into the frame buffer and adds it to the pending update rectangle.
void collectChanges(SPlayer& player);
// Runs the DoAction lists of the frame labelled variable + "_changed" in the timeline of a
// field, without the timeline going there; false when no such frame exists.
bool callChangedFrame(SPlayer& player, DisplayNode& field, const char* variable);

// The player's reset and the removal of an instance.
void resetInput(SPlayer& player);
void forgetInputNode(SPlayer& player, DisplayNode& node);
// Whether the instance and every ancestor is visible.
bool shownInTree(const DisplayNode& node);
