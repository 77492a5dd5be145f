// Fixed-point geometry: 16.16 arithmetic, points, rectangles, matrices, curves and colour transforms.
#pragma once

#include <cstdint>

constexpr int32_t kEmptyMarker = INT32_MIN;  // xmin of an empty BoundsRect
constexpr int32_t kFixedOne = 0x10000;

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

// Field order is that of the RECT record. Edges are inclusive.
struct BoundsRect {
    int32_t xmin = kEmptyMarker;
    int32_t xmax = kEmptyMarker;
    int32_t ymin = kEmptyMarker;
    int32_t ymax = kEmptyMarker;
};

// Maps (x, y) to (a·x + c·y + tx, b·x + d·y + ty); a–d are 16.16, tx and ty in target units.
struct FixedMatrix {
    int32_t a = kFixedOne;
    int32_t b = 0;
    int32_t c = 0;
    int32_t d = kFixedOne;
    int32_t tx = 0;
    int32_t ty = 0;
};

struct QuadCurve {
    Point p0;
    Point pc;
    Point p1;
    bool isLine = false;
};

enum : uint32_t { kCxHasMul = 1, kCxHasAdd = 2 };

// Multipliers are 8.8 (256 = 1.0); addends apply to 0–255 channel values.
struct ColorXform {
    uint32_t flags = 0;
    int16_t aMul = 256, aAdd = 0;
    int16_t rMul = 256, rAdd = 0;
    int16_t gMul = 256, gAdd = 0;
    int16_t bMul = 256, bAdd = 0;
};

// Channels blue, green, red, alpha; 16 bits wide to hold sums of anti-aliasing samples.
struct PixelColor {
    uint16_t blue = 0;
    uint16_t green = 0;
    uint16_t red = 0;
    uint16_t alpha = 0;
};

// Red in bits 0–7, green 8–15, blue 16–23, alpha 24–31.
using PackedRgba = uint32_t;
