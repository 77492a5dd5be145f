// The interpreter loop: draining the queue frame by frame, running the actions of an entry,
// the value stack and the life cycle of the context.
#include "engine/script/interpreter.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/host_services.h"
#include "engine/core/timeline.h"
#include "engine/core/work_meter.h"
#include "engine/script/actions_services.h"
#include "engine/script/clip.h"
#include "engine/script/object.h"
#include "engine/script/scope.h"

// ---- the value stack ----

namespace {

bool growStack(ActionInterpreter& context) {
    ValueStack& s = context.stack;
    int32_t grown = s.capacity ? s.capacity * 2 : 128;
    if (grown > kMaxStackValues) grown = kMaxStackValues;
    if (grown <= s.capacity) return false;
    void* values = std::realloc(s.values, size_t(grown) * sizeof(AsValue));
    if (!values) {
        noteOutOfMemory(context);
        return false;
    }
    s.values = static_cast<AsValue*>(values);
    s.capacity = grown;
    return true;
}

}  // namespace

bool pushHeldGrowing(ActionInterpreter& context, AsValue value) {
    ValueStack& s = context.stack;
    if (!growStack(context)) {
        if (s.capacity >= kMaxStackValues) cutRun(context);
        dropValue(context, value);
        return false;
    }
    s.values[++s.top] = value;
    return true;
}

bool pushValue(ActionInterpreter& context, AsValue value) {
    if (isObjectTag(value.tag) && value.object) retain(value.object);
    return pushHeld(context, value);
}

AsValue* topValue(ActionInterpreter& context) {
    ValueStack& s = context.stack;
    return s.top >= 0 ? &s.values[s.top] : nullptr;
}

int32_t stackCount(const ActionInterpreter& context) { return context.stack.top + 1; }

void releaseHeld(ActionInterpreter& context, const AsValue& value) {
    if (isObjectTag(value.tag) && value.object) release(context.objects, value.object);
}

void dropHeldValue(ActionInterpreter& context, AsValue& value) {
    if (value.tag == kTagString) freeValueText(value);
    else releaseHeld(context, value);
    value = AsValue{};
}

AsValue holdCopy(ActionInterpreter& context, const AsValue& value) {
    bool ok = true;
    AsValue copy = shareValue(value, &ok);
    if (!ok) {
        noteOutOfMemory(context);
        return makeUndefined();
    }
    if (isObjectTag(copy.tag) && copy.object) retain(copy.object);
    return copy;
}

// ---- failures ----

void noteOutOfMemory(ActionInterpreter& context) { context.aborted = true; }

void diagnose(ActionInterpreter& context, const char* message) {
    if (context.diagnostic) context.diagnostic(context.diagnosticOwner, message);
}

void cutRun(ActionInterpreter& context) { context.runCut = true; }

// ---- frames ----

CallFrame* topFrame(ActionInterpreter& context) {
    if (!context.frames || context.depth <= 0) return nullptr;
    return &context.frames[context.depth];
}

namespace {

void giveBackQueue(ActionInterpreter& context, ActionQueue* queue) {
    if (queue->capacity == 1 && context.spareQueueCount < kSpareFrameParts) {
        // A call's queue borrows its function's pool: nothing to free then.
        if (queue->poolBorrowed) *queue = ActionQueue{queue->entries, queue->capacity, queue->mask};
        else setConstantPool(*queue, nullptr, 0);
        queue->readCount = queue->writeCount = 0;  // its entry is never read while empty
        context.spareQueues[context.spareQueueCount++] = queue;
        return;
    }
    freeActionQueue(*queue);
    std::free(queue);
}

// A frame's own locals go back to the spares (cleared), or are freed when there are enough.
[[gnu::always_inline]] inline void giveBackLocals(ActionInterpreter& context, PropertySet* locals) {
    if (locals->nodes) clearPropertySet(context.objects, *locals);
    if (context.spareLocalsCount < kSpareFrameParts)
        context.spareLocals[context.spareLocalsCount++] = locals;
    else
        std::free(locals);
}

// The references an ending frame holds go, and the frame is cleared.
[[gnu::always_inline]] inline void dropFrameReferences(ActionInterpreter& context, CallFrame& frame) {
    holdObject(context, frame.target, nullptr);
    holdObject(context, frame.savedTarget, nullptr);
    holdObject(context, frame.timelineClip, nullptr);
    holdObject(context, frame.callee, nullptr);
    frame = CallFrame{};
}

}  // namespace

