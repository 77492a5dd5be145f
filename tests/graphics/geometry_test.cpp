// Fixed-point geometry: the rounding rules drawing and hit testing depend on.
#include <gtest/gtest.h>

#include "engine/graphics/geometry.h"

namespace {

// One division with the results of both functions. The shift s goes to DivShift alone; FixedDiv
// takes none and agrees with DivShift at 16 in the cases where b is not 0.
struct DivCase {
    int32_t a, b;
    int s;
    int32_t fixedDiv, divShift;
};

TEST(FixedPoint, DivisionRoundsTowardZeroAndSaturatesOnZero) {
    // 1/3 in 16.16 is 65536 / 3 = 21845.33, cut to 21845, and -1/3 gives -21845. For a zero
    // divisor FixedDiv returns 0, but DivShift goes to the limit with the sign of a, counting 0 as
    // positive.
    const DivCase cases[] = {
        {1, 3, 16, 21845, 21845},
        {-1, 3, 16, -21845, -21845},
        {7, 0, 16, 0, INT32_MAX},
        {-5, 0, 16, 0, INT32_MIN},
        {0, 0, 16, 0, INT32_MAX},
        {0x10000, 0x20000, 16, 0x8000, 0x8000},
    };
    for (const DivCase& c : cases) {
        EXPECT_EQ(FixedDiv(c.a, c.b), c.fixedDiv) << c.a << "/" << c.b;
        EXPECT_EQ(DivShift(c.a, c.b, c.s), c.divShift) << c.a << "/" << c.b;
    }
}

TEST(FixedPoint, MultiplicationTruncatesTowardMinusInfinity) {
    // 1.5 x 1.5 = 2.25, which is 0x24000. Further down, MulHigh keeps the upper 32 bits, 2^33 >>
    // 32 = 2, and MulShift gives 15 >> 1 = 7.
    EXPECT_EQ(FixedMul(0x18000, 0x18000), 0x24000);
    EXPECT_EQ(FixedMul(-1, 1), -1);  // arithmetic shift, not truncation toward zero
    EXPECT_EQ(FixedMul(1, 1), 0);
    EXPECT_EQ(MulHigh(0x40000000, 8), 2);
    EXPECT_EQ(MulShift(3, 5, 1), 7);
}

TEST(FixedPoint, RoundShiftRoundsHalfUpAndShiftsLeftForNonPositive) {
    // Halves go up even below zero: -5 / 2 = -2.5 becomes -2 and -6 / 4 = -1.5 becomes -1. A shift
    // of -2 multiplies by 4.
    const struct { int32_t v; int s; int32_t want; } cases[] = {
        {5, 1, 3}, {4, 1, 2}, {-5, 1, -2}, {-6, 2, -1}, {3, 0, 3}, {3, -2, 12},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundShift(c.v, c.s), c.want) << c.v << " " << c.s;
}

TEST(FixedPoint, VectorLength) {
    EXPECT_EQ(VectorLength(0, 0), 0);
    EXPECT_NEAR(VectorLength(3 << 16, 4 << 16), 5 << 16, 1);
    EXPECT_NEAR(VectorLength(-3 << 16, 4 << 16), 5 << 16, 1);
    EXPECT_EQ(VectorLength(100, 0), 100);
    EXPECT_NEAR(VectorLength(1 << 16, 1 << 16), 92682, 2);
    EXPECT_GT(VectorLength(INT32_MIN, 0), 0);  // |INT32_MIN| must not turn negative
    EXPECT_EQ(approxLength(10, 4), 12);
    // The same offsets 10 and 4 give 12 as approxLength but 5 as approxDistance, so the two cannot
    // stand in for each other.
    EXPECT_EQ(approxDistance({0, 0}, {10, -4}), 5);
}

TEST(FixedPoint, SineAndCosineAtTheQuadrants) {
    const struct { int32_t deg; int32_t sin, cos; } cases[] = {
        {0, 0, 0x10000},       {90, 0x10000, 0},      {180, 0, -0x10000},
        {270, -0x10000, 0},    {-90, -0x10000, 0},    {360, 0, 0x10000},
        {450, 0x10000, 0},     {-270, 0x10000, 0},
    };
    // Angles are degrees in 16.16, and the table reaches past a full turn and below zero. Values
    // at the quadrants must be exact; the angles between them may be off by one unit.
    for (const auto& c : cases) {
        EXPECT_EQ(FixedSin(c.deg << 16), c.sin) << c.deg;
        EXPECT_EQ(FixedCos(c.deg << 16), c.cos) << c.deg;
    }
    EXPECT_NEAR(FixedSin(30 << 16), 0x8000, 1);
    EXPECT_NEAR(FixedCos(60 << 16), 0x8000, 1);
    EXPECT_NEAR(FixedSin(45 << 16), 46341, 1);
}

TEST(FixedPoint, ArctangentIsAccurateToAThousandthOfADegree) {
    // 0.001 x 65536 is 65.5, rounded up. The calls pass y first, then x.
    const int32_t tolerance = 66;  // 0.001 degree in 16.16
    EXPECT_EQ(FixedAtan2(5, 0), 90 << 16);
    EXPECT_EQ(FixedAtan2(-5, 0), -90 << 16);
    EXPECT_NEAR(FixedAtan2(1, 1), 45 << 16, tolerance);
    EXPECT_NEAR(FixedAtan2(1, -1), 135 << 16, tolerance);
    EXPECT_NEAR(FixedAtan2(-1, -1), -135 << 16, tolerance);
    EXPECT_NEAR(FixedAtan2(0, -1), 180 << 16, tolerance);
    // The ratio 1000 / 1732 is itself about 48 units away from 30 degrees, so this case gets a
    // wider margin.
    EXPECT_NEAR(FixedAtan2(1000, 1732), 1966080, 80);  // 30 degrees
    EXPECT_NEAR(FixedAtan2(173205, 100000), 60 << 16, tolerance);
}

TEST(Rect, EmptyRectanglesBehaveAsNothing) {
    // A default BoundsRect is empty, which differs from having no size: extending it by (3, 4)
    // gives a rectangle of that one point. In a union it changes nothing, and an intersection with
    // it is empty.
    BoundsRect empty;
    EXPECT_TRUE(rectIsEmpty(empty));
    Point c = rectCentre(empty);
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    BoundsRect r = rectFromCorners(10, 20, 0, 5);
    EXPECT_EQ(r.xmin, 0);
    EXPECT_EQ(r.xmax, 10);
    EXPECT_EQ(r.ymin, 5);
    EXPECT_EQ(r.ymax, 20);
    BoundsRect u = empty;
    rectUnion(u, r);
    EXPECT_TRUE(rectApproxEqual(u, r, 0));
    EXPECT_TRUE(rectIsEmpty(rectIntersect(r, rectFromCorners(20, 0, 30, 4))));
    EXPECT_TRUE(rectIsEmpty(rectIntersect(r, empty)));
    EXPECT_FALSE(rectOverlaps(r, empty));
    EXPECT_TRUE(rectApproxEqual(empty, BoundsRect{}, 0));
    BoundsRect ext;
    rectExtend(ext, {3, 4});
    EXPECT_EQ(ext.xmin, 3);
    EXPECT_EQ(ext.xmax, 3);
}

TEST(Rect, EdgesAreInclusiveAndInsetCanEmpty) {
    BoundsRect r = rectFromCorners(0, 0, 10, 10);
    EXPECT_TRUE(rectContains(r, {10, 10}));
    EXPECT_FALSE(rectContains(r, {11, 10}));
    EXPECT_TRUE(rectOverlaps(r, rectFromCorners(10, 10, 20, 20)));
    BoundsRect in = r;
    // Taking 6 off each side of 0..10 leaves 6..4, a minimum past its maximum, which counts as
    // empty.
    rectInset(in, 6);
    EXPECT_TRUE(rectIsEmpty(in));
    Point c = rectCentre(rectFromCorners(-3, -3, 0, 0));
    EXPECT_EQ(c.x, -2);  // -3 + 3/2 with division toward zero
    EXPECT_EQ(rectAnchor(rectFromCorners(-3, -3, 0, 0), 8).x, -2);  // (low + high) >> 1
    EXPECT_EQ(rectDistance(r, {5, 5}), 0);
    // The point lies 3 and 4 beyond the corner, so the distance is 5.
    EXPECT_EQ(rectDistance(r, {13, 14}), 5);
    EXPECT_EQ(rectGap(r, rectFromCorners(13, 0, 20, 5)), 3);
    BoundsRect s = rectFromCorners(3, 5, 7, 9);
    // A power of -1 halves each edge and rounds halves up: 3 to 2, 5 to 3, 7 to 4.
    rectScalePow2(s, -1);
    EXPECT_EQ(s.xmin, 2);
    EXPECT_EQ(s.ymin, 3);
    EXPECT_EQ(s.xmax, 4);
    // Taking the opposite twice must lead back to the start. The centre, 8, is its own opposite
    // and also the answer for the invalid index -1.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(oppositeAnchor(oppositeAnchor(i)), i);
    EXPECT_EQ(oppositeAnchor(8), 8);
    EXPECT_EQ(oppositeAnchor(-1), 8);
}

TEST(Matrix, TransformTruncatesEachProduct) {
    // Each product 0x8000 x 1 is shifted down to 0 before the sum, which leaves the translation
    // 10. Adding first would make 0x10000 and a result of 11.
    FixedMatrix m{0x8000, 0x8000, 0x8000, 0x8000, 10, 20};
    Point p = transformPoint(m, {1, 1});
    EXPECT_EQ(p.x, 10);  // 0 + 0, not (1+1)/2
    EXPECT_EQ(p.y, 20);
    // A d of -1 turns 0..6 into 0..-6, so the corners have to be put in order again.
    BoundsRect r = transformRect(FixedMatrix{0x10000, 0, 0, -0x10000, 0, 0}, rectFromCorners(0, 0, 4, 6));
    EXPECT_EQ(r.ymin, -6);
    EXPECT_EQ(r.ymax, 0);
    EXPECT_TRUE(rectIsEmpty(transformRect(m, BoundsRect{})));
}

TEST(Matrix, ConcatenationWithIdentityIsExact) {
    FixedMatrix m{12345, -678, 910, 0x23456, -77, 99};
    FixedMatrix id;
    EXPECT_TRUE(matrixApproxEqual(matrixConcat(m, id), m, 0));
    EXPECT_TRUE(matrixApproxEqual(matrixConcat(id, m), m, 0));
    FixedMatrix scale{0x20000, 0, 0, 0x30000, 5, 6};
    // The first argument is applied first: 5 + 1 = 6. In the other order the translation would be
    // scaled, 1 x 2 + 5 = 7.
    FixedMatrix both = matrixConcat(scale, FixedMatrix{0x10000, 0, 0, 0x10000, 1, 1});
    EXPECT_EQ(both.tx, 6);
    EXPECT_EQ(both.ty, 7);
}

TEST(Matrix, InversionFollowsItsRoundingRules) {
    // The zero in a stays 0 instead of becoming a divisor, while d and ty are still inverted.
    FixedMatrix zeroA{0, 0, 0, 0x10000, 5, 5};
    FixedMatrix inv = matrixInvert(zeroA);
    EXPECT_EQ(inv.a, 0);
    EXPECT_EQ(inv.d, 0x10000);
    EXPECT_EQ(inv.ty, -5);

    // The determinant is 1 x 1 - 1 x 1 = 0, and a matrix without an inverse gives the identity.
    FixedMatrix singular{0x10000, 0x10000, 0x10000, 0x10000, 7, 8};
    EXPECT_TRUE(matrixApproxEqual(matrixInvert(singular), FixedMatrix{}, 0));

    // The translation is divided by the scale as well: -100 / 2 and -200 / 4 both give -50.
    FixedMatrix scale{0x20000, 0, 0, 0x40000, 100, 200};
    inv = matrixInvert(scale);
    EXPECT_EQ(inv.a, 0x8000);
    EXPECT_EQ(inv.d, 0x4000);
    EXPECT_EQ(inv.tx, -50);
    EXPECT_EQ(inv.ty, -50);

    FixedMatrix rot;
    matrixSetRotation(rot, 90 << 16);
    rot.tx = 1000;
    inv = matrixInvert(rot);
    EXPECT_EQ(inv.a, 0);
    EXPECT_EQ(inv.b, -0x10000);
    EXPECT_EQ(inv.c, 0x10000);
    Point back = transformPoint(inv, transformPoint(rot, {300, 400}));
    EXPECT_EQ(back.x, 300);
    EXPECT_EQ(back.y, 400);

    FixedMatrix skew{0x10000, 0x8000, 0, 0x10000, 0, 0};
    inv = matrixInvert(skew);
    EXPECT_EQ(inv.a, 0x10000);
    EXPECT_EQ(inv.b, -0x8000);
    EXPECT_EQ(inv.d, 0x10000);
}

TEST(Matrix, ScaleLengthNeverDropsAVisibleLineToZero) {
    // The scale is about 0.01, so a length of 1 would round to 0. It is held at 1, while a length
    // of 0 stays 0.
    FixedMatrix shrink{0x10000 / 100, 0, 0, 0x10000 / 100, 0, 0};
    EXPECT_EQ(scaleLength(shrink, 1), 1);
    EXPECT_EQ(scaleLength(shrink, 0), 0);
    EXPECT_NEAR(scaleLength(FixedMatrix{}, 20), 20, 1);
    MatrixParts parts = matrixDecompose(FixedMatrix{0, 0x20000, -0x10000, 0, 0, 0});
    EXPECT_NEAR(parts.xScale, 0x20000, 1);
    EXPECT_NEAR(parts.yScale, 0x10000, 1);
    EXPECT_EQ(parts.rotation, 90 << 16);
}

TEST(ColorTransform, ChannelsClampAndConcatenate) {
    ColorXform cx;
    // A multiplier of 256 stands for 1, so 512 doubles 200 to 400, which clamps to 255. flags is
    // stored apart from the factors, so it is updated after they are set.
    cx.rMul = 512;
    cxformUpdateFlags(cx);
    EXPECT_EQ(cx.flags, kCxHasMul);
    PixelColor p{0, 0, 200, 255};
    cxformApply(cx, &p, 1);
    EXPECT_EQ(p.red, 255);

    ColorXform sub;
    sub.rAdd = -300;
    cxformUpdateFlags(sub);
    EXPECT_EQ(sub.flags, kCxHasAdd);
    PixelColor q{10, 20, 250, 255};
    cxformApply(sub, &q, 1);
    EXPECT_EQ(q.red, 0);
    EXPECT_EQ(q.green, 20);
    // Packed colours hold red in the lowest byte: 255 - 300 clamps to 0 and the other bytes stay.
    EXPECT_EQ(cxformApply(sub, PackedRgba(0xFF0080FF)), PackedRgba(0xFF008000));

    ColorXform outer;
    outer.rMul = 128;
    outer.rAdd = 10;
    cxformUpdateFlags(outer);
    ColorXform inner;
    inner.rAdd = 100;
    cxformUpdateFlags(inner);
    ColorXform both = outer;
    cxformConcat(both, inner);  // inner first, then outer
    EXPECT_EQ(both.rMul, 128);
    // 100 x 128 / 256 + 10 = 60. Applying outer first would give 10 + 100 = 110.
    EXPECT_EQ(both.rAdd, 60);
    EXPECT_EQ(both.flags, kCxHasMul | kCxHasAdd);

    ColorXform id;
    ColorXform copy = id;
    cxformConcat(copy, inner);
    EXPECT_TRUE(cxformEqual(copy, inner));
    ColorXform unchanged = outer;
    cxformConcat(unchanged, id);
    EXPECT_TRUE(cxformEqual(unchanged, outer));
}

}  // namespace
