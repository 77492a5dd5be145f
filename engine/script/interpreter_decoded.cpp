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
#include "engine/script/variable_shortcuts.h"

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

// Values made in the loop without a call.
AsValue scalar(uint32_t tag, int32_t n) {
    AsValue v;
    v.tag = tag;
    v.number = n;
    return v;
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
    if (isInfinity(a.number)) b = scalar(kTagInteger, a.number);
    else if (isInfinity(b.number)) b = scalar(kTagInteger, b.number);
    else b.number = subtract ? wrappingSub(b.number, a.number) : wrappingAdd(b.number, a.number);
    return true;
}

bool fastMultiply(AsValue& b, const AsValue& a) {
    if (a.tag != b.tag || !isNumberTag(a.tag)) return false;
    // A zero or infinite operand gives itself as an integer.
    if (a.number == 0 || isInfinity(a.number)) b = scalar(kTagInteger, a.number);
    else if (b.number == 0 || isInfinity(b.number)) b = scalar(kTagInteger, b.number);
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
    b = scalar(kTagBoolean, less);
    return true;
}

bool fastEquals2(AsValue& b, const AsValue& a) {
    if (a.tag != b.tag || (a.tag != kTagInteger && a.tag != kTagFixed && a.tag != kTagBoolean))
        return false;
    b = scalar(kTagBoolean, a.number == b.number);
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
    v = scalar(kTagBoolean, v.number == 0);
    return true;
}

bool fastTruth(const AsValue& v, bool* truth) {
    if (v.tag == kTagBoolean || v.tag == kTagInteger) *truth = v.number != 0;
    else if (v.tag == kTagFixed) *truth = roundFixed(v.number) != 0;
    else return false;
    return true;
}

// What the loop does after a step taken out of line.
enum class Then : uint8_t {
    run,        // run the action
    goTo,       // go on at the record index
    fromBytes,  // go on from the byte offset index, in the byte loop
    stop,       // the entry stops (no frame pushed)
    pushed,     // the entry stops: an action pushed a frame
};

struct After {
    Then then;
    uint32_t index = 0;
    bool ordinary = true;  // the frame's state after the step
};

// The checks the byte loop makes before an action while the frame is not in its ordinary
// state, in the byte loop's order; the action counted and within its budget.
[[gnu::noinline]] After frameChecks(ActionInterpreter& c, CallFrame& frame, ActionStep& step,
                                    const DecodedAction& a) {
    if (a.op == DecodedOp::end) return {Then::run, 0, false};
    if (!clipNode(frame.timelineClip)) {
        // The clip running this list was removed by one of its actions.
        if (a.code == 0x17) {
            AsValue v = popValue(c);
            dropValue(c, v);
        }
        return {Then::stop};
    }
    if (a.op == DecodedOp::malformed) return {Then::run, 0, false};
    bool skip = frame.kind == FrameKind::tellTarget && !frame.target;
    if (!skip && frame.skipCount > 0) {
        --frame.skipCount;
        skip = true;
    }
    if (!skip && !actionClip(frame)) skip = true;
    if (skip) {
        // A skipped action goes on at its record's end, also a function definition.
        if (a.skipIndex == kNoDecodedRecord) return {Then::fromBytes, a.next};
        return {Then::goTo, a.skipIndex, false};
    }
    if (c.aborted || c.runCut) return {Then::stop};
    return {Then::run, 0, ordinaryState(c, frame, step)};
}

// Calls nest in place up to this depth (each level a few frames of the machine's stack);
// deeper ones go back through the run loop.
constexpr int32_t kMaxInPlaceDepth = 64;

// The frame the action pushed is a call's, run in place.
bool callsInPlace(const ActionInterpreter& c, uint8_t code) {
    return (code == 0x3D || code == 0x52 || code == 0x40) && c.depth <= kMaxInPlaceDepth;
}

template <uint8_t code>
After callStraight(ActionInterpreter& c, CallFrame& frame, ActionStep& step,
                   const DecodedList& list, const DecodedAction& a, int64_t slack,
                   int64_t* slackAfter);

