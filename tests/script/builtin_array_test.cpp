// Array: construction, the element methods with their argument rules, holes, the length, and
// lengths far beyond the elements that exist.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "engine/script/actions.h"
#include "engine/script/builtin_array.h"

#include "tests/script/builtin_harness.h"
#include "tests/script/interpreter_harness.h"

using namespace fixture;
using namespace scripttest;

namespace {

// a = [items...] (strings), built with InitArray.
ActionBuilder& makeArray(ActionBuilder& a, const char* name, std::initializer_list<const char*> items) {
    // The first item must lie nearest the top, just under the count, so the items are pushed last
    // to first: {"a", "b"} pushes the name, "b", "a", 2. The name goes in first because
    // SetVariable needs it below the finished array.
    std::vector<const char*> v(items);
    a.pushString(name);
    for (auto it = v.rbegin(); it != v.rend(); ++it) a.pushString(*it);
    return a.pushInteger(int32_t(v.size())).op(kActInitArray).op(kActSetVariable);
}

// name.method(args...) with integer arguments; the result stays on the stack.
ActionBuilder& call(ActionBuilder& a, const char* name, const char* method,
                    std::initializer_list<int32_t> args) {
    // CallMethod expects, from the top down, the method name, the object, the argument count and
    // then the arguments, the first one uppermost. So push {1, 2} becomes 2, 1, 2, the array,
    // "push"; an empty list leaves a count of 0.
    std::vector<int32_t> v(args);
    for (auto it = v.rbegin(); it != v.rend(); ++it) a.pushInteger(*it);
    return a.pushInteger(int32_t(v.size())).getVariable(name).pushString(method).op(kActCallMethod);
}

// Traces name joined with "|" and its length.
ActionBuilder& show(ActionBuilder& a, const char* name) {
    // Each use adds two lines to the expected trace, the joined text and then the length. The
    // length shows what the text can't: an empty array and one with a single hole both join to "".
    a.pushString("|").pushInteger(1).getVariable(name).pushString("join").op(kActCallMethod).trace();
    return a.getVariable(name).pushString("length").op(kActGetMember).trace();
}

}  // namespace

TEST(BuiltinArray, ConstructorLengthsAndElements) {
    ActionBuilder a;
    // A single number is taken as a length, so 3 gives three holes, which join to two separators
    // and no text.
    a.pushString("a").pushInteger(3).pushInteger(1).pushString("Array").op(kActNewObject).op(kActSetVariable);
    show(a, "a");
    // A negative length becomes 0 and still yields an array.
    a.pushString("a").pushInteger(-4).pushInteger(1).pushString("Array").op(kActNewObject).op(kActSetVariable);
    show(a, "a");
    // With two arguments the numbers are elements and no length: "x" is pushed last, so it is the
    // first argument and the result is [x, 2].
    a.pushString("a").pushInteger(2).pushString("x").pushInteger(2).pushString("Array").op(kActNewObject)
        .op(kActSetVariable);
    show(a, "a");
    // Joining true and "a": the boolean gives nothing.
    a.pushString("a").pushString("a").pushBoolean(true).pushInteger(2).op(kActInitArray).op(kActSetVariable);
    // Without an argument, join separates with a comma, so [true, "a"] gives ",a".
    a.pushInteger(0).getVariable("a").pushString("join").op(kActCallMethod).trace();
    EXPECT_EQ(traceOf(a), (Lines{"||", "3", "", "0", "x|2", "2", ",a"}));
}

TEST(BuiltinArray, PushPopShiftAndUnshiftKeepTheLength) {
    ActionBuilder a;
    makeArray(a, "a", {"a", "b"});
    // push returns the new length, 4. pop then takes the 2 and shift the "a", leaving [b, 1].
    // unshift puts 7 and 8 in front in argument order and returns 4.
    call(a, "a", "push", {1, 2}).trace();
    call(a, "a", "pop", {}).trace();
    call(a, "a", "shift", {}).trace();
    call(a, "a", "unshift", {7, 8}).trace();
    show(a, "a");
    // With nothing to add, push yields undefined here and not the length.
    call(a, "a", "push", {}).op(kActTypeOf).trace();
    // A hole at the end pops as undefined and still shortens the array.
    a.getVariable("a").pushString("length").pushInteger(6).op(kActSetMember);
    call(a, "a", "pop", {}).op(kActTypeOf).trace();
    show(a, "a");
    EXPECT_EQ(traceOf(a), (Lines{"4", "2", "a", "4", "7|8|b|1", "4", "undefined", "undefined",
                                 "7|8|b|1|", "5"}));
}

