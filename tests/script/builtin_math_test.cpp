// Math: results to the bit, against values worked out by hand from the fixed-point algorithms.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/script/fixed_math.h"
#include "tests/script/builtin_harness.h"
#include "tests/script/interpreter_harness.h"

using namespace builtintest;

namespace {

// Calls the Math builtins with integer, fixed and text arguments and compares the type tag of a
// result as well as its raw number. Fixed values are 16.16, so 65536 is 1.0 and 32768 is 0.5.
// Exact results are table rows that expectCases runs one after another through a single Builtins;
// checks that need a tolerance, a seed or just the tag make their own calls. The last test runs
// bytecode through the interpreter instead, because it is about how scripts reach Math.
struct MathCase {
    const char* function;
    std::vector<AsValue> args;
    uint32_t tag;
    int32_t payload;
};

// The tag is compared apart from the number because one payload means different values under
// different tags: 65536 is 1.0 as kTagFixed but 65536 as kTagInteger.
void expectCases(const std::vector<MathCase>& cases) {
    Builtins b;
    for (const MathCase& m : cases) {
        Result r = b.call(kTagMathClass, m.function, m.args);
        EXPECT_TRUE(r.produced) << m.function;
        EXPECT_EQ(r.tag, m.tag) << m.function << " gave " << r.text;
        // A NaN row is settled by its tag, so the 0 in its payload column is a filler that is not
        // compared.
        if (m.tag != kTagNaN) {
            EXPECT_EQ(r.number, m.payload) << m.function << " gave " << r.text;
        }
    }
}

}  // namespace

TEST(BuiltinMath, RootsAndLogarithmsFollowTheFixedPointAlgorithms) {
    // The numbers pin the algorithms' own rounding, not the nearest 16.16 value. The exact root of
    // fixed(1), 1/65536, is 1/256 or 256 in 16.16, yet 265 is expected; the exact log of 2 would
    // be about 45426, yet 45424 is. A more accurate routine would therefore fail here. The log of
    // 0 is kMinusInfinity under the integer tag, while a negative or non-numeric argument gives
    // NaN.
    expectCases({
        {"sqrt", {integer(2)}, kTagFixed, 92681},           // 1.41421
        {"sqrt", {fixed(16384)}, kTagFixed, 32768},         // of 0.25: 0.5
        {"sqrt", {integer(4)}, kTagFixed, 131072},
        {"sqrt", {fixed(1)}, kTagFixed, 265},               // the smallest fixed value
        {"sqrt", {integer(30000)}, kTagFixed, 11351168},    // 173.205
        {"sqrt", {fixed(0x7FFFFFFE)}, kTagFixed, 11863572}, // 181.02, near the top of the range
        {"sqrt", {integer(0)}, kTagNaN, 0},
        {"sqrt", {integer(-4)}, kTagNaN, 0},
        {"log", {integer(10)}, kTagFixed, 150903},          // 2.302597
        {"log", {integer(2)}, kTagFixed, 45424},            // 0.69312
        {"log", {fixed(32768)}, kTagFixed, -45424},
        {"log", {integer(1000)}, kTagFixed, 452709},
        {"log", {integer(0)}, kTagInteger, kMinusInfinity},
        {"log", {integer(-1)}, kTagNaN, 0},
        {"log", {text("abc")}, kTagNaN, 0},
    });
}

TEST(BuiltinMath, PowersWithIntegerAndFractionalExponents) {
    // Integer powers wrap to 32 bits: 3 ^ 21 is 10460353203, which less 2 * 4294967296 leaves
    // 1870418611. A negative exponent moves the result to fixed, so 2 ^ -1 is 32768. A missing
    // exponent gives 1 for base 5 but NaN for base -5, and a negative base with a fractional
    // exponent gives a fixed 0 rather than NaN.
    expectCases({
        {"pow", {integer(2), integer(3)}, kTagInteger, 8},
        {"pow", {integer(2), integer(-1)}, kTagFixed, 32768},
        {"pow", {integer(3), integer(21)}, kTagInteger, int32_t(10460353203ll & 0xFFFFFFFF)},
        {"pow", {integer(4), fixed(32768)}, kTagFixed, 131069},     // 1.99995
        {"pow", {integer(2), fixed(98304)}, kTagFixed, 185652},     // 2 ^ 1.5
        {"pow", {integer(2), fixed(-32768)}, kTagFixed, 46269},     // 2 ^ -0.5
        {"pow", {fixed(98304), fixed(163840)}, kTagFixed, 181480},  // 1.5 ^ 2.5
        {"pow", {fixed(98304), integer(2)}, kTagFixed, 147456},     // 1.5 * 1.5
        {"pow", {integer(-4), fixed(32768)}, kTagFixed, 0},
        {"pow", {integer(5)}, kTagInteger, 1},
        {"pow", {integer(-5)}, kTagNaN, 0},
        {"pow", {integer(5), integer(0)}, kTagInteger, 1},
        {"pow", {integer(5), text("x")}, kTagNaN, 0},
        {"exp", {fixed(-32768)}, kTagFixed, 39738},                 // 0.60635
        {"exp", {integer(3)}, kTagFixed, 1316207},
        {"exp", {integer(-1)}, kTagFixed, 24110},
        {"exp", {integer(0)}, kTagInteger, 1},
    });
}

