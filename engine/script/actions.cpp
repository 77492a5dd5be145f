// Dispatch of one action by code, with the stack, arithmetic, comparison and text actions.
#include "engine/script/actions.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/timeline.h"
#include "engine/core/work_meter.h"

#include "engine/script/actions_services.h"
#include "engine/script/clip.h"
#include "engine/script/path.h"

// ---- shared helpers ----

namespace {

// Adapts one of the bounded readers (readU8, readU16, readString) to a step. The bound is s.next,
// so a handler must read its operands before it moves s.next, as actionDefineFunction does when it
// skips a function body.
template <typename Operand>
bool readOrEndList(ActionStep& s, uint32_t* at, Operand* out,
                   bool (*read)(const ActionReader&, uint32_t*, uint32_t, Operand*)) {
    // The reader moves *at only on success, so consecutive calls walk through the payload one
    // operand at a time.
    if (read(s.reader, at, s.next, out)) return true;
    s.endList = true;
    return false;
}

}  // namespace

bool readOperand(ActionStep& s, uint32_t* at, uint8_t* out) {
    return readOrEndList(s, at, out, readU8);
}

bool readOperand(ActionStep& s, uint32_t* at, uint16_t* out) {
    return readOrEndList(s, at, out, readU16);
}

bool readOperand(ActionStep& s, uint32_t* at, const char** out) {
    return readOrEndList(s, at, out, readString);
}

// Text is not converted: a count given as the string "2" yields 0. A negative integer passes
// through unchanged and popArguments turns it into 0.
int32_t argumentCount(const AsValue& v) {
    if (v.tag == kTagInteger) return v.number;
    if (v.tag == kTagFixed) return roundFixed(v.number);
    return 0;
}

// Null comes back both for zero arguments and when the array cannot be allocated; *argc is 0 in
// both cases, so callers can loop over *argc without testing the pointer. With in-place storage
// the caller must compare the result with inPlace before freeing, since only a different pointer
// is a heap array.
AsValue* popArguments(ActionInterpreter& context, int32_t count, int32_t* argc, AsValue* inPlace,
                      int32_t inPlaceCount) {
    // A count comes from the stack: never more than the values actually there.
    int32_t available = stackCount(context);
    if (count < 0) count = 0;
    // With 3 values on the stack and a count of 5, three arguments are popped and three units
    // charged. Clamping before the charge and the allocation keeps a huge count from costing
    // anything beyond the real stack.
    if (count > available) count = available;
    *argc = 0;
    if (count == 0) return nullptr;
    // Each argument popped counts as an action: a call with thousands of them costs so much.
    chargeUnits(uint64_t(count));
    // The default inPlaceCount of 0 sends every non-empty list to the heap, because count is at
    // least 1 here.
    AsValue* args = count <= inPlaceCount
                        ? inPlace
                        : static_cast<AsValue*>(std::calloc(size_t(count), sizeof(AsValue)));
    if (!args) {
        noteOutOfMemory(context);
        // The arguments are still taken off, so the stack ends at the same height as after a
        // successful pop and the caller's result lands in the right place.
        for (int32_t i = 0; i < count; ++i) {
            AsValue v = popValue(context);
            dropValue(context, v);
        }
        return nullptr;
    }
    // The top of the stack becomes args[0], so a script pushes its last argument first and the
    // count on top of them all.
    for (int32_t i = 0; i < count; ++i) args[i] = popValue(context);
    *argc = count;
    return args;
}

// Passes no in-place array, so a non-null result is a heap array and can go straight to
// freeArguments.
AsValue* popCountedArguments(ActionInterpreter& context, int32_t* argc) {
    AsValue countValue = popValue(context);
    int32_t count = argumentCount(countValue);
    dropValue(context, countValue);
    return popArguments(context, count, argc);
}

// Ends with std::free, so args must be the array popArguments allocated, never a caller's in-place
// one. argc must be the count that came with it, since each of those values still holds what it
// was popped with.
void freeArguments(ActionInterpreter& context, AsValue* args, int32_t argc) {
    if (!args) return;
    for (int32_t i = 0; i < argc; ++i) dropValue(context, args[i]);
    std::free(args);
}

// The returned text belongs to the caller, who releases it with freeText; it may be null. A String
// object whose inner value is not a string gives null instead of falling back to toText.
char* valueText(ActionInterpreter& context, const AsValue& v) {
    if (v.tag == kTagStringObject) {
        AsValue inner = v.object ? v.object->payload.inner : AsValue{};
        return inner.tag == kTagString ? copyText(inner.text) : nullptr;
    }
    return toText(v, context.version);
}

