// Button tracking: the nine transitions between idle, over, down and out-down, their actions
// (by transition and by key) and their sounds.
#pragma once

#include <cstdint>

#include "engine/graphics/geometry.h"

struct CharacterDef;
struct DisplayNode;
struct DisplayTree;

// Transitions, numbered as the bits of the button condition word.
enum ButtonTransition : int32_t {
    kIdleToOver = 0,
    kOverToIdle = 1,
    kOverToDown = 2,
    kDownToOver = 3,         // released inside
    kDownToOutDown = 4,
    kOutDownToDown = 5,
    kOutDownToIdle = 6,      // released outside
    kIdleToDownMenu = 7,
    kDownToIdleMenu = 8,
};

// The state a transition leads to.
uint8_t stateAfter(int32_t transition);
// DefineButton2 with its menu flag (flags bit 0).
bool isMenuButton(const CharacterDef& button);

// The tracking state machine for the button under the pointer (none when there is none) and
// whether the pointer is down. Queues the actions of every transition made; true when the
// tracked state changed.
bool trackButton(DisplayTree& tree, DisplayNode* node, bool down);
// Shows the state a transition leads to, queues its actions, starts its sound and remembers
// the tracked button.
void runButtonTransition(DisplayTree& tree, DisplayNode& button, int32_t transition);

// Queues, for the button's timeline, the action lists of its records for the transition.
void queueTransitionActions(DisplayNode& button, int32_t transition);
// Queues the first DefineButton2 action list whose key field is code; false when none has it.
bool queueKeyActions(DisplayNode& button, int32_t code);
// Starts the DefineButtonSound entry of the transition, if any.
void startTransitionSound(DisplayNode& button, int32_t transition);

// The instance's transform into device units (the root's is the view).
FixedMatrix deviceWorldOf(const DisplayNode& node);
// Where an instance and everything below it is drawn, in device units (empty when nothing).
BoundsRect deviceBoundsOf(const DisplayNode& node);
