// Functions: defining them, calling user functions and natives, constructing, returning.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/script/actions.h"
#include "engine/script/actions_services.h"
#include "engine/script/clip.h"
#include "engine/script/globals.h"
#include "engine/script/object.h"
#include "engine/script/scope.h"

namespace {

bool isNativeKind(uint32_t kind) { return kind == kTagNativeFunction || kind <= kTagBooleanClass; }

// Calls a native with the arguments (which stay ours) and pushes its result or undefined.
void callNative(ActionInterpreter& c, AsObject* fn, const AsValue& thisValue, int32_t argc,
                AsValue* args) {
    AsValue result;
    bool produced = fn->payload.native && fn->payload.native(c, thisValue, argc, args, result);
    pushValue(c, produced ? result : makeUndefined());
}

AsValue clipValue(AsObject* clip) { return makeObjectValue(kTagClip, clip); }

}  // namespace

void actionDefineFunction(ActionStep& s) {
    ActionInterpreter& c = s.context;
    uint32_t at = s.record.payload;
    const char* name = nullptr;
    uint16_t paramCount = 0;
    if (!readOperand(s, &at, &name) || !readOperand(s, &at, &paramCount)) return;
    const char** params = nullptr;
    if (paramCount) {
        params = static_cast<const char**>(std::calloc(paramCount, sizeof(char*)));
        if (!params) {
            noteOutOfMemory(c);
            return;
        }
    }
    for (uint32_t i = 0; i < paramCount; ++i) {
        if (!readOperand(s, &at, &params[i])) {
            std::free(params);
            return;
        }
    }
    uint16_t size = 0;
    if (!readOperand(s, &at, &size)) {
        std::free(params);
        return;
    }
    // The body follows the record and is bounded by the list it lies in.
    uint32_t bodyStart = s.next;
    uint32_t bodySize = size;
    if (bodySize > s.reader.length - bodyStart) bodySize = s.reader.length - bodyStart;
    s.next = bodyStart + bodySize;

    FunctionRecord* record = new (std::nothrow) FunctionRecord;
    AsObject* fn = record ? makeObject(c.objects, kTagUserFunction, c.objects.objectPrototype)
                          : nullptr;
    bool ok = record && fn;
    if (ok) {
        record->bodyStart = s.reader.start + bodyStart;
        record->bodySize = bodySize;
        record->constantPool = retainConstantPool(s.frame.queue->constantPool);
        record->poolCount = record->constantPool ? s.frame.queue->poolCount : 0;
        if (paramCount) {
            record->parameterNames = static_cast<char**>(std::calloc(paramCount, sizeof(char*)));
            if (!record->parameterNames) ok = false;
            else record->parameterCount = paramCount;
            for (uint32_t i = 0; ok && i < paramCount; ++i) {
                record->parameterNames[i] = copyText(params[i]);
                if (!record->parameterNames[i]) ok = false;
            }
        }
        fn->payload.function = record;
        record = nullptr;
    }
    std::free(params);
    if (!ok) {
        noteOutOfMemory(c);
        if (record) {
            delete record;
        }
        if (fn) {
            retain(fn);
            release(c.objects, fn);
        }
        if (!*name) pushValue(c, makeUndefined());
        return;
    }
    AsObject* prototype = newPlainObject(c.objects);
    if (prototype) {
        setOwnProperty(c.objects, fn, "prototype", makeObjectValue(kTagPlainObject, prototype));
    }
    AsValue fnValue = makeObjectValue(kTagUserFunction, fn);
    if (*name) {
        retain(fn);
        setOwnProperty(c.objects, s.clip, name, fnValue);
        release(c.objects, fn);
    } else {
        pushValue(c, fnValue);
    }
}