// The stored value stays with its variable; the result is a separate value for the caller to push
// or drop.
AsValue readStoredValue(ActionInterpreter& context, const AsValue& stored, AsObject* clip) {
    if (stored.tag == kTagClipProperty) {
        // Such an entry holds only a property number in stored.number, so the value is read from
        // the clip each time. Without a live clip, or when the property cannot be read, the result
        // is undefined.
        AsValue out;
        if (clip && clipNode(clip) && getClipProperty(context, clip, stored.number, out))
            return out;
        return makeUndefined();
    }
    // A variable can still hold a clip object after its instance has gone; clipNode tells the two
    // states apart.
    if (stored.tag == kTagClip && !clipNode(stored.object)) return makeUndefined();
    bool ok = true;
    AsValue copy = shareValue(stored, &ok);
    if (!ok) {
        noteOutOfMemory(context);
        return makeUndefined();
    }
    return copy;
}

// The result is a bare pointer for which no reference is taken here, so v must not be dropped
// before the caller has finished with the clip, or has retained it. A clip value is returned
// without checking that its instance still exists, while a path must resolve to an object of clip
// kind.
AsObject* clipFromValue(ActionInterpreter& context, const AsValue& v, AsObject* start) {
    if (v.tag == kTagClip) return v.object;
    if (v.tag != kTagString && v.tag != kTagStringObject) return nullptr;
    char* text = valueText(context, v);
    AsObject* found = text ? resolvePath(context.root, start, text) : nullptr;
    freeText(text);
    return found && found->kind == kTagClip ? found : nullptr;
}

// On failure *out is left untouched. Empty text, a lone sign, "1.5" and "12a" all fail; "-12"
// gives -12 and "007" gives 7.
bool parseStrictInteger(const char* text, int32_t* out) {
    if (!text) return false;
    const char* p = text;
    bool neg = false;
    if (*p == '-' || *p == '+') neg = (*p++ == '-');
    if (*p < '0' || *p > '9') return false;
    // Accumulating in an unsigned type keeps overflow defined and lets the most negative value
    // through: "-2147483648" builds 2147483648, and negating that as unsigned gives the bits of
    // INT32_MIN.
    uint32_t n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + uint32_t(*p++ - '0');
    if (*p) return false;
    *out = neg ? int32_t(0u - n) : int32_t(n);
    return true;
}

// ---- simple actions ----

