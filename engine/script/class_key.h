// The Key class: what the player's last key event was, in the key codes scripts see.
#pragma once

#include <cstdint>

// The key code scripts see for one of the player's key codes; 0 for a key without one.
int32_t keyCodeOf(int32_t playerCode);