namespace {

// The arguments of a call: argument i is values[i], or values[count - 1 - i] while they are
// left in their slots just above the stack's top (nothing may be pushed until they are
// consumed or freed).
struct CallArguments {
    AsValue* values = nullptr;
    int32_t count = 0;
    bool onStack = false;
    bool allocated = false;  // values is an array of its own (freeArguments)
};

// Arguments popped into an array, argument 0 first (natives take them so): a few go into the
// record itself.
struct PoppedArguments : CallArguments {
    static constexpr int32_t kInPlace = 8;
    AsValue inPlace[kInPlace];
};

// Pops the argument count, then the arguments, as popCountedArguments does.
void popCallArguments(ActionInterpreter& c, PoppedArguments& args) {
    AsValue countValue = popValue(c);
    int32_t count = argumentCount(countValue);
    dropValue(c, countValue);
    args.values = popArguments(c, count, &args.count, args.inPlace, PoppedArguments::kInPlace);
    args.allocated = args.values && args.values != args.inPlace;
}

// Pops the argument count and takes the arguments off the stack where they lie, with the
// same count and charge as popCallArguments.
[[gnu::always_inline]] inline CallArguments stackArguments(ActionInterpreter& c) {
    AsValue countValue = popValue(c);
    int32_t count = argumentCount(countValue);
    dropValue(c, countValue);
    CallArguments args;
    ValueStack& st = c.stack;
    if (count > st.top + 1) count = st.top + 1;
    if (count <= 0) return args;
    chargeUnits(uint64_t(count));
    st.top -= count;
    args.values = st.values + st.top + 1;
    args.count = count;
    args.onStack = true;
    return args;
}

[[gnu::noinline]] void freeArgumentValues(ActionInterpreter& c, CallArguments& args) {
    if (args.allocated) {
        freeArguments(c, args.values, args.count);
    } else {
        for (int32_t i = 0; i < args.count; ++i) dropValue(c, args.values[i]);
    }
    args.values = nullptr;
    args.count = 0;
}

// A user function's call has usually taken every argument: nothing is left to free then.
[[gnu::always_inline]] inline void freeCallArguments(ActionInterpreter& c, CallArguments& args) {
    if (!args.values) return;
    if (args.count == 0 && !args.allocated) {
        args.values = nullptr;
        return;
    }
    freeArgumentValues(c, args);
}

// A kept activation object's parameters take the arguments lying on the stack (argument i at
// last[-i], undefined past the count); their old values are dropped.
[[gnu::always_inline]] inline void bindStackArguments(ActionInterpreter& c, const FunctionRecord& record,
                                                      AsObject* kept, const AsValue* last,
                                                      int32_t count) {
    PropertyNode* const* nodes = kept->properties.nodes;
    const uint32_t* slots = record.parameterSlots;
    for (int32_t i = int32_t(record.parameterCount) - 1; i >= 0; --i) {
        PropertyNode* node = nodes[slots[i]];
        AsValue old = node->value;
        node->value = i < count ? last[-i] : AsValue{};
        dropValue(c, old);  // a repeated name: the earlier argument wins
    }
}

// Argument i, taken over (undefined past the last).
inline AsValue takeArgument(CallArguments& args, int32_t i) {
    if (i >= args.count) return makeUndefined();
    AsValue& slot = args.values[args.onStack ? args.count - 1 - i : i];
    AsValue v = slot;
    slot = AsValue{};
    return v;
}

// The activation object of a call with its parameters, last to first: parameter i holds
// argument i, or undefined. The function's kept object when it has one (its nodes are there,
// holding undefined), else a new one. None when memory ran out.
AsObject* makeActivation(ActionInterpreter& c, FunctionRecord& record, CallArguments& args) {
    if (AsObject* kept = takeActivation(record)) {
        PropertyNode* const* nodes = kept->properties.nodes;
        const uint32_t* slots = record.parameterSlots;
        const int32_t n = int32_t(record.parameterCount);
        if (!args.onStack) {
            for (int32_t i = n - 1; i >= 0; --i) {
                PropertyNode* node = nodes[slots[i]];
                AsValue old = node->value;
                node->value = takeArgument(args, i);  // its reference moves to the node
                dropValue(c, old);                    // a repeated name: the earlier argument wins
            }
            return kept;
        }
        // The slots taken are left as they are: nothing reads above the stack's top.
        const int32_t count = args.count;
        bindStackArguments(c, record, kept, args.values + count - 1, count);
        // Only the slots of the extra arguments are left to free.
        args.count = std::max(0, count - n);
        return kept;
    }
    AsObject* activation = newPlainObject(c.objects);
    if (!activation) return nullptr;
    retain(activation);
    for (int32_t i = int32_t(record.parameterCount) - 1; i >= 0; --i) {
        const char* name = record.parameterNames ? record.parameterNames[i] : nullptr;
        if (!name) continue;
        AsValue value = takeArgument(args, i);
        // The names are interned once for all the function's calls.
        if (const Atom* atom = parameterAtom(c.objects, record, uint32_t(i)))
            setOwnProperty(c.objects, activation, atom, value);
        else
            setOwnProperty(c.objects, activation, name, value);
        releaseHeld(c, value);
    }
    return activation;
}

// Pushes a user function's frame whose one entry is the body, with the function's pool
// borrowed; the arguments are consumed. None when no frame could be pushed (the depth limit
// cut the run, or memory ran out).
CallFrame* pushFunctionFrame(ActionStep& s, AsObject* fn, FrameKind kind, AsObject* target,
                             Timeline* timeline, CallArguments& args) {
    ActionInterpreter& c = s.context;
    FunctionRecord* record = fn->payload.function;
    CallFrame& caller = s.frame;
    FrameKind callerKind = caller.kind;
    AsObject* withTarget = callerKind == FrameKind::withBlock ? caller.target : nullptr;
    CallFrame* f = pushCallFrame(c, 1);
    if (!f) {
        freeCallArguments(c, args);
        return nullptr;
    }
    f->kind = kind;
    f->savedKind = callerKind;
    holdObject(c, f->callee, fn);
    holdObject(c, f->target, target ? target : (kind == FrameKind::functionCall ? withTarget : nullptr));
    f->locals = takeLocals(c);
    if (f->locals) {
        f->ownsLocals = true;
    } else {
        noteOutOfMemory(c);
    }
    f->queue->constantPool = record->constantPool;
    f->queue->poolCount = record->poolCount;
    f->queue->poolBorrowed = true;
    enqueueActions(*f->queue, record->bodyStart, timeline, record->bodySize);

    if (record->parameterCount > 0) {
        // The frame holds the object's one reference.
        f->activation = makeActivation(c, *record, args);
        if (!f->activation) noteOutOfMemory(c);
    }
    freeCallArguments(c, args);
    return f;
}

// Enters a user function: its frame is pushed and runs once the caller's action ends.
void enterFunction(ActionStep& s, AsObject* fn, FrameKind kind, AsObject* target,
                   Timeline* timeline, CallArguments& args) {
    ActionInterpreter& c = s.context;
    if (!fn->payload.function || !timeline) {
        freeCallArguments(c, args);
        pushValue(c, makeUndefined());
        return;
    }
    if (!pushFunctionFrame(s, fn, kind, target, timeline, args)) {
        if (!c.runCut) pushValue(c, makeUndefined());
        return;
    }
    trimCallerEntry(s);
    s.pushedFrame = true;
}

bool sameNameNoCase(const char* a, const char* b) { return sameName(a, b); }

// The global functions CallFunction knows by name when no variable holds them.
bool callGlobalFunction(ActionStep& s, const char* name, int32_t argc, AsValue* args) {
    ActionInterpreter& c = s.context;
    AsValue result;
    if (callExtensionFunction(c, s.clip, name, argc, args, result)) {
        pushValue(c, result);
        return true;
    }
    if (sameNameNoCase(name, "isNaN")) {
        bool nan = true;
        if (argc > 0) {
            AsNumber n = toNumber(args[0], c.version);
            nan = n.kind == NumberKind::nan || n.kind == NumberKind::unparsable;
        }
        pushValue(c, makeBoolean(nan));
        return true;
    }
    if (sameNameNoCase(name, "escape")) {
        if (argc == 0) pushValue(c, makeBoolean(true));
        else if (args[0].tag == kTagUndefined) pushValue(c, makeUndefined());
        else pushValue(c, makeStringOwned(toText(args[0], c.version)));
        return true;
    }
    if (sameNameNoCase(name, "fscommandM")) {
        AsValue r = makeInteger(-1);
        if (runFsCommand2(c, s.clip, argc, args, r)) pushValue(c, r);
        else pushValue(c, makeUndefined());
        return true;
    }
    return false;
}

}  // namespace