// Runs the record through its action function, as the byte loop runs it. A NewObject of a user
// function is run straight when it can be (the budget is brought up to date before a record
// runs here).
[[gnu::noinline]] After runThrough(ActionInterpreter& c, CallFrame& frame, ActionStep& step,
                                   const DecodedList& list, const DecodedAction& a) {
    step.record = ActionRecord{a.code, a.payload, a.next};
    step.next = a.next;
    step.pushedFrame = false;
    step.returned = false;
    step.endList = false;
    // The actions of variables and members run often: straight to them.
    switch (a.code) {
    case 0x1C: actionGetVariable(step); break;
    case 0x1D: actionSetVariable(step); break;
    case 0x4E: actionGetMember(step); break;
    case 0x4F: actionSetMember(step); break;
    case 0x3E: actionReturn(step); break;
    case 0x3D: actionCallFunction(step); break;
    case 0x52: actionCallMethod(step); break;
    case 0x40:
        if (ordinaryState(c, frame, step)) {
            int64_t slackAfter = -1;
            const After after = callStraight<0x40>(c, frame, step, list, a, budgetSlack(c), &slackAfter);
            if (after.then != Then::run) return after;
        }
        actionNewObject(step);
        break;
    default: runAction(step); break;
    }
    if (step.endList) {
        endOfList(c, frame);
        return {Then::stop};
    }
    if (step.pushedFrame) {
        // The caller goes on at the record after this one: keep its index with the entry.
        ActionQueue* queue = step.queue;
        ActionEntry& entry = queue->entries[step.entryCounter & queue->mask];
        if (step.entryCounter == queue->writeCount || entry.resume != a.next ||
            a.nextIndex >= list.count || list.actions[a.nextIndex].offset != a.next)
            return {Then::pushed};
        entry.resumeRecord = a.nextIndex + 1;
        if (!callsInPlace(c, a.code)) return {Then::pushed};
        // The function runs now, and this list goes on after it as the run loop would resume it.
        const uint32_t generation = c.decoded.generation;
        if (!runPushedFrames(c, c.depth - 1) ||
            !resumeInPlace(c, frame, step.entryCounter, list, generation, a.next))
            return {Then::pushed};
        return {Then::goTo, a.nextIndex, ordinaryState(c, frame, step)};
    }
    if (step.returned || c.aborted || c.runCut) return {Then::stop};
    // Other actions leave the frame in its ordinary state (the loop runs them only there).
    const bool ordinary = a.op != DecodedOp::generic || ordinaryState(c, frame, step);
    if (a.nextIndex < list.count && step.next == list.actions[a.nextIndex].offset)
        return {Then::goTo, a.nextIndex, ordinary};
    int32_t at = decodedIndexAt(list, step.next);
    if (at < 0) return {Then::fromBytes, step.next};
    return {Then::goTo, uint32_t(at), ordinary};
}

// The caller's entry goes on at the record after a, as the run loop would resume it: its list
// is still the one running (its entry not cancelled, no list freed since generation) and its
// clip the same. Then the frame stays in its ordinary state; only the step's timeline is read
// again. The call ran in place: the caller's frame is on top again, its queue's counters and
// its entry as the call left them, but for a cancelled entry.
[[gnu::always_inline]] inline After resumeStraight(ActionInterpreter& c, CallFrame& frame,
                                                   ActionStep& step, const DecodedList& list,
                                                   const DecodedAction& a, uint32_t generation) {
    const uint32_t counter = step.entryCounter;
    const ActionQueue& queue = *frame.queue;
    const ActionEntry& entry = queue.entries[counter & queue.mask];
    if (c.decoded.generation != generation || entry.actions != list.start) return {Then::pushed};
    const Timeline* t = entry.timeline;
    AsObject* clip = frame.timelineClip;
    if (!t || t->scriptObject != clip || !clipNode(clip) || clip->payload.node != t->node) {
        if (!resumeInPlace(c, frame, counter, list, generation, a.next)) return {Then::pushed};
        return {Then::goTo, a.nextIndex, ordinaryState(c, frame, step)};
    }
    step.timeline = clipTimeline(step.clip);
    return {Then::goTo, a.nextIndex, true};
}