// A new queue for a frame (pushCallFrame takes a spare one-entry queue first).
ActionQueue* newFrameQueue(uint32_t capacity) {
    ActionQueue* queue = static_cast<ActionQueue*>(std::calloc(1, sizeof(ActionQueue)));
    if (!queue || !initActionQueue(*queue, capacity)) {
        std::free(queue);
        return nullptr;
    }
    return queue;
}

PropertySet* newLocals() {
    PropertySet* locals = static_cast<PropertySet*>(std::calloc(1, sizeof(PropertySet)));
    if (locals) *locals = PropertySet{};
    return locals;
}

void releaseFrame(ActionInterpreter& context, CallFrame& frame) {
    if (frame.queue && frame.queue != &context.mainQueue) giveBackQueue(context, frame.queue);
    if (frame.ownsLocals && frame.locals) giveBackLocals(context, frame.locals);
    if (AsObject* activation = frame.activation) {
        // A function's own activation object may serve its next call.
        frame.activation = nullptr;
        AsObject* callee = frame.callee;
        bool own = callee && callee->kind == kTagUserFunction && frame.ownsLocals;
        keepActivation(context.objects, own ? callee->payload.function : nullptr, activation);
    }
    dropFrameReferences(context, frame);
}

void endStraightFrame(ActionInterpreter& context, CallFrame& frame) {
    ActionQueue* queue = frame.queue;
    // A borrowed pool is the function's; one the body made is the queue's own.
    if (queue->poolBorrowed) {
        queue->constantPool = nullptr;
        queue->poolCount = 0;
        queue->poolBorrowed = false;
    } else {
        setConstantPool(*queue, nullptr, 0);
    }
    queue->readCount = queue->writeCount = 0;
    if (context.spareQueueCount < kSpareFrameParts) {
        context.spareQueues[context.spareQueueCount++] = queue;
    } else {
        freeActionQueue(*queue);
        std::free(queue);
    }
    giveBackLocals(context, frame.locals);
    if (AsObject* activation = frame.activation) {
        frame.activation = nullptr;
        keepActivation(context.objects, frame.callee->payload.function, activation);
    }
    dropFrameReferences(context, frame);
}

// ---- running an entry ----

namespace {

int32_t& runningCounter(ActionInterpreter& context) {
    return context.scriptRunning ? *context.scriptRunning : context.ownScriptRunning;
}

bool isFunctionKind(FrameKind kind) {
    return kind == FrameKind::functionCall || kind == FrameKind::constructorCall;
}

void endTellTarget(ActionInterpreter& context, CallFrame& frame) {
    if (frame.kind != FrameKind::tellTarget) return;
    frame.kind = frame.savedKind;
    holdObject(context, frame.target, frame.savedTarget);
    holdObject(context, frame.savedTarget, nullptr);
}

// Actions, and the engine work they made (tags replayed, nodes walked, values pushed), share
// one budget; the texts a run makes have their own.
bool overBudget(const ActionInterpreter& context) {
    const uint64_t work = (workCharged() - context.workAtRunStart) / kWorkUnit;
    return uint64_t(context.actionsThisRun) + work > context.actionLimit ||
           textBytesMade() - context.textBytesAtRunStart > context.textByteLimit;
}

}  // namespace

void endOfList(ActionInterpreter& context, CallFrame& frame) {
    endTellTarget(context, frame);
    if (frame.kind == FrameKind::functionCall) pushValue(context, makeUndefined());
}

