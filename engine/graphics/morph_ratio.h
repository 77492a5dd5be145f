// Values of a morph shape at a ratio between its start and its end.
#pragma once

#include <cstdint>

#include "engine/graphics/geometry.h"

// a + (b - a) * ratio, the ratio a 16.16 fraction (0 = a, 65535 just short of b).
inline int32_t morphValue(int32_t a, int32_t b, uint16_t ratio) {
    return int32_t(int64_t(a) + ((int64_t(ratio) * (int64_t(b) - a)) >> 16));
}

inline BoundsRect morphBounds(const BoundsRect& a, const BoundsRect& b, uint16_t t) {
    if (rectIsEmpty(a) || rectIsEmpty(b)) return a;
    return {morphValue(a.xmin, b.xmin, t), morphValue(a.xmax, b.xmax, t),
            morphValue(a.ymin, b.ymin, t), morphValue(a.ymax, b.ymax, t)};
}