// A CallFunction, CallMethod or NewObject (the action's code) of a user function whose body is
// decoded, run straight: the function's frame is pushed as for any call, its body run by a
// nested decoded loop, the frame ended and the list goes on, each as the run loop would have
// done it. Anything else the run loop would do (a frame the body pushed, a cut, memory, a
// changed caller) is left to it as it would be.
// Then::run when the call is not of that kind (nothing was done). The frame is in its
// ordinary state and slack is the budget's exact slack.
template <uint8_t code>
[[gnu::noinline]] After callStraight(ActionInterpreter& c, CallFrame& frame, ActionStep& step,
                                     const DecodedList& list, const DecodedAction& a,
                                     int64_t slack, int64_t* slackAfter) {
    ActionQueue* queue = step.queue;
    const uint32_t counter = step.entryCounter;
    if (c.depth >= kMaxInPlaceDepth || &frame != &c.frames[c.depth] ||
        counter == queue->writeCount || a.nextIndex >= list.count ||
        list.actions[a.nextIndex].offset != a.next)
        return {Then::run};
    ActionEntry& entry = queue->entries[counter & queue->mask];
    if (!entry.actions || a.next > entry.length) return {Then::run};
    const uint32_t shown = c.activationsShown;
    const StraightEntry entered = code == 0x52   ? enterStraightMethodCall(step)
                                  : code == 0x40 ? enterStraightConstruction(step)
                                                 : enterStraightCall(step);
    if (!entered.body) return {Then::run};
    // The caller goes on at the next record (its index kept) once the call ends.
    entry.resume = a.next;
    entry.resumeRecord = a.nextIndex + 1;
    const int32_t callerDepth = c.depth - 1;
    const uint32_t generation = c.decoded.generation;
    CallFrame& callee = c.frames[c.depth];
    ActionQueue& calleeQueue = *callee.queue;
    if (!c.aborted) {
        // The arguments' charge is whole units: the slack drops by as many.
        DecodedStart start{actionClip(callee), slack - int64_t(entered.charged)};
        if (!runDecodedEntry(c, callee, calleeQueue.readCount, *entered.body, 0, &start)) {
            ++calleeQueue.readCount;
            // The body ran to its end: its frame ends as the run loop ends a drained frame.
            if (c.depth == callerDepth + 1 && calleeQueue.readCount == calleeQueue.writeCount &&
                !c.aborted && !c.runCut) {
                const uint64_t work = workCharged();
                // A kept activation object no script could reach keeps its nodes: only its
                // values are dropped.
                if (entered.kept && callee.activation == entered.kept &&
                    c.activationsShown == shown &&
                    keepUnchangedActivation(c.objects, *callee.callee->payload.function,
                                            entered.kept))
                    callee.activation = nullptr;
                endStraightFrame(c, callee);
                --c.depth;
                // The slack the Return left stays exact unless freeing charged work.
                if (workCharged() == work) *slackAfter = start.returnSlack;
                return resumeStraight(c, frame, step, list, a, generation);
            }
        }
    }
    // The run loop's own steps, as runThrough takes them after a call.
    if (!runPushedFrames(c, callerDepth) ||
        !resumeInPlace(c, frame, step.entryCounter, list, generation, a.next))
        return {Then::pushed};
    return {Then::goTo, a.nextIndex, ordinaryState(c, frame, step)};
}

// A Push with values read when pushed (texts that could not be interned, registers, pool
// constants), or onto a full stack. False when it made text or referenced an object, so that
// the budget must be read again.
[[gnu::noinline]] bool pushValues(ActionInterpreter& c, const ActionQueue* queue,
                                  const DecodedList& list, const DecodedAction& a) {
    bool exact = true;
    const PushEntry* e = list.pushes + a.target;
    for (uint32_t i = 0; i < a.count; ++i) {
        AsValue v;
        switch (e[i].kind) {
        case PushKind::value: v = e[i].value; break;
        case PushKind::text: {
            char* copy = copyText(e[i].text);
            if (!copy) noteOutOfMemory(c);
            v = copy ? makeStringOwned(copy) : makeUndefined();
            exact = false;
            break;
        }
        case PushKind::reg: {
            const AsValue& r = c.registers[e[i].index];
            if (r.tag == kTagString || isObjectTag(r.tag)) {
                v = holdCopy(c, r);
                exact = false;
            } else {
                v = r;
            }
            break;
        }
        case PushKind::constant:
            v = poolConstant(c, queue, e[i].index);
            exact = false;
            break;
        }
        if (!pushHeld(c, v) || c.aborted) return false;
    }
    if (a.charge) chargeUnits(a.charge);
    return exact;
}

// One arithmetic or comparison of a fused step on two numbers; false when its fast rules do
// not cover them.
[[gnu::always_inline]] inline bool fusedOperation(DecodedOp op, AsValue& left,
                                                  const AsValue& right) {
    switch (op) {
    case DecodedOp::add: return fastAdditive(left, right, false);
    case DecodedOp::subtract: return fastAdditive(left, right, true);
    case DecodedOp::multiply: return fastMultiply(left, right);
    case DecodedOp::add2: return fastAdd2(left, right);
    case DecodedOp::less2: return fastLess2(left, right);
    default: return fastEquals2(left, right);
    }
}

// What a fused step reads its variables from: the set the running frame searches first (as the
// in-place GetVariable and SetVariable do) and the queue, whose pool names pooled variables.
struct FusedScope {
    ActionInterpreter& c;
    const ActionQueue* queue;
    const PropertySet* set = nullptr;
};

// The node of a variable named at a fused step's value v (by its atom, or by the pool's constant
// when pooled), when its plain name is remembered in the first set; none otherwise.
[[gnu::always_inline]] inline PropertyNode* variableNode(const FusedScope& s, bool pooled,
                                                         const FusedValue& v) {
    const Atom* name = v.name;
    if (pooled) {
        const ActionQueue* q = s.queue;
        const uint32_t at = uint32_t(v.number);
        if (!q->constantPool || at >= q->poolCount) return nullptr;
        name = atomOf(poolValues(q->constantPool)[at]);
        if (!name || !name->facts.plain) return nullptr;
    }
    return rememberedNode(name, s.set);
}

