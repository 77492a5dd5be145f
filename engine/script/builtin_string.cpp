// String: String objects and the methods on byte strings; lengths, indexes and character
// codes count bytes.
#include <cstdlib>
#include <cstring>

#include "engine/script/builtin_array.h"
#include "engine/script/builtins.h"
#include "engine/script/interpreter.h"

namespace {

// Gives scripts the String constructor, the string methods and String.fromCharCode as native
// functions. A method borrows its receiver's bytes through valueTextOf, converts its arguments
// with the shared number and text helpers, and puts a newly allocated text, a number or an array
// in result, so the receiver's bytes stay unchanged. Returning true reports that result holds a
// value; returning false yields undefined. The tables at the end tie script names to these
// functions, and kStringClass hands them over for registration.
bool stringConstruct(ActionInterpreter& c, const AsValue&, int argc, AsValue* args,
                     AsValue& result) {
    char* text = nullptr;
    if (argc == 0) text = copyText("");
    else if (args[0].tag == kTagString) text = copyText(args[0].text);
    else if (args[0].tag == kTagNaN) text = copyText("NaN");
    else text = toText(args[0], c.version);
    AsObject* object = makeInstance(c, kTagStringObject, kTagStringClass);
    // The text belongs to this function until makeStringOwned takes it below, so it has to be
    // freed here when no instance was made.
    if (!object) {
        freeText(text);
        return false;
    }
    object->payload.inner = makeStringOwned(text);
    // The length is a plain property worked out once, here: "abc" stores 3. A text that could not
    // be allocated counts as 0.
    setOwnProperty(c.objects, object, "length", makeInteger(text ? int32_t(std::strlen(text)) : 0));
    return yieldValue(result, makeObjectValue(kTagStringObject, object));
}

int32_t textLength(const char* text) { return text ? int32_t(std::strlen(text)) : 0; }

// The text of an argument for searching and joining: a String object's text, or toText.
char* argumentText(ActionInterpreter& c, const AsValue& v) {
    // Either way the caller owns the returned text and must free it.
    if (v.tag == kTagStringObject) return copyText(valueTextOf(v));
    return toText(v, c.version);
}

bool stringCharAt(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
                  AsValue& result) {
    const char* text = valueTextOf(self);
    if (!text) return false;
    // Rounds a fractional index, so 1.75 reads byte 2; a missing or unparsable index reads byte 0.
    int32_t i = roundedOrZero(numberArgument(c, argc, args, 0));
    if (i < 0 || i >= textLength(text)) return yieldText(c, result, "");
    return yieldTextRange(c, result, text + i, 1);
}

bool stringCharCodeAt(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
                      AsValue& result) {
    const char* text = valueTextOf(self);
    if (!text) return false;
    // Truncates where charAt rounds: 1.75 reads byte 1 here.
    int32_t i = truncatedOrZero(numberArgument(c, argc, args, 0));
    if (i < 0 || i > textLength(text)) return yieldText(c, result, "NaN");
    // The cast keeps bytes above 127 positive where char is signed: 0xE9 yields 233. An index
    // equal to the length reads the terminating zero and yields 0.
    return yieldValue(result, makeInteger(uint8_t(text[i])));
}

bool stringConcat(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
                  AsValue& result) {
    const char* text = valueTextOf(self);
    if (!text) return false;
    char* joined = copyText(text);
    // Each round builds a longer text and only then frees the old one, which concatTexts still
    // reads. A failed join leaves joined null, which ends the loop and is reported below; a piece
    // that is null is left out.
    for (int i = 0; i < argc && joined; ++i) {
        char* piece = argumentText(c, args[i]);
        if (piece) {
            char* longer = concatTexts(joined, piece);
            freeText(joined);
            joined = longer;
        }
        freeText(piece);
    }
    if (!joined) noteOutOfMemory(c);
    return yieldValue(result, makeStringOwned(joined));
}

// Where needle occurs in text at or after from (or at or before it, searching backwards).
int32_t findText(const char* text, int32_t length, const char* needle, int32_t from, bool backwards) {
    int32_t n = textLength(needle);
    // Also keeps length - n from going negative in the bounds below.
    if (n > length) return -1;
    if (backwards) {
        // The last place where the whole needle fits; starting later would compare bytes past the
        // end. For "an" in "banana" from 5, the search starts at 4 and finds 3.
        if (from > length - n) from = length - n;
        for (int32_t p = from; p >= 0; --p)
            if (std::memcmp(text + p, needle, size_t(n)) == 0) return p;
        return -1;
    }
    for (int32_t p = from; p <= length - n; ++p)
        if (std::memcmp(text + p, needle, size_t(n)) == 0) return p;
    return -1;
}

bool searchText(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
                AsValue& result, bool backwards) {
    const char* text = valueTextOf(self);
    if (!text) return false;
    int32_t length = textLength(text);
    int32_t from = backwards ? length - 1 : 0;
    // An explicit start that is no number becomes 0 in both directions, so a backward search then
    // tests position 0 alone.
    if (argc > 1) from = roundedOrZero(numberArgument(c, argc, args, 1));
    if (from > length - 1) from = length - 1;
    // Must follow the upper bound: for an empty text that bound is -1, and this brings it back to
    // 0. A start beyond the end has already moved to the last byte, so "abc".indexOf("c", 10)
    // finds 2.
    if (from < 0) from = 0;
    // Without a needle argument the answer is -1; the needle is a copy, freed after the search.
    char* needle = argc > 0 ? argumentText(c, args[0]) : nullptr;
    int32_t at = needle ? findText(text, length, needle, from, backwards) : -1;
    freeText(needle);
    return yieldValue(result, makeInteger(at));
}

bool stringIndexOf(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
                   AsValue& result) {
    return searchText(c, self, argc, args, result, false);
}

bool stringLastIndexOf(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
                       AsValue& result) {
    return searchText(c, self, argc, args, result, true);
}

bool stringSlice(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
                 AsValue& result) {
    const char* text = valueTextOf(self);
    if (!text) return false;
    int32_t length = textLength(text);
    // Both ends come back within 0 to length, negative ones counted from the end:
    // "hello".slice(-3, -1) takes bytes 2 to 4 and gives "ll".
    int32_t start = slicePosition(numberArgument(c, argc, args, 0), length);
    int32_t end = argc > 1 ? slicePosition(numberArgument(c, argc, args, 1), length) : length;
    if (start >= end) return false;
    return yieldTextRange(c, result, text + start, size_t(end - start));
}

bool stringSplit(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
                 AsValue& result) {
    const char* text = valueTextOf(self);
    if (!text) return false;
    int32_t limit = INT32_MAX;
    if (argc > 1) {
        limit = roundedOrZero(numberArgument(c, argc, args, 1));
        if (limit < 0) limit = 0;
    }
    char* separator = argc > 0 ? argumentText(c, args[0]) : nullptr;
    AsObject* array = makeArray(c);
    if (!array) {
        freeText(separator);
        return false;
    }
    int32_t pieces = 0;
    // Only a one-byte separator cuts; with a missing, empty or longer one the whole text becomes
    // the single piece. The check also means separator[0] is not zero, which strchr would find at
    // the terminator, sending from past the end.
    bool cut = separator && textLength(separator) == 1;
    const char* from = text;
    // Text beyond the limit is dropped: "a,b,c" with limit 2 gives "a" and "b", and limit 0 gives
    // an empty array. Adjacent and trailing separators produce empty pieces, so "a,," gives three.
    while (pieces < limit) {
        const char* stop = cut ? std::strchr(from, separator[0]) : nullptr;
        size_t n = stop ? size_t(stop - from) : std::strlen(from);
        char* piece = copyTextRange(from, n);
        if (!piece || !appendElement(c, array, pieces, makeStringOwned(piece))) {
            noteOutOfMemory(c);
            break;
        }
        // Counted only after the append succeeded, so the length set below matches the stored
        // elements even when memory runs out midway.
        ++pieces;
        if (!stop) break;
        from = stop + 1;
    }
    freeText(separator);
    setArrayLength(c, array, pieces);
    return yieldValue(result, makeObjectValue(kTagArray, array));
}

bool stringSubstr(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
                  AsValue& result) {
    if (argc == 0) return false;
    const char* text = valueTextOf(self);
    if (!text) return yieldText(c, result, "");
    int32_t length = textLength(text);
    int64_t start = truncatedOrZero(numberArgument(c, argc, args, 0));
    // A negative start counts from the end and stops at 0: "hello".substr(-3, 2) starts at 2 and
    // gives "ll".
    if (start < 0) start += length;
    if (start < 0) start = 0;
    if (start > length) start = length;
    int64_t count = length - start;
    if (argc > 1) {
        int32_t wanted = 0;
        // A count that is given but is no number, or is below 1, selects nothing; leaving it out
        // takes the rest of the text.
        if (!truncatedWhole(numberArgument(c, argc, args, 1), wanted) || wanted < 1)
            return yieldText(c, result, "");
        if (wanted < count) count = wanted;
    }
    return yieldTextRange(c, result, text + start, size_t(count));
}

bool stringSubstring(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
                     AsValue& result) {
    if (argc == 0) return false;
    const char* text = valueTextOf(self);
    if (!text) return yieldText(c, result, " ");
    int32_t length = textLength(text);
    int32_t start = 0;
    // start stays 0 when the argument is no number, so the flag is needed to tell that from a real
    // 0.
    bool startIsNumber = truncatedWhole(numberArgument(c, argc, args, 0), start);
    if (argc < 2) {
        if (start <= 0) return yieldText(c, result, text);
        if (start > length) return yieldText(c, result, "");
        // A start equal to the length points at the terminator and gives an empty text.
        return yieldText(c, result, text + start);
    }
    int32_t end = 0;
    bool endIsNumber = truncatedWhole(numberArgument(c, argc, args, 1), end);
    if (!startIsNumber && (!endIsNumber || end < 1)) return yieldText(c, result, " ");
    if (end < 0) end = 0;
    // Reversed ends are swapped: "hello".substring(4, 1) gives "ell". The end was raised to 0
    // first, so (3, -2) becomes 0 to 3 and gives "hel".
    if (end < start) {
        int32_t t = start;
        start = end;
        end = t;
    }
    if (start < 0) start = 0;
    if (end > length) end = length;
    // Also catches a start beyond the text, where end - start would be negative and turn into a
    // huge size_t.
    if (start >= end) return yieldText(c, result, "");
    return yieldTextRange(c, result, text + start, size_t(end - start));
}

bool changeCase(ActionInterpreter& c, const AsValue& self, AsValue& result, bool upper) {
    if (!isTextValue(self)) return false;
    const char* text = valueTextOf(self);
    if (!text) return yieldText(c, result, " ");
    // Case changes keep the byte count, so the copy can be edited in place.
    char* out = copyText(text);
    if (!out) {
        noteOutOfMemory(c);
        return yieldValue(result, makeStringOwned(nullptr));
    }
    for (char* p = out; *p; ++p) {
        // Upper and lower case lie 32 apart in ASCII: 97 ('a') becomes 65 ('A'). Bytes outside the
        // ASCII letters stay as they are.
        if (upper && *p >= 'a' && *p <= 'z') *p = char(*p - 32);
        if (!upper && *p >= 'A' && *p <= 'Z') *p = char(*p + 32);
    }
    return yieldValue(result, makeStringOwned(out));
}

bool stringToLowerCase(ActionInterpreter& c, const AsValue& self, int, AsValue*, AsValue& result) {
    return changeCase(c, self, result, false);
}

bool stringToUpperCase(ActionInterpreter& c, const AsValue& self, int, AsValue*, AsValue& result) {
    return changeCase(c, self, result, true);
}

bool stringFromCharCode(ActionInterpreter& c, const AsValue&, int argc, AsValue* args,
                        AsValue& result) {
    if (argc == 0) return yieldValue(result, makeStringOwned(nullptr));
    // One byte per argument: the stack bounds the count.
    char* out = static_cast<char*>(std::malloc(size_t(argc) + 1));
    if (!out) {
        noteOutOfMemory(c);
        return yieldValue(result, makeStringOwned(nullptr));
    }
    int32_t n = 0;
    for (; n < argc; ++n) {
        int32_t code = 0;
        // The first argument that is no number ends the text; the characters before it are kept.
        if (!roundedWhole(numberArgument(c, argc, args, n), code)) break;
        // Only the low byte survives, so 321 gives 65, "A". A code of 0 or 256 writes a zero byte,
        // which ends the text there.
        out[n] = char(uint8_t(code));
    }
    out[n] = 0;
    return yieldValue(result, makeStringOwned(out));
}

constexpr BuiltinMethod kMethods[] = {
    {"charAt", stringCharAt},       {"charCodeAt", stringCharCodeAt},
    {"concat", stringConcat},       {"indexOf", stringIndexOf},
    {"lastIndexOf", stringLastIndexOf}, {"slice", stringSlice},
    {"split", stringSplit},         {"substr", stringSubstr},
    {"substring", stringSubstring}, {"toLowerCase", stringToLowerCase},
    {"toUpperCase", stringToUpperCase},
};

constexpr BuiltinMethod kFunctions[] = {
    {"fromCharCode", stringFromCharCode},
};

}  // namespace

// The method count follows kMethods, but the function count is a literal and must change along
// with kFunctions.
const BuiltinClass kStringClass{kTagStringClass, stringConstruct, true, kMethods,
                                int32_t(sizeof(kMethods) / sizeof(kMethods[0])), kFunctions, 1};
