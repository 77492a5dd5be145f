// Conversions and results shared by the native methods of the built-in classes.
#include "engine/script/actions_services.h"
#include "engine/script/builtins.h"
#include "engine/script/interpreter.h"

// Turns script values into the numbers, positions and texts that native methods work with, and
// wraps their text results. Numbers go through toNumber first and are then rounded or truncated;
// text results are copied, so the result slot owns its bytes.
AsNumber numberArgument(ActionInterpreter& context, int argc, const AsValue* args, int i) {
    if (i >= argc || !args) return AsNumber{};
    return toNumber(args[i], context.version);
}

// On false, out is left untouched, so callers set their own default beforehand.
bool roundedWhole(AsNumber n, int32_t& out) {
    if (n.kind == NumberKind::integer) out = n.value;
    else if (n.kind == NumberKind::fixed) out = roundFixed(n.value);
    else return false;
    return true;
}

bool truncatedWhole(AsNumber n, int32_t& out) {
    if (n.kind == NumberKind::integer) out = n.value;
    else if (n.kind == NumberKind::fixed) out = truncateFixed(n.value);
    else return false;
    return true;
}

int32_t roundedOrZero(AsNumber n) {
    int32_t v = 0;
    return roundedWhole(n, v) ? v : 0;
}

int32_t truncatedOrZero(AsNumber n) {
    int32_t v = 0;
    return truncatedWhole(n, v) ? v : 0;
}

int32_t slicePosition(AsNumber n, int32_t length) {
    int64_t v = roundedOrZero(n);
    // The length is added once, then both bounds apply: with length 5, -2 gives 3, -9 gives 0 and
    // 12 gives 5.
    if (v < 0) v += length;
    if (v < 0) v = 0;
    if (v > length) v = length;
    return int32_t(v);
}

// The pointer is borrowed from v and must not be freed. Null can also mean a string without text;
// isTextValue tells the two apart.
const char* valueTextOf(const AsValue& v) {
    if (v.tag == kTagString) return v.text;
    if (v.tag == kTagStringObject && v.object && v.object->payload.inner.tag == kTagString)
        return v.object->payload.inner.text;
    return nullptr;
}

bool isTextValue(const AsValue& v) {
    return v.tag == kTagString || (v.tag == kTagStringObject && v.object);
}

bool yieldText(ActionInterpreter& context, AsValue& result, const char* text) {
    char* copy = copyText(text);
    // A null text yields a string without text and is not reported as a memory failure.
    if (text && !copy) noteOutOfMemory(context);
    result = makeStringOwned(copy);
    return true;
}

bool yieldTextRange(ActionInterpreter& context, AsValue& result, const char* text, size_t n) {
    char* copy = copyTextRange(text ? text : "", n);
    if (!copy) noteOutOfMemory(context);
    result = makeStringOwned(copy);
    return true;
}

int32_t boundedRandom(ActionInterpreter& context) {
    // The mask clears the sign bit and the remainder turns 0x7FFFFFFF into 0, so results run from
    // 0 to 0x7FFFFFFE.
    return int32_t((nextRandom(context) & 0x7FFFFFFFu) % 0x7FFFFFFFu);
}
