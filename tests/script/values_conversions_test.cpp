// Number parsing and formatting, IEEE decoding, text conversion and typeof.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/script/object.h"
#include "engine/script/values.h"

namespace {

std::string take(char* text) {
    std::string s = text ? text : "<none>";
    freeText(text);
    return s;
}

// The value owns a heap copy of the text, so a test that makes one has to call freeValueText on
// it.
AsValue str(const char* text) { return makeStringOwned(copyText(text)); }

// The value is the raw payload: a plain number for integers, the number times 65536 for fixed
// values.
struct ParseCase {
    const char* text;
    NumberKind kind;
    int32_t value;
};

TEST(ValuesParse, TextsBecomeIntegersFixedValuesOrUnparsable) {
    // A fraction digit adds a rounded share: a tenth counts 6554 instead of 6553.6, so "1.5" is
    // 65536 + 5 * 6554 = 98306, two above the exact value. An exponent scales the whole number
    // instead, so "2E-1" is 131072 / 10 = 13107. It also makes the result fixed where no fraction
    // is left, as in "1e2", while "1." stays an integer.
    const ParseCase cases[] = {
        {"10", NumberKind::integer, 10},
        {"-10", NumberKind::integer, -10},
        {"+7", NumberKind::integer, 7},
        {"1.0", NumberKind::fixed, 65536},
        {"1.5", NumberKind::fixed, 98306},
        {"1.1", NumberKind::fixed, 65536 + 6554},
        {"3.14159", NumberKind::fixed, 205887},
        {"-0.5", NumberKind::fixed, -(5 * 6554)},
        {"1e2", NumberKind::fixed, 100 << 16},
        {"2E-1", NumberKind::fixed, (2 << 16) / 10},
        {"1.", NumberKind::integer, 1},
        {"0x10", NumberKind::unparsable, 0},
        {" 1", NumberKind::unparsable, 0},
        {"1 ", NumberKind::unparsable, 0},
        {"abc", NumberKind::unparsable, 0},
        {"", NumberKind::unparsable, 0},
        {"-", NumberKind::unparsable, 0},
        {"1e", NumberKind::unparsable, 0},
        {"1e+", NumberKind::unparsable, 0},
        {"1e2x", NumberKind::unparsable, 0},
        {"4294967297", NumberKind::integer, 1},  // wraps at 32 bits
        {"1e400", NumberKind::fixed, 0},          // the power of ten runs out of 16 bits
        {"1e-400", NumberKind::fixed, 0},         // and dividing by it must not trap
    };
    for (const ParseCase& c : cases) {
        AsNumber n = parseNumber(c.text);
        EXPECT_EQ(n.kind, c.kind) << c.text;
        EXPECT_EQ(n.value, c.value) << c.text;
    }
    // A null pointer gives NaN, unlike the empty text in the table, which is unparsable.
    EXPECT_EQ(parseNumber(nullptr).kind, NumberKind::nan);
}

TEST(ValuesFormat, IntegersPrintInBaseTenWithTheInfinitiesAsNumbers) {
    EXPECT_EQ(take(formatInteger(0)), "0");
    EXPECT_EQ(take(formatInteger(-17)), "-17");
    // The infinities are the two ends of the 32-bit range and have no text of their own.
    EXPECT_EQ(take(formatInteger(kPlusInfinity)), "2147483647");
    EXPECT_EQ(take(formatInteger(kMinusInfinity)), "-2147483648");
}

struct FormatCase {
    int32_t fixed;
    const char* text;
};

TEST(ValuesFormat, FixedValuesPrintAtMostFourRoundedUpFractionDigits) {
    // Any remainder past the fourth digit rounds up: 98306 is about 1.50003 and prints as 1.5001,
    // and the smallest step of 1/65536 prints as 0.0001. Exact fractions such as 0.25 lose their
    // trailing zeros. A carry may reach the whole part, which is how the largest value, just under
    // 32768, prints as 32768.
    const FormatCase cases[] = {
        {0, "0"},
        {0x8000, "0.5"},
        {0x4000, "0.25"},
        {65536 + 6554, "1.1001"},
        {98306, "1.5001"},
        {205887, "3.1416"},
        {-0x8000, "-0.5"},
        {-5 * 65536, "-5"},
        {5 * 65536, "5"},
        {1, "0.0001"},
        {0xFFFF, "1"},             // the fraction rounds up to a whole number
        {kPlusInfinity, "32768"},
        {kMinusInfinity, "-32768"},  // the magnitude of 0x80000000 does not overflow
    };
    for (const FormatCase& c : cases) EXPECT_EQ(take(formatFixed(c.fixed)), c.text) << c.fixed;
}

// In the float test high holds all 32 bits of the number; in the double test it is the upper half.
struct IeeeCase {
    uint32_t high;
    uint32_t low;  // doubles only
    NumberKind kind;
    int32_t value;
};

TEST(ValuesIeee, FloatsTruncateToFixedValuesAndSaturateAboveTheRange) {
    // The result is the number times 65536 with the rest cut off, and a result of zero turns into
    // an integer. For 32768 the product is 2^31, which reads as the lowest negative number and is
    // not yet saturated. At 65536 the result is held at the infinity but keeps the fixed kind.
    const IeeeCase cases[] = {
        {0x3F800000, 0, NumberKind::fixed, 65536},        // 1.0 becomes fixed, not integer
        {0x3F000000, 0, NumberKind::fixed, 0x8000},       // 0.5
        {0xBFC00000, 0, NumberKind::fixed, -98304},       // -1.5
        {0x00000000, 0, NumberKind::integer, 0},
        {0x80000000, 0, NumberKind::integer, 0},          // negative zero
        {0x47000000, 0, NumberKind::fixed, int32_t(0x80000000u)},  // 32768 fills 16 bits
        {0x47800000, 0, NumberKind::fixed, kPlusInfinity}, // 65536 is past the range
        {0xC7800000, 0, NumberKind::fixed, kMinusInfinity},
        {0x33800000, 0, NumberKind::integer, 0},          // 2^-24 is below the last bit
        {0x37800000, 0, NumberKind::fixed, 1},            // 2^-16
    };
    for (const IeeeCase& c : cases) {
        AsNumber n = floatToNumber(c.high);
        EXPECT_EQ(n.kind, c.kind) << std::hex << c.high;
        EXPECT_EQ(n.value, c.value) << std::hex << c.high;
    }
}

TEST(ValuesIeee, DoublesFollowTheSameRule) {
    // The last two rows mark the lower edge: 2^-16 is exactly one unit, while 2^-17 is half a unit
    // and is cut to zero instead of rounded up.
    const IeeeCase cases[] = {
        {0x3FF00000, 0, NumberKind::fixed, 65536},
        {0x40091EB8, 0x51EB851F, NumberKind::fixed, 205783},  // 3.14 truncated
        {0xC0140000, 0, NumberKind::fixed, -5 * 65536},
        {0, 0, NumberKind::integer, 0},
        {0x40F00000, 0, NumberKind::fixed, kPlusInfinity},    // 65536
        {0x3EF00000, 0, NumberKind::fixed, 1},                // 2^-16
        {0x3EE00000, 0, NumberKind::integer, 0},              // 2^-17
    };
    for (const IeeeCase& c : cases) {
        AsNumber n = doubleToNumber(c.high, c.low);
        EXPECT_EQ(n.kind, c.kind) << std::hex << c.high;
        EXPECT_EQ(n.value, c.value) << std::hex << c.high;
    }
}

TEST(ValuesConvert, ToNumberFollowsTheTagAndTheMovieVersion) {
    AsValue text = str("12");
    EXPECT_EQ(toNumber(text, 5).kind, NumberKind::integer);
    freeValueText(text);
    AsValue none = makeStringOwned(nullptr);
    EXPECT_EQ(toNumber(none, 5).kind, NumberKind::nan);
    // The movie version decides between NaN and unparsable, with a different border for each tag:
    // NaN changes from version 4 to 5, undefined from 6 to 7.
    EXPECT_EQ(toNumber(makeNaN(), 4).kind, NumberKind::unparsable);
    EXPECT_EQ(toNumber(makeNaN(), 5).kind, NumberKind::nan);
    EXPECT_EQ(toNumber(makeUndefined(), 6).kind, NumberKind::unparsable);
    EXPECT_EQ(toNumber(makeUndefined(), 7).kind, NumberKind::nan);
    EXPECT_EQ(toNumber(makeBoolean(true), 5).value, 1);
    EXPECT_EQ(toNumber(makeNull(), 5).kind, NumberKind::unparsable);
}

TEST(ValuesConvert, ToTextOfPrimitives) {
    EXPECT_EQ(take(toText(makeInteger(-3), 5)), "-3");
    EXPECT_EQ(take(toText(makeFixed(0x8000), 5)), "0.5");
    EXPECT_EQ(take(toText(makeNaN(), 5)), "NaN");
    EXPECT_EQ(take(toText(makeNaN(), 4)), "");
    EXPECT_EQ(take(toText(makeBoolean(false), 5)), "false");
    // Undefined yields no text at all, while null yields an empty one. Callers have to be ready
    // for the null pointer.
    EXPECT_EQ(take(toText(makeUndefined(), 5)), "<none>");
    EXPECT_EQ(take(toText(makeNull(), 5)), "");
}

TEST(ValuesConvert, TypeOfNamesEveryTag) {
    EXPECT_STREQ(typeOf(makeNaN()), "object");
    EXPECT_STREQ(typeOf(makeInteger(1)), "number");
    EXPECT_STREQ(typeOf(makeFixed(1)), "number");
    EXPECT_STREQ(typeOf(makeUndefined()), "undefined");
    EXPECT_STREQ(typeOf(makeNull()), "null");
    EXPECT_STREQ(typeOf(makeBoolean(true)), "boolean");
    // Both function values carry a null object, so the name must come from the tag alone. A user
    // function is reported as "object", and only the native one as "function".
    EXPECT_STREQ(typeOf(makeObjectValue(kTagNativeFunction, nullptr)), "function");
    EXPECT_STREQ(typeOf(makeObjectValue(kTagUserFunction, nullptr)), "object");
    AsValue s = str("x");
    EXPECT_STREQ(typeOf(s), "string");
    freeValueText(s);
}

TEST(ValuesConvert, TruthOfConditionsRoundsFixedValues) {
    EXPECT_FALSE(conditionTruth(makeFixed(0x7FFF), 5));  // 0.49 rounds to 0
    EXPECT_TRUE(conditionTruth(makeFixed(0x8000), 5));
    // The smallest fixed value is far below one half, yet logicalTruth takes it as true because it
    // doesn't round. The two tests of truth can thus disagree on fractions.
    EXPECT_TRUE(logicalTruth(makeFixed(1), 5));
    EXPECT_FALSE(conditionTruth(makeNaN(), 5));
    AsValue abc = str("abc");
    EXPECT_FALSE(conditionTruth(abc, 5));
    freeValueText(abc);
    // Objects and clips (tags 64 to 127) are true in both tests; functions and classes
    // (tags 0 to 13) convert to unparsable and are false in both, so Not gives true.
    AsObject object{};
    for (uint32_t tag : {uint32_t(kTagPlainObject), uint32_t(kTagClip)}) {
        EXPECT_TRUE(conditionTruth(makeObjectValue(tag, &object), 5)) << tag;
        EXPECT_TRUE(logicalTruth(makeObjectValue(tag, &object), 5)) << tag;
    }
    for (uint32_t tag : {uint32_t(kTagUserFunction), uint32_t(kTagNativeFunction)}) {
        EXPECT_FALSE(conditionTruth(makeObjectValue(tag, &object), 5)) << tag;
        EXPECT_FALSE(logicalTruth(makeObjectValue(tag, &object), 5)) << tag;
        EXPECT_EQ(notValue(makeObjectValue(tag, &object), 5).number, 1) << tag;
    }
}

}  // namespace