void actionCallFunction(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue nameValue = popValue(c);
    // The name is looked up first: a user function takes its arguments from the stack.
    const char* name = nameValue.tag == kTagString && nameValue.text && *nameValue.text
                           ? nameValue.text
                           : nullptr;
    AsObject* fn = nullptr;
    bool found = false;
    if (name) {
        const Atom* atom = atomOf(nameValue);
        ScopeHit hit = atom ? lookupVariable(c, atom, false) : lookupVariable(c, name, false);
        if (hit.node) {
            found = true;
            if (isObjectTag(hit.node->value.tag)) fn = hit.node->value.object;
        } else {
            fn = lookupGlobal(c, name);
            found = fn != nullptr;
        }
    }
    if (fn && fn->kind == kTagUserFunction) {
        dropValue(c, nameValue);
        CallArguments args = stackArguments(c);
        enterFunction(s, fn, FrameKind::functionCall, nullptr, clipTimeline(s.frame.timelineClip),
                      args);
        return;
    }
    PoppedArguments args;
    popCallArguments(c, args);
    if (!name) {
        pushValue(c, makeUndefined());
    } else if (!found) {
        if (!callGlobalFunction(s, name, args.count, args.values)) pushValue(c, makeUndefined());
    } else if (fn && isNativeKind(fn->kind)) {
        callNative(c, fn, clipValue(s.clip), args.count, args.values);
    } else {
        pushValue(c, makeUndefined());
    }
    freeCallArguments(c, args);
    dropValue(c, nameValue);
}

