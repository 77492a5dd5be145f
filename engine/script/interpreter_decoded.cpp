// The loop over a decoded action list. It keeps every rule of the byte loop (runEntryBytes):
// the same budget, the same checks before an action, the same results. What it saves is the
// work those checks repeat: while the frame is in its ordinary state (its clip on stage, no
// tellTarget without a target, nothing to skip, no failure) an action that cannot change that
// state leaves it, and an action that makes no text and charges no work leaves the budget's
// slack exact, so only a counter is taken per action.
#include <cstring>

#include "engine/core/work_meter.h"
#include "engine/graphics/geometry.h"
#include "engine/script/actions.h"
#include "engine/script/clip.h"
#include "engine/script/scope.h"

namespace {

// The frame runs its actions without skipping any and nothing has failed. The action clip and
// its timeline are taken for the step.
bool ordinaryState(ActionInterpreter& c, CallFrame& frame, ActionStep& step) {
    AsObject* clip = actionClip(frame);
    step.clip = clip;
    step.timeline = clip ? clipTimeline(clip) : nullptr;
    return clip && clipNode(frame.timelineClip) &&
           !(frame.kind == FrameKind::tellTarget && !frame.target) && frame.skipCount == 0 &&
           !c.aborted && !c.runCut;
}

bool isInfinity(int32_t n) { return n == kPlusInfinity || n == kMinusInfinity; }

int32_t wrappingAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrappingSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t wrappingMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
int32_t toFixed(int32_t n) { return int32_t(uint32_t(n) << 16); }

bool isNumberTag(uint32_t tag) { return tag == kTagInteger || tag == kTagFixed; }

// The numeric operations on two integers or two fixed values, as the value rules give them:
// b is the left operand (left on the stack for the result), a the right. False when the
// operands are of other kinds (the action function then runs).
bool fastAdd2(AsValue& b, const AsValue& a) {
    if (a.tag != b.tag || !isNumberTag(a.tag)) return false;
    // An infinite operand is the result, with its own tag (both tags are equal here).
    if (isInfinity(a.number)) b.number = a.number;
    else if (!isInfinity(b.number)) b.number = wrappingAdd(b.number, a.number);
    return true;
}

bool fastAdditive(AsValue& b, const AsValue& a, bool subtract) {
    if (a.tag != b.tag || !isNumberTag(a.tag)) return false;
    // An infinite operand gives itself as an integer.
    if (isInfinity(a.number)) b = makeInteger(a.number);
    else if (isInfinity(b.number)) b = makeInteger(b.number);
    else b.number = subtract ? wrappingSub(b.number, a.number) : wrappingAdd(b.number, a.number);
    return true;
}

bool fastMultiply(AsValue& b, const AsValue& a) {
    if (a.tag != b.tag || !isNumberTag(a.tag)) return false;
    // A zero or infinite operand gives itself as an integer.
    if (a.number == 0 || isInfinity(a.number)) b = makeInteger(a.number);
    else if (b.number == 0 || isInfinity(b.number)) b = makeInteger(b.number);
    else if (a.tag == kTagInteger) b.number = wrappingMul(b.number, a.number);
    else b.number = FixedMul(b.number, a.number);
    return true;
}

bool fastLess2(AsValue& b, const AsValue& a) {
    if (!isNumberTag(a.tag) || !isNumberTag(b.tag)) return false;
    int32_t x = a.number, y = b.number;
    bool less;
    if (y == kPlusInfinity) less = false;
    else if (x == kPlusInfinity) less = true;
    else if (x == kMinusInfinity) less = false;
    else if (y == kMinusInfinity) less = true;
    else {
        if (a.tag != b.tag) {
            if (a.tag == kTagInteger) x = toFixed(x);
            else y = toFixed(y);
        }
        less = y < x;
    }
    b = makeBoolean(less);
    return true;
}

bool fastEquals2(AsValue& b, const AsValue& a) {
    if (a.tag != b.tag || (a.tag != kTagInteger && a.tag != kTagFixed && a.tag != kTagBoolean))
        return false;
    b = makeBoolean(a.number == b.number);
    return true;
}

bool fastStep(AsValue& v, int32_t sign) {
    if (v.tag == kTagInteger) v.number = wrappingAdd(v.number, sign);
    else if (v.tag == kTagFixed) v.number = wrappingAdd(v.number, sign * 65536);
    else return false;
    return true;
}

// Booleans, integers and fixed values; others are left to the action.
bool fastNot(AsValue& v) {
    if (v.tag != kTagBoolean && v.tag != kTagInteger && v.tag != kTagFixed) return false;
    v = makeBoolean(v.number == 0);
    return true;
}

bool fastTruth(const AsValue& v, bool* truth) {
    if (v.tag == kTagBoolean || v.tag == kTagInteger) *truth = v.number != 0;
    else if (v.tag == kTagFixed) *truth = roundFixed(v.number) != 0;
    else return false;
    return true;
}

}  // namespace

