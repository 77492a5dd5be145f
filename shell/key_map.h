// The phone's keys as the engine knows them.
#pragma once

#include <cstdint>

// The engine key code of a Qt key (arrows, Return, F3 and the digits), or 0 when the key is
// not in the phone's map.
int32_t engineKeyCode(int qtKey);
