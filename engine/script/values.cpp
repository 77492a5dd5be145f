// Script values: conversions and the arithmetic and comparison rules.
#include "engine/script/values.h"

#include <cstdlib>
#include <cstring>

#include "engine/graphics/geometry.h"
#include "engine/script/atoms.h"
#include "engine/script/object.h"

namespace {

// The wrapped value of a Number, String or Boolean object (undefined for anything else).
AsValue objectInnerValue(const AsObject* object) {
    if (!object) return AsValue{};
    if (object->kind == kTagNumberObject || object->kind == kTagStringObject ||
        object->kind == kTagBooleanObject) {
        // The kind is checked before this read because the payload holds something else for other
        // objects; arrays, for one, keep their elements there.
        return object->payload.inner;
    }
    return AsValue{};
}

// The pointer is borrowed from the object: callers read it or copy it but do not free it. It is
// null when the object wraps no string.
const char* objectInnerText(const AsObject* object) {
    AsValue inner = objectInnerValue(object);
    return inner.tag == kTagString ? inner.text : nullptr;
}

char* clipTargetText(const AsObject* clip);
char* arrayText(const AsObject* array, int version);

}  // namespace

// Takes over text, which must come from the malloc-based functions below because freeText hands it
// to std::free. A null text still makes a string value, so readers of v.text have to test it.
AsValue makeStringOwned(char* text) {
    AsValue v;
    v.tag = kTagString;
    v.text = text;
    return v;
}

// The value points at the atom's own characters. The kAtomText form makes takeText copy them
// instead of handing out a pointer that its receiver would free.
AsValue makeAtomString(const Atom* atom) {
    AsValue v;
    v.tag = kTagString;
    v.form = kAtomText;
    v.text = const_cast<char*>(atom->text);
    return v;
}

AsValue makeObjectValue(uint32_t tag, AsObject* object) {
    AsValue v;
    v.tag = tag;
    v.object = object;
    return v;
}

char* copyText(const char* text) {
    if (!text) return nullptr;
    return copyTextRange(text, std::strlen(text));
}

// A running total of text lengths, one per thread, without terminators. It is raised before the
// allocation is tried, and freeText does not lower it.
thread_local constinit uint64_t textBytesCounter = 0;

namespace {

bool takeTextLength(size_t n) {
    if (n > kMaxTextLength) return false;
    textBytesCounter += n;
    return true;
}

}  // namespace

// Returns null both for a length over kMaxTextLength and for a failed malloc. The result has n + 1
// bytes and is the caller's to free; with n of 0 the source is not read.
char* copyTextRange(const char* text, size_t n) {
    if (!takeTextLength(n)) return nullptr;
    char* out = static_cast<char*>(std::malloc(n + 1));
    if (!out) return nullptr;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
    return out;
}

char* concatTexts(const char* left, const char* right) {
    size_t nl = left ? std::strlen(left) : 0;
    size_t nr = right ? std::strlen(right) : 0;
    // Each length is tested alone first, so the sum is formed only from two lengths within the
    // limit, and then tested itself.
    if (nl > kMaxTextLength || nr > kMaxTextLength || !takeTextLength(nl + nr)) return nullptr;
    char* out = static_cast<char*>(std::malloc(nl + nr + 1));
    if (!out) return nullptr;
    if (nl) std::memcpy(out, left, nl);
    if (nr) std::memcpy(out + nl, right, nr);
    out[nl + nr] = 0;
    return out;
}

// Null is accepted, as std::free ignores it; the operations below rely on that when they free
// conversions that were not needed.
void freeText(char* text) { std::free(text); }

// Moves the text out of a value and leaves the value undefined. Owned text changes hands without a
// copy, other text is copied, and the caller frees either one. Values that are not strings give
// null but are reset as well.
char* takeText(AsValue& v) {
    char* text = nullptr;
    if (v.tag == kTagString) text = v.form == kOwnedText ? v.text : copyText(v.text);
    v = AsValue{};
    return text;
}

// Strings get a text of their own, even atom strings; objects are shared by pointer. A failed copy
// comes back as a string with null text, and ok is what tells it from a string that had none to
// begin with.
AsValue copyValue(const AsValue& v, bool* ok) {
    if (ok) *ok = true;
    if (v.tag != kTagString || !v.text) return v;
    AsValue out = makeStringOwned(copyText(v.text));
    if (!out.text && ok) *ok = false;
    return out;
}



// ---- numbers ----