namespace {

// The body's decoded list a function's record keeps, when it is still the one a cache hit
// would give (no list freed since, the same bytes).
[[gnu::always_inline]] inline const DecodedList* knownBody(const ActionInterpreter& c,
                                                           const FunctionRecord& record) {
    const DecodedList* body = record.decoded;
    if (!body || record.decodedGeneration != c.decoded.generation || body->length != record.bodySize ||
        std::memcmp(body->bytes, record.bodyStart, body->extent) != 0)
        return nullptr;
    return body;
}

// The clip object the run loop's step would take for an entry of the timeline, when it needs
// no repair (a level root's object is left to the run loop).
[[gnu::always_inline]] inline AsObject* entryClip(const Timeline* timeline) {
    AsObject* clip = timeline ? timeline->scriptObject : nullptr;
    if (!clip || clip->kind != kTagClip || clip->payload.node != timeline->node) return nullptr;
    return clip;
}

// The call's frame pushed straight, as pushCallFrame and pushFunctionFrame push it, from the
// spare parts: the count at index below and the values above it are popped, the arguments
// taken where they lie. target's reference is the caller's, handed to the frame.
template <FrameKind kind = FrameKind::functionCall>
[[gnu::always_inline]] inline StraightEntry pushStraightFrame(ActionStep& s, AsObject* fn,
                                                              const DecodedList* body,
                                                              Timeline* timeline, AsObject* clip,
                                                              AsObject* target, int32_t below) {
    ActionInterpreter& c = s.context;
    ValueStack& st = c.stack;
    AsValue* const sv = st.values;
    FunctionRecord& record = *fn->payload.function;
    CallFrame& caller = s.frame;
    // The name (an interned text holds nothing) and the count (a number) are popped, the
    // arguments taken where they lie: argument i is last[-i].
    int32_t top = below - 1;
    const AsValue& countValue = sv[below];
    int32_t count = countValue.tag == kTagInteger ? countValue.number : argumentCount(countValue);
    if (count > top + 1) count = top + 1;
    if (count < 0) count = 0;
    chargeUnits(uint64_t(count));
    top -= count;
    st.top = top;
    AsValue* const last = sv + top + count;
    ActionQueue* queue = c.spareQueues[--c.spareQueueCount];
    CallFrame& f = c.frames[++c.depth];
    f.queue = queue;
    f.kind = kind;
    f.savedKind = caller.kind;
    f.locals = c.spareLocals[--c.spareLocalsCount];
    f.ownsLocals = true;
    f.skipCount = 0;
    f.savedTarget = nullptr;
    retain(fn);
    f.callee = fn;
    f.target = target;
    retain(clip);
    f.timelineClip = clip;
    queue->constantPool = record.constantPool;
    queue->poolCount = record.poolCount;
    queue->poolBorrowed = true;
    // A spare queue is empty, its counters at 0: its one entry is free.
    queue->entries[0] = ActionEntry{record.bodyStart, timeline, record.bodySize, 0, 0};
    queue->writeCount = 1;
    const int32_t n = int32_t(record.parameterCount);
    f.activation = nullptr;
    AsObject* kept = n > 0 ? takeActivation(record) : nullptr;
    if (!kept) {
        CallArguments args{sv + top + 1, count, true};
        if (n > 0) {
            // The frame holds the object's one reference.
            f.activation = makeActivation(c, record, args);
            if (!f.activation) noteOutOfMemory(c);
        }
        freeCallArguments(c, args);
        return {body, uint32_t(count)};
    }
    // The kept object's parameters take their arguments as makeActivation gives them.
    f.activation = kept;
    PropertyNode* const* nodes = kept->properties.nodes;
    const uint32_t* slots = record.parameterSlots;
    if (record.activationSize == uint32_t(n) + 1) {
        // Each parameter has a node of its own, holding undefined since the object was kept.
        const int32_t taken = std::min(n, count);
        for (int32_t i = 0; i < taken; ++i) nodes[slots[i]]->value = last[-i];
    } else {
        bindStackArguments(c, record, kept, last, count);
    }
    for (int32_t i = n; i < count; ++i) dropValue(c, last[-i]);
    return {body, uint32_t(count), kept};
}

// The user function a variable of the frame's scope holds, or none.
[[gnu::always_inline]] inline AsObject* variableFunction(ActionInterpreter& c, CallFrame& frame,
                                                         const Atom* atom) {
    AsObject* owner = nullptr;
    const PropertySet* first = firstScopeSet(frame, owner);
    PropertyNode* node = first ? rememberedNode(atom, first) : nullptr;
    if (!node) node = lookupVariable(c, atom, false).node;
    if (!node || !isObjectTag(node->value.tag)) return nullptr;
    AsObject* fn = node->value.object;
    if (!fn || fn->kind != kTagUserFunction || !fn->payload.function) return nullptr;
    return fn;
}

// A call by name (CallFunction, NewObject: the name on top, the count below it) of a user
// function with a known body, whose entry would run with the clip the caller's timeline shows,
// as it is. False (nothing changed) for any other call, or when the frame's parts would have to
// be allocated.
struct NamedCallee {
    AsObject* fn = nullptr;
    const DecodedList* body = nullptr;
    Timeline* timeline = nullptr;
    AsObject* clip = nullptr;
};

[[gnu::always_inline]] inline bool namedCallee(ActionStep& s, NamedCallee& out) {
    ActionInterpreter& c = s.context;
    ValueStack& st = c.stack;
    // The caller runs below the in-place depth: the frame is there.
    if (st.top < 1 || c.spareQueueCount == 0 || c.spareLocalsCount == 0) return false;
    const Atom* atom = atomOf(st.values[st.top]);
    const uint32_t countTag = st.values[st.top - 1].tag;
    if (!atom || atom->length == 0 || (countTag != kTagInteger && countTag != kTagFixed))
        return false;
    CallFrame& caller = s.frame;
    out.fn = variableFunction(c, caller, atom);
    if (!out.fn) return false;
    out.body = knownBody(c, *out.fn->payload.function);
    if (!out.body) return false;
    out.timeline = clipTimeline(caller.timelineClip);
    out.clip = entryClip(out.timeline);
    return out.clip != nullptr;
}

}  // namespace