TEST(BuiltinMath, HugeExponentsTakeBoundedWork) {
    // Integer bases square their way through any exponent; fixed bases stop at a fixed point
    // or after kMaxPowerSteps multiplications.
    expectCases({
        {"pow", {integer(3), integer(kPlusInfinity)}, kTagInteger, integerPow(3, 0x7FFFFFFF)},
        {"pow", {integer(1), integer(kMinusInfinity)}, kTagFixed, 65536},
        {"pow", {fixed(32768), integer(kPlusInfinity)}, kTagFixed, 0},
    });
    // Here the tag alone is compared: what matters is that calls with such exponents come back at
    // all, and with a fixed result.
    Builtins b;
    EXPECT_EQ(b.call(kTagMathClass, "exp", {integer(kMinusInfinity)}).tag, kTagFixed);
    EXPECT_EQ(b.call(kTagMathClass, "pow", {fixed(98304), integer(kPlusInfinity)}).tag, kTagFixed);
    // The first row above takes its expected value from integerPow itself, so this small power,
    // worked out by hand, ties that function to a known result.
    EXPECT_EQ(integerPow(3, 5), 243);
}

TEST(BuiltinMath, TrigonometryInEveryQuadrant) {
    // Integer and fixed zero take different paths in cos: integer 0 gives integer 1, fixed 0 gives
    // 65536. A right angle is 102944 in 16.16 radians, but asin(1) is expected as 102949 and
    // atan2(1, 0) as 102946, again the algorithms' own values. With one argument atan2 gives the
    // same result as with an x of 0, and atan2(0, -1) is 0, not half a turn.
    expectCases({
        {"cos", {integer(0)}, kTagInteger, 1},
        {"cos", {fixed(0)}, kTagFixed, 65536},
        {"sin", {integer(0)}, kTagFixed, 0},
        {"tan", {integer(0)}, kTagFixed, 0},
        {"tan", {fixed(102944)}, kTagFixed, kPlusInfinity},  // a right angle: cosine below 7
        {"sin", {fixed(kPlusInfinity)}, kTagNaN, 0},
        {"sin", {integer(kMinusInfinity)}, kTagNaN, 0},
        {"asin", {integer(1)}, kTagFixed, 102949},
        {"asin", {integer(-1)}, kTagFixed, -102950},
        {"acos", {integer(1)}, kTagFixed, 0},
        {"acos", {integer(-1)}, kTagFixed, 205892},
        {"asin", {fixed(32768)}, kTagFixed, 34308},
        {"acos", {fixed(32768)}, kTagFixed, 68638},
        {"asin", {fixed(65537)}, kTagNaN, 0},
        {"atan2", {integer(0), integer(-1)}, kTagInteger, 0},
        {"atan2", {integer(1), integer(0)}, kTagFixed, 102946},
        {"atan2", {integer(-1), integer(0)}, kTagFixed, -102946},
        {"atan2", {integer(3)}, kTagFixed, 102946},
        {"atan2", {integer(0)}, kTagInteger, 0},
        {"atan2", {integer(1), text("x")}, kTagNaN, 0},
        {"atan", {integer(0)}, kTagInteger, 0},
    });
    // Quadrants: the signs of sine and cosine, and atan2 of each quadrant's diagonal.
    Builtins b;
    // The angles are odd multiples of 45 degrees, the middle of each quadrant: 51472 is a quarter
    // of pi in 16.16, and the others are 3, 5 and 7 times that. Sine and cosine are far from zero
    // there, so a small error cannot flip a sign.
    struct Quadrant {
        int32_t angle;  // radians in 16.16
        int sinSign, cosSign;
    } quadrants[] = {{51472, 1, 1}, {154416, 1, -1}, {257360, -1, -1}, {360304, -1, 1}};
    for (const Quadrant& q : quadrants) {
        Result s = b.call(kTagMathClass, "sin", {fixed(q.angle)});
        Result c = b.call(kTagMathClass, "cos", {fixed(q.angle)});
        EXPECT_EQ(s.number > 0 ? 1 : -1, q.sinSign) << q.angle;
        EXPECT_EQ(c.number > 0 ? 1 : -1, q.cosSign) << q.angle;
        // The sine of 45 degrees is 0.70711, or 46341 in 16.16; the tolerance of 40 is about
        // 0.0006.
        EXPECT_NEAR(std::abs(s.number), 46341, 40) << q.angle;  // sin 45 degrees
    }
    // The signs of both arguments must pick the quadrant, since y / x alone cannot tell (1, 1)
    // from (-1, -1). For y 1 and x -1 the angle is 135 degrees, near 154416, and 154420 is allowed
    // to differ by 8.
    struct Diagonal {
        int32_t y, x, expect;  // expect: the angle in 16.16 radians
    } diagonals[] = {{1, 1, 51473}, {1, -1, 154420}, {-1, -1, -154420}, {-1, 1, -51473}};
    for (const Diagonal& d : diagonals) {
        Result r = b.call(kTagMathClass, "atan2", {integer(d.y), integer(d.x)});
        EXPECT_EQ(r.tag, kTagFixed);
        EXPECT_NEAR(r.number, d.expect, 8) << d.y << "," << d.x;
    }
}