TEST(BuiltinArray, SpliceAndSliceWithNegativeIndexes) {
    ActionBuilder a;
    makeArray(a, "a", {"a", "b", "c", "d"});
    // This is splice(1, 2, "x"): b and c leave the array and become the result kept in r, and x
    // takes their place, giving a|x|d.
    a.pushString("r").pushString("x").pushInteger(2).pushInteger(1).pushInteger(3).getVariable("a")
        .pushString("splice").op(kActCallMethod).op(kActSetVariable);
    a.pushString("|").pushInteger(1).getVariable("r").pushString("join").op(kActCallMethod).trace();
    show(a, "a");
    // Index 9 lies past the length of 3 and is clamped to it, so y is appended and nothing is
    // removed.
    a.pushString("y").pushInteger(0).pushInteger(9).pushInteger(3).getVariable("a")
        .pushString("splice").op(kActCallMethod).op(kActPop);
    show(a, "a");
    makeArray(a, "b", {"a", "b", "c", "d"});
    a.pushString("s");
    // A negative index counts from the end: -2 on four elements starts at index 2 and copies c and
    // d.
    call(a, "b", "slice", {-2}).op(kActSetVariable);
    show(a, "s");
    a.pushString("s");
    call(a, "b", "slice", {1, -1}).op(kActSetVariable);
    show(a, "s");
    a.pushString("s");
    // An end before the start gives an empty array and not a swapped range. None of the slices
    // changes b, so the splices below still start from a, b, c, d.
    call(a, "b", "slice", {3, 1}).op(kActSetVariable);
    show(a, "s");
    // splice(-1) removes the last; a count below 0 changes nothing and yields undefined.
    call(a, "b", "splice", {-1}).pushString("0").op(kActGetMember).trace();
    call(a, "b", "splice", {0, -1}).op(kActTypeOf).trace();
    // A start past the end removes nothing and yields an empty array, unlike the negative count
    // above, which yields undefined. So b keeps a, b and c.
    call(a, "b", "splice", {9}).pushString("length").op(kActGetMember).trace();
    show(a, "b");
    EXPECT_EQ(traceOf(a), (Lines{"b|c", "a|x|d", "3", "a|x|d|y", "4", "c|d", "2", "b|c", "2", "", "0",
                                 "d", "undefined", "0", "a|b|c", "3"}));
}

TEST(BuiltinArray, SortOrdersByTextWithHolesFirst) {
    ActionBuilder a;
    // The array is [10, 9, 1]. Numbers are compared as text, so "10" sorts before "9".
    a.pushString("a").pushInteger(1).pushInteger(9).pushInteger(10).pushInteger(3).op(kActInitArray)
        .op(kActSetVariable);
    call(a, "a", "sort", {16}).op(kActPop);  // arguments, such as a numeric flag, are ignored
    show(a, "a");
    // [3, 1, 2] with a hole at index 3: the hole moves to the front.
    a.pushString("b").pushInteger(2).pushInteger(1).pushInteger(3).pushInteger(3).op(kActInitArray)
        .op(kActSetVariable);
    // Raising the length to 4 is what makes the hole; no element is stored at index 3.
    a.getVariable("b").pushString("length").pushInteger(4).op(kActSetMember);
    call(a, "b", "sort", {}).op(kActPop);
    show(a, "b");
    // Undefined (no text) sorts after every text.
    a.pushString("c").pushUndefined().pushString("b").pushString("a").pushInteger(3).op(kActInitArray)
        .op(kActSetVariable);
    // The array was built as [a, b, undefined], already in sorted order. Reversing it first puts
    // undefined in front, so the sort has to move it to the end.
    call(a, "c", "reverse", {}).op(kActPop);
    call(a, "c", "sort", {}).op(kActPop);
    a.getVariable("c").pushInteger(2).op(kActGetMember).op(kActTypeOf).trace();
    show(a, "c");
    EXPECT_EQ(traceOf(a), (Lines{"1|10|9", "3", "|1|2|3", "4", "undefined", "a|b|", "3"}));
}

