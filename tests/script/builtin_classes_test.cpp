// The built-in table and the small classes: Object, Number and Boolean, reached by name,
// with new, and through CallMethod on primitives.
#include <gtest/gtest.h>

#include "tests/script/builtin_harness.h"
#include "tests/script/interpreter_harness.h"

using namespace fixture;
using namespace scripttest;
using builtintest::Builtins;
using builtintest::integer;
using builtintest::fixed;
using builtintest::nan;
using builtintest::text;

namespace {

// new name(args...) with integer arguments, left on the stack.
ActionBuilder& newObject(ActionBuilder& a, const char* name, std::initializer_list<int32_t> args) {
    // Arguments go in last to first so that the first ends up just below the count; {2005, 0, 1}
    // pushes 1, 0, 2005, 3. No variable is set, so the caller must consume the object.
    std::vector<int32_t> v(args);
    for (auto it = v.rbegin(); it != v.rend(); ++it) a.pushInteger(*it);
    return a.pushInteger(int32_t(v.size())).pushString(name).op(kActNewObject);
}

// object.method() with no arguments, the object on the stack.
ActionBuilder& callOn(ActionBuilder& a, const char* method) {
    // CallMethod needs the object above the argument count, but the object is already on the stack
    // when the 0 is pushed. The swap puts the two in order before the method name goes on top.
    return a.pushInteger(0).op(kActStackSwap).pushString(method).op(kActCallMethod);
}

}  // namespace

TEST(BuiltinClasses, EveryClassIsInTheTableWithItsPrototypeInheritingFromObject) {
    Builtins b;
    AsObject* objectPrototype = b.context.objects.objectPrototype;
    ASSERT_NE(objectPrototype, nullptr);
    for (uint32_t kind : {kTagObjectClass, kTagStringClass, kTagArrayClass, kTagNumberClass,
                          kTagBooleanClass, kTagMathClass, kTagKeyClass, kTagMouseClass,
                          kTagMovieClipClass, kTagSoundClass, kTagColorClass, kTagDateClass}) {
        AsObject* cls = builtinClass(b.context, kind);
        // A missing class must end the test here, since the next check reads through the pointer.
        ASSERT_NE(cls, nullptr) << kind;
        EXPECT_EQ(cls->kind, kind);
        AsObject* proto = builtinPrototype(b.context, kind);
        // Math, Key and Mouse have no prototype object; for them a null result is the expected
        // one.
        bool hasPrototype = kind != kTagMathClass && kind != kTagKeyClass && kind != kTagMouseClass;
        EXPECT_EQ(proto != nullptr, hasPrototype) << kind;
        // Object's own prototype is the root of the chain and can't inherit from itself, so it is
        // left out here and compared by identity after the loop.
        if (proto && kind != kTagObjectClass) {
            EXPECT_EQ(prototypeOf(proto), objectPrototype) << kind;
        }
    }
    EXPECT_EQ(builtinPrototype(b.context, kTagObjectClass), objectPrototype);
}

TEST(BuiltinClasses, ObjectWrapsPrimitivesAndPassesObjectsOn) {
    ActionBuilder a;
    newObject(a, "Object", {}).op(kActTypeOf).trace();
    // The wrapped string still answers length, so the text went into the wrapper.
    a.pushString("abc").pushInteger(1).pushString("Object").op(kActNewObject);
    a.pushString("length").op(kActGetMember).trace();
    // typeof tells the wrapper from the bare number, which would give "number".
    newObject(a, "Object", {5}).op(kActTypeOf).trace();
    // An object argument is that object itself.
    a.pushString("o").pushInteger(0).op(kActInitObject).op(kActSetVariable);
    // The first o is the constructor's argument and the second is the other side of the
    // comparison. Strict equality of two objects holds for one and the same object, so a copy
    // would trace "false".
    a.getVariable("o").pushInteger(1).pushString("Object").op(kActNewObject).getVariable("o")
        .op(kActStrictEquals).trace();
    // A Date is none of the objects Object passes on: done, with undefined as the result.
    newObject(a, "Date", {2005, 0, 1}).pushInteger(1).pushString("Object").op(kActNewObject)
        .op(kActTypeOf).trace();
    newObject(a, "Object", {});
    callOn(a, "toString").trace();
    EXPECT_EQ(traceOf(a), (Lines{"object", "3", "object", "true", "undefined", "[object Object]"}));
}

TEST(BuiltinClasses, CallMethodOnNumbersAndStringsUsesTheirPrototypes) {
    ActionBuilder a;
    // The 16 is the radix argument and the 255 is the value the method is called on; a primitive
    // can stand where CallMethod expects an object.
    a.pushInteger(16).pushInteger(1).pushInteger(255).pushString("toString").op(kActCallMethod).trace();
    a.pushInteger(1).pushInteger(1).pushString("abc").pushString("charAt").op(kActCallMethod).trace();
    a.pushInteger(0).pushString("abc").pushString("toUpperCase").op(kActCallMethod).trace();
    // A double 1.0 is a fixed value and picks the same byte.
    a.pushDouble(0x3FF00000, 0).pushInteger(1).pushString("abc").pushString("charAt").op(kActCallMethod).trace();
    // A prototype method the primitive's class lacks.
    a.pushInteger(0).pushInteger(3).pushString("charAt").op(kActCallMethod).op(kActTypeOf).trace();
    EXPECT_EQ(traceOf(a), (Lines{"ff", "b", "ABC", "b", "undefined"}));
}

