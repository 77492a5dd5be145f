// Gradient ramp entries eight pixels at a time in 32-bit lanes. Each loop gives exactly what
// the one-pixel loops give and answers count, or leaves its output as it is and answers 0
// when a mapped point of the span leaves what 32-bit lanes hold (or where the processor has
// no lanes); the one-pixel loops then do the span. Counts must stay below 2^24.
#pragma once

#include <cstdint>

#include "engine/graphics/geometry.h"

struct FillSource;

// Where the entries go: as ramp words into out (uint32_t); otherwise as the ramp's widened
// colours (the kRampEntries PixelColor entries after its words) set into out (PixelColor), or
// blended over it. Two words, so that it is handed over in registers.
struct RampSink {
    enum Way : uint8_t { kWords, kSet, kBlend };
    void* out = nullptr;
    Way way = kWords;
};

// VectorLength(x, y) of a point at true length L lies between L · (1 - kLengthBelow) - 1 and
// L · (1 + kLengthAbove): the worst, over every ratio of the smaller coordinate to the larger,
// of its table's interpolation and the truncation of the ratio (3.0547e-5 above, 2.0002e-5
// below), then its final truncation.
constexpr double kLengthAbove = 3.06e-5;
constexpr double kLengthBelow = 2.01e-5;

// radialIndex, from the float length wherever it lies surely inside one ring (where lanes
// are; elsewhere radialIndex itself).
int32_t radialIndexByFloat(int64_t gx, int64_t gy);

// Linear, the point stepping (gx, ·) by dx per pixel.
int32_t linearSteppedInLanes(const uint8_t* ramp, int64_t gx, int64_t dx, int32_t count,
                             RampSink sink);
// Radial by whole-ring squares, the point stepping by (dx, dy) per pixel.
int32_t radialSteppedInLanes(const uint8_t* ramp, int64_t gx, int64_t gy, int64_t dx, int64_t dy,
                             int32_t count, RampSink sink);
// Each pixel x + i from its own mapped point: gx = ((a · (x + i)) >> 8) + rowX and, for
// radial gradients, gy = ((b · (x + i)) >> 8) + rowY.
int32_t linearOfPixelsInLanes(const uint8_t* ramp, int32_t a, int32_t x, int64_t rowX,
                              int32_t count, RampSink sink);
int32_t radialOfPixelsInLanes(const uint8_t* ramp, int32_t a, int32_t b, int32_t x, int64_t rowX,
                              int64_t rowY, int32_t count, RampSink sink);
// blendGradientPixels of a built radial gradient with a ramp, with its lanes' loop in place.
void blendRadialPixels(FillSource& source, int32_t x, int32_t y, int32_t count, PixelColor* work);