TEST(BuiltinMath, RoundingExtremesAndAbsoluteValues) {
    // Halves round upwards, towards plus infinity: 2.5 gives 3 and -2.5 gives -2. The result of
    // max and min keeps the tag of the argument that won, so max(2, 1.5) is an integer 2 and
    // min(2, 1.5) a fixed 98304. An infinite value passes through round with its fixed tag, and
    // the absolute value of kMinusInfinity is kPlusInfinity.
    expectCases({
        {"round", {fixed(163840)}, kTagInteger, 3},    // 2.5
        {"round", {fixed(-163840)}, kTagInteger, -2},  // -2.5
        {"floor", {fixed(-98304)}, kTagInteger, -2},   // -1.5
        {"ceil", {fixed(98304)}, kTagInteger, 2},
        {"ceil", {fixed(131072)}, kTagInteger, 2},
        {"floor", {integer(7)}, kTagInteger, 7},
        {"round", {fixed(kPlusInfinity)}, kTagFixed, kPlusInfinity},
        {"abs", {integer(-7)}, kTagInteger, 7},
        {"abs", {fixed(-98304)}, kTagFixed, 98304},
        {"abs", {integer(kMinusInfinity)}, kTagInteger, kPlusInfinity},
        {"max", {integer(2), fixed(98304)}, kTagInteger, 2},
        {"min", {integer(2), fixed(98304)}, kTagFixed, 98304},
        {"max", {integer(7)}, kTagNaN, 0},
        {"max", {integer(1), integer(5), integer(9)}, kTagInteger, 5},  // only two count
    });
}

TEST(BuiltinMath, RandomIsAFractionFromThePlayersGenerator) {
    Builtins b;
    // A set seed makes the 200 draws the same in each run, so a failure can be repeated.
    b.context.randomState = 12345;
    for (int i = 0; i < 200; ++i) {
        Result r = b.call(kTagMathClass, "random", {});
        ASSERT_EQ(r.tag, kTagFixed);
        EXPECT_GE(r.number, 0);
        EXPECT_LT(r.number, 65536);
    }
    // The same seed repeats the same values.
    Builtins again, other;
    // Two instances are needed because a call moves the generator on; two calls on one instance
    // would compare successive values instead of equal positions in the sequence.
    again.context.randomState = other.context.randomState = 99;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(again.call(kTagMathClass, "random", {}).number, other.call(kTagMathClass, "random", {}).number);
}

TEST(BuiltinMath, ConstantsAreUndefinedAndMathIsNotCallable) {
    using namespace fixture;
    ActionBuilder a;
    a.getVariable("Math").pushString("PI").op(kActGetMember).op(kActTypeOf).trace();
    // A method call takes its arguments from under their count, the object and the name, so this
    // is Math.abs(-3) with one argument.
    a.pushInteger(-3).pushInteger(1).getVariable("Math").pushString("abs").op(kActCallMethod).trace();
    a.pushInteger(0).pushString("Math").op(kActCallFunction).op(kActTypeOf).trace();
    EXPECT_EQ(scripttest::traceOf(a), (scripttest::Lines{"undefined", "3", "undefined"}));
}
