// Inside the interpreter: the value stack, registers, call frames and the step that runs one
// action. The actions themselves live in actions_*.cpp.
#pragma once

#include <cstdint>

#include "engine/core/work_meter.h"
#include "engine/script/action_reader.h"
#include "engine/script/decoded_actions.h"
#include "engine/script/script_context.h"

// ---- the value stack ----
// Pushes and pops run in every action: their common case is inline, growing is not.
// A push onto a stack with no free slot: grows it, or drops the value when it cannot.
bool pushHeldGrowing(ActionInterpreter& context, AsValue value);
// Pushes a value whose object reference the caller already holds (a popped value).
inline bool pushHeld(ActionInterpreter& context, AsValue value) {
    ValueStack& s = context.stack;
    if (s.top + 1 >= s.capacity) return pushHeldGrowing(context, value);
    s.values[++s.top] = value;
    return true;
}
// A pushed string is taken over; a pushed object gains a reference held by its slot.
bool pushValue(ActionInterpreter& context, AsValue value);
// The popped value carries its slot's text and reference: drop it when done.
inline AsValue popValue(ActionInterpreter& context) {
    ValueStack& s = context.stack;
    if (s.top < 0) return AsValue{};
    AsValue v = s.values[s.top];
    s.values[s.top--] = AsValue{};
    return v;
}
AsValue* topValue(ActionInterpreter& context);
int32_t stackCount(const ActionInterpreter& context);
// Frees a held value's text and releases its object reference; inline for the values that
// hold neither.
void dropHeldValue(ActionInterpreter& context, AsValue& value);
[[gnu::always_inline]] inline void dropValue(ActionInterpreter& context, AsValue& value) {
    if (value.tag == kTagString || isObjectTag(value.tag)) dropHeldValue(context, value);
    value = AsValue{};
}
// Releases only the object reference (after its text was handed on).
void releaseHeld(ActionInterpreter& context, const AsValue& value);
// A copy that holds its own reference and text; false (and undefined) when memory ran out.
AsValue holdCopy(ActionInterpreter& context, const AsValue& value);

// ---- failures and messages ----
void noteOutOfMemory(ActionInterpreter& context);
void diagnose(ActionInterpreter& context, const char* message);
// Ends the run at once (a limit was passed); playing goes on.
void cutRun(ActionInterpreter& context);

// ---- frames ----
CallFrame* topFrame(ActionInterpreter& context);
// The next frame, cleared, with a one-entry queue of its own; none past the depth limit
// (the run is then cut) or when memory ran out. depth is raised.
ActionQueue* newFrameQueue(uint32_t capacity);
inline CallFrame* pushCallFrame(ActionInterpreter& context, uint32_t queueCapacity) {
    if (context.depth >= kMaxCallDepth + 1 || context.depth + 1 >= context.frameCapacity) {
        cutRun(context);
        return nullptr;
    }
    ActionQueue* queue = queueCapacity == 1 && context.spareQueueCount > 0
                             ? context.spareQueues[--context.spareQueueCount]
                             : newFrameQueue(queueCapacity);
    if (!queue) {
        noteOutOfMemory(context);
        return nullptr;
    }
    CallFrame& frame = context.frames[++context.depth];
    frame = CallFrame{};
    frame.queue = queue;
    return &frame;
}
// An empty set for a function frame's local variables (releaseFrame takes it back).
PropertySet* newLocals();
inline PropertySet* takeLocals(ActionInterpreter& context) {
    if (context.spareLocalsCount > 0) return context.spareLocals[--context.spareLocalsCount];
    return newLocals();
}
// Stores object in a frame's slot, moving the reference from the old object to the new.
inline void holdObject(ActionInterpreter& context, AsObject*& slot, AsObject* object) {
    if (slot == object) return;
    retain(object);
    AsObject* old = slot;
    slot = object;
    if (old) release(context.objects, old);
}
// Ends a frame: its own queue, locals and every reference it holds.
void releaseFrame(ActionInterpreter& context, CallFrame& frame);
// releaseFrame of a user function's frame whose queue (one entry) and locals are its own, as
// a call run straight pushes it.
void endStraightFrame(ActionInterpreter& context, CallFrame& frame);

