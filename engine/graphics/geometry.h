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

// ---- Fixed-point helpers (64-bit intermediates) ----

// (a·b) >> 16, arithmetic shift, low 32 bits kept.
inline int32_t FixedMul(int32_t a, int32_t b) { return int32_t((int64_t(a) * b) >> 16); }
inline int32_t MulHigh(int32_t a, int32_t b) { return int32_t((int64_t(a) * b) >> 32); }
// (a·b) >> s for s in 0..63.
inline int32_t MulShift(int32_t a, int32_t b, int s) {
    return int32_t((int64_t(a) * b) >> (s < 0 ? 0 : s > 63 ? 63 : s));
}
// (a << 16) / b truncated toward zero; 0 when b is 0.
inline int32_t FixedDiv(int32_t a, int32_t b) {
    return b == 0 ? 0 : int32_t((int64_t(a) * 65536) / b);
}
// (a << s) / b; when b is 0 the largest value of a's sign.
int32_t DivShift(int32_t a, int32_t b, int s);
// Rounding right shift for s > 0, left shift by -s otherwise.
int32_t RoundShift(int32_t v, int s);

int32_t VectorLength(int32_t x, int32_t y);
int32_t approxLength(int32_t x, int32_t y);      // M + m - m/2
int32_t approxDistance(Point p, Point q);        // half the larger coordinate difference

// Angles in degrees with inBits fraction bits; results with outBits fraction bits.
int32_t FixedSin(int32_t angle, int inBits = 16, int outBits = 16);
int32_t FixedCos(int32_t angle, int inBits = 16, int outBits = 16);
// Angle of (x, y) in degrees, 16.16.
int32_t FixedAtan2(int32_t y, int32_t x);

// ---- BoundsRect ----

inline bool rectIsEmpty(const BoundsRect& r) { return r.xmin == kEmptyMarker; }
void rectSetEmpty(BoundsRect& r);
BoundsRect rectFromCorners(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
BoundsRect rectFromPoint(Point p);
Point rectCentre(const BoundsRect& r);
void rectOffset(BoundsRect& r, int32_t dx, int32_t dy);
void rectInset(BoundsRect& r, int32_t n);
void rectScalePow2(BoundsRect& r, int s);
void rectUnion(BoundsRect& r, const BoundsRect& other);
void rectExtend(BoundsRect& r, Point p);
BoundsRect rectIntersect(const BoundsRect& a, const BoundsRect& b);
bool rectOverlaps(const BoundsRect& a, const BoundsRect& b);
bool rectContains(const BoundsRect& r, Point p);
bool rectApproxEqual(const BoundsRect& a, const BoundsRect& b, int32_t tolerance);
int32_t rectWidth(const BoundsRect& r);   // 0 for an empty rectangle
int32_t rectHeight(const BoundsRect& r);
int32_t rectDiagonal(const BoundsRect& r);
int32_t rectDistance(const BoundsRect& r, Point p);
int32_t rectGap(const BoundsRect& a, const BoundsRect& b);
// Anchors 0–8: corners 0–3, edge middles 4–7, centre 8.
Point rectAnchor(const BoundsRect& r, int anchor);
int oppositeAnchor(int anchor);

// ---- FixedMatrix ----

void matrixSetIdentity(FixedMatrix& m);
void matrixSetScale(FixedMatrix& m, int32_t a, int32_t d);
void matrixSetTranslation(FixedMatrix& m, int32_t tx, int32_t ty);
void matrixSetRotation(FixedMatrix& m, int32_t degrees);
Point transformPoint(const FixedMatrix& m, Point p);
Point transformVector(const FixedMatrix& m, Point v);
BoundsRect transformRect(const FixedMatrix& m, const BoundsRect& r);
// The matrix that applies m1 first, then m2.
FixedMatrix matrixConcat(const FixedMatrix& m1, const FixedMatrix& m2);
// The drawing forms of transformPoint and matrixConcat: the products of each result are summed
// and rounded to the nearest unit instead of truncated one by one. A view scale such as 0.2
// device units per twip is a hair short in 16.16, and truncation would put every edge on a
// whole pixel one unit low; scripts keep the truncating forms.
Point transformPointNearest(const FixedMatrix& m, Point p);
FixedMatrix matrixConcatNearest(const FixedMatrix& m1, const FixedMatrix& m2);
FixedMatrix matrixInvert(const FixedMatrix& m);
bool matrixApproxEqual(const FixedMatrix& a, const FixedMatrix& b, int32_t tolerance);
// Device width of a line of width w under m's linear part; at least 1 when w > 0.
int32_t scaleLength(const FixedMatrix& m, int32_t w);
// The same width in 1/256 device units, for drawing: truncating every step of scaleLength
// loses up to a device unit and a half of a line's width.
int64_t scaleLength256(const FixedMatrix& m, int32_t w);
struct MatrixParts {
    int32_t xScale;    // 16.16
    int32_t yScale;    // 16.16
    int32_t rotation;  // degrees, 16.16
};
MatrixParts matrixDecompose(const FixedMatrix& m);

// ---- ColorXform ----

void cxformSetIdentity(ColorXform& cx);
void cxformUpdateFlags(ColorXform& cx);
inline bool cxformIsIdentity(const ColorXform& cx) { return cx.flags == 0; }
void cxformApply(const ColorXform& cx, PixelColor* colours, int count);
PackedRgba cxformApply(const ColorXform& cx, PackedRgba colour);
// Gradient colour lists: count colours, stride words apart.
void cxformApplyList(const ColorXform& cx, PackedRgba* colours, int count, int stride = 1);
// cx becomes the transform that applies other first, then cx.
void cxformConcat(ColorXform& cx, const ColorXform& other);
bool cxformEqual(const ColorXform& a, const ColorXform& b);