void endAction(ActionInterpreter& context, CallFrame& frame) {
    endTellTarget(context, frame);
    if (isFunctionKind(frame.kind)) pushValue(context, makeUndefined());
}

bool runEntryBytes(ActionInterpreter& context, CallFrame& frame, uint32_t counter,
                   uint32_t position) {
    ActionQueue* queue = frame.queue;
    const ActionEntry entry = queue->entries[counter & queue->mask];
    ActionReader reader{entry.actions, entry.length, position};
    for (;;) {
        if (reader.position >= reader.length) {
            endOfList(context, frame);
            return false;
        }
        ++context.actionsThisRun;
        if (overBudget(context)) {
            cutRun(context);
            return false;
        }
        uint8_t code = reader.start[reader.position];
        if (code == 0) {
            endAction(context, frame);
            return false;
        }
        if (!clipNode(frame.timelineClip)) {
            // The clip running this list was removed by one of its actions.
            if (code == 0x17) {
                AsValue v = popValue(context);
                dropValue(context, v);
            }
            return false;
        }
        ActionRecord record;
        if (!readActionRecord(reader, record)) {
            endOfList(context, frame);
            return false;
        }
        if (frame.kind == FrameKind::tellTarget && !frame.target) {
            reader.position = record.next;
            continue;
        }
        if (frame.skipCount > 0) {
            --frame.skipCount;
            reader.position = record.next;
            continue;
        }
        // A target whose instance is gone still directs the actions: the ones that need the
        // instance find none, while an empty SetTarget can still end the tellTarget.
        AsObject* clip = actionClip(frame);
        if (!clip) {
            reader.position = record.next;
            continue;
        }
        if (context.aborted || context.runCut) return false;

        ActionStep step{context, frame, reader, record};
        step.queue = queue;
        step.entryCounter = counter;
        step.timeline = clipTimeline(clip);
        step.clip = clip;
        step.next = record.next;
        runAction(step);
        if (step.endList) {
            endOfList(context, frame);
            return false;
        }
        if (step.pushedFrame) return true;
        if (step.returned || context.aborted || context.runCut) return false;
        reader.position = step.next;
    }
}