// ---- running one action ----
// What an action sees: the frame, the list, the record, the action clip, and what it asks of
// the loop afterwards.
struct ActionStep {
    ActionInterpreter& context;
    CallFrame& frame;
    ActionReader& reader;
    ActionRecord record;
    ActionQueue* queue = nullptr;    // the queue and counter of the entry running; its resume
    uint32_t entryCounter = 0;       // position is set when a frame is pushed
    Timeline* timeline = nullptr;    // the timeline of the action clip
    AsObject* clip = nullptr;        // the action clip
    uint32_t next = 0;               // where the list goes on (Jump and If change it)
    bool pushedFrame = false;
    bool returned = false;
    bool endList = false;            // a malformed record or operand ends the list
};

// Runs one action (every code but the frame and reader handling of the loop).
void runAction(ActionStep& step);
// The entry of the calling frame continues after this action once the pushed frame ends
// (at step.next, within the same list). Inline: every call trims its caller.
inline void trimCallerEntry(ActionStep& step) {
    ActionQueue* queue = step.queue;
    if (!queue || !queue->entries || step.entryCounter == queue->writeCount) return;
    ActionEntry& entry = queue->entries[step.entryCounter & queue->mask];
    if (!entry.actions || step.next > entry.length) return;
    entry.resume = step.next;
    entry.resumeRecord = 0;
}

// ---- running an entry ----
// The list ran out (or a record did not fit): a tellTarget ends, a function call yields
// undefined.
void endOfList(ActionInterpreter& context, CallFrame& frame);
// The End action: a tellTarget ends, a function or constructor call yields undefined.
void endAction(ActionInterpreter& context, CallFrame& frame);
// How many more actions the run may take before one is over its budget (actions and the engine
// work they made; 0 once the run made more text than it may). Exact while no work is charged
// and no text is made.
inline int64_t budgetSlack(const ActionInterpreter& context) {
    if (textBytesMade() - context.textBytesAtRunStart > context.textByteLimit) return 0;
    const uint64_t work = (workCharged() - context.workAtRunStart) / kWorkUnit;
    return int64_t(context.actionLimit) - int64_t(context.actionsThisRun) - int64_t(work);
}
// Runs the entry at counter of the frame's queue from position of its bytes, or from the
// record at index of its decoded list; true when an action pushed a frame.
bool runEntryBytes(ActionInterpreter& context, CallFrame& frame, uint32_t counter,
                   uint32_t position);
// A decoded list's run starts from its frame's state and the budget read, or from a start
// given: the body of a call run straight, whose frame is known to be in its ordinary state
// with that action clip and the budget's exact slack. A Return in the loop then leaves the
// exact slack it ended with in returnSlack (else it stays -1).
struct DecodedStart {
    AsObject* clip = nullptr;
    int64_t slack = 0;
    int64_t returnSlack = -1;
};
bool runDecodedEntry(ActionInterpreter& context, CallFrame& frame, uint32_t counter,
                     const DecodedList& list, uint32_t index, DecodedStart* start = nullptr);
// Calls run in place: an action that pushed frames has them run as the run loop would, until
// only the frames up to callerDepth are left; true then. False when the run was cut or ran out
// of memory on the way (the run loop then goes on from the state left, as if it had run them).
bool runPushedFrames(ActionInterpreter& context, int32_t callerDepth);
// After runPushedFrames: true when the run loop would now go on with the frame's entry at
// counter, still the decoded list (no list was freed since generation) at resume; its
// timeline clip is then taken again. Otherwise the run loop goes on from the state left.
bool resumeInPlace(ActionInterpreter& context, CallFrame& frame, uint32_t counter,
                   const DecodedList& list, uint32_t generation, uint32_t resume);