namespace {

// A fixed number keeps 16 fraction bits, so 1.5 is stored as 98304. NaN and unparsable carry the
// value 0, which multiplyNumeric and the and/or operations count on.
AsNumber integerNumber(int32_t n) { return {NumberKind::integer, n}; }
AsNumber fixedNumber(int32_t f) { return {NumberKind::fixed, f}; }
AsNumber nanNumber() { return {NumberKind::nan, 0}; }
AsNumber unparsable() { return {NumberKind::unparsable, 0}; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The arithmetic goes through unsigned values because signed overflow is undefined in C++. Here
// 2147483647 + 1 wraps to -2147483648.
int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t wrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
int32_t wrapNeg(int32_t a) { return int32_t(0u - uint32_t(a)); }
// Only the low 16 bits of n survive the shift: 3 becomes 196608, while 65536 becomes 0.
int32_t toFixedBits(int32_t n) { return int32_t(uint32_t(n) << 16); }

// unparsable counts as integer 0 in arithmetic.
AsNumber arithmetic(AsNumber n) {
    return n.kind == NumberKind::unparsable ? integerNumber(0) : n;
}

// Brings two numbers to a common kind: when either is fixed, both become fixed.
bool commonKind(AsNumber& a, AsNumber& b) {
    // The result tells the caller which kind of value to build from the payloads. NaN passes
    // through unchanged and an integer infinity would be shifted out of shape, so callers deal
    // with those first where they matter.
    a = arithmetic(a);
    b = arithmetic(b);
    if (a.kind == NumberKind::fixed || b.kind == NumberKind::fixed) {
        if (a.kind == NumberKind::integer) a = fixedNumber(toFixedBits(a.value));
        if (b.kind == NumberKind::integer) b = fixedNumber(toFixedBits(b.value));
        return true;
    }
    return false;
}

bool isNaNKind(AsNumber n) { return n.kind == NumberKind::nan; }
// Wider than isNaNKind: the numeric operations count unparsable text as 0, while stepping and the
// typed comparisons turn it away together with NaN.
bool isNotANumber(AsNumber n) {
    return n.kind == NumberKind::nan || n.kind == NumberKind::unparsable;
}

// Strict base-10 integer: optional sign, then digits only to the end of the text.
bool parseStrictExponent(const char* p, int32_t* out) {
    bool neg = false;
    if (*p == '-' || *p == '+') neg = (*p++ == '-');
    // A missing digit fails here, so "1e" and "1e+" make the whole number unparsable.
    if (!isDigit(*p)) return false;
    int32_t n = 0;
    while (isDigit(*p)) {
        if (n < 100000) n = n * 10 + (*p - '0');  // only the first few powers matter
        ++p;
    }
    if (*p) return false;
    *out = neg ? -n : n;
    return true;
}

}  // namespace

// Both kinds share the same two reserved payloads for the infinities, so the test must look at the
// raw value before a conversion between kinds changes it.
bool isInfinite(AsNumber n) {
    return (n.kind == NumberKind::integer || n.kind == NumberKind::fixed) &&
           (n.value == kPlusInfinity || n.value == kMinusInfinity);
}

AsValue numberValue(AsNumber n) {
    switch (n.kind) {
    case NumberKind::integer: return makeInteger(n.value);
    case NumberKind::fixed: return makeFixed(n.value);
    case NumberKind::nan: return makeNaN();
    case NumberKind::unparsable: break;
    }
    return makeInteger(0);
}

// Halves round upward: 1.5 gives 2 and -1.5 gives -1. The sum is made in 64 bits because adding
// 0x8000 near the top of the range would overflow.
int32_t roundFixed(int32_t f) { return int32_t((int64_t(f) + 0x8000) >> 16); }

int32_t truncateFixed(int32_t f) {
    int32_t whole = f >> 16;
    if (f < 0 && (f & 0xFFFF)) whole += 1;
    return whole;
}

// The whole text has to be a number; spaces or trailing characters make it unparsable. Null gives
// NaN instead, a difference that matters because arithmetic counts unparsable as 0 but passes NaN
// on.
AsNumber parseNumber(const char* text) {
    if (!text) return nanNumber();
    const char* p = text;
    bool neg = false;
    if (*p == '-' || *p == '+') neg = (*p++ == '-');
    if (!*p) return unparsable();

    // Unsigned, so that long digit strings wrap modulo 2^32 without undefined behaviour:
    // "4294967297" gives 1.
    uint32_t value = 0;
    while (isDigit(*p)) value = value * 10 + uint32_t(*p++ - '0');

    // A tenth, hundredth, thousandth and ten-thousandth of 65536, rounded up. ".25" gives 2 * 6554
    // + 5 * 656 = 16388, a little over the exact 16384. Digits past the fourth are read but add
    // nothing.
    static const uint32_t kFractionWeights[4] = {6554, 656, 66, 7};
    uint32_t fraction = 0;
    int fractionDigits = 0;
    if (*p == '.') {
        ++p;
        while (isDigit(*p)) {
            if (fractionDigits < 4) fraction += uint32_t(*p - '0') * kFractionWeights[fractionDigits];
            ++fractionDigits;
            ++p;
        }
    }
    bool hasExponent = false;
    int32_t exponent = 0;
    if (*p == 'e' || *p == 'E') {
        if (!parseStrictExponent(p + 1, &exponent)) return unparsable();
        hasExponent = true;
    } else if (*p) {
        return unparsable();
    }

    // The spelling decides the kind: "5" and "5." are integers, while "5.0" and "5e0" are fixed.
    // Later operations choose their result kind from this.
    if (fractionDigits == 0 && !hasExponent) {
        int32_t n = int32_t(value);
        return integerNumber(neg ? wrapNeg(n) : n);
    }
    // The fraction must be added, not combined with OR, because the rounded weights can carry:
    // ".9999" gives 9 * 7283 = 65547, which is more than 1.0.
    uint32_t f = (value << 16) + fraction;
    if (exponent != 0) {
        // The power of ten is kept in 16 bits, as the format's own players did.
        uint16_t power = 1;
        // In 16 bits the fifth power of ten is 34464, and the sixteenth is 0, where the loop
        // stops. A huge exponent therefore costs at most 16 steps and gives 0.
        int32_t count = exponent > 0 ? exponent : -exponent;
        for (int32_t i = 0; i < count && power != 0; ++i) power = uint16_t(power * 10);
        if (exponent > 0) {
            f = f * power;
        } else {
            // A power that has wrapped to 0 must not be divided by. For "5e-1" this is 327680 / 10
            // = 32768, which is 0.5.
            f = power ? uint32_t(int32_t(f) / int32_t(power)) : 0;
        }
    }
    int32_t fixed = int32_t(f);
    return fixedNumber(neg ? wrapNeg(fixed) : fixed);
}

char* formatInteger(int32_t n) {
    char buffer[16];
    char* end = buffer + sizeof(buffer);
    char* p = end;
    *--p = 0;
    // Negating as unsigned gives the right magnitude even for -2147483648, which has no positive
    // counterpart in 32 bits.
    uint32_t magnitude = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    do {
        *--p = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (n < 0) *--p = '-';
    return copyText(p);
}

char* formatFixed(int32_t f) {
    if (f == 0) return copyText("0");
    // The magnitude is taken unsigned so that 0x80000000 (minus infinity) prints as -32768.
    bool neg = f < 0;
    uint32_t magnitude = neg ? 0u - uint32_t(f) : uint32_t(f);
    uint32_t whole = magnitude >> 16;
    uint32_t rest = magnitude & 0xFFFF;
    // The fraction in ten-thousandths, rounded up: a rest of 32768 gives 5000, and the smallest
    // rest, 1, gives 1 and prints as ".0001". The largest rest times 10000 still fits in 32 bits.
    uint32_t q = rest ? (rest * 10000u + 65535u) / 65536u : 0;
    // Rounding up can reach a full unit: a rest of 65535 gives 10000, which must carry into the
    // whole part because only four digits are written.
    if (q >= 10000) {
        whole += 1;
        q = 0;
    }
    char buffer[32];
    char* p = buffer;
    if (neg) *p++ = '-';
    char digits[12];
    int n = 0;
    do {
        digits[n++] = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    while (n) *p++ = digits[--n];
    if (q) {
        *p++ = '.';
        // Filled from the right to keep leading zeros, then trimmed at the end: 5 is written as
        // ".0005" and 5000 as ".5". As q is not 0 here, at least one digit remains.
        char frac[4];
        for (int i = 3; i >= 0; --i) {
            frac[i] = char('0' + q % 10);
            q /= 10;
        }
        int len = 4;
        while (len > 0 && frac[len - 1] == '0') --len;
        for (int i = 0; i < len; ++i) *p++ = frac[i];
    }
    *p = 0;
    return copyText(buffer);
}

// Takes the bits of an IEEE 754 single apart by hand and builds a 16.16 value. Fraction bits below
// 1/65536 are cut off, which rounds toward zero.
AsNumber floatToNumber(uint32_t bits) {
    bool neg = bits >> 31;
    int e = int((bits >> 23) & 0xFF) - 127;
    // Magnitudes from 65536 up end here, and so do the format's own infinities and NaNs, whose
    // exponent field is all ones. The sign picks the infinity.
    if (e > 15) return fixedNumber(neg ? kMinusInfinity : kPlusInfinity);
    uint32_t m = (bits & 0x7FFFFF) | 0x800000;
    uint32_t whole = 0;
    uint32_t fraction = 0;
    if (e >= 0) {
        // The whole bits go down to bit 0 and the fraction bits up to bit 31. For 1.5 the whole is
        // 1 and the fraction 0x80000000, which combine to 0x18000.
        whole = m >> (23 - e);
        fraction = m << (e + 9);
    } else {
        // Below 1 the mantissa moves so that a half lands on bit 31. Past 16 places nothing would
        // reach the upper 16 bits that are kept, so fraction stays 0; zero and denormals take that
        // way too.
        int k = -e;
        if (k <= 8) fraction = m << (9 - k);
        else if (k == 9) fraction = m;
        else if (k <= 16) fraction = m >> (k - 9);
    }
    // Zero, and values too small for 16 fraction bits, come back as the integer kind, so they do
    // not turn later arithmetic into fixed.
    if (whole == 0 && fraction == 0) return integerNumber(0);
    int32_t fixed = int32_t((whole << 16) | (fraction >> 16));
    return fixedNumber(neg ? wrapNeg(fixed) : fixed);
}

// The same conversion as floatToNumber for a double given as two 32-bit words, sign and exponent
// in high.
AsNumber doubleToNumber(uint32_t high, uint32_t low) {
    bool neg = high >> 31;
    int e = int((high >> 20) & 0x7FF) - 1023;
    if (e > 15) return fixedNumber(neg ? kMinusInfinity : kPlusInfinity);
    uint64_t m = (uint64_t((high & 0xFFFFF) | 0x100000) << 32) | low;
    uint64_t whole = 0;
    uint64_t fraction = 0;  // the fraction as a 64-bit binary fraction
    // Places the 52 mantissa bits at the top of a 64-bit fraction, the whole bits falling off the
    // end. It turns negative for small values, and shifts of 64 or more are skipped because C++
    // leaves them undefined.
    int shift = 12 + e;
    if (e >= 0) whole = m >> (52 - e);
    if (shift >= 0) fraction = m << shift;
    else if (shift > -64) fraction = m >> -shift;
    uint32_t top = uint32_t(fraction >> 48);
    // Tests the 16 bits that are kept and not the full fraction, so that 2^-17 counts as integer 0
    // just as it does for a float.
    if (whole == 0 && top == 0) return integerNumber(0);
    int32_t fixed = int32_t((uint32_t(whole) << 16) | top);
    return fixedNumber(neg ? wrapNeg(fixed) : fixed);
}

// The names are literals and must not be freed, unlike the results of toText.
const char* typeOf(const AsValue& v) {
    switch (v.tag) {
    case kTagNativeFunction:
    case 66: return "function";
    case kTagClipProperty:
    case kTagInteger:
    case kTagFixed: return "number";
    case kTagString: return "string";
    case kTagBoolean: return "boolean";
    case kTagUndefined: return "undefined";
    case kTagNull: return "null";
    default: return "object";
    }
}

// The version decides between NaN and unparsable, and so whether arithmetic spreads NaN or counts
// 0: undefined plus 1 is 1 in addNumeric up to version 6 and NaN from version 7.
AsNumber toNumber(const AsValue& v, int version) {
    switch (v.tag) {
    case kTagString: return v.text ? parseNumber(v.text) : nanNumber();
    case kTagInteger:
    case kTagBoolean: return integerNumber(v.number);
    case kTagFixed: return fixedNumber(v.number);
    case kTagNaN: return version == 4 ? unparsable() : nanNumber();
    case kTagUndefined: return version <= 6 ? unparsable() : nanNumber();
    case kTagNumberObject: {
        AsValue inner = objectInnerValue(v.object);
        if (inner.tag == kTagFixed) return fixedNumber(inner.number);
        if (inner.tag == kTagNaN) return nanNumber();
        return integerNumber(inner.number);
    }
    case kTagStringObject: {
        const char* text = objectInnerText(v.object);
        return text ? parseNumber(text) : nanNumber();
    }
    case kTagBooleanObject: return integerNumber(objectInnerValue(v.object).number ? 1 : 0);
    case kTagClip:
    case kTagPlainObject:
    case kTagArray: return nanNumber();
    default: return unparsable();
    }
}

// The caller frees the result. Null stands for undefined, for a string without text and for a
// failed copy, so callers have to allow for it; the version matters only for NaN, also inside
// arrays.
char* toText(const AsValue& v, int version) {
    switch (v.tag) {
    case kTagString: return copyText(v.text);
    case kTagInteger: return formatInteger(v.number);
    case kTagFixed: return formatFixed(v.number);
    case kTagNaN: return copyText(version == 4 ? "" : "NaN");
    case kTagBoolean: return copyText(v.number ? "true" : "false");
    case kTagBooleanObject: return copyText(objectInnerValue(v.object).number ? "true" : "false");
    case kTagUndefined: return nullptr;
    case kTagNumberObject: {
        AsValue inner = objectInnerValue(v.object);
        if (inner.tag == kTagNaN) return copyText("NaN");
        return formatInteger(inner.number);
    }
    case kTagStringObject: return copyText(objectInnerText(v.object));
    case kTagClip: return clipTargetText(v.object);
    case kTagPlainObject: return copyText("[object object]");
    case kTagArray: return arrayText(v.object, version);
    default: return copyText("");
    }
}

// ---- truth ----

bool conditionTruth(const AsValue& v, int version) {
    // Tags in this range are true without conversion. Without this line clips, plain objects and
    // arrays would become NaN in toNumber and count as false.
    if (v.tag >= 64 && v.tag <= 127) return true;
    AsNumber n = toNumber(v, version);
    switch (n.kind) {
    case NumberKind::integer: return n.value != 0;
    // A fraction is rounded before the test: 0.25 is false and 0.5 is true. logicalTruth looks at
    // the raw value instead, so there 0.25 is true.
    case NumberKind::fixed: return roundFixed(n.value) != 0;
    default: return false;
    }
}

bool logicalTruth(const AsValue& v, int version) {
    // The same object kinds as the If action's test: functions and classes convert instead.
    if (v.tag >= 64 && v.tag <= 127) return true;
    AsNumber n = toNumber(v, version);
    return !isNotANumber(n) && n.value != 0;
}

// ---- numeric operations ----

namespace {

// Sum and difference share their rules: an infinite or NaN operand decides the result,
// else the payloads combine in the operands' common kind.
AsValue additiveNumeric(const AsValue& av, const AsValue& bv, int version,
                        int32_t (*combine)(int32_t, int32_t)) {
    if (av.tag == kTagInteger && bv.tag == kTagInteger) {  // the common case, the same rules
        if (av.number == kPlusInfinity || av.number == kMinusInfinity) return av;
        if (bv.number == kPlusInfinity || bv.number == kMinusInfinity) return bv;
        // The second operand is the left one: it is handed to combine first, which only matters
        // for the difference.
        return makeInteger(combine(bv.number, av.number));
    }
    AsNumber a = toNumber(av, version);
    AsNumber b = toNumber(bv, version);
    // The checks on a come before those on b, so an infinite a wins over a NaN b. The infinity is
    // returned as the integer kind whatever kind it came in.
    if (isInfinite(a)) return makeInteger(a.value);
    if (isNaNKind(a)) return makeNaN();
    if (isInfinite(b)) return makeInteger(b.value);
    if (isNaNKind(b)) return makeNaN();
    if (commonKind(a, b)) return makeFixed(combine(b.value, a.value));
    return makeInteger(combine(b.value, a.value));
}

}  // namespace

AsValue addNumeric(const AsValue& av, const AsValue& bv, int version) {
    return additiveNumeric(av, bv, version, wrapAdd);
}

// Computes bv - av: with av 3 and bv 10 the result is 7.
AsValue subtractNumeric(const AsValue& av, const AsValue& bv, int version) {
    return additiveNumeric(av, bv, version, wrapSub);
}

AsValue multiplyNumeric(const AsValue& av, const AsValue& bv, int version) {
    if (av.tag == kTagInteger && bv.tag == kTagInteger) {  // the common case, the same rules
        // The first operand is settled before the second is looked at, so an infinite av times 0
        // stays infinite.
        if (av.number == 0 || av.number == kPlusInfinity || av.number == kMinusInfinity) return av;
        if (bv.number == 0 || bv.number == kPlusInfinity || bv.number == kMinusInfinity) return bv;
        return makeInteger(wrapMul(bv.number, av.number));
    }
    AsNumber a = toNumber(av, version);
    AsNumber b = toNumber(bv, version);
    // A zero or infinite payload (NaN and unparsable carry 0) decides the product at once.
    if (a.value == 0 || a.value == kPlusInfinity || a.value == kMinusInfinity) return makeInteger(a.value);
    if (isNaNKind(a)) return makeNaN();
    if (b.value == 0 || b.value == kPlusInfinity || b.value == kMinusInfinity) return makeInteger(b.value);
    if (isNaNKind(b)) return makeNaN();
    if (commonKind(a, b)) return makeFixed(FixedMul(b.value, a.value));
    return makeInteger(wrapMul(b.value, a.value));
}

// Computes bv / av. The order of the tests below is part of the result, because each special
// operand is answered before the next one is examined.
AsValue divideNumeric(const AsValue& av, const AsValue& bv, int version) {
    AsNumber a = toNumber(av, version);
    AsNumber b = toNumber(bv, version);
    if (isNaNKind(b)) return makeNaN();
    // Tested before the divisor, so an unparsable dividend gives 0 even when the divisor is 0 or
    // NaN.
    if (b.kind == NumberKind::unparsable) return makeInteger(0);
    if (isNaNKind(a)) {
        if (b.value == 0) return makeNaN();
        return makeInteger(b.value > 0 ? kPlusInfinity : kMinusInfinity);
    }
    // An unparsable divisor becomes integer 0 here, so the zero test on the next line covers it
    // and no division by it is reached.
    a = arithmetic(a);
    if (a.value == 0) return b.value == 0 ? makeNaN() : makeInteger(kPlusInfinity);
    if (isInfinite(a)) {
        if (isInfinite(b)) return makeInteger(b.value == a.value ? 1 : -1);
        return makeInteger(0);
    }
    if (a.kind == NumberKind::integer && b.kind == NumberKind::integer) {
        // 64-bit arithmetic: -2147483648 / -1 and (b << 16) do not fit in 32 bits.
        int64_t dividend = b.value;
        int64_t divisor = a.value;
        // An exact quotient stays an integer: 6 / 3 is 2. The casts wrap -2147483648 / -1 back
        // into 32 bits.
        if (dividend % divisor == 0) return makeInteger(int32_t(uint32_t(uint64_t(dividend / divisor))));
        // Scaling the dividend first keeps 16 fraction bits: 7 / 2 is 458752 / 2 = 229376, which
        // is 3.5. Further bits are cut off.
        int64_t q = (dividend * 65536) / divisor;
        return makeFixed(int32_t(uint32_t(uint64_t(q))));
    }
    commonKind(a, b);
    int32_t f = FixedDiv(b.value, a.value);
    // A fixed quotient without fraction bits goes back to an integer, so 1.5 / 0.5 gives integer
    // 3.
    if ((f & 0xFFFF) == 0) return makeInteger(f >> 16);
    return makeFixed(f);
}

// Computes bv modulo av; the remainder takes the sign of bv, so -7 modulo 3 is -1.
AsValue moduloNumeric(const AsValue& av, const AsValue& bv, int version) {
    AsNumber a = toNumber(av, version);
    AsNumber b = toNumber(bv, version);
    if (isNotANumber(a)) return makeNaN();
    if (a.kind == NumberKind::fixed || b.kind == NumberKind::fixed) {
        int32_t divisor = a.kind == NumberKind::fixed ? a.value : toFixedBits(a.value);
        int32_t dividend = b.kind == NumberKind::fixed ? b.value : toFixedBits(b.value);
        if (divisor == 0) return makeNaN();  // a zero divisor gives NaN rather than trapping
        // The raw remainder is already in fixed form: 5.5 modulo 2 is 360448 % 131072 = 98304, or
        // 1.5. In 64 bits the smallest value modulo -1 cannot overflow.
        return makeFixed(int32_t(int64_t(dividend) % int64_t(divisor)));
    }
    if (isNotANumber(b)) return makeNaN();
    if (a.value == 0) return makeNaN();
    return makeInteger(int32_t(int64_t(b.value) % int64_t(a.value)));
}

namespace {

AsNumber stepOperand(const AsValue& v, int version) {
    if (v.tag == kTagStringObject) {
        const char* text = objectInnerText(v.object);
        return text ? parseNumber(text) : nanNumber();
    }
    return toNumber(v, version);
}

AsValue stepBy(const AsValue& v, int version, int32_t sign) {
    AsNumber n = stepOperand(v, version);
    // Unparsable is refused along with NaN, so stepping undefined gives NaN in each version,
    // although addNumeric may count it as 0.
    if (isNotANumber(n)) return makeNaN();
    if (n.kind == NumberKind::fixed) return makeFixed(wrapAdd(n.value, sign * 65536));
    return makeInteger(wrapAdd(n.value, sign));
}

// Fractions are cut toward zero, so -1.5 acts as -1. NaN and unparsable text act as 0, which means
// the bit operations do not produce NaN.
int32_t bitOperand(const AsValue& v, int version) {
    AsNumber n = toNumber(v, version);
    if (n.kind == NumberKind::integer) return n.value;
    if (n.kind == NumberKind::fixed) return truncateFixed(n.value);
    return 0;
}

}  // namespace

AsValue incrementValue(const AsValue& v, int version) { return stepBy(v, version, 1); }
AsValue decrementValue(const AsValue& v, int version) { return stepBy(v, version, -1); }

AsValue bitOperation(BitOp op, const AsValue& av, const AsValue& bv, int version) {
    int32_t a = bitOperand(av, version);
    int32_t b = bitOperand(bv, version);
    uint32_t ub = uint32_t(b);
    // For shifts av is the count and bv the shifted value. Only the low 8 bits count, so 257
    // shifts by 1 and -1 by 255; counts from 32 up get their own answers because C++ leaves such
    // shifts undefined.
    uint32_t s = uint32_t(a) & 0xFF;
    switch (op) {
    case BitOp::bitAnd: return makeInteger(a & b);
    case BitOp::bitOr: return makeInteger(a | b);
    case BitOp::bitXor: {
        // A compiled "~" pushes 4294967295, which saturates to the fixed +infinity.
        AsNumber an = toNumber(av, version);
        // Truncating that infinity would give its whole part instead of all ones. With -1 in its
        // place "~5" gives -1 ^ 5 = -6.
        if (an.kind == NumberKind::fixed && an.value == kPlusInfinity) a = -1;
        return makeInteger(a ^ b);
    }
    case BitOp::leftShift: return makeInteger(s >= 32 ? 0 : int32_t(ub << s));
    case BitOp::rightShift: return makeInteger(s >= 32 ? (b < 0 ? -1 : 0) : (b >> s));
    case BitOp::unsignedRightShift:
        if (s >= 32) return makeInteger(0);
        // The second mask clears the sign bit even for a count of 0, so the result is not
        // negative: -1 shifted by 0 gives 2147483647.
        return makeInteger(int32_t((ub >> s) & ((0xFFFFFFFFu >> s) & 0x7FFFFFFFu)));
    }
    return makeInteger(0);
}

AsValue equalsNumeric(const AsValue& av, const AsValue& bv, int version) {
    AsNumber a = toNumber(av, version);
    AsNumber b = toNumber(bv, version);
    if (isNaNKind(a) || isNaNKind(b)) return makeBoolean(false);
    if (isInfinite(a) || isInfinite(b)) return makeBoolean(true);
    // Makes integer 1 and fixed 1.0 compare equal as 65536, and turns unparsable text into 0, so
    // such text equals 0 here.
    commonKind(a, b);
    return makeBoolean(a.value == b.value);
}

// Tests bv < av. NaN on either side gives undefined, not false, so a caller can tell that there
// was no order.
AsValue lessNumeric(const AsValue& av, const AsValue& bv, int version) {
    AsNumber a = toNumber(av, version);
    AsNumber b = toNumber(bv, version);
    if (isNaNKind(a) || isNaNKind(b)) return makeUndefined();
    commonKind(a, b);
    return makeBoolean(b.value < a.value);
}

AsValue andNumeric(const AsValue& av, const AsValue& bv, int version) {
    AsNumber a = toNumber(av, version);
    AsNumber b = toNumber(bv, version);
    // NaN decides even when the other operand is 0. Past this line the raw values are tested, so a
    // fixed 0.25 counts as true and unparsable text as false.
    if (isNaNKind(a) || isNaNKind(b)) return makeNaN();
    return makeBoolean(b.value != 0 && a.value != 0);
}

AsValue orNumeric(const AsValue& av, const AsValue& bv, int version) {
    AsNumber a = toNumber(av, version);
    AsNumber b = toNumber(bv, version);
    if (isNaNKind(a) || isNaNKind(b)) return makeNaN();
    return makeBoolean(b.value != 0 || a.value != 0);
}

// Follows logicalTruth, so NaN and unparsable text give true and a fixed 0.25 gives false.
AsValue notValue(const AsValue& v, int version) { return makeBoolean(!logicalTruth(v, version)); }

// ---- typed operations ----

namespace {

bool isTextual(const AsValue& v) { return v.tag == kTagString || v.tag == kTagStringObject; }

// The text of a string or String object, without copying.
const char* borrowedText(const AsValue& v) {
    if (v.tag == kTagString) return v.text;
    if (v.tag == kTagStringObject) return objectInnerText(v.object);
    return nullptr;
}

// A value's text for the typed operations: borrowed for strings, otherwise converted into *owned.
const char* operandText(const AsValue& v, int version, char** owned) {
    *owned = nullptr;
    // owned stays null for strings, so callers can free it without asking where the text came
    // from. The returned pointer must not be used after that.
    if (isTextual(v)) return borrowedText(v);
    *owned = toText(v, version);
    return *owned;
}

// Two missing texts are equal, but a missing text differs from an empty one.
bool textsEqual(const char* x, const char* y) {
    if (!x || !y) return !x && !y;
    return std::strcmp(x, y) == 0;
}

// Plain byte order, so "10" comes before "9" and "Z" before "a". Neither argument may be null.
bool textBefore(const char* b, const char* a) {
    return std::strcmp(b, a) < 0;
}

// For add2 once neither operand is textual. The infinite flag lets the caller return the original
// operand unchanged instead of adding to it.
AsNumber typedAddOperand(const AsValue& v, int version, bool* infinite) {
    *infinite = false;
    if (v.tag == kTagInteger || v.tag == kTagBoolean) {
        *infinite = v.tag == kTagInteger && (v.number == kPlusInfinity || v.number == kMinusInfinity);
        return integerNumber(v.number);
    }
    if (v.tag == kTagFixed) {
        *infinite = v.number == kPlusInfinity || v.number == kMinusInfinity;
        return fixedNumber(v.number);
    }
    AsNumber n = toNumber(v, version);
    // Unlike addNumeric, NaN adds as 0 here, so NaN plus 1 is 1.
    return isNotANumber(n) ? integerNumber(0) : n;
}

AsNumber lessOperand(const AsValue& v, int version) {
    switch (v.tag) {
    case kTagInteger:
    case kTagBoolean: return integerNumber(v.number);
    case kTagFixed: return fixedNumber(v.number);
    case kTagNumberObject: return toNumber(v, version);
    // Undefined orders as 0 in each version, where toNumber would give NaN or unparsable and make
    // less2 return undefined.
    case kTagUndefined: return integerNumber(0);
    default: return toNumber(v, version);  // a String object parses its text
    }
}

}  // namespace

AsValue add2(const AsValue& a, const AsValue& b, int version) {
    if (a.tag == kTagInteger && b.tag == kTagInteger) {  // the common case, the same rules
        if (a.number == kPlusInfinity || a.number == kMinusInfinity) return a;
        if (b.number == kPlusInfinity || b.number == kMinusInfinity) return b;
        return makeInteger(wrapAdd(b.number, a.number));
    }
    // One textual operand is enough to turn the addition into joining: b "1" and a 2 give "12".
    // Otherwise both are added as numbers.
    if (!isTextual(a) && !isTextual(b)) {
        bool infinite = false;
        AsNumber na = typedAddOperand(a, version, &infinite);
        if (infinite) return a;
        AsNumber nb = typedAddOperand(b, version, &infinite);
        if (infinite) return b;
        if (commonKind(na, nb)) return makeFixed(wrapAdd(nb.value, na.value));
        return makeInteger(wrapAdd(nb.value, na.value));
    }
    char* ownedA = nullptr;
    char* ownedB = nullptr;
    const char* ta = operandText(a, version, &ownedA);
    const char* tb = operandText(b, version, &ownedB);
    char* result;
    // b's text goes in front of a's. Undefined has no text and adds nothing, so "x" plus undefined
    // is "x".
    if (!ta || !*ta) result = copyText(tb ? tb : "");
    else if (!tb || !*tb) result = copyText(ta);
    else result = concatTexts(tb, ta);
    // Freed only after the result is built, because ta and tb may point into these. The result
    // itself can be null when it was too long or memory ran out.
    freeText(ownedA);
    freeText(ownedB);
    return makeStringOwned(result);
}

AsValue less2(const AsValue& a, const AsValue& b, int version) {
    // Between integers the infinity rules below agree with the plain comparison.
    if (a.tag == kTagInteger && b.tag == kTagInteger) return makeBoolean(b.number < a.number);
    // Byte order applies only when both sides are textual; with one number both are compared as
    // numbers, so "10" is not less than 9.
    if (isTextual(a) && isTextual(b)) {
        const char* ta = borrowedText(a);
        const char* tb = borrowedText(b);
        if (!tb) return makeBoolean(false);
        if (!ta) return makeBoolean(true);
        if (!*ta && *tb) return makeBoolean(true);
        return makeBoolean(textBefore(tb, ta));
    }
    AsNumber na = lessOperand(a, version);
    AsNumber nb = lessOperand(b, version);
    if (isNotANumber(na) || isNotANumber(nb)) return makeUndefined();
    // The infinities are settled before commonKind, whose shift would destroy an integer one. The
    // order of the four tests also makes equal infinities not less than each other.
    if (nb.value == kPlusInfinity) return makeBoolean(false);
    if (na.value == kPlusInfinity) return makeBoolean(true);
    if (na.value == kMinusInfinity) return makeBoolean(false);
    if (nb.value == kMinusInfinity) return makeBoolean(true);
    commonKind(na, nb);
    return makeBoolean(nb.value < na.value);
}

AsValue equals2(const AsValue& a, const AsValue& b, int version) {
    if (a.tag == b.tag) {
        switch (a.tag) {
        // Strings without text are unequal here even to each other, while strictEquals treats two
        // of them as equal.
        case kTagString: return makeBoolean(a.text && b.text && std::strcmp(a.text, b.text) == 0);
        case kTagBooleanObject:
        case kTagNumberObject:
            return makeBoolean(a.object == b.object ||
                               objectInnerValue(a.object).number == objectInnerValue(b.object).number);
        case kTagStringObject: {
            const char* ta = objectInnerText(a.object);
            const char* tb = objectInnerText(b.object);
            return makeBoolean(textsEqual(ta ? ta : "", tb ? tb : ""));
        }
        // Equal tags are enough for these, so NaN equals NaN in this comparison.
        case kTagUndefined:
        case kTagNaN:
        case kTagNull: return makeBoolean(true);
        default:
            if (isObjectTag(a.tag)) return makeBoolean(a.object == b.object);
            return makeBoolean(a.number == b.number);
        }
    }
    if ((a.tag == kTagString && b.tag == kTagStringObject) ||
        (a.tag == kTagStringObject && b.tag == kTagString)) {
        return makeBoolean(textsEqual(borrowedText(a), borrowedText(b)));
    }
    auto isPlainNumber = [](uint32_t tag) {
        return tag == kTagInteger || tag == kTagFixed || tag == kTagBoolean;
    };
    if (a.tag == kTagNumberObject && isPlainNumber(b.tag))
        return makeBoolean(objectInnerValue(a.object).number == b.number);
    if (b.tag == kTagNumberObject && isPlainNumber(a.tag))
        return makeBoolean(objectInnerValue(b.object).number == a.number);
    if (a.tag == kTagBooleanObject || b.tag == kTagBooleanObject) {
        const AsValue& boxed = a.tag == kTagBooleanObject ? a : b;
        const AsValue& other = a.tag == kTagBooleanObject ? b : a;
        // The other side must convert to the integer kind: the text "1" equals a true object,
        // while "1.0" parses as fixed and does not.
        AsNumber n = toNumber(other, version);
        int32_t inner = objectInnerValue(boxed.object).number ? 1 : 0;
        return makeBoolean(n.kind == NumberKind::integer && n.value == inner);
    }
    // Two nulls were already answered by the equal-tag case, so a null on this side can only meet
    // something else.
    if (a.tag == kTagNull) return makeBoolean(false);
    // The object is compared by its text, so an array of 1 and 2 equals "1,2". Both texts are
    // conversions owned here and freed below.
    if ((a.tag == kTagString && isObjectTag(b.tag)) || (isObjectTag(a.tag) && b.tag == kTagString)) {
        char* ta = toText(a, version);
        char* tb = toText(b, version);
        bool same = textsEqual(ta, tb);
        freeText(ta);
        freeText(tb);
        return makeBoolean(same);
    }
    if (a.tag == kTagUndefined || b.tag == kTagUndefined) return makeBoolean(false);
    AsNumber na = toNumber(a, version);
    AsNumber nb = toNumber(b, version);
    if (isNotANumber(na) || isNotANumber(nb)) return makeBoolean(false);
    if (isInfinite(na)) return makeBoolean(true);
    if (na.kind == nb.kind) return makeBoolean(na.value == nb.value);
    commonKind(na, nb);
    // An integer and a fixed number count as equal when a is at or above b by less than 512 units,
    // which is 1/128. The difference of two 32-bit values needs 64 bits.
    int64_t diff = int64_t(na.value) - int64_t(nb.value);
    return makeBoolean(diff >= 0 && diff < 512);
}

AsValue strictEquals(const AsValue& a, const AsValue& b) {
    // No conversion takes place: integer 1 and fixed 1.0 have different tags and are not strictly
    // equal.
    if (a.tag != b.tag) return makeBoolean(false);
    if (a.tag == kTagString) return makeBoolean(textsEqual(a.text, b.text));
    if (isObjectTag(a.tag)) return makeBoolean(a.object == b.object);
    return makeBoolean(a.number == b.number);
}

AsValue stringEquals(const AsValue& a, const AsValue& b, int version) {
    char* ownedA = nullptr;
    char* ownedB = nullptr;
    const char* ta = operandText(a, version, &ownedA);
    const char* tb = operandText(b, version, &ownedB);
    bool result;
    // One missing text makes the operands unequal. Two missing ones are equal only between strings
    // or String objects, so undefined does not equal undefined here.
    if (ta && tb) result = std::strcmp(ta, tb) == 0;
    else result = !ta && !tb && isTextual(a) && isTextual(b);
    freeText(ownedA);
    freeText(ownedB);
    return makeBoolean(result);
}

// Tests b before a by their texts, numbers included, so 10 is less than 9.
AsValue stringLess(const AsValue& a, const AsValue& b, int version) {
    char* ownedA = nullptr;
    char* ownedB = nullptr;
    const char* ta = operandText(a, version, &ownedA);
    const char* tb = operandText(b, version, &ownedB);
    bool result;
    // A missing b is not less than anything, even another missing text; a missing a comes after
    // each text that exists.
    if (!tb) result = false;
    else if (!ta) result = true;
    else result = textBefore(tb, ta);
    freeText(ownedA);
    freeText(ownedB);
    return makeBoolean(result);
}

// ---- object texts ----

namespace {

// Arrays nested deeper than this join as empty text (an array may contain itself).
constexpr int kMaxJoinDepth = 16;

// The elements and separators one join may write in all, nested joins included: an array
// holding itself twice would otherwise join itself 2^16 times over. Past it the join fails
// as a text past the limit does.
struct JoinBudget {
    int64_t left = int64_t(1) << 22;
    // Takes n; false (and nothing left) when the join has used up its budget.
    bool take(int64_t n) {
        left -= n;
        return left >= 0;
    }
};

// Declared ahead because elementText and joinArray call each other for nested arrays. The one
// budget is passed by reference through all levels.
char* joinArray(const AsObject* array, const char* separator, int version, int depth,
                JoinBudget& budget);

// The text an element contributes to a join: none for booleans, undefined, null and NaN.
char* elementText(const AsValue& v, int version, int depth, JoinBudget& budget) {
    switch (v.tag) {
    case kTagInteger: return formatInteger(v.number);
    case kTagFixed: return formatFixed(v.number);
    case kTagString: return copyText(v.text);
    case kTagNumberObject: {
        AsValue inner = objectInnerValue(v.object);
        if (inner.tag == kTagFixed) return formatFixed(inner.number);
        if (inner.tag == kTagInteger) return formatInteger(inner.number);
        return nullptr;
    }
    case kTagStringObject: return copyText(objectInnerText(v.object));
    case kTagPlainObject: return copyText("[object Object]");
    // Inner arrays join with a comma whatever the outer separator is: 1 and the array 2, 3 joined
    // by "-" give "1-2,3".
    case kTagArray: return joinArray(v.object, ",", version, depth + 1, budget);
    case kTagClip: return clipTargetText(v.object);
    // Null adds no text, but the separators around the element are still written, so 1, null, 2
    // joins as "1,,2".
    default: return nullptr;
    }
}

// Reads the script-visible property, which need not match the stored elements. A fixed length is
// rounded, 2.5 to 3, and other types count as 0; a negative length leaves the join empty.
int32_t arrayLength(const AsObject* array) {
    PropertyNode* node = findProperty(array->properties, "length");
    if (!node) return 0;
    if (node->value.tag == kTagInteger) return node->value.number;
    if (node->value.tag == kTagFixed) return roundFixed(node->value.number);
    return 0;
}

// Grows a text by appending; on a memory failure the text is dropped and stays null.
struct TextBuffer {
    char* data = nullptr;
    // Leaves out the terminator, so capacity is at least size + 1 once data exists.
    size_t size = 0;
    size_t capacity = 0;
    // Once set, later appends do nothing and take returns null, so a caller need not check each
    // append.
    bool failed = false;

    void append(const char* piece, size_t n) {
        if (failed) return;
        // Written as a subtraction so that a huge n cannot wrap the sum; size stays within the
        // limit because of this test.
        if (n > kMaxTextLength - size || !takeTextLength(n)) {
            failed = true;
            return;
        }
        if (size + n + 1 > capacity) {
            size_t wanted = capacity ? capacity * 2 : 64;
            while (wanted < size + n + 1) wanted *= 2;
            // Kept apart from data because a failed realloc leaves the old block allocated, and
            // take still has to free it.
            char* grown = static_cast<char*>(std::realloc(data, wanted));
            if (!grown) {
                failed = true;
                return;
            }
            data = grown;
            capacity = wanted;
        }
        if (n) std::memcpy(data + size, piece, n);
        size += n;
        data[size] = 0;
    }
    // Hands the buffer to the caller and must be the last call, as data is not cleared. With
    // nothing appended it returns an empty text, keeping null for failure.
    char* take() {
        if (failed) {
            std::free(data);
            return nullptr;
        }
        if (!data) return copyText("");
        return data;
    }
};

// Appends count copies of a separator; fails as a too-long text when they would not fit, or
// when the join has written all it may.
void appendRepeated(TextBuffer& out, const char* piece, size_t n, int64_t count,
                    JoinBudget& budget) {
    // The test for an empty separator also guards the division by n below.
    if (count <= 0 || n == 0) return;
    // Decided before writing: an array whose length was set to two billion fails here at once, not
    // after filling the buffer. Dividing avoids an overflow of count * n.
    if (uint64_t(count) > (kMaxTextLength - out.size) / n || !budget.take(count)) {
        out.failed = true;
        return;
    }
    for (int64_t i = 0; i < count && !out.failed; ++i) out.append(piece, n);
}

// Walks the elements that exist, not every index: the length can be set to anything, and the
// separators of the holes between elements cost their text, bounded like any other text.
char* joinArray(const AsObject* array, const char* separator, int version, int depth,
                JoinBudget& budget) {
    if (!array || array->kind != kTagArray || depth > kMaxJoinDepth) return copyText("");
    const ArrayElements* elements = array->payload.elements;
    int64_t length = arrayLength(array);
    size_t sepLength = std::strlen(separator);
    TextBuffer out;
    int64_t separators = 0;  // written so far; index i is preceded by i of them
    for (uint32_t e = 0; elements && e < elements->count && !out.failed; ++e) {
        int64_t i = elements->items[e].index;
        if (i < 0) continue;
        // Relies on the elements being stored in ascending index order, as does the separator
        // count below.
        if (i >= length) break;
        if (!budget.take(1)) {
            out.failed = true;
            break;
        }
        // Writes the separators still missing before index i, holes included: with elements at 0
        // and 3, the second one is preceded by three.
        appendRepeated(out, separator, sepLength, i - separators, budget);
        separators = i;
        char* piece = elementText(elements->items[e].value, version, depth, budget);
        if (piece) out.append(piece, std::strlen(piece));
        freeText(piece);
    }
    // Separators for the holes after the last element: length 5 with the last element at 3 adds
    // one more. An array without elements gets length - 1 of them.
    if (length > 0) appendRepeated(out, separator, sepLength, length - 1 - separators, budget);
    return out.take();
}

char* arrayText(const AsObject* array, int version) {
    JoinBudget budget;
    return joinArray(array, ",", version, 0, budget);
}

}  // namespace

// Each outer join starts with a full budget. A null separator joins the elements directly; the
// caller frees the result, which is null when the join failed.
char* joinArrayText(const AsObject* array, const char* separator, int version) {
    JoinBudget budget;
    return joinArray(array, separator ? separator : "", version, 0, budget);
}

namespace {

char* clipTargetText(const AsObject* clip) {
    // The path passes to the caller, who frees it. Empty text takes the place of a missing path,
    // so that toText does not return the null that stands for undefined.
    char* path = targetPath(clip);
    return path ? path : copyText("");
}

}  // namespace
