// Object: the constructor that wraps or passes values on, toString and valueOf.
#include "engine/script/builtins.h"
#include "engine/script/interpreter.h"

namespace {

// Implements Object, which sorts its argument by tag: objects pass through, primitives go to the
// constructor of their own class, and a missing value gives a new plain object. The two methods
// are placed on Object.prototype by registerClass, so objects that inherit from it find them when
// nothing nearer overrides them.
bool isWrappableObject(uint32_t tag) {
    return tag == kTagPlainObject || tag == kTagArray || tag == kTagNumberObject ||
           tag == kTagStringObject || tag == kTagBooleanObject || tag == kTagClip;
}

bool objectConstruct(ActionInterpreter& c, const AsValue&, int argc, AsValue* args,
                     AsValue& result) {
    // Stands in for a missing argument, so the tag tests below need no check of argc.
    const AsValue none{};
    const AsValue& v = argc > 0 ? args[0] : none;
    if (v.tag == kTagUndefined || v.tag == 248) {
        AsObject* object = newPlainObject(c.objects);
        // Plain objects do not go through makeInstance, so the out-of-memory note has to be made
        // here.
        if (!object) {
            noteOutOfMemory(c);
            return false;
        }
        return yieldValue(result, makeObjectValue(kTagPlainObject, object));
    }
    // The same object is handed back, not a copy, so Object(x) and x share their properties.
    if (isWrappableObject(v.tag) && v.object) return yieldValue(result, v);
    // The other constructors are called directly with an empty this-value and one argument, so
    // Object(5) gives a Number object holding 5.
    if (v.tag == kTagString) return kStringClass.constructor(c, AsValue{}, 1, args, result);
    if (v.tag == kTagInteger || v.tag == kTagFixed)
        return kNumberClass.constructor(c, AsValue{}, 1, args, result);
    if (v.tag == kTagBoolean) return kBooleanClass.constructor(c, AsValue{}, 1, args, result);
    // Done, with nothing made: the caller's slot stays undefined.
    return true;
}

bool objectToString(ActionInterpreter& c, const AsValue& self, int, AsValue*, AsValue& result) {
    if (self.tag == kTagClip || self.tag == kTagPlainObject)
        return yieldText(c, result, "[object Object]");
    // A String object answers with its own text instead of the generic one.
    if (self.tag == kTagStringObject) return yieldText(c, result, valueTextOf(self));
    return false;
}

bool objectValueOf(ActionInterpreter& c, const AsValue& self, int, AsValue*, AsValue& result) {
    if ((self.tag == kTagArray || self.tag == kTagPlainObject || self.tag == kTagClip) && self.object)
        return yieldValue(result, self);
    // Unwraps a String object to a primitive string, while the kinds above yield themselves.
    if (self.tag == kTagStringObject) return yieldText(c, result, valueTextOf(self));
    return false;
}

constexpr BuiltinMethod kMethods[] = {
    {"toString", objectToString},
    {"valueOf", objectValueOf},
};

}  // namespace

const BuiltinClass kObjectClass{kTagObjectClass, objectConstruct, true, kMethods, 2, nullptr, 0};