// The node a fused step's value from a variable (kFusedVariable, kFusedPoolVariable) or a
// member (kFusedMember, kFusedPoolMember) reads: a member is found when the variable holds a
// plain object whose own member the member's atom remembers. None otherwise.
// Out of line: the loops of variables keep their registers.
[[gnu::noinline]] PropertyNode* memberNode(const FusedScope& s, uint8_t source, const FusedValue& v) {
    const PropertyNode* node = variableNode(s, source == kFusedPoolMember, v);
    if (!node || node->value.tag != kTagPlainObject || !node->value.object) return nullptr;
    return rememberedNode(v.member, &node->value.object->properties);
}

[[gnu::always_inline]] inline PropertyNode* fusedVariable(const FusedScope& s, uint8_t source,
                                                          const FusedValue& v) {
    if (source >= kFusedMember) [[unlikely]]
        return memberNode(s, source, v);
    return variableNode(s, source == kFusedPoolVariable, v);
}

// The scope of a step with variables; false when the running frame has no first set.
[[gnu::always_inline]] inline bool openScope(FusedScope& s, const FusedStep& f) {
    if (!f.variables) return true;
    // The loop runs the top frame.
    AsObject* owner = nullptr;
    s.set = firstScopeSet(s.c.frames[s.c.depth], owner);
    return s.set != nullptr;
}

// The variable or member a setVariable step sets, when SetVariable or SetMember would set it in
// place (its old value needs no release, no field shows it, it is not an object's prototype);
// none otherwise.
[[gnu::always_inline]] inline PropertyNode* fusedTarget(const FusedScope& s, const FusedStep& f) {
    PropertyNode* node = fusedVariable(s, f.targetSource, f.target);
    if (f.targetSource >= kFusedMember && f.target.member->facts.proto) return nullptr;
    return node && !node->boundField && movesAsIs(node->value) ? node : nullptr;
}

// A fused step's pushed value k: a register, a ready number, or a variable holding a number
// (anything else reads as undefined, which no fast rule takes).
[[gnu::always_inline]] inline AsValue fusedOperand(const FusedScope& s, const FusedStep& f,
                                                   uint32_t k) {
    const uint8_t source = f.source[k];
    if (source < 4) return s.c.registers[source];
    AsValue v;
    if (source == kFusedNumber) {
        v.tag = f.value[k].tag;
        v.number = f.value[k].number;
    } else if (const PropertyNode* node = fusedVariable(s, source, f.value[k])) {
        if (isNumberTag(node->value.tag)) v = node->value;
    }
    return v;
}

// The most values the records of a fused step push above the stack's top: an object and a
// member name for SetMember, two values, and an object and member name being read. A step runs
// only where the stack holds them without growing, as its records would.
constexpr int32_t kFusedReach = 6;

// What a step's tail needs before anything is written: a register to store holding nothing to
// release (a register read as a number holds none), the variable or member to set in place.
template <FusedTail kTail>
[[gnu::always_inline]] inline bool tailReady(const FusedScope& s, const FusedStep& f,
                                             PropertyNode*& target) {
    if constexpr (kTail == FusedTail::storePop) {
        const AsValue& r = s.c.registers[f.reg];
        return f.storeRead || !(r.tag == kTagString || isObjectTag(r.tag));
    }
    if constexpr (kTail == FusedTail::setVariable) {
        target = fusedTarget(s, f);
        return target != nullptr;
    }
    return true;
}

// Puts a step's result where its tail takes it: the record index the list goes on at.
template <int kPushes, FusedTail kTail>
[[gnu::always_inline]] inline uint32_t finishStep(FusedScope& s, const FusedStep& f, AsValue* sv,
                                                  int32_t& top, const AsValue& result,
                                                  PropertyNode* target) {
    // Not of the comparison: the branch is taken when it was false.
    if constexpr (kTail == FusedTail::notIf) return result.number == 0 ? f.branchIndex : f.nextIndex;
    top -= kPushes >= 2 ? 0 : 2 - kPushes;  // the operands taken from the stack
    if constexpr (kTail == FusedTail::push) sv[++top] = result;
    if constexpr (kTail == FusedTail::storePop) s.c.registers[f.reg] = result;
    if constexpr (kTail == FusedTail::setVariable) target->value = result;
    return f.nextIndex;
}

