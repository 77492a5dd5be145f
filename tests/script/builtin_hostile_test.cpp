// Every built-in method and class-level function called with hostile this-values and
// arguments: each call answers (or declines) without a crash, a hang or a leak.
#include <gtest/gtest.h>

#include "engine/script/actions.h"
#include "engine/script/builtin_array.h"
#include "tests/script/builtin_harness.h"

using namespace builtintest;

namespace {

// Frees a result the way the interpreter would after pushing and popping it.
void dropResult(ActionInterpreter& c, AsValue& v) {
    if (isObjectTag(v.tag) && v.object) {
        retain(v.object);
        release(c.objects, v.object);
    } else {
        freeValueText(v);
    }
    v = AsValue{};
}

}  // namespace

// Hostile values, made afresh for each method so that what one method grows the next does
// not inherit.
std::vector<AsValue> hostileValues(Builtins& b) {
    ActionInterpreter& c = b.context;
    AsValue hugeArray = b.construct(kTagArrayClass, {integer(2000000000)});
    setArrayElement(c, hugeArray.object, 1999999999, makeStringOwned(copyText("last")));
    setArrayElement(c, hugeArray.object, -5, makeInteger(1));
    AsValue shortArray = b.construct(kTagArrayClass, {text("a"), integer(2), fixed(3)});
    setArrayLength(c, shortArray.object, INT32_MAX);
    return {
        makeUndefined(), makeNull(), nan(), integer(0), integer(-1), integer(INT32_MAX),
        integer(INT32_MIN), fixed(kPlusInfinity), fixed(-98304), makeBoolean(true), text(""),
        text("a,b"), makeStringOwned(nullptr), hugeArray, shortArray,
        b.construct(kTagDateClass, {integer(INT32_MAX), integer(INT32_MIN)}),
        b.construct(kTagDateClass, {nan()}), b.construct(kTagStringClass, {text("hello")}),
        b.construct(kTagNumberClass, {fixed(kMinusInfinity)}), b.construct(kTagObjectClass, {}),
        b.construct(kTagColorClass, {text("nowhere")}), b.construct(kTagSoundClass, {integer(5)}),
    };
}

TEST(BuiltinHostileInput, EveryMethodTakesAnyThisAndArguments) {
    Builtins b;
    ActionInterpreter& c = b.context;
    auto fresh = [](const AsValue& v) {
        bool ok = true;
        return copyValue(v, &ok);
    };
    int calls = 0;
    for (uint32_t kind = 0; kind < uint32_t(kBuiltinCount); ++kind) {
        for (AsObject* holder : {builtinClass(c, kind), builtinPrototype(c, kind)}) {
            if (!holder || kind == kTagMovieClipClass) continue;
            for (uint32_t m = 0; m < holder->properties.count; ++m) {
                const AsValue& fnValue = holder->properties.nodes[m]->value;
                if (fnValue.tag != kTagNativeFunction) continue;
                NativeFunction f = fnValue.object->payload.native;
                std::vector<AsValue> values = hostileValues(b);
                for (const AsValue& self : values) {
                    for (int argc = 0; argc <= 3; ++argc) {
                        // Every value as the first argument; the others vary with it.
                        for (size_t pick = 0; pick < values.size(); ++pick) {
                            AsValue args[3];
                            for (int i = 0; i < argc; ++i)
                                args[i] = fresh(values[(pick + 7 * i) % values.size()]);
                            AsValue thisValue = fresh(self);
                            AsValue out;
                            f(c, thisValue, argc, args, out);
                            dropResult(c, out);
                            freeValueText(thisValue);
                            for (int i = 0; i < argc; ++i) freeValueText(args[i]);
                            ++calls;
                            if (argc == 0) break;
                        }
                    }
                }
                for (AsValue& v : values)
                    if (!isObjectTag(v.tag)) freeValueText(v);
            }
        }
    }
    EXPECT_GT(calls, 10000);
}