TEST(BuiltinClasses, NumberTextsInEachRadix) {
    Builtins b;
    // Fixed values hold 65536 per unit, so 98304 is 1.5. With a radix of 16, -1.5 loses its
    // fraction towards zero and gives "-1", not "-2". NaN and the infinities have a text of their
    // own without a radix but give "0" with one. The infinities are marker values that work under
    // the integer tag and the fixed tag alike.
    struct Case {
        AsValue self;
        std::vector<AsValue> args;
        const char* expect;
    } cases[] = {
        {integer(255), {integer(16)}, "ff"},
        {integer(-10), {integer(2)}, "-1010"},
        {integer(8), {integer(8)}, "10"},
        {fixed(-98304), {integer(16)}, "-1"},       // -1.5 truncated
        {fixed(98304), {}, "1.5"},
        {nan(), {integer(16)}, "0"},
        {nan(), {}, "NaN"},
        {integer(kPlusInfinity), {}, "Infinity"},
        {fixed(kMinusInfinity), {}, "-Infinity"},
        {integer(kPlusInfinity), {integer(2)}, "0"},
        {integer(255), {integer(3)}, "<none>"},     // a string without text
    };
    for (Case& c : cases) {
        builtintest::Result r = b.call(kTagNumberClass, "toString", c.args, c.self);
        EXPECT_EQ(r.text, c.expect);
    }
    // Text that is no number still makes a Number object; the NaN is inside it, in the inner
    // value.
    AsValue number = b.construct(kTagNumberClass, {text("abc")});
    ASSERT_EQ(number.tag, kTagNumberObject);
    EXPECT_EQ(number.object->payload.inner.tag, kTagNaN);
    // Without an argument the Number holds 0, not NaN.
    EXPECT_EQ(b.call(kTagNumberClass, "valueOf", {}, b.construct(kTagNumberClass, {})).number, 0);
}

TEST(BuiltinClasses, BooleanTruthOfEachKindOfArgument) {
    Builtins b;
    // Truth depends on the tag as well as the value: integer 0 is false, but fixed 0 and NaN are
    // true. Text is judged by the number it parses to, so "abc" is false and "1" is true.
    struct Case {
        std::vector<AsValue> args;
        bool expect;
    } cases[] = {
        {{}, false},
        {{nan()}, true},
        {{fixed(0)}, true},       // any fixed value
        {{integer(0)}, false},
        {{integer(-3)}, true},
        {{text("abc")}, false},   // unparsable
        {{text("1")}, true},
    };
    for (Case& c : cases) {
        // Even a false argument makes an object, so the truth has to be read back through toString
        // and valueOf.
        AsValue object = b.construct(kTagBooleanClass, c.args);
        ASSERT_EQ(object.tag, kTagBooleanObject);
        EXPECT_EQ(b.call(kTagBooleanClass, "toString", {}, object).text, c.expect ? "true" : "false");
        builtintest::Result v = b.call(kTagBooleanClass, "valueOf", {}, object);
        // The tag is checked as well, because a plain number 1 would pass the truth test below.
        EXPECT_EQ(v.tag, kTagBoolean);
        EXPECT_EQ(v.number != 0, c.expect);
    }
    AsValue plain = b.construct(kTagObjectClass, {});
    // Any text or number rule is beside the point for an object argument: an empty object counts
    // as true.
    EXPECT_TRUE(b.construct(kTagBooleanClass, {plain}).object->payload.inner.number);
    // The this-value is a bare integer and no Boolean object, so toString answers "false" even
    // though the integer is 1.
    EXPECT_EQ(b.call(kTagBooleanClass, "toString", {}, integer(1)).text, "false");
}

TEST(BuiltinClasses, APrototypeCycleReachedFromAMethodCallEnds) {
    ActionBuilder a;
    a.pushString("o").pushInteger(0).op(kActInitObject).op(kActSetVariable);
    a.pushString("p").pushInteger(0).op(kActInitObject).op(kActSetVariable);
    // After these two assignments o inherits from p and p from o. A search for a name that neither
    // has would go round for ever without a limit.
    a.getVariable("o").pushString("__proto__").getVariable("p").op(kActSetMember);
    a.getVariable("p").pushString("__proto__").getVariable("o").op(kActSetMember);
    a.pushInteger(0).getVariable("o").pushString("nothing").op(kActCallMethod).op(kActTypeOf).trace();
    // The second trace shows that the script goes on after the failed lookup.
    a.pushString("done").trace();
    EXPECT_EQ(traceOf(a), (Lines{"undefined", "done"}));
}
