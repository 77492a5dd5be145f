// The number and text actions, run as scripts and traced.
#include <gtest/gtest.h>

#include <string>

#include "tests/script/interpreter_harness.h"

using fixture::ActionBuilder;
using namespace fixture;
using namespace scripttest;

namespace {

// Builds small scripts of actions and compares the lines they trace with a fixed list. Operands
// are pushed first, then the action, then a trace, which takes the top value off the stack;
// traceOf runs the whole script and returns its lines in order. The cases in one builder share a
// stack, so an action that takes or leaves one value too many can upset the cases after it.
struct ExtractCase {
    int32_t index;
    int32_t count;
    const char* result;
};

}  // namespace

TEST(ActionsText, StringExtractTakesOneBasedIndexesAndClampsTheCount) {
    // An index below 1 counts as 1, so {-4, 2} gives "he", and one past the end gives an empty
    // text. A count of -1 takes the rest of the text, 0 takes nothing, and one that is too large
    // stops at the end.
    const ExtractCase cases[] = {
        {2, 3, "ell"}, {0, 2, "he"}, {1, 2, "he"}, {6, 1, ""}, {5, 9, "o"},
        {2, -1, "ello"}, {3, 0, ""}, {-4, 2, "he"}, {5, 1, "o"},
    };
    for (const ExtractCase& c : cases) {
        ActionBuilder a;
        a.pushString("hello").pushInteger(c.index).pushInteger(c.count).op(kActStringExtract).trace();
        EXPECT_EQ(traceOf(a), (Lines{c.result})) << c.index << " " << c.count;
    }
}

TEST(ActionsText, StringExtractOperandsFromTextAndFixedValues) {
    ActionBuilder a;
    a.pushString("hello").pushString("2").pushFloat(0x40400000).op(kActStringExtract).trace();  // 3.0
    // The number becomes the text "12345" first; two characters from position 2 are "23".
    a.pushInteger(12345).pushInteger(2).pushInteger(2).op(kActStringExtract).trace();
    EXPECT_EQ(traceOf(a), (Lines{"ell", "23"}));
}

TEST(ActionsText, StringAddJoinsLongTextsWhole) {
    std::string longText(300, 'a');
    ActionBuilder a;
    a.pushString(longText).pushString("x").op(kActStringAdd).trace();
    a.pushUndefined().pushString("y").op(kActStringAdd).trace();
    // Undefined joins as an empty text, so the length is 0 and not that of a word such as
    // "undefined".
    a.pushUndefined().pushUndefined().op(kActStringAdd).op(kActStringLength).trace();
    Lines lines = traceOf(a);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 301u);
    EXPECT_EQ(lines[0].back(), 'x');
    EXPECT_EQ(lines[1], "y");
    EXPECT_EQ(lines[2], "0");
}

TEST(ActionsText, LengthsAndCharacterCodes) {
    ActionBuilder a;
    a.pushString("four").op(kActStringLength).trace();
    a.pushInteger(-12).op(kActStringLength).trace();
    a.pushUndefined().op(kActStringLength).trace();
    a.pushString("A").op(kActCharToAscii).trace();
    a.pushString("").op(kActCharToAscii).trace();
    a.pushInteger(66).op(kActAsciiToChar).trace();
    // Only the low byte counts: 323 - 256 is 67, the code of "C".
    a.pushInteger(256 + 67).op(kActAsciiToChar).trace();
    // The low byte of 256 is 0, which gives an empty text; its length makes that visible.
    a.pushInteger(256).op(kActAsciiToChar).op(kActStringLength).trace();
    a.pushString("xyz").op(kActMbStringExtract).trace();  // no effect: the text is still there
    EXPECT_EQ(traceOf(a), (Lines{"4", "3", "0", "65", "0", "B", "C", "0", "xyz"}));
}

TEST(ActionsText, ComparisonsOfTexts) {
    ActionBuilder a;
    a.pushString("ab").pushString("ab").op(kActStringEquals).trace();
    a.pushString("ab").pushString("b").op(kActStringLess).trace();
    a.pushString("b").pushString("ab").op(kActStringLess).trace();
    a.pushString("12").pushInteger(12).op(kActEquals2).trace();
    a.pushString("abc").pushString("abc").op(kActStrictEquals).trace();
    EXPECT_EQ(traceOf(a), (Lines{"true", "true", "false", "true", "true"}));
}