StraightEntry enterStraightCall(ActionStep& s) {
    NamedCallee callee;
    if (!namedCallee(s, callee)) return {};
    CallFrame& caller = s.frame;
    AsObject* target = caller.kind == FrameKind::withBlock ? caller.target : nullptr;
    retain(target);
    return pushStraightFrame(s, callee.fn, callee.body, callee.timeline, callee.clip, target,
                             s.context.stack.top - 1);
}

StraightEntry enterStraightMethodCall(ActionStep& s) {
    ActionInterpreter& c = s.context;
    ValueStack& st = c.stack;
    if (st.top < 2 || c.spareQueueCount == 0 || c.spareLocalsCount == 0) return {};
    // Nothing changes until the call is known to be one of these: a method of an object.
    AsValue* const sv = st.values;
    const Atom* atom = atomOf(sv[st.top]);
    const AsValue& object = sv[st.top - 1];
    const uint32_t countTag = sv[st.top - 2].tag;
    if (!atom || atom->length == 0 || !isObjectTag(object.tag) || !object.object ||
        (countTag != kTagInteger && countTag != kTagFixed))
        return {};
    // An own method the name's atom remembers is the one the chain's search finds first.
    PropertyNode* node = rememberedNode(atom, &object.object->properties);
    if (!node) node = findInChain(object.object, atom);
    if (!node || !isObjectTag(node->value.tag)) return {};
    AsObject* fn = node->value.object;
    if (!fn || fn->kind != kTagUserFunction || !fn->payload.function) return {};
    const DecodedList* body = knownBody(c, *fn->payload.function);
    if (!body) return {};
    // A clip's method runs on the clip's timeline while it is on stage, else on the caller's.
    AsObject* target = object.object;
    Timeline* timeline = object.tag == kTagClip ? clipTimeline(target) : nullptr;
    if (!timeline) timeline = clipTimeline(s.frame.timelineClip);
    AsObject* clip = entryClip(timeline);
    if (!clip) return {};
    // The object's reference moves from its slot to the frame.
    return pushStraightFrame(s, fn, body, timeline, clip, target, st.top - 2);
}