namespace {

// The decoded list of the entry. A function's body keeps the list it was found to have, so a
// call looks it up in the cache only once, as long as no list was freed since.
const DecodedList* entryList(ActionInterpreter& context, const CallFrame& frame,
                             const ActionEntry& entry) {
    FunctionRecord* body = frame.callee && frame.callee->kind == kTagUserFunction
                               ? frame.callee->payload.function
                               : nullptr;
    if (body && body->bodyStart != entry.actions) body = nullptr;
    // The bytes are compared as the cache compares them on a hit.
    const DecodedList* known = body ? body->decoded : nullptr;
    if (known && body->decodedGeneration == context.decoded.generation &&
        known->length == entry.length && std::memcmp(known->bytes, entry.actions, known->extent) == 0)
        return known;
    const DecodedList* list =
        decodedList(context.decoded, context.objects.atoms, entry.actions, entry.length);
    if (body) {
        body->decoded = list;
        body->decodedGeneration = context.decoded.generation;
    }
    return list;
}

// Runs the entry at the queue's read counter, decoded when its list can be; true when an
// action pushed a frame.
bool runEntry(ActionInterpreter& context, CallFrame& frame, uint32_t counter) {
    const ActionEntry& entry = frame.queue->entries[counter & frame.queue->mask];
    const uint32_t resume = entry.resume;
    const DecodedList* list = context.decodeLists ? entryList(context, frame, entry) : nullptr;
    int32_t index = -1;
    if (list) {
        const uint32_t known = entry.resumeRecord - 1;
        // A list starts at its first record; a caller goes on where its call left it.
        if (resume == 0) index = 0;
        else if (entry.resumeRecord && known < list->count && list->actions[known].offset == resume)
            index = int32_t(known);
        else index = decodedIndexAt(*list, resume);
    }
    if (index < 0) return runEntryBytes(context, frame, counter, resume);
    return runDecodedEntry(context, frame, counter, *list, uint32_t(index));
}

// The clip object of a timeline. A level root placed without one gets it here.
[[gnu::always_inline]] inline AsObject* timelineClipOf(ActionInterpreter& context, Timeline* t) {
    if (!t) return nullptr;
    if (!t->scriptObject && t->node) createTimelineClip(context, *t, *t->node);
    AsObject* clip = t->scriptObject;
    // A level root's instance can go (the level is cleared) while its object stays: the
    // timeline says which instance, if any, the object shows.
    if (clip && clip->kind == kTagClip && clip->payload.node != t->node && t == context.rootTimeline)
        clip->payload.node = t->node;
    return clip;
}

// Unwinds every frame above the base after a run was cut short or ran out of memory; the
// entry in progress is dropped and the stack emptied. A cut in the base frame's own list has
// already moved the main queue past that list; a cut inside a call leaves the calling entry
// to drop here, so that the next list queued runs either way.
void unwind(ActionInterpreter& context) {
    const bool callerPending = context.depth > 1;
    while (context.depth > 1) releaseFrame(context, context.frames[context.depth--]);
    if (context.depth == 1 && callerPending) {
        ActionQueue& main = context.mainQueue;
        if (main.readCount != main.writeCount) ++main.readCount;
    }
    while (context.stack.top >= 0) {
        AsValue v = popValue(context);
        dropValue(context, v);
    }
}

// One turn of the run loop on the top frame: its next entry runs (or is skipped when its clip
// is gone), or the frame, drained, ends.
[[gnu::always_inline]] inline void loopStep(ActionInterpreter& context) {
    CallFrame& frame = context.frames[context.depth];
    ActionQueue& queue = *frame.queue;
    if (queue.readCount == queue.writeCount) {
        if (context.depth > 1) releaseFrame(context, frame);
        --context.depth;
        return;
    }
    uint32_t counter = queue.readCount;
    const ActionEntry& entry = queue.entries[counter & queue.mask];
    AsObject* clip = entry.actions ? timelineClipOf(context, entry.timeline) : nullptr;
    if (!clip || !clipNode(clip)) {
        ++queue.readCount;
        return;
    }
    holdObject(context, frame.timelineClip, clip);
    if (!runEntry(context, frame, counter)) ++queue.readCount;
}

}  // namespace

bool runPushedFrames(ActionInterpreter& context, int32_t callerDepth) {
    while (context.depth > callerDepth) {
        if (context.aborted || context.runCut) return false;
        loopStep(context);
    }
    return !context.aborted && !context.runCut;
}

bool resumeInPlace(ActionInterpreter& context, CallFrame& frame, uint32_t counter,
                   const DecodedList& list, uint32_t generation, uint32_t resume) {
    ActionQueue& queue = *frame.queue;
    if (&frame != topFrame(context) || queue.readCount != counter || counter == queue.writeCount ||
        context.decoded.generation != generation)
        return false;
    const ActionEntry& entry = queue.entries[counter & queue.mask];
    if (entry.actions != list.start || entry.length != list.length || entry.resume != resume)
        return false;
    AsObject* clip = timelineClipOf(context, entry.timeline);
    if (!clip || !clipNode(clip)) return false;
    holdObject(context, frame.timelineClip, clip);
    return true;
}

