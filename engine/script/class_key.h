// The Key class: what the player's last key event was, in the key codes scripts see.
#pragma once

#include <cstdint>

#include "engine/script/script_context.h"

// The key code scripts see for one of the player's key codes; 0 for a key without one.
int32_t keyCodeOf(int32_t playerCode);
// Registers Key with getCode, getAscii, isDown and isToggled; false when memory ran out.
bool registerKeyClass(ActionInterpreter& context);