StraightEntry enterStraightConstruction(ActionStep& s) {
    ActionInterpreter& c = s.context;
    ValueStack& st = c.stack;
    NamedCallee callee;
    if (!namedCallee(s, callee)) return {};
    // The arguments must be few enough to be popped without an array of their own.
    if (std::min(argumentCount(st.values[st.top - 1]), st.top - 1) > PoppedArguments::kInPlace)
        return {};
    // The new object is the frame's target and lies on the stack below the call's result.
    AsObject* created = newPlainObject(c.objects);
    if (!created) return {};  // the full action notes the failure
    retain(created);
    retain(created);
    const StraightEntry entered =
        pushStraightFrame<FrameKind::constructorCall>(s, callee.fn, callee.body, callee.timeline,
                                                      callee.clip, created, st.top - 1);
    st.values[++st.top] = makeObjectValue(kTagPlainObject, created);
    return entered;
}

void actionCallMethod(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue nameValue = popValue(c);
    AsValue object = popValue(c);
    // The method is looked up first: a user function takes its arguments from the stack.
    AsObject* fn = nullptr;
    bool nativeOnly = false;
    if (nameValue.tag == kTagString && nameValue.text) {
        const Atom* atom = atomOf(nameValue);
        if (isObjectTag(object.tag) && object.object) {
            PropertyNode* node = atom ? findInChain(object.object, atom)
                                      : findInChain(object.object, nameValue.text);
            if (node && isObjectTag(node->value.tag)) fn = node->value.object;
        } else {
            uint32_t kind = 0xFFFF;
            if (object.tag == kTagString) kind = kTagStringClass;
            else if (object.tag == kTagInteger || object.tag == kTagFixed || object.tag == kTagNaN)
                kind = kTagNumberClass;
            AsObject* prototype = kind != 0xFFFF ? builtinPrototype(c, kind) : nullptr;
            PropertyNode* node = !prototype ? nullptr
                                 : atom     ? findInChain(prototype, atom)
                                            : findInChain(prototype, nameValue.text);
            if (node && isObjectTag(node->value.tag)) fn = node->value.object;
            nativeOnly = true;
        }
    }
    dropValue(c, nameValue);
    if (fn && fn->kind == kTagUserFunction && !nativeOnly) {
        AsObject* target = object.object;
        Timeline* timeline = object.tag == kTagClip ? clipTimeline(target)
                                                    : clipTimeline(s.frame.timelineClip);
        if (object.tag == kTagClip && !timeline) timeline = clipTimeline(s.frame.timelineClip);
        CallArguments args = stackArguments(c);
        enterFunction(s, fn, FrameKind::functionCall, target, timeline, args);
        dropValue(c, object);
        return;
    }
    PoppedArguments args;
    popCallArguments(c, args);
    if (fn && isNativeKind(fn->kind)) callNative(c, fn, object, args.count, args.values);
    else pushValue(c, makeUndefined());
    freeCallArguments(c, args);
    dropValue(c, object);
}