TEST(BuiltinArray, SortedAndAdversarialInputSortsInLinearithmicTime) {
    // 20000 elements already in order, and in reverse: a first-element pivot would need
    // 200 million comparisons and 20000 levels of recursion.
    builtintest::Builtins b;
    for (bool reversed : {false, true}) {
        AsValue array = b.construct(kTagArrayClass, {});
        for (int i = 0; i < 20000; ++i) {
            char name[16];
            // Zero padding to five digits makes text order agree with numeric order; unpadded,
            // "10" would sort before "9" and the input would not be ordered.
            std::snprintf(name, sizeof name, "%05d", reversed ? 20000 - i : i);
            setArrayElement(b.context, array.object, i, makeStringOwned(copyText(name)));
        }
        setArrayLength(b.context, array.object, 20000);
        b.call(kTagArrayClass, "sort", {}, array);
        const ArrayElements* e = array.object->payload.elements;
        ASSERT_EQ(e->count, 20000u);
        // The comparison is strict, so a sort that duplicated one element and lost another fails
        // too, although the count would still be 20000.
        for (uint32_t i = 1; i < e->count; ++i)
            ASSERT_LT(std::strcmp(e->items[i - 1].value.text, e->items[i].value.text), 0);
    }
}

TEST(BuiltinArray, HugeLengthsWorkOverTheElementsThatExist) {
    ActionBuilder a;
    a.pushString("a").pushInteger(2000000000).pushInteger(1).pushString("Array").op(kActNewObject)
        .op(kActSetVariable);
    // One element in a length of two billion: the calls below can finish in reasonable time if
    // they visit stored elements and not every index.
    a.getVariable("a").pushInteger(5).pushString("five").op(kActSetMember);
    // The joins of two billion indexes pass the text limit: no text.
    a.getVariable("a").op(kActToString).op(kActTypeOf).trace();
    // Here the default comma would be needed almost two billion times, so the text is given up and
    // its length reads 0.
    call(a, "a", "join", {}).pushString("length").op(kActGetMember).trace();
    // With an empty separator only the element counts.
    a.pushString("").pushInteger(1).getVariable("a").pushString("join").op(kActCallMethod).trace();
    // Index 5 moves to 2000000000 - 1 - 5 = 1999999994.
    call(a, "a", "reverse", {}).op(kActPop);
    a.getVariable("a").pushInteger(1999999994).op(kActGetMember).trace();
    a.pushString("s");
    // The slice is 1999999999 - 1000 = 1999998999 long, and "five" moves down by the start, from
    // 1999999994 to 1999998994.
    call(a, "a", "slice", {1000, 1999999999}).op(kActSetVariable);
    a.getVariable("s").pushString("length").op(kActGetMember).trace();
    a.getVariable("s").pushInteger(1999998994).op(kActGetMember).trace();
    // At the largest int32_t there is no room to grow, so unshift and push must report that same
    // length and not wrap to a negative one.
    a.getVariable("a").pushString("length").pushInteger(2147483647).op(kActSetMember);
    call(a, "a", "unshift", {1}).trace();
    call(a, "a", "push", {1}).trace();
    call(a, "a", "sort", {}).pushString("length").op(kActGetMember).trace();
    // This line in the trace proves that the script ran through to its end after the calls at the
    // length limit.
    a.pushString("done").trace();
    EXPECT_EQ(traceOf(a), (Lines{"string", "0", "five", "five", "1999998999", "five", "2147483647",
                                 "2147483647", "2147483647", "done"}));
}

TEST(BuiltinArray, ConcatFlattensOneLevel) {
    ActionBuilder a;
    makeArray(a, "a", {"a"});
    makeArray(a, "b", {"b", "c"});
    a.pushString("c");
    // This is a.concat(b, 5). The array argument is spread into its elements and the number is
    // added as it is, which gives four elements. Showing a afterwards checks that concat built a
    // new array.
    a.pushInteger(5).getVariable("b").pushInteger(2).getVariable("a").pushString("concat").op(kActCallMethod);
    a.op(kActSetVariable);
    show(a, "c");
    show(a, "a");
    EXPECT_EQ(traceOf(a), (Lines{"a|b|c|5", "4", "a", "1"}));
}
