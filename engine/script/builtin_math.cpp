// Math: class-level functions on integers and 16.16 values. A NaN or unparsable argument
// gives NaN unless a function says otherwise; nothing here allocates.
#include "engine/graphics/geometry.h"
#include "engine/script/builtins.h"
#include "engine/script/fixed_math.h"

namespace {

// Implements Math as stateless functions that read their arguments through mathArg, compute in
// 16.16 and yield an integer, a fixed value or NaN. MathArg keeps the original payload beside its
// 16.16 form, so functions that can stay exact on integers do so and the rest use the fixed form.
// Angles are radians for the script but degrees for FixedSin, FixedCos and FixedAtan2, hence the
// conversions on the way in and out. Infinities are special payload values and are tested before
// arithmetic where they would spoil it.
constexpr int32_t kHalfPi = 102946;          // FixedDiv(pi, 2.0)
constexpr int32_t kDegreesPerHalfTurn = 180 * kFixedOne;

// An argument as Math reads it: f is its 16.16 value (an integer n counts as n * 65536,
// wrapping).
struct MathArg {
    bool isNumber = false;
    bool isInteger = false;
    int32_t value = 0;
    int32_t f = 0;
};

// NaN and unparsable arguments both come back with isNumber false, so callers need a single test.
// The shift goes through uint32_t because shifting a negative int is not portable. Integers beyond
// the 16.16 range wrap: 40000 becomes -25536.0 in f, while value still holds 40000.
MathArg mathArg(ActionInterpreter& c, int argc, const AsValue* args, int i) {
    AsNumber n = numberArgument(c, argc, args, i);
    MathArg a;
    if (n.kind != NumberKind::integer && n.kind != NumberKind::fixed) return a;
    a.isNumber = true;
    a.isInteger = n.kind == NumberKind::integer;
    a.value = n.value;
    a.f = a.isInteger ? int32_t(uint32_t(n.value) << 16) : n.value;
    return a;
}

// The test looks at the payload alone because infinities occur in both kinds: mathLog yields one
// as an integer and mathTrig one as a fixed value.
bool isInfinitePayload(int32_t v) { return v == kPlusInfinity || v == kMinusInfinity; }

// Labels v with the argument's kind without rescaling it, so v must already be in that kind's
// scale.
AsValue sameKind(const MathArg& a, int32_t v) {
    return a.isInteger ? makeInteger(v) : makeFixed(v);
}

bool yieldNaN(AsValue& result) { return yieldValue(result, makeNaN()); }
bool yieldFixed(AsValue& result, int32_t f) { return yieldValue(result, makeFixed(f)); }

// Degrees to radians and back, with the player's pi.
int32_t radiansToDegrees(int32_t f) { return FixedMul(FixedDiv(f, kFixedPi), kDegreesPerHalfTurn); }
// Multiplies before dividing, which keeps the precision of small angles: 90 degrees goes through
// about 282.74 to 1.5708. The product fits 16.16 up to about 10430 degrees.
int32_t degreesToRadians(int32_t d) { return FixedDiv(FixedMul(d, kFixedPi), kDegreesPerHalfTurn); }

bool mathAbs(ActionInterpreter& c, const AsValue&, int argc, AsValue* args, AsValue& result) {
    MathArg a = mathArg(c, argc, args, 0);
    if (!a.isNumber) return yieldNaN(result);
    // Minus infinity is mapped by name before the negation, so the result is exactly the plus
    // infinity payload.
    int32_t v = a.value == kMinusInfinity ? kPlusInfinity : a.value < 0 ? -a.value : a.value;
    return yieldValue(result, sameKind(a, v));
}

enum class Rounding { ceil, floor, round };

template <Rounding How>
bool mathRounding(ActionInterpreter& c, const AsValue&, int argc, AsValue* args, AsValue& result) {
    MathArg a = mathArg(c, argc, args, 0);
    if (!a.isNumber) return yieldNaN(result);
    if (a.isInteger || isInfinitePayload(a.value)) return yieldValue(result, sameKind(a, a.value));
    // Widened to 64 bits so that the - 1 and + 0x8000 below cannot overflow near the ends of the
    // range.
    int64_t f = a.value;
    // The right shift rounds down. For ceil, 1.5 (98304) gives (98303 >> 16) + 1 = 2, while 1.0
    // (65536) gives 0 + 1 = 1. Floor takes -1.5 to -2. Round sends halves upwards: 2.5 gives 3 and
    // -1.5 gives -1.
    int64_t v = How == Rounding::ceil    ? ((f - 1) >> 16) + 1
                : How == Rounding::floor ? f >> 16
                                         : (f + 0x8000) >> 16;
    return yieldValue(result, makeInteger(int32_t(v)));
}

template <bool Larger>
bool mathExtreme(ActionInterpreter& c, const AsValue&, int argc, AsValue* args, AsValue& result) {
    if (argc < 2) return yieldNaN(result);
    MathArg a = mathArg(c, argc, args, 0), b = mathArg(c, argc, args, 1);
    if (!a.isNumber || !b.isNumber) return yieldNaN(result);
    // A common kind: both integers compare as they are, otherwise as 16.16 values.
    bool integers = a.isInteger && b.isInteger;
    int32_t va = integers ? a.value : a.f, vb = integers ? b.value : b.f;
    // The comparison is strict, so on a tie the first argument wins.
    bool takeB = Larger ? vb > va : vb < va;
    const MathArg& w = takeB ? b : a;
    // The winner keeps its own kind and payload: max(3, 2.5) compares 196608 with 163840 and
    // yields the integer 3.
    return yieldValue(result, sameKind(w, w.value));
}

enum class Trig { sin, cos, tan };

template <Trig Which>
bool mathTrig(ActionInterpreter& c, const AsValue&, int argc, AsValue* args, AsValue& result) {
    MathArg a = mathArg(c, argc, args, 0);
    if (!a.isNumber || isInfinitePayload(a.value)) return yieldNaN(result);
    // Zero is answered exactly, without going through degrees; only the cosine keeps the
    // argument's kind.
    if (a.value == 0) {
        if (Which == Trig::cos) return yieldValue(result, sameKind(a, a.isInteger ? 1 : kFixedOne));
        return yieldFixed(result, 0);
    }
    int32_t degrees = radiansToDegrees(a.f);
    if (Which == Trig::sin) return yieldFixed(result, FixedSin(degrees, 16, 16));
    int32_t cosine = FixedCos(degrees, 16, 16);
    if (Which == Trig::cos) return yieldFixed(result, cosine);
    // A cosine of 0 to 6 units counts as a pole, which also keeps zero out of the division.
    // Negative cosines turn into huge unsigned numbers and go on to the division.
    if (uint32_t(cosine) < 7) return yieldFixed(result, kPlusInfinity);
    return yieldFixed(result, FixedDiv(FixedSin(degrees, 16, 16), cosine));
}

// The series f + f^3/6 + 3f^5/40 + 5f^7/112 of the arcsine.
int32_t arcsineSeries(int32_t f) {
    int32_t f2 = FixedMul(f, f);
    int32_t f3 = FixedMul(f2, f);
    int32_t f5 = FixedMul(f3, f2);
    int32_t f7 = FixedMul(f5, f2);
    // The coefficients are products of ratios: c3 = 1/2, c5 = 1/2 * 3/4 = 3/8, c7 = 3/8 * 5/6 =
    // 5/16. Dividing the powers by 3, 5 and 7 below then gives the 1/6, 3/40 and 5/112 of the
    // formula.
    int32_t c3 = 0x8000;
    int32_t c5 = FixedMul(0x8000, 0xC000);
    int32_t c7 = FixedMul(FixedMul(0x8000, 0xC000), 0xD555);
    return f + FixedMul(c3, FixedDiv(f3, 3 * kFixedOne)) + FixedMul(c5, FixedDiv(f5, 5 * kFixedOne)) +
           FixedMul(c7, FixedDiv(f7, 7 * kFixedOne));
}

template <bool Cosine>
bool mathArcsine(ActionInterpreter& c, const AsValue&, int argc, AsValue* args, AsValue& result) {
    MathArg a = mathArg(c, argc, args, 0);
    if (!a.isNumber || a.f > kFixedOne || a.f < -kFixedOne) return yieldNaN(result);
    // Both ends are answered by constants because the short series is weakest there: at 1.0 it
    // sums to about 1.286 instead of 1.571.
    if (a.f == kFixedOne) return yieldFixed(result, Cosine ? 0 : 102949);
    if (a.f == -kFixedOne) return yieldFixed(result, Cosine ? kFixedPi : -102950);
    int32_t s = arcsineSeries(a.f);
    // The arccosine is a quarter turn minus the arcsine, so one series serves both.
    return yieldFixed(result, Cosine ? kHalfPi - s : s);
}

bool mathAtan(ActionInterpreter& c, const AsValue&, int argc, AsValue* args, AsValue& result) {
    MathArg a = mathArg(c, argc, args, 0);
    if (!a.isNumber) return yieldNaN(result);
    if (a.f == 0) return yieldValue(result, makeInteger(0));
    // With x = 1.0 the angle of (1, f) is the arctangent of f itself.
    return yieldFixed(result, degreesToRadians(FixedAtan2(a.f, kFixedOne)));
}

bool mathAtan2(ActionInterpreter& c, const AsValue&, int argc, AsValue* args, AsValue& result) {
    MathArg y = mathArg(c, argc, args, 0);
    if (!y.isNumber) return yieldNaN(result);
    // The angle for a vertical direction, signed by y. A y of 0 would also get the positive one,
    // so the zero test comes before each use.
    int32_t quarter = y.f < 0 ? -kHalfPi : kHalfPi;
    if (argc < 2) return y.f == 0 ? yieldValue(result, makeInteger(0)) : yieldFixed(result, quarter);
    MathArg x = mathArg(c, argc, args, 1);
    if (!x.isNumber) return yieldNaN(result);
    if (y.f == 0) return yieldValue(result, makeInteger(0));
    if (x.f == 0) return yieldFixed(result, quarter);
    return yieldFixed(result, degreesToRadians(FixedAtan2(y.f, x.f)));
}

bool mathSqrt(ActionInterpreter& c, const AsValue&, int argc, AsValue* args, AsValue& result) {
    MathArg a = mathArg(c, argc, args, 0);
    if (!a.isNumber || a.value <= 0) return yieldNaN(result);
    return yieldFixed(result, fixedSqrt(a.f));
}

bool mathLog(ActionInterpreter& c, const AsValue&, int argc, AsValue* args, AsValue& result) {
    MathArg a = mathArg(c, argc, args, 0);
    if (!a.isNumber || a.value < 0) return yieldNaN(result);
    // Zero is caught before fixedLog, and its infinity is yielded in the integer kind.
    if (a.value == 0) return yieldValue(result, makeInteger(kMinusInfinity));
    return yieldFixed(result, fixedLog(a.f));
}

// Widens before negating, since the negative of INT32_MIN does not fit 32 bits; it gives
// 2147483648 here.
uint64_t magnitude(int32_t v) { return v < 0 ? uint64_t(-int64_t(v)) : uint64_t(v); }

bool mathExp(ActionInterpreter& c, const AsValue&, int argc, AsValue* args, AsValue& result) {
    MathArg a = mathArg(c, argc, args, 0);
    if (!a.isNumber) return yieldNaN(result);
    if (a.value == 0) return yieldValue(result, makeInteger(1));
    if (!a.isInteger) return yieldFixed(result, fixedPowFixed(kFixedE, false, a.value));
    // Integer exponents are multiplied out from 1.0, and a negative one takes the reciprocal:
    // exp(-2) is 1 / (e * e).
    int32_t r = fixedRepeatMul(kFixedOne, kFixedE, magnitude(a.value));
    return yieldFixed(result, a.value < 0 ? FixedDiv(kFixedOne, r) : r);
}

bool mathPow(ActionInterpreter& c, const AsValue&, int argc, AsValue* args, AsValue& result) {
    MathArg x = mathArg(c, argc, args, 0);
    if (!x.isNumber) return yieldNaN(result);
    if (argc < 2) return x.value > 0 ? yieldValue(result, makeInteger(1)) : yieldNaN(result);
    MathArg y = mathArg(c, argc, args, 1);
    if (!y.isNumber) return yieldNaN(result);
    if (y.value == 0) return yieldValue(result, makeInteger(1));
    if (!y.isInteger) return yieldFixed(result, fixedPowFixed(x.value, x.isInteger, y.value));
    uint64_t n = magnitude(y.value);
    // The fixed case starts from x itself and so needs n - 1 further factors: x^3 is x times x
    // twice. The exponent 0 must have returned earlier, or n - 1 would wrap to a huge count.
    int32_t r = x.isInteger ? integerPow(x.value, n) : fixedRepeatMul(x.value, x.value, n - 1);
    if (y.value > 0) return yieldValue(result, sameKind(x, r));
    // A reciprocal needs a 16.16 divisor, so an integer power is scaled first: pow(2, -2) gives 4,
    // then 262144, then 16384, which is 0.25.
    int32_t asFixed = x.isInteger ? int32_t(uint32_t(r) << 16) : r;
    return yieldFixed(result, FixedDiv(kFixedOne, asFixed));
}

bool mathRandom(ActionInterpreter& c, const AsValue&, int, AsValue*, AsValue& result) {
    // FixedDiv scales the ratio of two plain integers to 16.16, so 0x3FFFFFFF over 0x7FFFFFFF
    // comes out as about 0.5.
    return yieldFixed(result, FixedDiv(boundedRandom(c), 0x7FFFFFFF));
}

constexpr BuiltinMethod kFunctions[] = {
    {"abs", mathAbs},
    {"acos", mathArcsine<true>},
    {"asin", mathArcsine<false>},
    {"atan", mathAtan},
    {"atan2", mathAtan2},
    {"ceil", mathRounding<Rounding::ceil>},
    {"cos", mathTrig<Trig::cos>},
    {"exp", mathExp},
    {"floor", mathRounding<Rounding::floor>},
    {"log", mathLog},
    {"max", mathExtreme<true>},
    {"min", mathExtreme<false>},
    {"pow", mathPow},
    {"random", mathRandom},
    {"round", mathRounding<Rounding::round>},
    {"sin", mathTrig<Trig::sin>},
    {"sqrt", mathSqrt},
    {"tan", mathTrig<Trig::tan>},
};

}  // namespace

// Math has neither constructor nor prototype, so registerClass gives it just the functions on the
// class object.
const BuiltinClass kMathClass{kTagMathClass, nullptr, false, nullptr, 0, kFunctions,
                              int32_t(sizeof(kFunctions) / sizeof(kFunctions[0]))};