void actionNewObject(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue nameValue = popValue(c);
    PoppedArguments args;
    popCallArguments(c, args);
    AsObject* fn = nullptr;
    if (nameValue.tag == kTagString && nameValue.text && *nameValue.text) {
        const Atom* atom = atomOf(nameValue);
        ScopeHit hit = atom ? lookupVariable(c, atom, false) : lookupVariable(c, nameValue.text, false);
        if (hit.node) {
            if (isObjectTag(hit.node->value.tag)) fn = hit.node->value.object;
        } else {
            fn = lookupGlobal(c, nameValue.text);
        }
    }
    dropValue(c, nameValue);
    if (fn && fn->kind == kTagUserFunction) {
        AsObject* created = newPlainObject(c.objects);
        if (!created) {
            noteOutOfMemory(c);
            freeCallArguments(c, args);
            pushValue(c, makeUndefined());
            return;
        }
        pushValue(c, makeObjectValue(kTagPlainObject, created));
        enterFunction(s, fn, FrameKind::constructorCall, created,
                      clipTimeline(s.frame.timelineClip), args);
        return;
    }
    bool constructor = fn && (fn->kind <= kTagBooleanClass || fn->kind == kTagSoundClass ||
                              fn->kind == kTagColorClass || fn->kind == kTagDateClass);
    if (constructor) {
        AsValue thisValue = fn->kind == kTagColorClass ? clipValue(s.clip) : makeUndefined();
        callNative(c, fn, thisValue, args.count, args.values);
    } else {
        pushValue(c, makeUndefined());
    }
    freeCallArguments(c, args);
}

void actionReturn(ActionStep& s) {
    // The result stays on the stack; its slot already holds a reference, so releasing the
    // function's locals cannot free it.
    s.returned = true;
    ActionInterpreter& c = s.context;
    bool inWith = s.frame.kind == FrameKind::withBlock ||
                  (s.frame.kind == FrameKind::tellTarget && s.frame.savedKind == FrameKind::withBlock);
    if (!inWith || !c.frames) return;
    // Inside with blocks the return ends the function they lie in: the blocks below this
    // one and the function's own list do not go on.
    int32_t d = c.depth - 1;
    while (d > 1 && c.frames[d].kind == FrameKind::withBlock) --d;
    FrameKind kind = d > 1 ? c.frames[d].kind : FrameKind::plain;
    if (kind != FrameKind::functionCall && kind != FrameKind::constructorCall) return;
    for (int32_t i = d; i < c.depth; ++i) {
        ActionQueue* queue = c.frames[i].queue;
        if (queue) queue->readCount = queue->writeCount;
    }
}
