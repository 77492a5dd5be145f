// The frame period of a movie from its frame rate.
#include "engine/core/player.h"

int32_t framePeriodFor(int32_t rate16_16) {
    // A rate of 0 would divide by zero: such a movie plays at one frame per second.
    if (rate16_16 <= 0) return 1000;
    return int32_t(65536000 / rate16_16);
}
