// Script values: the tagged value, its conversions to number, text and truth, and the
// arithmetic and comparison rules of the actions. Numbers are 32-bit integers or 16.16 fixed
// values; nothing here uses floating point.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/script/atoms.h"

struct AsObject;

// Tag numbers are stored in saved object records and must keep these values.
enum AsTag : uint32_t {
    // Built-in classes and functions: the object's kind.
    kTagObjectClass = 0,
    kTagStringClass = 1,
    kTagArrayClass = 2,
    kTagNumberClass = 3,
    kTagBooleanClass = 4,
    kTagMathClass = 5,
    kTagKeyClass = 6,
    kTagMouseClass = 7,
    kTagMovieClipClass = 8,
    kTagSoundClass = 9,
    kTagColorClass = 10,
    kTagNativeFunction = 11,
    kTagDateClass = 12,
    kTagUserFunction = 13,
    // Instances.
    kTagPlainObject = 64,
    kTagSoundObject = 65,
    kTagColorObject = 67,
    kTagArray = 68,
    kTagNumberObject = 69,
    kTagStringObject = 70,
    kTagBooleanObject = 71,
    kTagDateObject = 72,
    kTagClip = 127,
    // Primitives.
    kTagClipProperty = 241,
    kTagString = 249,
    kTagInteger = 250,
    kTagFixed = 251,
    kTagNaN = 252,
    kTagBoolean = 253,
    kTagUndefined = 254,
    kTagNull = 255,
};

// The two payloads of an integer or fixed value that act as infinities.
constexpr int32_t kPlusInfinity = 0x7FFFFFFF;
constexpr int32_t kMinusInfinity = INT32_MIN;

// How a string value holds its text: owned (malloc'd, freed with the value) or borrowed
// from an atom (shared by every value of that text, never freed by a value).
enum TextForm : uint32_t { kOwnedText = 0, kAtomText = 1 };

// A tag and one payload. A string value owns its text (malloc'd, may be null: "no text") or
// borrows an atom's (form); nobody writes into a value's text. An object value is a bare
// pointer: whoever keeps it (a stack slot, a register, a property) holds a reference counted
// on the object.
struct AsValue {
    uint32_t tag = kTagUndefined;
    uint32_t form = kOwnedText;  // strings only
    union {
        int32_t number = 0;  // integer, fixed, boolean, clip-property code
        char* text;          // string
        AsObject* object;    // tags below 128
    };
};

inline bool isObjectTag(uint32_t tag) { return tag < 128; }
inline bool isStringTag(uint32_t tag) { return tag == kTagString; }

// Inline: every arithmetic result is made by one of these.
inline AsValue makeUndefined() { return AsValue{}; }
inline AsValue makeTagged(uint32_t tag, int32_t number) {
    AsValue v;
    v.tag = tag;
    v.number = number;
    return v;
}
inline AsValue makeNull() { return makeTagged(kTagNull, 0); }
inline AsValue makeNaN() { return makeTagged(kTagNaN, 0); }
inline AsValue makeInteger(int32_t n) { return makeTagged(kTagInteger, n); }
inline AsValue makeFixed(int32_t f) { return makeTagged(kTagFixed, f); }
inline AsValue makeBoolean(bool b) { return makeTagged(kTagBoolean, b ? 1 : 0); }
AsValue makeStringOwned(char* text);   // takes the text over
AsValue makeAtomString(const Atom* atom);  // borrows the atom's text
// The atom whose text a string value borrows, or none (an owned or absent text, not a string).
inline const Atom* atomOf(const AsValue& v) {
    return v.tag == kTagString && v.form == kAtomText ? atomOfText(v.text) : nullptr;
}
AsValue makeObjectValue(uint32_t tag, AsObject* object);

// Longest text a script can make; a longer result fails as when memory runs out.
constexpr size_t kMaxTextLength = size_t(1) << 20;
// Bytes of text made so far on this thread (the interpreter bounds what one run makes). The
// engine runs on one thread per player host; a counter per thread serves every player. Inline:
// the run limits read it after every action.
extern thread_local constinit uint64_t textBytesCounter;
inline uint64_t textBytesMade() { return textBytesCounter; }