TEST(ActionsText, ConversionsToNumberIntegerAndText) {
    ActionBuilder a;
    a.pushString("abc").op(kActToNumber).trace();
    // Multiply takes text that is no number as 0, although ToNumber gives NaN for the same text.
    a.pushString("abc").pushInteger(2).op(kActMultiply).trace();
    a.pushString("12").pushInteger(1).op(kActAdd).trace();
    // Add2 joins when one operand is text, giving "121"; Add converts both to numbers and gives
    // 13.
    a.pushString("12").pushInteger(1).op(kActAdd2).trace();
    a.pushFloat(0xC0200000).op(kActToInteger).trace();  // -2.5 truncates to -2
    a.pushString("7.9").op(kActToInteger).trace();
    a.pushInteger(5).op(kActToString).op(kActTypeOf).trace();
    a.pushUndefined().op(kActToString).trace();
    a.pushNull().op(kActTypeOf).trace();  // Push gives null the undefined tag
    EXPECT_EQ(traceOf(a), (Lines{"NaN", "0", "13", "121", "-2", "7", "string", "", "undefined"}));
}

TEST(ActionsText, ArithmeticThroughActions) {
    ActionBuilder a;
    a.pushInteger(5).pushInteger(0).op(kActDivide).trace();
    // The sign is not kept: -5 / 0 traces the same 2147483647 as 5 / 0, and only 0 / 0 is NaN.
    a.pushInteger(-5).pushInteger(0).op(kActDivide).trace();
    a.pushInteger(0).pushInteger(0).op(kActDivide).trace();
    a.pushInteger(7).pushInteger(2).op(kActDivide).trace();
    a.pushInteger(6).pushInteger(2).op(kActDivide).op(kActTypeOf).trace();
    a.pushInteger(7).pushInteger(3).op(kActModulo).trace();
    a.pushInteger(1).pushInteger(4).op(kActBitLShift).trace();
    // The two words are the high and low halves of the double 4294967295. Its 32 bits are all
    // ones, so the xor flips each bit of 5 and gives -6.
    a.pushInteger(5).pushDouble(0x41EFFFFF, 0xFFE00000).op(kActBitXor).trace();  // ~5
    a.pushInteger(3).op(kActDecrement).trace();
    a.pushFloat(0x3FC00000).pushInteger(1).op(kActSubtract).trace();  // 1.5 - 1
    EXPECT_EQ(traceOf(a), (Lines{"2147483647", "2147483647", "NaN", "3.5", "number", "1", "16",
                                 "-6", "2", "0.5"}));
}

TEST(ActionsText, LogicOfSwfFour) {
    ActionBuilder a;
    a.pushInteger(1).pushInteger(2).op(kActLess).trace();
    a.pushInteger(1).pushInteger(0).op(kActAnd).trace();
    a.pushInteger(1).pushInteger(0).op(kActOr).trace();
    a.pushInteger(0).op(kActNot).trace();
    a.pushInteger(3).pushInteger(3).op(kActEquals).trace();
    EXPECT_EQ(traceOf(a), (Lines{"true", "false", "true", "true", "true"}));
}

TEST(ActionsText, TypeOfRandomAndTime) {
    ActionBuilder a;
    a.pushFloat(0x3F800000).op(kActTypeOf).trace();
    a.pushInteger(0).op(kActRandomNumber).trace();
    a.pushInteger(-3).op(kActRandomNumber).trace();
    // The time changes from run to run, so only its type can be compared.
    a.op(kActGetTime).op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"number", "0", "0", "number"}));
}

TEST(ActionsText, RandomNumbersStayBelowTheMaximum) {
    ActionBuilder a;
    a.pushInteger(0).storeRegister(0).op(kActPop);
    a.label("top");
    a.pushInteger(10).op(kActRandomNumber).trace();
    // storeRegister leaves the value on the stack, so the new count is what Less2 compares with
    // 50. The body runs for counts 0 to 49, which makes 50 lines.
    a.pushRegister(0).op(kActIncrement).storeRegister(0).pushInteger(50).op(kActLess2).ifTrue("top");
    Lines lines = traceOf(a);
    ASSERT_EQ(lines.size(), 50u);
    bool varied = false;
    for (const std::string& l : lines) {
        int n = std::stoi(l);
        EXPECT_GE(n, 0);
        EXPECT_LT(n, 10);
        // A generator stuck on one value would pass the range checks, so at least one line must
        // differ from the first.
        varied = varied || l != lines[0];
    }
    EXPECT_TRUE(varied);
}

TEST(ActionsText, DuplicateSwapAndPop) {
    ActionBuilder a;
    a.pushString("a").pushString("b").op(kActStackSwap).trace().trace();
    a.pushString("c").op(kActPushDuplicate).trace().trace();
    a.pushInteger(1).pushInteger(2).op(kActPop).trace();
    EXPECT_EQ(traceOf(a), (Lines{"a", "b", "c", "c", "1"}));
}