int32_t runActions(ActionInterpreter& context) {
    if (!context.mainQueue.entries || !context.frames) return 0;
    if (!context.playerStarted || !*context.playerStarted) return 0;
    int32_t& running = runningCounter(context);
    if (running > 0) return 0;
    ++running;
    // Level 0's clip object can be made (or replaced by a rebuild) after the binding.
    holdObject(context, context.root, timelineClipOf(context, context.rootTimeline));
    if (!context.clockStarted) {
        context.startClock = context.player ? clockMs(context.player) : 0;
        context.clockStarted = true;
    }
    context.actionsThisRun = 0;
    context.textBytesAtRunStart = textBytesMade();
    context.workAtRunStart = workCharged();
    context.runCut = false;
    context.aborted = false;
    context.frames[1] = CallFrame{};
    context.frames[1].queue = &context.mainQueue;
    context.depth = 1;

    bool aborted = false;
    while (context.depth > 0) {
        if (context.aborted || context.runCut) {
            aborted = context.aborted;
            unwind(context);
            break;
        }
        loopStep(context);
    }
    // The base frame lets go of what it held.
    if (context.frames) {
        CallFrame& base = context.frames[1];
        holdObject(context, base.timelineClip, nullptr);
        holdObject(context, base.target, nullptr);
        holdObject(context, base.savedTarget, nullptr);
        base = CallFrame{};
    }
    context.depth = 0;
    context.aborted = false;
    context.runCut = false;
    --running;
    finishRun(context);
    return aborted ? 0 : 1;
}

// ---- life cycle ----

bool initInterpreter(ActionInterpreter& context, SPlayer* player) {
    context.player = player;
    if (!context.mainQueue.entries && !initActionQueue(context.mainQueue, kMainQueueCapacity))
        return false;
    if (!context.frames) {
        context.frames = static_cast<CallFrame*>(std::calloc(kFrameCount, sizeof(CallFrame)));
        if (!context.frames) return false;
        for (int i = 0; i < kFrameCount; ++i) context.frames[i] = CallFrame{};
        context.frameCapacity = kFrameCount;
    }
    for (AsValue& r : context.registers) r = makeUndefined();
    context.depth = 0;
    registerBuiltinClasses(context);
    context.initialised = true;
    return true;
}

void bindInterpreter(ActionInterpreter& context, const bool* playerStarted,
                     int32_t* scriptRunning, Timeline* level0) {
    context.playerStarted = playerStarted;
    context.scriptRunning = scriptRunning;
    context.rootTimeline = level0;
    // The level's object exists before its root instance is placed, so that the instances
    // its first frame places find their parent's object.
    if (level0 && !level0->scriptObject) {
        if (AsObject* clip = makeClipObject(context.objects, level0->node)) {
            retain(clip);
            level0->scriptObject = clip;
        }
    }
    AsObject* root = level0 ? level0->scriptObject : nullptr;
    holdObject(context, context.root, root);
}

void destroyInterpreter(ActionInterpreter& context) {
    if (context.frames) {
        while (context.depth > 1) releaseFrame(context, context.frames[context.depth--]);
        context.frames[1].queue = nullptr;
        releaseFrame(context, context.frames[1]);
    }
    context.depth = 0;
    freeActionQueue(context.mainQueue);
    std::free(context.frames);
    context.frames = nullptr;
    context.frameCapacity = 0;
    while (context.stack.top >= 0) {
        AsValue v = popValue(context);
        dropValue(context, v);
    }
    std::free(context.stack.values);
    context.stack = ValueStack{};
    for (AsValue& r : context.registers) dropValue(context, r);
    discardRunLeftovers(context);
    holdObject(context, context.root, nullptr);
    clearDecodedCache(context.decoded);
    while (context.spareQueueCount > 0) {
        ActionQueue* queue = context.spareQueues[--context.spareQueueCount];
        freeActionQueue(*queue);
        std::free(queue);
    }
    while (context.spareLocalsCount > 0) std::free(context.spareLocals[--context.spareLocalsCount]);
    for (ClipEventList& list : context.clipEvents) {
        std::free(list.items);
        list = ClipEventList{};
    }
    for (AsObject*& builtin : context.builtins) builtin = nullptr;
    destroyObjectList(context.objects);
    context.initialised = false;
}

ActionInterpreter::~ActionInterpreter() { destroyInterpreter(*this); }