namespace {

using BinaryRule = AsValue (*)(const AsValue&, const AsValue&, int);

// The rule gets the top of the stack first: after pushing 7 and then 2, a is 2 and b is 7. Rules
// where order matters, such as subtraction, division and less-than, rely on this.
void binary(ActionStep& s, BinaryRule rule) {
    ActionInterpreter& c = s.context;
    AsValue a = popValue(c);
    AsValue b = popValue(c);
    AsValue result = rule(a, b, c.version);
    // The operands are dropped only after the rule has run, because it may read text or objects
    // that they keep alive.
    dropValue(c, a);
    dropValue(c, b);
    pushValue(c, result);
}

// Same operand order and lifetime as binary, with the operation chosen by a BitOp value instead of
// a function pointer.
void bitwise(ActionStep& s, BitOp op) {
    ActionInterpreter& c = s.context;
    AsValue a = popValue(c);
    AsValue b = popValue(c);
    AsValue result = bitOperation(op, a, b, c.version);
    dropValue(c, a);
    dropValue(c, b);
    pushValue(c, result);
}

// Gives strictEquals the signature binary expects; the script version plays no part in the result.
AsValue strictRule(const AsValue& a, const AsValue& b, int) { return strictEquals(a, b); }

void unary(ActionStep& s, AsValue (*rule)(const AsValue&, int)) {
    ActionInterpreter& c = s.context;
    AsValue v = popValue(c);
    AsValue result = rule(v, c.version);
    dropValue(c, v);
    pushValue(c, result);
}

// Index and count operands of StringExtract.
int32_t extractOperand(ActionInterpreter& c, const AsValue& v) {
    AsNumber n;
    switch (v.tag) {
    case kTagInteger: return v.number;
    case kTagFixed: return truncateFixed(v.number);
    case kTagNumberObject:
    case kTagString:
    case kTagStringObject: n = toNumber(v, c.version); break;
    default: return 0;
    }
    // Text that does not convert to a number ends up as 0, like the tags handled by the default
    // case.
    if (n.kind == NumberKind::integer) return n.value;
    if (n.kind == NumberKind::fixed) return truncateFixed(n.value);
    return 0;
}

void stringLength(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue v = popValue(c);
    size_t n = 0;
    // A plain string is measured where it lies, which saves a copy; other values need a temporary
    // text. The length counts bytes, not characters.
    if (v.tag == kTagString) {
        n = v.text ? std::strlen(v.text) : 0;
    } else {
        char* text = valueText(c, v);
        n = text ? std::strlen(text) : 0;
        freeText(text);
    }
    dropValue(c, v);
    pushValue(c, makeInteger(int32_t(n)));
}

// Pops the count, then the 1-based index, then the source text. For "hello" with index 2 and count
// 3, start is 1, available is 4 and take is 3, so the result is "ell".
void stringExtract(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue countValue = popValue(c);
    AsValue indexValue = popValue(c);
    AsValue source = popValue(c);
    int32_t count = extractOperand(c, countValue);
    int32_t index = extractOperand(c, indexValue);
    char* text = valueText(c, source);
    int64_t length = text ? int64_t(std::strlen(text)) : 0;
    if (index < 0) index = 0;
    char* result;
    // An index equal to the length still yields the last byte; only one beyond it gives empty
    // text.
    if (index > length || count == 0) {
        result = copyText("");
    } else {
        // Indices 0 and 1 both mean the first byte, and negative ones were raised to 0 above.
        int64_t start = index > 0 ? index - 1 : 0;
        int64_t available = length - start;
        // A negative count means everything from start to the end: "hello" with index 3 and count
        // -1 gives "llo".
        int64_t take = count < 0 ? available : int64_t(count);
        if (count >= 0 && take > length - index + 1) take = length - index + 1;
        if (take > available) take = available;
        if (take < 0) take = 0;
        result = copyTextRange(text ? text + start : "", size_t(take));
    }
    if (!result) noteOutOfMemory(c);
    freeText(text);
    dropValue(c, countValue);
    dropValue(c, indexValue);
    dropValue(c, source);
    pushValue(c, makeStringOwned(result));
}

void toInteger(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue v = popValue(c);
    int32_t n = 0;
    if (v.tag == kTagInteger) {
        n = v.number;
    } else if (v.tag == kTagFixed) {
        // The fraction is cut off here, whereas argumentCount and randomNumber round it.
        n = truncateFixed(v.number);
    } else {
        AsNumber num = toNumber(v, c.version);
        if (num.kind == NumberKind::integer) n = num.value;
        else if (num.kind == NumberKind::fixed) n = truncateFixed(num.value);
    }
    dropValue(c, v);
    pushValue(c, makeInteger(n));
}

void stringAdd(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue a = popValue(c);
    AsValue b = popValue(c);
    char* ta = valueText(c, a);
    char* tb = valueText(c, b);
    // b was pushed before a, so its text goes first and the joined text follows the order of
    // pushing.
    char* joined = concatTexts(tb, ta);
    if (!joined) noteOutOfMemory(c);
    freeText(ta);
    freeText(tb);
    dropValue(c, a);
    dropValue(c, b);
    pushValue(c, makeStringOwned(joined));
}

// A text result without text means the joined text could not be made (past the text limit
// or out of memory): the run ends as StringAdd's does.
void typedAdd(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue a = popValue(c);
    AsValue b = popValue(c);
    AsValue result = add2(a, b, c.version);
    if (result.tag == kTagString && !result.text) noteOutOfMemory(c);
    dropValue(c, a);
    dropValue(c, b);
    pushValue(c, result);
}

void trace(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue v = popValue(c);
    // The value is popped whether or not a sink is set, so the stack does not depend on tracing.
    // The text is freed right after the call, so a sink that wants to keep it must copy it.
    if (c.traceSink) {
        char* text = toText(v, c.version);
        c.traceSink(c.traceOwner, text ? text : "");
        freeText(text);
    }
    dropValue(c, v);
}

void randomNumber(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue v = popValue(c);
    AsNumber n = toNumber(v, c.version);
    dropValue(c, v);
    int32_t max = 0;
    if (n.kind == NumberKind::integer) max = n.value;
    else if (n.kind == NumberKind::fixed) max = roundFixed(n.value);
    int32_t result = 0;
    // A limit of 10 gives 0 to 9. A limit of 0 or less, or one that is not a number, gives 0 and
    // does not advance the random sequence.
    if (max > 0) result = int32_t((nextRandom(c) & 0x7FFFFFFFu) % uint32_t(max));
    pushValue(c, makeInteger(result));
}

void charToAscii(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue v = popValue(c);
    char* text = toText(v, c.version);
    // Reading through uint8_t keeps high bytes positive: 0xE9 gives 233, not -23. Empty text gives
    // 0 from its terminator.
    int32_t code = text ? int32_t(uint8_t(text[0])) : 0;
    freeText(text);
    dropValue(c, v);
    pushValue(c, makeInteger(code));
}

void asciiToChar(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue v = popValue(c);
    AsNumber n = toNumber(v, c.version);
    dropValue(c, v);
    char byte[2] = {0, 0};
    // Only the low byte counts: 321 becomes 65, which is "A". A low byte of 0, like a value that
    // is not a number, leaves just the terminator and so gives empty text.
    if (n.kind == NumberKind::integer) byte[0] = char(n.value & 0xFF);
    else if (n.kind == NumberKind::fixed) byte[0] = char(roundFixed(n.value) & 0xFF);
    char* text = copyText(byte);
    if (!text) noteOutOfMemory(c);
    pushValue(c, makeStringOwned(text));
}

void typeOfAction(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue v = popValue(c);
    // The pushed string owns its text, so the type name is copied first.
    char* text = copyText(typeOf(v));
    dropValue(c, v);
    if (!text) noteOutOfMemory(c);
    pushValue(c, makeStringOwned(text));
}

void targetPathAction(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue v = popValue(c);
    // A value that is not a clip, or a clip without a path, leaves this default value as the
    // result, so exactly one value replaces the one popped.
    AsValue result;
    if (v.tag == kTagClip) {
        char* path = targetPath(v.object);
        if (path) result = makeStringOwned(path);
    }
    dropValue(c, v);
    pushValue(c, result);
}

void enumerate(ActionStep& s) {
    AsValue v = popValue(s.context);
    dropValue(s.context, v);
    pushValue(s.context, makeUndefined());
}

void toNumberAction(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue v = popValue(c);
    AsNumber n = toNumber(v, c.version);
    dropValue(c, v);
    if (n.kind == NumberKind::integer) pushValue(c, makeInteger(n.value));
    else if (n.kind == NumberKind::fixed) pushValue(c, makeFixed(n.value));
    else pushValue(c, makeNaN());
}

void toStringAction(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue v = popValue(c);
    if (v.tag == kTagString) {
        // The popped reference goes straight back to the stack, so this path must not drop v as
        // the one below does.
        pushHeld(c, v);
        return;
    }
    char* text = valueText(c, v);
    dropValue(c, v);
    pushValue(c, makeStringOwned(text));
}

void pushDuplicate(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue* top = topValue(c);
    // On an empty stack this pushes undefined, so the stack grows by one value either way.
    pushHeld(c, top ? holdCopy(c, *top) : makeUndefined());
}

void stackSwap(ActionStep& s) {
    ValueStack& st = s.context.stack;
    // top is the index of the highest value, so below 1 there are fewer than two values and the
    // stack stays as it is.
    if (st.top < 1) return;
    // The values trade slots together with the references they hold, so nothing is retained or
    // dropped.
    AsValue t = st.values[st.top];
    st.values[st.top] = st.values[st.top - 1];
    st.values[st.top - 1] = t;
}

void popAction(ActionStep& s) {
    AsValue v = popValue(s.context);
    dropValue(s.context, v);
}

void fsCommand2(ActionStep& s) {
    ActionInterpreter& c = s.context;
    int32_t argc = 0;
    AsValue* args = popCountedArguments(c, &argc);
    AsValue result = makeInteger(-1);
    // A command that reports failure may already have written to result; that value is dropped
    // before -1 replaces it.
    if (!runFsCommand2(c, s.clip, argc, args, result)) {
        dropValue(c, result);
        result = makeInteger(-1);
    }
    // The arguments stay alive until the command has finished, and they are freed before its
    // result is pushed.
    freeArguments(c, args, argc);
    pushValue(c, result);
}

}  // namespace

