// Number and Boolean: objects wrapping a number or a truth value, and their texts.
#include <cstring>

#include "engine/script/builtins.h"
#include "engine/script/interpreter.h"

namespace {

// Supplies the Number and Boolean classes. Their constructors convert the argument with toNumber
// where needed and keep the result as a primitive in the object's payload.inner. The methods
// unwrap that payload again through selfNumber and selfTruth, which also accept a bare primitive,
// so the same text functions serve both forms. A method that returns false has yielded no result.
AsValue numberAsValue(AsNumber n) {
    if (n.kind == NumberKind::integer) return makeInteger(n.value);
    if (n.kind == NumberKind::fixed) return makeFixed(n.value);
    return makeNaN();
}

bool numberConstruct(ActionInterpreter& c, const AsValue&, int argc, AsValue* args,
                     AsValue& result) {
    // No argument means 0, whereas an argument that cannot be read as a number is stored as NaN
    // and still gives an object.
    AsValue inner = argc > 0 ? numberAsValue(toNumber(args[0], c.version)) : makeInteger(0);
    AsObject* object = makeInstance(c, kTagNumberObject, kTagNumberClass);
    if (!object) return false;
    object->payload.inner = inner;
    return yieldValue(result, makeObjectValue(kTagNumberObject, object));
}

// The number a Number method works on: a Number object's inner value or a primitive.
bool selfNumber(const AsValue& self, AsValue& out) {
    if (self.tag == kTagNumberObject && self.object) {
        out = self.object->payload.inner;
        return true;
    }
    if (self.tag == kTagInteger || self.tag == kTagFixed || self.tag == kTagNaN) {
        out = self;
        return true;
    }
    return false;
}

// The integer part of value in base 2, 8 or 16, lower-case, "-" before negatives.
bool yieldInBase(ActionInterpreter& c, AsValue& result, int64_t value, uint32_t base) {
    // Digits are written from the end backwards. The longest text for the 32-bit values passed
    // here is 32 binary digits, a sign and the terminator, 34 characters in all.
    char digits[40];
    int at = int(sizeof(digits)) - 1;
    digits[at] = 0;
    bool negative = value < 0;
    // Negated while still 64 bits wide, so INT32_MIN works too. As an example, -10 in base 16
    // becomes "-a".
    uint64_t magnitude = negative ? uint64_t(-value) : uint64_t(value);
    // The loop runs at least once so that 0 gives "0" and not an empty text.
    do {
        digits[--at] = "0123456789abcdef"[magnitude % base];
        magnitude /= base;
    } while (magnitude);
    if (negative) digits[--at] = '-';
    return yieldText(c, result, digits + at);
}

bool numberToString(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
                    AsValue& result) {
    AsValue value;
    if (!selfNumber(self, value)) return false;
    int32_t radix = 10;
    // A radix that is no number becomes 0, which matches none of the supported bases and so ends
    // at the null string below.
    if (argc > 0 && !roundedWhole(numberArgument(c, argc, args, 0), radix)) radix = 0;
    // NaN is told by its tag and is kept out first, so its number field is not mistaken for an
    // infinity.
    bool infinite = value.tag != kTagNaN &&
                    (value.number == kPlusInfinity || value.number == kMinusInfinity);
    if (radix == 10) {
        if (value.tag == kTagNaN) return yieldText(c, result, "NaN");
        if (infinite) return yieldText(c, result, value.number > 0 ? "Infinity" : "-Infinity");
        return yieldValue(result, makeStringOwned(value.tag == kTagFixed ? formatFixed(value.number)
                                                                      : formatInteger(value.number)));
    }
    if (radix == 2 || radix == 8 || radix == 16) {
        // Stays 0 for NaN and the infinities, so in these bases they print as "0"; their names
        // appear in base 10 only.
        int64_t whole = 0;
        if (value.tag == kTagInteger && !infinite) whole = value.number;
        else if (value.tag == kTagFixed && !infinite) whole = truncateFixed(value.number);
        return yieldInBase(c, result, whole, uint32_t(radix));
    }
    return yieldValue(result, makeStringOwned(nullptr));
}

bool numberValueOf(ActionInterpreter&, const AsValue& self, int, AsValue*, AsValue& result) {
    AsValue value;
    if (!selfNumber(self, value)) return false;
    return yieldValue(result, value);
}

bool booleanConstruct(ActionInterpreter& c, const AsValue&, int argc, AsValue* args,
                      AsValue& result) {
    bool truth = false;
    if (argc > 0) {
        // Values with a tag in this range are true by their tag alone and skip the number
        // conversion.
        if (args[0].tag >= 64 && args[0].tag <= 127) {
            truth = true;
        } else {
            AsNumber n = toNumber(args[0], c.version);
            truth = n.kind == NumberKind::integer ? n.value != 0 : n.kind != NumberKind::unparsable;
        }
    }
    AsObject* object = makeInstance(c, kTagBooleanObject, kTagBooleanClass);
    if (!object) return false;
    // The truth value is stored as a Boolean primitive, which selfTruth and valueOf read back as
    // nonzero or zero.
    object->payload.inner = makeBoolean(truth);
    return yieldValue(result, makeObjectValue(kTagBooleanObject, object));
}

// Leaves out untouched when self is neither form of Boolean, so the caller has to set it
// beforehand.
bool selfTruth(const AsValue& self, bool& out) {
    if (self.tag == kTagBooleanObject && self.object) out = self.object->payload.inner.number != 0;
    else if (self.tag == kTagBoolean) out = self.number != 0;
    else return false;
    return true;
}

bool booleanToString(ActionInterpreter& c, const AsValue& self, int, AsValue*, AsValue& result) {
    bool truth = false;
    // The return value is ignored on purpose: for any other this-value the preset false stands and
    // the text is "false".
    selfTruth(self, truth);
    return yieldText(c, result, truth ? "true" : "false");
}

bool booleanValueOf(ActionInterpreter&, const AsValue& self, int, AsValue*, AsValue& result) {
    // Narrower than toString: a Boolean primitive is not accepted here, just the object.
    if (self.tag != kTagBooleanObject || !self.object) return false;
    return yieldValue(result, makeBoolean(self.object->payload.inner.number != 0));
}

constexpr BuiltinMethod kNumberMethods[] = {
    {"toString", numberToString},
    {"valueOf", numberValueOf},
};

constexpr BuiltinMethod kBooleanMethods[] = {
    {"toString", booleanToString},
    {"valueOf", booleanValueOf},
};

}  // namespace

// The method counts in both descriptions are written by hand and must follow their tables.
const BuiltinClass kNumberClass{kTagNumberClass, numberConstruct, true, kNumberMethods, 2, nullptr, 0};
const BuiltinClass kBooleanClass{kTagBooleanClass, booleanConstruct, true, kBooleanMethods, 2,
                                 nullptr, 0};
