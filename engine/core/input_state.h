// What the player keeps between input events: the key held, the point the tick tests again,
// panning, the keyboard focus, the drop target, and the way into edit-text fields.
#pragma once

#include <cstdint>
#include <string>

#include "engine/graphics/geometry.h"

struct DisplayNode;

// The most recent key event, in the player's own key codes.
struct KeyState {
    int32_t last = 0;
    bool held = false;
};

// A focusable instance with its bounds in device units.
struct FocusTarget {
    DisplayNode* node = nullptr;
    BoundsRect bounds;
};

enum FocusDirection : int32_t { kFocusUp = 0, kFocusDown = 1, kFocusRight = 2, kFocusLeft = 3 };

// How pointer and key input reach edit-text fields; the fields themselves live with the text
// code. Every hook may be none: a field then takes no input.
struct TextInputHooks {
    void* context = nullptr;
    // A selection drag of the field is running.
    bool (*selecting)(void* context, const DisplayNode& field) = nullptr;
    // The field gains (has true) or loses the caret.
    void (*setCaret)(void* context, DisplayNode& field, bool has) = nullptr;
    // The pointer pressed (down true), moved (still down) or released at a pixel.
    void (*pen)(void* context, DisplayNode& field, Point pixel, bool down) = nullptr;
    // Gives the field a key. When the field is bound to a variable and its text now differs
    // from the variable's value read as text, answers the variable's name (kept by the field),
    // so that the frame named after it with "_changed" is called; otherwise none.
    const char* (*key)(void* context, DisplayNode& field, int32_t code) = nullptr;
};

constexpr int32_t kFocusablesGrowth = 50;   // the list of focusable instances grows this much

struct InputState {
    KeyState key;
    // The point and button state the tick hit-tests again; x is -1 when there is none.
    Point hitPoint{-1, -1};
    bool hitDown = false;
    bool panning = false;
    Point panAnchor;
    FocusTarget focus;
    DisplayNode* previousFocus = nullptr;
    FocusTarget navigation[4];              // by FocusDirection, from the last arrow key
    FocusTarget* focusables = nullptr;      // malloc'd, tree order
    int32_t focusableCount = 0;
    int32_t focusableCapacity = 0;
    std::string dropTarget;                 // target path of the clip under a dragged clip
    TextInputHooks text;
    bool handling = false;                  // an input event is being handled

    InputState() = default;
    ~InputState();
    InputState(const InputState&) = delete;
    InputState& operator=(const InputState&) = delete;
};