// Runs the one action whose header is already in s.record. Handlers report back through the step:
// endList for a truncated operand, next for where reading goes on, pushedFrame for an entered
// function and returned for a return. Codes below 0x80 have no payload and work from the stack
// alone, while those from 0x80 up carry a sized payload.
void runAction(ActionStep& s) {
    ActionInterpreter& c = s.context;
    switch (s.record.code) {
    case 0x04: actionFrameStep(s, 1); break;
    case 0x05: actionFrameStep(s, -1); break;
    // The step may have no timeline, in which case play and stop do nothing.
    case 0x06: if (s.timeline) play(*s.timeline); break;
    case 0x07: if (s.timeline) stop(*s.timeline); break;
    case 0x09: stopAllSounds(c); break;
    case 0x0A: binary(s, addNumeric); break;
    case 0x0B: binary(s, subtractNumeric); break;
    case 0x0C: binary(s, multiplyNumeric); break;
    case 0x0D: binary(s, divideNumeric); break;
    case 0x0E: binary(s, equalsNumeric); break;
    case 0x0F: binary(s, lessNumeric); break;
    case 0x10: binary(s, andNumeric); break;
    case 0x11: binary(s, orNumeric); break;
    case 0x12: unary(s, notValue); break;
    case 0x13: binary(s, stringEquals); break;
    case 0x14: stringLength(s); break;
    case 0x15: stringExtract(s); break;
    case 0x17: popAction(s); break;
    case 0x18: toInteger(s); break;
    case 0x1C: actionGetVariable(s); break;
    case 0x1D: actionSetVariable(s); break;
    case 0x20: actionSetTarget2(s); break;
    case 0x21: stringAdd(s); break;
    case 0x22: actionGetProperty(s); break;
    case 0x23: actionSetProperty(s); break;
    case 0x24: actionCloneSprite(s); break;
    case 0x25: actionRemoveSprite(s); break;
    case 0x26: trace(s); break;
    case 0x27: actionStartDrag(s); break;
    case 0x28: stopClipDrag(c); break;
    case 0x29: binary(s, stringLess); break;
    case 0x2D: fsCommand2(s); break;
    case 0x30: randomNumber(s); break;
    case 0x32: charToAscii(s); break;
    case 0x33: asciiToChar(s); break;
    case 0x34: pushValue(c, makeInteger(timeSinceStart(c))); break;
    case 0x35:
    case 0x36:
    case 0x37: break;
    case 0x3A: actionDelete(s); break;
    case 0x3B: actionDelete2(s); break;
    // The flag separates the two local definitions: true here for the form with a value, false for
    // 0x41.
    case 0x3C: actionDefineLocal(s, true); break;
    case 0x3D: actionCallFunction(s); break;
    case 0x3E: actionReturn(s); break;
    case 0x3F: binary(s, moduloNumeric); break;
    case 0x40: actionNewObject(s); break;
    case 0x41: actionDefineLocal(s, false); break;
    case 0x42: actionInitArray(s); break;
    case 0x43: actionInitObject(s); break;
    case 0x44: typeOfAction(s); break;
    case 0x45: targetPathAction(s); break;
    case 0x46: enumerate(s); break;
    case 0x47: typedAdd(s); break;
    case 0x48: binary(s, less2); break;
    case 0x49: binary(s, equals2); break;
    case 0x4A: toNumberAction(s); break;
    case 0x4B: toStringAction(s); break;
    case 0x4C: pushDuplicate(s); break;
    case 0x4D: stackSwap(s); break;
    case 0x4E: actionGetMember(s); break;
    case 0x4F: actionSetMember(s); break;
    case 0x50: unary(s, incrementValue); break;
    case 0x51: unary(s, decrementValue); break;
    case 0x52: actionCallMethod(s); break;
    case 0x60: bitwise(s, BitOp::bitAnd); break;
    case 0x61: bitwise(s, BitOp::bitOr); break;
    case 0x62: bitwise(s, BitOp::bitXor); break;
    case 0x63: bitwise(s, BitOp::leftShift); break;
    case 0x64: bitwise(s, BitOp::rightShift); break;
    case 0x65: bitwise(s, BitOp::unsignedRightShift); break;
    case 0x66: binary(s, strictRule); break;
    case 0x81: actionGotoFrame(s); break;
    case 0x83: actionGetUrl(s); break;
    case 0x87: actionStoreRegister(s); break;
    case 0x88: actionConstantPool(s); break;
    case 0x8A: actionWaitForFrame(s); break;
    case 0x8B: actionSetTarget(s); break;
    case 0x8C: actionGoToLabel(s); break;
    case 0x8D: actionWaitForFrame2(s); break;
    case 0x94: actionWith(s); break;
    case 0x96: actionPush(s); break;
    case 0x99: actionJump(s); break;
    case 0x9A: actionGetUrl2(s); break;
    case 0x9B: actionDefineFunction(s); break;
    case 0x9D: actionIf(s); break;
    case 0x9E: actionCall(s); break;
    case 0x9F: actionGotoFrame2(s); break;
    default: break;  // skipped with its length; operands stay on the stack
    }
}