// Text helpers. All texts are malloc'd NUL-terminated bytes; null means no text.
char* copyText(const char* text);               // null stays null
char* copyTextRange(const char* text, size_t n);
char* concatTexts(const char* left, const char* right);  // null counts as empty
void freeText(char* text);

// Frees a string value's owned text and leaves the value undefined. Object references are the
// holder's business (see releaseHeldValue in the interpreter).
inline void freeValueText(AsValue& v) {
    if (v.tag == kTagString && v.form == kOwnedText) freeText(v.text);
    v = AsValue{};
}
// The text of a string value as an owned text the caller frees (an atom's is copied); the
// value is left undefined. Null for no text or when the copy failed.
char* takeText(AsValue& v);
// A copy whose string text is duplicated (an owned copy even of an atom's text, for holders
// that may outlive the player); *ok is cleared when the copy failed for lack of memory.
AsValue copyValue(const AsValue& v, bool* ok = nullptr);
// A copy for the script's own holders: an atom's text is shared, an owned text duplicated.
inline AsValue shareValue(const AsValue& v, bool* ok = nullptr) {
    if (v.tag != kTagString || v.form == kAtomText) {
        if (ok) *ok = true;
        return v;
    }
    return copyValue(v, ok);
}

enum class NumberKind : uint8_t { integer, fixed, nan, unparsable };

struct AsNumber {
    NumberKind kind = NumberKind::unparsable;
    int32_t value = 0;
};

// Kept next to the tag in the value helpers: which movie version the conversions follow.
// Version 4 and versions up to 6 change how NaN and undefined convert.
AsNumber toNumber(const AsValue& v, int version);
char* toText(const AsValue& v, int version);   // a new text, or null for no text
AsNumber parseNumber(const char* text);
// The texts of an array's elements from index 0 to its length with separator between them;
// none when the text would pass the text limit.
char* joinArrayText(const AsObject* array, const char* separator, int version);
char* formatInteger(int32_t n);
char* formatFixed(int32_t f);
AsNumber floatToNumber(uint32_t bits);
AsNumber doubleToNumber(uint32_t high, uint32_t low);
const char* typeOf(const AsValue& v);

// A number as a value (unparsable becomes integer 0, NaN the NaN value).
AsValue numberValue(AsNumber n);
bool isInfinite(AsNumber n);

// Rounded: (f + 0x8000) >> 16; truncated: toward zero.
int32_t roundFixed(int32_t f);
int32_t truncateFixed(int32_t f);

// Truth: conditionTruth is the If action's test (fixed values rounded first); logicalTruth
// is that of Not, And and Or (any non-zero payload).
bool conditionTruth(const AsValue& v, int version);
bool logicalTruth(const AsValue& v, int version);

// Operations take a = the value popped first (right operand), b = popped second (left).
// Inputs are left untouched; a result holding text owns it.
AsValue addNumeric(const AsValue& a, const AsValue& b, int version);
AsValue subtractNumeric(const AsValue& a, const AsValue& b, int version);
AsValue multiplyNumeric(const AsValue& a, const AsValue& b, int version);
AsValue divideNumeric(const AsValue& a, const AsValue& b, int version);
AsValue moduloNumeric(const AsValue& a, const AsValue& b, int version);
AsValue incrementValue(const AsValue& v, int version);
AsValue decrementValue(const AsValue& v, int version);

enum class BitOp : uint8_t { bitAnd, bitOr, bitXor, leftShift, rightShift, unsignedRightShift };
AsValue bitOperation(BitOp op, const AsValue& a, const AsValue& b, int version);

AsValue equalsNumeric(const AsValue& a, const AsValue& b, int version);
AsValue lessNumeric(const AsValue& a, const AsValue& b, int version);
AsValue andNumeric(const AsValue& a, const AsValue& b, int version);
AsValue orNumeric(const AsValue& a, const AsValue& b, int version);
AsValue notValue(const AsValue& v, int version);

AsValue add2(const AsValue& a, const AsValue& b, int version);
AsValue less2(const AsValue& a, const AsValue& b, int version);
AsValue equals2(const AsValue& a, const AsValue& b, int version);
AsValue strictEquals(const AsValue& a, const AsValue& b);
AsValue stringEquals(const AsValue& a, const AsValue& b, int version);
AsValue stringLess(const AsValue& a, const AsValue& b, int version);
