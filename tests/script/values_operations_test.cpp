// Arithmetic, bit operations and comparisons on script values.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/script/values.h"

namespace {

// The tests call the operations directly and compare the tag and raw payload of the result.
// Operands are passed in the order they leave the stack, so the right operand is the first
// argument and the left one the second. The tables name the right operand a and the left one b.
// Results go through expectValue, which also frees their text; operands with text stay with the
// test that made them.
constexpr int kVersion = 5;

// The operations don't take over this text, so the same operand can serve several calls before the
// test frees it.
AsValue str(const char* text) { return makeStringOwned(copyText(text)); }

// Compares a result with an expected tag and payload (texts by content).
void expectValue(AsValue got, uint32_t tag, int32_t number, const char* text = nullptr) {
    EXPECT_EQ(got.tag, tag);
    // Texts are compared by content. NaN and undefined have no payload worth comparing, so only
    // their tag counts. Booleans are checked as the numbers 0 and 1.
    if (tag == kTagString) {
        ASSERT_TRUE(got.text != nullptr);
        EXPECT_STREQ(got.text, text);
    } else if (tag != kTagNaN && tag != kTagUndefined) {
        EXPECT_EQ(got.number, number);
    }
    // Frees the result here, so callers can pass the return value of an operation straight in.
    freeValueText(got);
}

using Rule = AsValue (*)(const AsValue&, const AsValue&, int);

// A row reads like its name, left operand first, although the call takes them the other way round.
struct NumericCase {
    const char* name;
    Rule rule;
    AsValue b;  // left operand (popped second)
    AsValue a;  // right operand (popped first)
    uint32_t tag;
    int32_t number;
};

TEST(ValuesArithmetic, TheRulesOfEachOperation) {
    const int32_t half = 0x8000;
    // An exact quotient stays an integer, as 6 / 2 does; otherwise it becomes fixed, so 7 / 2 is 3
    // * 65536 + 32768. Dividing by zero gives plus infinity even for -5, but 0 / 0 is NaN. The
    // expected value of 40000 / 3 needs 64 bits on the way, as 40000 << 16 doesn't fit in 32. The
    // lowest integer divided by -1 has no positive counterpart and must come back unchanged
    // instead of trapping. A remainder takes the sign of the left operand.
    const NumericCase cases[] = {
        {"5 / 0", divideNumeric, makeInteger(5), makeInteger(0), kTagInteger, kPlusInfinity},
        {"-5 / 0", divideNumeric, makeInteger(-5), makeInteger(0), kTagInteger, kPlusInfinity},
        {"0 / 0", divideNumeric, makeInteger(0), makeInteger(0), kTagNaN, 0},
        {"7 / 2", divideNumeric, makeInteger(7), makeInteger(2), kTagFixed, 3 * 65536 + half},
        {"6 / 2", divideNumeric, makeInteger(6), makeInteger(2), kTagInteger, 3},
        {"40000 / 3", divideNumeric, makeInteger(40000), makeInteger(3), kTagFixed,
         int32_t((int64_t(40000) << 16) / 3)},
        {"min / -1", divideNumeric, makeInteger(INT32_MIN), makeInteger(-1), kTagInteger, INT32_MIN},
        {"1.5 / 0.5", divideNumeric, makeFixed(98304), makeFixed(half), kTagInteger, 3},
        {"inf / inf", divideNumeric, makeInteger(kPlusInfinity), makeInteger(kPlusInfinity), kTagInteger, 1},
        {"-inf / inf", divideNumeric, makeInteger(kMinusInfinity), makeInteger(kPlusInfinity), kTagInteger, -1},
        {"3 / inf", divideNumeric, makeInteger(3), makeInteger(kPlusInfinity), kTagInteger, 0},
        {"3 / NaN", divideNumeric, makeInteger(3), makeNaN(), kTagInteger, kPlusInfinity},
        {"NaN * 3", multiplyNumeric, makeNaN(), makeInteger(3), kTagInteger, 0},
        {"3 * 1.5", multiplyNumeric, makeInteger(3), makeFixed(98304), kTagFixed, 4 * 65536 + half},
        {"NaN + 3", addNumeric, makeNaN(), makeInteger(3), kTagNaN, 0},
        {"1 + 0.5", addNumeric, makeInteger(1), makeFixed(half), kTagFixed, 65536 + half},
        {"inf + 1", addNumeric, makeInteger(kPlusInfinity), makeInteger(1), kTagInteger, kPlusInfinity},
        {"max + 1 wraps", addNumeric, makeInteger(kPlusInfinity - 1), makeInteger(1), kTagInteger, kPlusInfinity},
        {"10 - 0.5", subtractNumeric, makeInteger(10), makeFixed(half), kTagFixed, 9 * 65536 + half},
        {"7 % 3", moduloNumeric, makeInteger(7), makeInteger(3), kTagInteger, 1},
        {"-7 % 3", moduloNumeric, makeInteger(-7), makeInteger(3), kTagInteger, -1},
        {"5.5 % 2", moduloNumeric, makeFixed(5 * 65536 + half), makeInteger(2), kTagFixed, 65536 + half},
        {"7 % 0", moduloNumeric, makeInteger(7), makeInteger(0), kTagNaN, 0},
        {"min % -1", moduloNumeric, makeInteger(INT32_MIN), makeInteger(-1), kTagInteger, 0},
        {"7 % NaN", moduloNumeric, makeInteger(7), makeNaN(), kTagNaN, 0},
    };
    for (const NumericCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The right operand goes first; swapped arguments would turn 7 / 2 into 2 / 7.
        expectValue(c.rule(c.a, c.b, kVersion), c.tag, c.number);
    }
}

TEST(ValuesArithmetic, TextOperandsParseAndUnparsableCountsAsZero) {
    AsValue twelve = str("12");
    AsValue abc = str("abc");
    expectValue(addNumeric(makeInteger(1), twelve, kVersion), kTagInteger, 13);
    // The text is the left operand, so the result is "12" followed by "1". The older addition
    // above parses the same text and gives 13.
    expectValue(add2(makeInteger(1), twelve, kVersion), kTagString, 0, "121");
    expectValue(multiplyNumeric(makeInteger(2), abc, kVersion), kTagInteger, 0);
    // Here NaN counts as zero, whereas addNumeric turns the whole sum into NaN.
    expectValue(add2(makeInteger(3), makeNaN(), kVersion), kTagInteger, 3);
    AsValue x = str("x");
    expectValue(add2(makeUndefined(), x, kVersion), kTagString, 0, "x");
    freeValueText(x);
    // Two undefined operands add up to the integer 0, but beside a text, as above, undefined
    // contributes nothing.
    expectValue(add2(makeUndefined(), makeUndefined(), kVersion), kTagInteger, 0);
    expectValue(add2(makeInteger(kPlusInfinity), makeInteger(5), kVersion), kTagInteger, kPlusInfinity);
    freeValueText(twelve);
    freeValueText(abc);
}

TEST(ValuesArithmetic, IncrementAndDecrementKeepTheKind) {
    expectValue(incrementValue(makeInteger(1), kVersion), kTagInteger, 2);
    // Half minus one is -0.5, stored as -32768, and the result stays fixed.
    expectValue(decrementValue(makeFixed(0x8000), kVersion), kTagFixed, 0x8000 - 65536);
    expectValue(incrementValue(makeNaN(), kVersion), kTagNaN, 0);
    expectValue(incrementValue(makeUndefined(), kVersion), kTagNaN, 0);
}

// There is no expected tag because a bit operation yields an integer whatever the kinds of its
// operands.
struct BitCase {
    BitOp op;
    AsValue b;
    AsValue a;
    int32_t result;
};

TEST(ValuesBits, OperandsTruncateAndShiftsUseTheLowEightBits) {
    // A fixed infinity has to act as a mask of all ones, since 5 ^ -1 is ~5; cutting off its
    // fraction would give 32767. A shift count keeps its low eight bits, so 258 shifts by 2, while
    // 32 remains 32 and pushes out every bit. C++ leaves such shifts undefined, so they need
    // handling of their own. Shifting -1 right unsigned by 0 gives 0xFFFFFFFF, which is held at
    // 0x7FFFFFFF, the largest positive integer.
    const BitCase cases[] = {
        {BitOp::bitAnd, makeInteger(12), makeInteger(10), 8},
        {BitOp::bitOr, makeInteger(12), makeInteger(10), 14},
        {BitOp::bitXor, makeInteger(12), makeInteger(10), 6},
        {BitOp::bitXor, makeInteger(5), makeFixed(kPlusInfinity), ~5},  // a compiled ~5
        {BitOp::bitAnd, makeFixed(-98304), makeInteger(-1), -1},        // -1.5 truncates to -1
        {BitOp::leftShift, makeInteger(1), makeInteger(4), 16},
        {BitOp::leftShift, makeInteger(1), makeInteger(32), 0},
        {BitOp::leftShift, makeInteger(1), makeInteger(256 + 2), 4},
        {BitOp::rightShift, makeInteger(-16), makeInteger(2), -4},
        {BitOp::rightShift, makeInteger(-16), makeInteger(40), -1},
        {BitOp::unsignedRightShift, makeInteger(-1), makeInteger(0), 0x7FFFFFFF},
        {BitOp::unsignedRightShift, makeInteger(-1), makeInteger(28), 15},
        {BitOp::unsignedRightShift, makeInteger(-1), makeInteger(32), 0},
        {BitOp::bitOr, makeNaN(), makeInteger(3), 3},
    };
    for (const BitCase& c : cases) expectValue(bitOperation(c.op, c.a, c.b, kVersion), kTagInteger, c.result);
}

TEST(ValuesCompare, NumericEqualsAndLessOfSwfFour) {
    expectValue(equalsNumeric(makeNaN(), makeInteger(1), kVersion), kTagBoolean, 0);
    // Infinity compares equal to an ordinary number in this older comparison.
    expectValue(equalsNumeric(makeInteger(kPlusInfinity), makeInteger(3), kVersion), kTagBoolean, 1);
    expectValue(equalsNumeric(makeFixed(65536), makeInteger(1), kVersion), kTagBoolean, 1);
    // Asks whether 1 < 2, as the right operand comes first.
    expectValue(lessNumeric(makeInteger(2), makeInteger(1), kVersion), kTagBoolean, 1);
    // NaN has no common outcome: equality answers false, less answers undefined, and the logical
    // and passes NaN on.
    expectValue(lessNumeric(makeNaN(), makeInteger(1), kVersion), kTagUndefined, 0);
    expectValue(andNumeric(makeInteger(2), makeInteger(1), kVersion), kTagBoolean, 1);
    expectValue(orNumeric(makeInteger(0), makeInteger(0), kVersion), kTagBoolean, 0);
    expectValue(andNumeric(makeNaN(), makeInteger(1), kVersion), kTagNaN, 0);
    expectValue(notValue(makeInteger(0), kVersion), kTagBoolean, 1);
    expectValue(notValue(makeNaN(), kVersion), kTagBoolean, 1);
    expectValue(notValue(makeFixed(1), kVersion), kTagBoolean, 0);
}

TEST(ValuesCompare, TypedEqualityAndOrder) {
    // 1 == 1.0, and the tolerance of 1.001 == 1 depends on which operand is larger.
    const int32_t onePointOhOhOne = parseNumber("1.001").value;
    expectValue(equals2(makeFixed(65536), makeInteger(1), kVersion), kTagBoolean, 1);
    // The slightly larger number is the first argument here and counts as equal to 1. With the
    // operands exchanged, in the next check, the same pair is unequal, so callers can't rely on
    // symmetry.
    expectValue(equals2(makeFixed(onePointOhOhOne), makeInteger(1), kVersion), kTagBoolean, 1);
    expectValue(equals2(makeInteger(1), makeFixed(onePointOhOhOne), kVersion), kTagBoolean, 0);
    expectValue(equals2(makeNaN(), makeNaN(), kVersion), kTagBoolean, 1);
    expectValue(equals2(makeUndefined(), makeInteger(0), kVersion), kTagBoolean, 0);
    expectValue(equals2(makeNull(), makeUndefined(), kVersion), kTagBoolean, 0);
    AsValue a = str("ab");
    AsValue b = str("ab");
    AsValue c = str("b");
    AsValue empty = str("");
    expectValue(equals2(a, b, kVersion), kTagBoolean, 1);
    expectValue(strictEquals(a, b), kTagBoolean, 1);
    // Strict equality looks at the tag first, so an integer 1 and a fixed 1.0 differ although
    // equals2 accepts them.
    expectValue(strictEquals(makeInteger(1), makeFixed(65536)), kTagBoolean, 0);
    expectValue(less2(c, a, kVersion), kTagBoolean, 1);       // "ab" < "b"
    expectValue(less2(a, c, kVersion), kTagBoolean, 0);
    expectValue(less2(empty, a, kVersion), kTagBoolean, 1);   // an empty right side counts as larger
    expectValue(less2(makeInteger(2), makeInteger(1), kVersion), kTagBoolean, 1);
    expectValue(less2(makeInteger(kPlusInfinity), makeInteger(kPlusInfinity), kVersion), kTagBoolean, 0);
    // A comparison with NaN is neither true nor false but undefined, so code that reads the result
    // must expect a third outcome.
    expectValue(less2(makeInteger(1), makeNaN(), kVersion), kTagUndefined, 0);
    expectValue(stringEquals(a, b, kVersion), kTagBoolean, 1);
    expectValue(stringLess(c, a, kVersion), kTagBoolean, 1);
    expectValue(stringEquals(makeUndefined(), makeUndefined(), kVersion), kTagBoolean, 0);
    // A string value without text equals itself, while two undefined values in the check above
    // don't. It owns no buffer and needs no freeing below.
    AsValue noText = makeStringOwned(nullptr);
    expectValue(stringEquals(noText, noText, kVersion), kTagBoolean, 1);
    freeValueText(a);
    freeValueText(b);
    freeValueText(c);
    freeValueText(empty);
}

}  // namespace
