// The built-in classes: how each one is described for registration, and the conversions their
// native methods share. Every class lives in a builtin_*.cpp of its own.
#pragma once

#include <cstdint>

#include "engine/script/object.h"
#include "engine/script/script_context.h"

struct BuiltinMethod {
    const char* name;
    NativeFunction function;
};

// A class object of a built-in kind: its native constructor (or none), the methods of its
// prototype and the functions held by the class object itself.
struct BuiltinClass {
    uint32_t kind;
    NativeFunction constructor;
    bool hasPrototype;
    const BuiltinMethod* methods;       // on the prototype
    int32_t methodCount;
    const BuiltinMethod* functions;     // on the class object (Math.abs, String.fromCharCode)
    int32_t functionCount;
};

extern const BuiltinClass kObjectClass;
extern const BuiltinClass kArrayClass;
extern const BuiltinClass kStringClass;
extern const BuiltinClass kNumberClass;
extern const BuiltinClass kBooleanClass;
extern const BuiltinClass kMathClass;
extern const BuiltinClass kDateClass;
extern const BuiltinClass kSoundClass;
extern const BuiltinClass kColorClass;
extern const BuiltinClass kKeyClass;    // class_key.cpp
extern const BuiltinClass kMouseClass;  // class_mouse.cpp

// Object.prototype first, then the MovieClip prototype and every other class in the order the
// table is filled. When memory runs out everything made so far is let go, the failure is
// reported (769) and false returned.
bool registerBuiltins(ActionInterpreter& context);
// A new instance of kind whose __proto__ is the prototype of the class classKind; none when
// memory ran out (reported).
AsObject* makeInstance(ActionInterpreter& context, uint32_t kind, uint32_t classKind);

// A native that does nothing and yields undefined: names that exist without behaviour.
bool nativeNothing(ActionInterpreter& context, const AsValue& thisValue, int argc, AsValue* args,
                   AsValue& result);
// Argument i through toNumber; a missing argument is unparsable.
AsNumber numberArgument(ActionInterpreter& context, int argc, const AsValue* args, int i);
// A whole number from an integer or fixed value, rounded or truncated; false for NaN and
// unparsable values.
bool roundedWhole(AsNumber n, int32_t& out);
bool truncatedWhole(AsNumber n, int32_t& out);
// Integer 0 for NaN and unparsable, otherwise roundedWhole (or truncatedWhole).
int32_t roundedOrZero(AsNumber n);
int32_t truncatedOrZero(AsNumber n);
// A slice position: integer as is, fixed rounded, NaN and unparsable 0, a negative one
// counted from the end; kept within 0 ... length.
int32_t slicePosition(AsNumber n, int32_t length);
// The text of a string value or String object, or none.
const char* valueTextOf(const AsValue& v);
// Whether v is a string value or a String object.
bool isTextValue(const AsValue& v);

// Result helpers: store a value in the result slot and report that one was produced.
inline bool yieldValue(AsValue& result, AsValue value) {
    result = value;
    return true;
}
// A copy of text as a string result; on a memory failure the result is a string without text.
bool yieldText(ActionInterpreter& context, AsValue& result, const char* text);
// Bytes [0, n) of text as a string result.
bool yieldTextRange(ActionInterpreter& context, AsValue& result, const char* text, size_t n);

// The random generator's next value bounded by 0x7FFFFFFF, the source of Math.random.
int32_t boundedRandom(ActionInterpreter& context);