// A fused step (FusedStep) by the general fast rules of numbers: the record index it goes on
// at, or kNoDecodedRecord, touching nothing, when the operands are not numbers of those rules,
// a register to store holds a value that needs a release or a variable is not found in place.
// Made for each count of pushes and tail, so that the step's shape costs no tests.
template <int kPushes, FusedTail kTail>
[[gnu::always_inline]] inline uint32_t fusedStep(FusedScope& s, const FusedStep& f, AsValue* sv,
                                                 int32_t& top, int32_t capacity) {
    // Operands already on the stack: with two or three pushes, none.
    const int32_t taken = kPushes >= 2 ? 0 : 2 - kPushes;
    if ((taken > 0 && top < taken - 1) || top + kFusedReach >= capacity ||
        !openScope(s, f))
        return kNoDecodedRecord;
    AsValue left, right;
    if constexpr (kPushes == 3) {
        right = fusedOperand(s, f, 1);
        const AsValue last = fusedOperand(s, f, 2);
        if (!isNumberTag(right.tag) || !isNumberTag(last.tag) ||
            !fusedOperation(f.inner, right, last))
            return kNoDecodedRecord;
        left = fusedOperand(s, f, 0);
    } else if constexpr (kPushes == 2) {
        left = fusedOperand(s, f, 0);
        right = fusedOperand(s, f, 1);
    } else {
        left = sv[top - 1];
        right = sv[top];
    }
    if (!isNumberTag(left.tag) || !isNumberTag(right.tag)) return kNoDecodedRecord;
    PropertyNode* target = nullptr;
    if (!tailReady<kTail>(s, f, target)) return kNoDecodedRecord;
    if (!fusedOperation(f.operation, left, right)) return kNoDecodedRecord;
    return finishStep<kPushes, kTail>(s, f, sv, top, left, target);
}

// An integer other than the two infinities.
inline bool isFiniteInteger(const AsValue& v) {
    return v.tag == kTagInteger && uint32_t(v.number) + 0x7FFFFFFFu < 0xFFFFFFFEu;
}

// The pushed value k of a step whose ready numbers are finite integers, as an integer; false
// when it is a register or variable holding anything else, or a variable not found in place.
[[gnu::always_inline]] inline bool integerOperand(const FusedScope& s, const FusedStep& f,
                                                  uint32_t k, int32_t& n) {
    const uint8_t source = f.source[k];
    const AsValue* v;
    if (source < 4) {
        v = &s.c.registers[source];
    } else if (source == kFusedNumber) {
        n = f.value[k].number;
        return true;
    } else {
        const PropertyNode* node = fusedVariable(s, source, f.value[k]);
        if (!node) return false;
        v = &node->value;
    }
    n = v->number;
    return isFiniteInteger(*v);
}

// An operation on two finite integers, as the value rules give it: integers for arithmetic
// (wrapping), booleans for comparisons.
[[gnu::always_inline]] inline int32_t integerOperation(DecodedOp op, int32_t x, int32_t y) {
    // Sums and products first: the common operations of loops.
    if (op == DecodedOp::add2) [[likely]]
        return wrappingAdd(x, y);
    if (op == DecodedOp::multiply) return wrappingMul(x, y);
    switch (op) {
    case DecodedOp::subtract: return wrappingSub(x, y);
    case DecodedOp::multiply: return wrappingMul(x, y);
    case DecodedOp::less2: return x < y;
    case DecodedOp::equals2: return x == y;
    default: return wrappingAdd(x, y);  // add, add2
    }
}

bool isComparison(DecodedOp op) { return op == DecodedOp::less2 || op == DecodedOp::equals2; }

// A fused step whose operands are all finite integers, the common case of counters and sums:
// the same results as fusedStep with fewer tests. kNoDecodedRecord, touching nothing, when an
// operand (or the inner result of three pushes) is anything else.
template <int kPushes, FusedTail kTail>
[[gnu::always_inline]] inline uint32_t integerStep(FusedScope& s, const FusedStep& f, AsValue* sv,
                                                   int32_t& top, int32_t capacity) {
    const int32_t taken = kPushes >= 2 ? 0 : 2 - kPushes;
    if (!f.integers || (taken > 0 && top < taken - 1) || top + kFusedReach >= capacity ||
        !openScope(s, f))
        return kNoDecodedRecord;
    int32_t x, y;
    if constexpr (kPushes == 3) {
        int32_t z;
        if (!integerOperand(s, f, 1, y) || !integerOperand(s, f, 2, z)) return kNoDecodedRecord;
        y = integerOperation(f.inner, y, z);
        // A comparison's boolean, or a result that reads as an infinity, meets the first value
        // by the general rules.
        if (isComparison(f.inner) || uint32_t(y) + 0x7FFFFFFFu >= 0xFFFFFFFEu) return kNoDecodedRecord;
        if (!integerOperand(s, f, 0, x)) return kNoDecodedRecord;
    } else if constexpr (kPushes == 2) {
        if (!integerOperand(s, f, 0, x) || !integerOperand(s, f, 1, y)) return kNoDecodedRecord;
    } else {
        if (!isFiniteInteger(sv[top - 1]) || !isFiniteInteger(sv[top])) return kNoDecodedRecord;
        x = sv[top - 1].number;
        y = sv[top].number;
    }
    PropertyNode* target = nullptr;
    if (!tailReady<kTail>(s, f, target)) return kNoDecodedRecord;
    const int32_t n = integerOperation(f.operation, x, y);
    const AsValue result = scalar(isComparison(f.operation) ? kTagBoolean : kTagInteger, n);
    return finishStep<kPushes, kTail>(s, f, sv, top, result, target);
}