bool runDecodedEntry(ActionInterpreter& context, CallFrame& frame, uint32_t counter,
                     const DecodedList& list, uint32_t index) {
    ActionQueue* queue = frame.queue;
    ActionReader reader{list.start, list.length, 0};
    ActionStep step{context, frame, reader, ActionRecord{}};
    step.queue = queue;
    step.entryCounter = counter;
    ValueStack& st = context.stack;
    const DecodedAction* actions = list.actions;
    int64_t slack = budgetSlack(context);
    bool ordinary = ordinaryState(context, frame, step);
    uint32_t pc = index;
    for (;;) {
        const DecodedAction& a = actions[pc];
        if (a.op == DecodedOp::endOfList) {
            endOfList(context, frame);
            return false;
        }
        ++context.actionsThisRun;
        if (--slack < 0) {
            cutRun(context);
            return false;
        }
        if (a.op == DecodedOp::end) {
            endAction(context, frame);
            return false;
        }
        if (!ordinary) {
            // The checks of the byte loop, in its order.
            if (!clipNode(frame.timelineClip)) {
                if (a.code == 0x17) {
                    AsValue v = popValue(context);
                    dropValue(context, v);
                }
                return false;
            }
            if (a.op == DecodedOp::malformed) {
                endOfList(context, frame);
                return false;
            }
            bool skip = (frame.kind == FrameKind::tellTarget && !frame.target);
            if (!skip && frame.skipCount > 0) {
                --frame.skipCount;
                skip = true;
            }
            if (!skip && !actionClip(frame)) skip = true;
            if (skip) {
                // A skipped action goes on at its record's end, also a function definition.
                if (a.code == 0x9B) {
                    int32_t at = decodedIndexAt(list, a.next);
                    if (at < 0) return runEntryBytes(context, frame, counter, a.next);
                    pc = uint32_t(at);
                } else {
                    pc = a.nextIndex;
                }
                continue;
            }
            if (context.aborted || context.runCut) return false;
            ordinary = ordinaryState(context, frame, step);
        } else if (a.op == DecodedOp::malformed) {
            endOfList(context, frame);
            return false;
        }

        switch (a.op) {
        case DecodedOp::push: {
            bool exact = true;  // no text made, no object referenced
            const PushEntry* e = list.pushes + a.target;
            for (uint32_t i = 0; i < a.count; ++i) {
                AsValue v;
                switch (e[i].kind) {
                case PushKind::value: v = e[i].value; break;
                case PushKind::text: {
                    char* copy = copyText(e[i].text);
                    if (!copy) noteOutOfMemory(context);
                    v = copy ? makeStringOwned(copy) : makeUndefined();
                    exact = false;
                    break;
                }
                case PushKind::reg: {
                    const AsValue& r = context.registers[e[i].index];
                    if (r.tag == kTagString || isObjectTag(r.tag)) {
                        v = holdCopy(context, r);
                        exact = false;
                    } else {
                        v = r;
                    }
                    break;
                }
                case PushKind::constant:
                    v = poolConstant(context, queue, e[i].index);
                    exact = false;
                    break;
                }
                if (!pushHeld(context, v) || context.aborted) {
                    exact = false;
                    break;
                }
            }
            if (a.charge) {
                chargeUnits(a.charge);
                slack -= int64_t(a.charge);
            }
            if (context.aborted || context.runCut) return false;
            if (!exact) slack = budgetSlack(context);
            pc = a.nextIndex;
            continue;
        }
        case DecodedOp::constantPool: {
            // Every entry counts, as when the pool is made from the record.
            const DecodedPool& pool = list.pools[a.target];
            chargeUnits(pool.count);
            slack -= int64_t(pool.count);
            setConstantPool(*queue, retainConstantPool(pool.strings), pool.count);
            pc = a.nextIndex;
            continue;
        }
        case DecodedOp::pop:
            if (st.top >= 0 && !isObjectTag(st.values[st.top].tag)) {
                AsValue& v = st.values[st.top--];
                if (v.tag == kTagString) freeValueText(v);
                v = AsValue{};
                pc = a.nextIndex;
                continue;
            }
            break;
        case DecodedOp::jump: pc = a.target; continue;
        case DecodedOp::ifTrue:
            if (st.top >= 0) {
                bool truth = false;
                if (fastTruth(st.values[st.top], &truth)) {
                    st.values[st.top--] = AsValue{};
                    pc = truth ? a.target : a.nextIndex;
                    continue;
                }
            }
            break;
        case DecodedOp::storeRegister: {
            AsValue& r = context.registers[a.count];
            if (st.top >= 0 && isNumberTag(st.values[st.top].tag) && !isObjectTag(r.tag) &&
                r.tag != kTagString) {
                r = st.values[st.top];
                pc = a.nextIndex;
                continue;
            }
            break;
        }
        case DecodedOp::add:
        case DecodedOp::subtract:
        case DecodedOp::multiply:
        case DecodedOp::add2:
        case DecodedOp::less2:
        case DecodedOp::equals2:
            if (st.top >= 1) {
                AsValue& right = st.values[st.top];
                AsValue& left = st.values[st.top - 1];
                bool done = false;
                switch (a.op) {
                case DecodedOp::add: done = fastAdditive(left, right, false); break;
                case DecodedOp::subtract: done = fastAdditive(left, right, true); break;
                case DecodedOp::multiply: done = fastMultiply(left, right); break;
                case DecodedOp::add2: done = fastAdd2(left, right); break;
                case DecodedOp::less2: done = fastLess2(left, right); break;
                default: done = fastEquals2(left, right); break;
                }
                if (done) {
                    right = AsValue{};
                    --st.top;
                    pc = a.nextIndex;
                    continue;
                }
            }
            break;
        case DecodedOp::notValue:
        case DecodedOp::increment:
        case DecodedOp::decrement:
            if (st.top >= 0) {
                AsValue& v = st.values[st.top];
                bool done = a.op == DecodedOp::notValue ? fastNot(v)
                                                        : fastStep(v, a.op == DecodedOp::increment ? 1 : -1);
                if (done) {
                    pc = a.nextIndex;
                    continue;
                }
            }
            break;
        default: break;
        }

        // Through the action function, as the byte loop runs it.
        step.record = ActionRecord{a.code, a.payload, a.next};
        step.next = a.next;
        step.pushedFrame = false;
        step.returned = false;
        step.endList = false;
        runAction(step);
        if (step.endList) {
            endOfList(context, frame);
            return false;
        }
        if (step.pushedFrame) return true;
        if (step.returned || context.aborted || context.runCut) return false;
        slack = budgetSlack(context);
        if (a.op == DecodedOp::generic) ordinary = ordinaryState(context, frame, step);
        if (a.nextIndex < list.count && step.next == actions[a.nextIndex].offset) {
            pc = a.nextIndex;
        } else {
            int32_t at = decodedIndexAt(list, step.next);
            if (at < 0) return runEntryBytes(context, frame, counter, step.next);
            pc = uint32_t(at);
        }
    }
}