// The step of f's shape: by the integer rules when they apply, else by the general ones;
// kNoDecodedRecord when neither does.
template <int kPushes, FusedTail kTail>
[[gnu::always_inline]] inline uint32_t runFused(ActionInterpreter& c, const ActionQueue* queue,
                                                const FusedStep& f, AsValue* sv, int32_t& top,
                                                int32_t capacity) {
    FusedScope s{c, queue};
    const uint32_t to = integerStep<kPushes, kTail>(s, f, sv, top, capacity);
    if (to != kNoDecodedRecord) [[likely]]
        return to;
    return fusedStep<kPushes, kTail>(s, f, sv, top, capacity);
}

}  // namespace

// The loop keeps the stack's top and slots in locals (stores through a slot could otherwise
// alias them), and writes them back around every call that may use the stack. Actions are
// counted by the budget's slack: actionsThisRun is brought up to date from it before calls.
bool runDecodedEntry(ActionInterpreter& context, CallFrame& frame, uint32_t counter,
                     const DecodedList& list, uint32_t index, DecodedStart* start) {
    ActionQueue* const queue = frame.queue;
    ActionReader reader{list.start, list.length, 0};
    ActionStep step{context, frame, reader, ActionRecord{}};
    step.queue = queue;
    step.entryCounter = counter;
    ValueStack& st = context.stack;
    const DecodedAction* const actions = list.actions;
    const PushEntry* const pushes = list.pushes;
    AsValue* sv = st.values;
    int32_t top = st.top;
    int32_t capacity = st.capacity;
    // A record's fused step has the record's index in list.fused; a step being four records
    // long, its address is four times the record's plus a bias (the sums wrap on integers: no
    // pointer outside the arrays is made).
    static_assert(sizeof(FusedStep) == 4 * sizeof(DecodedAction));
    const uintptr_t fusedBias = uintptr_t(list.fused) - uintptr_t(actions) * 4;
    int64_t slack;
    bool ordinary = true;
    if (start) {
        step.clip = start->clip;
        step.timeline = clipTimeline(start->clip);
        slack = start->slack;
    } else {
        slack = budgetSlack(context);
        ordinary = ordinaryState(context, frame, step);
    }
    int64_t slackBase = slack;  // the slack when actionsThisRun was last brought up to date
    // Actions taken since slackBase; extra charges are taken from slackBase too.
#define ZINTRA_STORE_STATE() \
    (st.top = top, context.actionsThisRun += uint32_t(slackBase - slack), slackBase = slack)
#define ZINTRA_LOAD_STACK() (sv = st.values, top = st.top, capacity = st.capacity)
#define ZINTRA_READ_BUDGET() (slack = budgetSlack(context), slackBase = slack)
    const DecodedAction* a = actions + index;
    After after{Then::run};
    for (;;) {
        if (--slack < 0 || !ordinary) [[unlikely]] {
            if (a->op == DecodedOp::endOfList) {
                ++slack;  // the end of the list is not an action
                ZINTRA_STORE_STATE();
                endOfList(context, frame);
                return false;
            }
            if (slack < 0) {
                ZINTRA_STORE_STATE();
                cutRun(context);
                return false;
            }
            if (!ordinary) {
                ZINTRA_STORE_STATE();
                After after = frameChecks(context, frame, step, *a);
                ZINTRA_LOAD_STACK();
                ordinary = after.ordinary;
                if (after.then == Then::stop) return false;
                if (after.then == Then::fromBytes)
                    return runEntryBytes(context, frame, counter, after.index);
                if (after.then == Then::goTo) {
                    a = actions + after.index;
                    continue;
                }
            }
        }

        DecodedOp op = a->op;
    dispatch:
        switch (op) {
        // The whole run when the budget holds it, else its first record alone.
#define ZINTRA_FUSED_CASE(name, p, t)                                                          \
    case DecodedOp::name: {                                                                   \
        const FusedStep& f = *reinterpret_cast<const FusedStep*>(fusedBias + uintptr_t(a) * 4); \
        if (ordinary && slack >= int64_t(f.actions) - 1) {                                    \
            const uint32_t to = runFused<p, FusedTail::t>(context, queue, f, sv, top, capacity); \
            if (to != kNoDecodedRecord) {                                                     \
                slack -= int64_t(f.actions) - 1;                                              \
                a = actions + to;                                                             \
                continue;                                                                     \
            }                                                                                 \
        }                                                                                     \
        op = f.single;                                                                        \
        goto dispatch;                                                                        \
    }
        ZINTRA_FUSED_CASE(fusedStore0, 0, storePop)
        ZINTRA_FUSED_CASE(fusedPush2, 2, push)
        ZINTRA_FUSED_CASE(fusedStore2, 2, storePop)
        ZINTRA_FUSED_CASE(fusedBranch2, 2, notIf)
        ZINTRA_FUSED_CASE(fusedSet2, 2, setVariable)
        ZINTRA_FUSED_CASE(fusedPush3, 3, push)
        ZINTRA_FUSED_CASE(fusedStore3, 3, storePop)
        ZINTRA_FUSED_CASE(fusedBranch3, 3, notIf)
        ZINTRA_FUSED_CASE(fusedSet3, 3, setVariable)
#undef ZINTRA_FUSED_CASE
        case DecodedOp::endOfList:
            ++slack;
            ZINTRA_STORE_STATE();
            endOfList(context, frame);
            return false;
        case DecodedOp::end:
            ZINTRA_STORE_STATE();
            endAction(context, frame);
            return false;
        case DecodedOp::malformed:
            ZINTRA_STORE_STATE();
            endOfList(context, frame);
            return false;
        case DecodedOp::pushOne:
            if (top + 1 < capacity) [[likely]] {
                sv[++top] = pushes[a->target].value;
                a = actions + a->nextIndex;
                // A ready value pushed next goes in the same step when the budget holds it.
                if (a->op == DecodedOp::pushOne && slack >= 1 && top + 1 < capacity) {
                    sv[++top] = pushes[a->target].value;
                    --slack;
                    a = actions + a->nextIndex;
                } else if (a->op == DecodedOp::getVariable && slack >= 1) {
                    // A name pushed and read: the read in place goes in the same step.
                    st.top = top;
                    if (getVariableInPlace(context)) {
                        --slack;
                        a = actions + a->nextIndex;
                    }
                    top = st.top;
                }
                continue;
            }
            [[fallthrough]];
        case DecodedOp::pushRegister:
            if (op == DecodedOp::pushRegister && top + 1 < capacity) {
                // Numbers and the like are copied as they stand; texts and objects are not.
                const AsValue& r = context.registers[pushes[a->target].index];
                if (r.tag != kTagString && !isObjectTag(r.tag)) {
                    sv[++top] = r;
                    a = actions + a->nextIndex;
                    // A ready value pushed next goes in the same step when the budget holds it.
                    if (a->op == DecodedOp::pushOne && slack >= 1 && top + 1 < capacity) {
                        sv[++top] = pushes[a->target].value;
                        --slack;
                        a = actions + a->nextIndex;
                    }
                    continue;
                }
            }
            [[fallthrough]];
        case DecodedOp::pushConstant:
            if (op == DecodedOp::pushConstant && top + 1 < capacity) {
                // A constant whose text has an atom is pushed as its value, without a copy.
                const uint32_t at = pushes[a->target].index;
                if (queue->constantPool && at < queue->poolCount) {
                    const AsValue& v = poolValues(queue->constantPool)[at];
                    if (v.tag == kTagString) {
                        sv[++top] = v;
                        a = actions + a->nextIndex;
                        continue;
                    }
                }
            }
            [[fallthrough]];
        case DecodedOp::push: {
            ZINTRA_STORE_STATE();
            const bool exact = pushValues(context, queue, list, *a);
            ZINTRA_LOAD_STACK();
            if (context.aborted || context.runCut) return false;
            if (exact) {
                // The charge is taken as actions would be; actionsThisRun does not count it.
                slack -= int64_t(a->charge);
                slackBase -= int64_t(a->charge);
            } else {
                ZINTRA_READ_BUDGET();
            }
            a = actions + a->nextIndex;
            continue;
        }
        case DecodedOp::constantPool: {
            // Every entry counts, as when the pool is made from the record.
            const DecodedPool& pool = list.pools[a->target];
            chargeUnits(pool.count);
            slack -= int64_t(pool.count);
            slackBase -= int64_t(pool.count);
            setConstantPool(*queue, retainConstantPool(pool.strings), pool.count);
            a = actions + a->nextIndex;
            continue;
        }
        case DecodedOp::pop:
            if (top >= 0 && !isObjectTag(sv[top].tag)) {
                AsValue& v = sv[top--];
                if (v.tag == kTagString && v.form == kOwnedText) freeValueText(v);
                a = actions + a->nextIndex;
                continue;
            }
            break;
        case DecodedOp::jump: a = actions + a->target; continue;
        case DecodedOp::ifTrue:
            if (top >= 0) {
                bool truth = false;
                if (fastTruth(sv[top], &truth)) {
                    --top;
                    a = actions + (truth ? a->target : a->nextIndex);
                    continue;
                }
            }
            break;
        case DecodedOp::storeRegister: {
            AsValue& r = context.registers[a->count];
            if (top >= 0 && isNumberTag(sv[top].tag) && !isObjectTag(r.tag) &&
                r.tag != kTagString) {
                r = sv[top];
                a = actions + a->nextIndex;
                // The Pop with it, when the budget holds it: the number needs no release.
                if (a->op == DecodedOp::pop && slack >= 1 && ordinary) {
                    --top;
                    --slack;
                    a = actions + a->nextIndex;
                }
                continue;
            }
            break;
        }
        case DecodedOp::lessNotIf:
            // All three at once when the budget holds them and the operands are numbers.
            if (slack >= 2 && ordinary && top >= 1 && isNumberTag(sv[top].tag) &&
                isNumberTag(sv[top - 1].tag)) {
                AsValue& left = sv[top - 1];
                fastLess2(left, sv[top]);
                const bool truth = left.number == 0;
                top -= 2;
                slack -= 2;
                const DecodedAction& branch = actions[a->target];
                a = actions + (truth ? branch.target : branch.nextIndex);
                continue;
            }
            [[fallthrough]];
        case DecodedOp::add:
        case DecodedOp::subtract:
        case DecodedOp::multiply:
        case DecodedOp::add2:
        case DecodedOp::less2:
        case DecodedOp::equals2:
            if (top >= 1) {
                AsValue& right = sv[top];
                AsValue& left = sv[top - 1];
                bool done = false;
                switch (op) {
                case DecodedOp::add: done = fastAdditive(left, right, false); break;
                case DecodedOp::subtract: done = fastAdditive(left, right, true); break;
                case DecodedOp::multiply: done = fastMultiply(left, right); break;
                case DecodedOp::add2: done = fastAdd2(left, right); break;
                case DecodedOp::less2:
                case DecodedOp::lessNotIf: done = fastLess2(left, right); break;
                default: done = fastEquals2(left, right); break;
                }
                if (done) {
                    --top;
                    a = actions + a->nextIndex;
                    continue;
                }
            }
            break;
        case DecodedOp::notValue:
        case DecodedOp::increment:
        case DecodedOp::decrement:
            if (top >= 0) {
                AsValue& v = sv[top];
                bool done = op == DecodedOp::notValue
                                ? fastNot(v)
                                : fastStep(v, op == DecodedOp::increment ? 1 : -1);
                if (done) {
                    a = actions + a->nextIndex;
                    continue;
                }
            }
            break;
        case DecodedOp::getVariable:
        case DecodedOp::setVariable:
        case DecodedOp::getMember:
        case DecodedOp::setMember: {
            // The shortcuts work on the context's stack and charge nothing.
            st.top = top;
            const bool done = op == DecodedOp::getVariable   ? getVariableInPlace(context)
                              : op == DecodedOp::setVariable ? setVariableInPlace(context)
                              : op == DecodedOp::getMember   ? getMemberInPlace(context)
                                                                : setMemberInPlace(context);
            top = st.top;
            if (done) {
                a = actions + a->nextIndex;
                continue;
            }
            break;
        }
        case DecodedOp::generic:
            // A Return outside with blocks and tellTargets just ends the list: its result
            // stays on the stack.
            if (a->code == 0x3E && frame.kind != FrameKind::withBlock &&
                frame.kind != FrameKind::tellTarget) {
                ZINTRA_STORE_STATE();
                if (start) start->returnSlack = slack;
                return false;
            }
            if (ordinary && (a->code == 0x3D || a->code == 0x52)) {
                ZINTRA_STORE_STATE();
                int64_t slackAfter = -1;
                after = a->code == 0x3D
                            ? callStraight<0x3D>(context, frame, step, list, *a, slack, &slackAfter)
                            : callStraight<0x52>(context, frame, step, list, *a, slack, &slackAfter);
                if (after.then == Then::goTo && slackAfter >= 0) {
                    // The call left the budget's slack exact: no need to read it.
                    ZINTRA_LOAD_STACK();
                    ordinary = after.ordinary;
                    slack = slackBase = slackAfter;
                    a = actions + after.index;
                    continue;
                }
                if (after.then != Then::run) goto ran;
            }
            break;
        case DecodedOp::neutral: break;
        // Every op has its case above (a new op must get one): the dispatch tests no bounds.
        static_assert(DecodedOp::lastOp == DecodedOp::fusedSet3);
        default: __builtin_unreachable();
        }

        ZINTRA_STORE_STATE();
        after = runThrough(context, frame, step, list, *a);
    ran:
        ZINTRA_LOAD_STACK();
        ordinary = after.ordinary;
        switch (after.then) {
        case Then::stop: return false;
        case Then::pushed: return true;
        case Then::fromBytes: return runEntryBytes(context, frame, counter, after.index);
        default: break;
        }
        ZINTRA_READ_BUDGET();
        a = actions + after.index;
    }
#undef ZINTRA_STORE_STATE
#undef ZINTRA_LOAD_STACK
#undef ZINTRA_READ_BUDGET
}
