// Control-flow actions: constant pools, pushes, registers, jumps, waiting for frames, tell
// targets, with blocks, frame calls and URL requests.
#include <cstdlib>
#include <cstring>

#include "engine/core/tag_reader.h"
#include "engine/core/timeline.h"
#include "engine/core/work_meter.h"
#include "engine/script/actions.h"
#include "engine/script/actions_services.h"
#include "engine/script/clip.h"
#include "engine/script/path.h"

namespace {

// These actions steer a script: they fill the constant pool, push values, move s.next, set
// skipCount, retarget the call frame or queue URL requests. Operands come from the record between
// its payload and s.next, and a jump works by replacing s.next. Tell targets rewrite the current
// frame's kind and target after saving the old ones, while with blocks and frame calls push a new
// frame, queue action lists on it and set pushedFrame. Setting endList gives up the rest of a list
// whose data cannot be read. Each popped value is owned by its action, which must drop it or hand
// it on.
constexpr const char* kNestingMessage = "fatal:ActionSetTarget,nesting tellTarget.  __Ulko";
constexpr const char* kReadErrorMessage = "fatal:ActionSetTarget,file read erro.  __Ulko";

bool isFunctionOrWith(FrameKind kind) {
    return kind == FrameKind::functionCall || kind == FrameKind::withBlock ||
           kind == FrameKind::constructorCall;
}

// A missing property or a non-integer value counts as 0 loaded frames, so a wait for frame 1 or
// later skips.
int32_t framesLoaded(ActionInterpreter& c, AsObject* clip) {
    AsValue v;
    if (!getClipProperty(c, clip, kPropFramesLoaded, v)) return 0;
    int32_t n = v.tag == kTagInteger ? v.number : 0;
    freeValueText(v);
    return n;
}

// Starts a tellTarget on target (none when the name named no clip). A second tellTarget
// replaces the first but keeps what was saved before it.
void beginTellTarget(ActionInterpreter& c, CallFrame& f, AsObject* target, bool nestingMessage) {
    if (f.kind == FrameKind::tellTarget) {
        // The message is given only when the new name resolved to a clip; the target is replaced
        // either way, even by none.
        if (nestingMessage && target) diagnose(c, kNestingMessage);
        holdObject(c, f.target, target);
        return;
    }
    f.savedKind = f.kind;
    // Only function, constructor and with frames have a target of their own to come back to; for
    // other kinds nothing is saved.
    holdObject(c, f.savedTarget, isFunctionOrWith(f.kind) ? f.target : nullptr);
    f.kind = FrameKind::tellTarget;
    holdObject(c, f.target, target);
}

// Undoes beginTellTarget on the same frame. It does nothing when no tellTarget is active, so a
// stray end is harmless to the frame's kind and target.
void endTellTargetBySetTarget(ActionInterpreter& c, CallFrame& f) {
    if (f.kind != FrameKind::tellTarget) return;
    f.kind = f.savedKind;
    // The saved target goes back into use before the next line clears savedTarget, since clearing
    // first would lose it.
    holdObject(c, f.target, isFunctionOrWith(f.savedKind) ? f.savedTarget : nullptr);
    holdObject(c, f.savedTarget, nullptr);
    f.savedKind = FrameKind::plain;
}

// Builds the pool from the record; false when a string runs past the record.
bool readPool(ActionStep& s, char*** outPool, uint32_t* outCount) {
    uint32_t at = s.record.payload;
    uint16_t count = 0;
    // All reads stop at s.next, so a bad count cannot pull in bytes of the following action.
    if (!readU16(s.reader, &at, s.next, &count)) return false;
    // An empty pool is still a pool: its indexes are all out of range and push null.
    char** pool = makeConstantPool(count);
    if (!pool) {
        noteOutOfMemory(s.context);
        return false;
    }
    // Every entry copied counts: a loop over a big pool costs what it copies.
    chargeUnits(count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* text = nullptr;
        if (!readString(s.reader, &at, s.next, &text)) {
            // Passes i, the number of entries filled so far, because the later ones were never
            // set.
            freeConstantPool(pool, i);
            return false;
        }
        // A failed copy leaves a null entry and the loop goes on, so later constants keep their
        // indexes; poolConstant turns the null into undefined.
        setPoolText(pool, i, copyText(text), &s.context.objects.atoms);
        if (!pool[i]) noteOutOfMemory(s.context);
    }
    *outPool = pool;
    *outCount = count;
    return true;
}

AsValue constantValue(ActionStep& s, uint32_t index) {
    return poolConstant(s.context, s.frame.queue, index);
}

// Takes ownership of both texts. Either may be null after a failed copy, and then the other is
// freed here instead of being queued.
void addRequest(ActionStep& s, char* url, char* target, uint8_t flags) {
    if (!url || !target) {
        // A request needs both texts; a failed copy drops it.
        noteOutOfMemory(s.context);
        freeText(url);
        freeText(target);
        return;
    }
    addUrlRequest(s.context, url, target, flags);
}

}  // namespace

// Looks up one constant and separates the ways it can be absent: no pool gives undefined, an index
// past the end gives null, and an entry whose text is null gives undefined. With a poolCount of 3,
// index 2 is the last valid one and index 3 gives null.
AsValue poolConstant(ActionInterpreter& c, const ActionQueue* q, uint32_t index) {
    if (!q || !q->constantPool) return makeUndefined();
    if (index >= q->poolCount) return makeNull();
    const char* text = q->constantPool[index];
    if (!text) return makeUndefined();
    // A string value already prepared for this index is returned as it is, which saves interning
    // or copying the text at every push.
    if (poolValues(q->constantPool)[index].tag == kTagString) return poolValues(q->constantPool)[index];
    if (const Atom* atom = internText(c.objects.atoms, text, std::strlen(text)))
        return makeAtomString(atom);
    // Reached when the text could not be interned; the value then owns a private copy.
    char* copy = copyText(text);
    if (!copy) {
        noteOutOfMemory(c);
        return makeUndefined();
    }
    return makeStringOwned(copy);
}

void actionConstantPool(ActionStep& s) {
    char** pool = nullptr;
    uint32_t count = 0;
    if (!readPool(s, &pool, &count)) {
        // Without a readable pool the constants that follow would be wrong, so the list ends and
        // the queue's previous pool is left in place.
        s.endList = true;
        return;
    }
    setConstantPool(*s.frame.queue, pool, count);
}

// Pushes every value packed into one record. Each value is a type byte followed by its payload, so
// type 5 with byte 1 and then type 8 with byte 2 push true and constant 2 in that order, leaving
// the constant on top.
void actionPush(ActionStep& s) {
    ActionInterpreter& c = s.context;
    uint32_t at = s.record.payload;
    bool first = true;
    while (at < s.next) {
        // The action pays for its first value; each further one counts as one more action.
        if (!first) chargeUnits(1);
        first = false;
        uint8_t type = 0;
        // The loop condition guarantees a byte before s.next, so the result of this read is not
        // tested.
        readU8(s.reader, &at, s.next, &type);
        AsValue v;
        bool ok = true;
        switch (type) {
        case 0: {
            const char* text = nullptr;
            ok = readString(s.reader, &at, s.next, &text);
            if (ok) {
                if (const Atom* atom = internText(c.objects.atoms, text, std::strlen(text))) {
                    v = makeAtomString(atom);
                    break;
                }
                char* copy = copyText(text);
                if (!copy) noteOutOfMemory(c);
                v = copy ? makeStringOwned(copy) : makeUndefined();
            }
            break;
        }
        case 1: {
            uint32_t bits = 0;
            ok = readU32(s.reader, &at, s.next, &bits);
            v = numberValue(floatToNumber(bits));
            break;
        }
        // Types 2 and 3 carry no payload and both push v as it was default-built.
        case 2:
        case 3: break;
        case 4: {
            uint8_t n = 0;
            ok = readU8(s.reader, &at, s.next, &n);
            // A register number out of range leaves v at its default, which is still pushed, so
            // the stack depth is what the script expects.
            if (ok && n < kRegisterCount) v = holdCopy(c, c.registers[n]);
            // holdCopy took a reference: push it as held.
            if (ok) {
                pushHeld(c, v);
                continue;
            }
            break;
        }
        case 5: {
            uint8_t b = 0;
            ok = readU8(s.reader, &at, s.next, &b);
            v = makeBoolean(b != 0);
            break;
        }
        case 6: {
            uint32_t high = 0, low = 0;
            // The 32-bit word with the high half of the double comes first in the record.
            ok = readU32(s.reader, &at, s.next, &high) && readU32(s.reader, &at, s.next, &low);
            v = numberValue(doubleToNumber(high, low));
            break;
        }
        case 7: {
            uint32_t n = 0;
            ok = readU32(s.reader, &at, s.next, &n);
            v = makeInteger(int32_t(n));
            break;
        }
        case 8: {
            uint8_t index = 0;
            ok = readU8(s.reader, &at, s.next, &index);
            if (ok) v = constantValue(s, index);
            break;
        }
        case 9: {
            uint16_t index = 0;
            ok = readU16(s.reader, &at, s.next, &index);
            if (ok) v = constantValue(s, index);
            break;
        }
        default: continue;  // an unknown type consumes only its type byte
        }
        // The payload ran past the record. Values pushed earlier in this record stay on the stack;
        // the incomplete one is not pushed.
        if (!ok) {
            s.endList = true;
            return;
        }
        pushValue(c, v);
        // A push can end the run, so the remaining values of the record are left unread.
        if (c.runCut || c.aborted) return;
    }
}

// Copies the top of the stack into a register without popping it, so the value is still there for
// the next action.
void actionStoreRegister(ActionStep& s) {
    ActionInterpreter& c = s.context;
    uint32_t at = s.record.payload;
    uint8_t n = 0;
    if (!readOperand(s, &at, &n)) return;
    if (n >= kRegisterCount) return;
    AsValue* top = topValue(c);
    // An empty stack stores undefined.
    AsValue copy = top ? holdCopy(c, *top) : makeUndefined();
    dropValue(c, c.registers[n]);
    c.registers[n] = copy;
}

void actionJump(ActionStep& s) {
    uint32_t at = s.record.payload;
    uint16_t offset = 0;
    uint32_t target = 0;
    // The offset is signed and counts from s.next, the end of this record: 0xFFFB becomes -5 and
    // jumps backwards. A target that jumpTarget refuses ends the list.
    if (!readU16(s.reader, &at, s.next, &offset) ||
        !jumpTarget(s.reader, s.next, int16_t(offset), &target)) {
        s.endList = true;
        return;
    }
    s.next = target;
}

void actionIf(ActionStep& s) {
    ActionInterpreter& c = s.context;
    // The condition is popped before the operand is read, so it leaves the stack even when the
    // record is too short.
    AsValue v = popValue(c);
    bool truth = conditionTruth(v, c.version);
    dropValue(c, v);
    uint32_t at = s.record.payload;
    uint16_t offset = 0;
    if (!readOperand(s, &at, &offset)) return;
    // The offset is checked only for a branch that is taken; a bad one does no harm while the
    // condition is false.
    if (!truth) return;
    uint32_t target = 0;
    if (!jumpTarget(s.reader, s.next, int16_t(offset), &target)) {
        s.endList = true;
        return;
    }
    s.next = target;
}

void actionWaitForFrame(ActionStep& s) {
    uint32_t at = s.record.payload;
    uint16_t frame = 0;
    uint8_t skip = 0;
    if (!readOperand(s, &at, &frame) || !readOperand(s, &at, &skip)) return;
    // With frame 5 in the record, 4 loaded frames set the skip count and 5 do not.
    if (framesLoaded(s.context, s.clip) < int32_t(frame)) s.frame.skipCount = skip;
}

void actionWaitForFrame2(ActionStep& s) {
    ActionInterpreter& c = s.context;
    uint32_t at = s.record.payload;
    uint8_t skip = 0;
    // The operand is read first, so a short record leaves the stack untouched.
    if (!readOperand(s, &at, &skip)) return;
    AsValue v = popValue(c);
    AsObject* clip = s.clip;
    int32_t number = -1;  // 1-based frame number
    if (v.tag == kTagInteger) {
        number = v.number;
    } else if (v.tag == kTagString && v.text) {
        int32_t index = -1;
        // Resolving may also redirect clip, so the loaded frames are those of the clip named in
        // the text. A label at index 4 becomes number 5.
        if (resolveFrameDesignation(c, v.text, &clip, &index) && index >= 0) number = index + 1;
    }
    dropValue(c, v);
    // A designation that did not resolve keeps -1 and skips nothing.
    if (number >= 0 && framesLoaded(c, clip) < number) s.frame.skipCount = skip;
}

void actionSetTarget(ActionStep& s) {
    ActionInterpreter& c = s.context;
    uint32_t at = s.record.payload;
    const char* name = nullptr;
    if (!readOperand(s, &at, &name)) {
        diagnose(c, kReadErrorMessage);
        return;
    }
    // An empty name ends the tellTarget and brings back the frame's earlier kind and target.
    if (!*name) {
        endTellTargetBySetTarget(c, s.frame);
        return;
    }
    AsObject* found = resolvePath(c.root, s.clip, name);
    // A path that leads to something other than a clip counts as not found, and the tellTarget
    // then starts with no target.
    if (found && found->kind != kTagClip) found = nullptr;
    beginTellTarget(c, s.frame, found, true);
}

void actionSetTarget2(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue v = popValue(c);
    if (v.tag == kTagClip) {
        // The frame must hold the clip before v is dropped, because v may be its last reference.
        beginTellTarget(c, s.frame, v.object, false);
        dropValue(c, v);
        return;
    }
    char* text = valueText(c, v);
    // The text is separate from v, so v can go now; the text itself is freed at the end.
    dropValue(c, v);
    if (!text) {
        diagnose(c, kReadErrorMessage);
        return;
    }
    if (!*text) {
        // Unlike in actionSetTarget, an empty name here selects the parent of the current clip.
        beginTellTarget(c, s.frame, parentClip(s.clip), false);
    } else {
        AsObject* found = resolvePath(c.root, s.clip, text);
        // A name that finds no clip leaves the frame's target unchanged.
        if (found && found->kind == kTagClip) beginTellTarget(c, s.frame, found, true);
    }
    freeText(text);
}

void actionWith(ActionStep& s) {
    ActionInterpreter& c = s.context;
    uint32_t at = s.record.payload;
    uint16_t size = 0;
    if (!readOperand(s, &at, &size)) return;
    AsValue v = popValue(c);
    AsObject* scope = nullptr;
    if (v.tag == kTagClip) scope = v.object;
    else if (v.tag == kTagString || v.tag == kTagStringObject) scope = clipFromValue(c, v, s.clip);
    // The scope must be a clip that still has a node; otherwise the block is handled as having no
    // scope.
    if (scope && !clipNode(scope)) scope = nullptr;
    Timeline* timeline = clipTimeline(s.frame.timelineClip);
    if (!scope || !timeline) {
        // No scope: the body runs in place as ordinary actions.
        dropValue(c, v);
        return;
    }
    // The body is bounded by the list it lies in.
    uint32_t bodyStart = s.next;
    uint32_t bodySize = size;
    // A size of 500 with 200 bytes left in the list is cut to 200.
    if (bodySize > s.reader.length - bodyStart) bodySize = s.reader.length - bodyStart;

    CallFrame& caller = s.frame;
    // One queue entry is enough because the body is a single action list.
    CallFrame* f = pushCallFrame(c, 1);
    if (!f) {
        dropValue(c, v);
        return;
    }
    f->kind = FrameKind::withBlock;
    // A with inside a with keeps what the outer one was entered from, so a function's
    // locals stay in scope however deep the blocks nest.
    f->savedKind = caller.kind == FrameKind::withBlock ? caller.savedKind : caller.kind;
    f->locals = caller.locals;
    // The locals are shared with the caller, so the with frame must not free them when it ends.
    f->ownsLocals = false;
    holdObject(c, f->activation, caller.activation);
    holdObject(c, f->target, scope);
    // Keeps the caller's own target beside the new scope, under the same rule as beginTellTarget.
    holdObject(c, f->savedTarget, isFunctionOrWith(caller.kind) ? caller.target : nullptr);
    // The body keeps using the constants of the list it lies in.
    f->queue->constantPool = caller.queue->constantPool;
    f->queue->poolCount = caller.queue->poolCount;
    // Marks the pool as belonging to the caller's queue, so this queue does not release it.
    f->queue->poolBorrowed = true;
    enqueueActions(*f->queue, s.reader.start + bodyStart, timeline, bodySize);
    dropValue(c, v);
    // The caller resumes after the body, which otherwise would run a second time in the caller's
    // frame.
    s.next = bodyStart + bodySize;
    trimCallerEntry(s);
    s.pushedFrame = true;
}

// Splits text at the colon into a clip path and a frame, so "/a:5" looks for frame 5 in "/a",
// while text without a colon stays in the clip passed in. The clip argument is therefore both
// input and output, and it may already be changed when a label lookup then fails.
bool resolveFrameDesignation(ActionInterpreter& c, const char* text, AsObject** clip,
                             int32_t* index) {
    if (!text) return false;
    const char* frame = text;
    int32_t colon = findColon(text);
    if (colon >= 0) {
        char* path = copyTextRange(text, size_t(colon));
        if (!path) {
            noteOutOfMemory(c);
            return false;
        }
        AsObject* found = resolvePath(c.root, *clip, path);
        freeText(path);
        if (!found || found->kind != kTagClip) return false;
        *clip = found;
        frame = text + colon + 1;
    }
    int32_t number = 0;
    // Numbers are tried before labels, so a label that reads as an integer cannot be reached by
    // name. A number is not compared with the timeline's length here.
    if (parseStrictInteger(frame, &number)) {
        *index = frameIndexOfNumber(number);
        return true;
    }
    Timeline* t = clipTimeline(*clip);
    if (!t) return false;
    int32_t found = findLabel(*t, frame);
    if (found < 0) return false;
    *index = found;
    return true;
}

namespace {

// Queues the DoAction lists of frame index of a timeline, scanning its tags from the start.
void queueFrameActions(ActionQueue& queue, Timeline& t, int32_t index) {
    TagReader r;
    // Only the loaded part of the movie is scanned, so a frame that has not arrived yet queues
    // nothing.
    initReader(r, t.reader.data, t.loadedLength);
    r.pos = t.firstTag;
    int32_t frame = 0;
    // A frame's tags are bounded, and so is the scan.
    for (int guard = 0; guard < 1000000; ++guard) {
        int32_t code = openTag(r, t.loadedLength);
        if (code < 0 || code == 0) break;
        // Code 1 closes a frame. For index 2 the scan passes two of them, queues the code 12 lists
        // that follow, and stops at the third.
        if (code == 1) {
            if (frame == index) break;
            ++frame;
        } else if (code == 12 && frame == index) {
            int32_t length = r.tagEnd - r.pos;
            // The queue gets a pointer into the movie data, not a copy, so that data must outlive
            // the queued list.
            if (length > 0) enqueueActions(queue, r.data + r.pos, &t, uint32_t(length));
        }
        leaveTag(r);
    }
}

}  // namespace

void actionCall(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue v = popValue(c);
    AsObject* clip = s.clip;
    int32_t index = -1;
    bool found = false;
    if (v.tag == kTagString || v.tag == kTagStringObject) {
        char* text = valueText(c, v);
        found = resolveFrameDesignation(c, text, &clip, &index);
        freeText(text);
    } else if (v.tag == kTagInteger || v.tag == kTagBoolean) {
        index = frameIndexOfNumber(v.number);
        found = true;
    } else if (v.tag == kTagFixed) {
        // Rounds to a 1-based frame number first, so 3.0 becomes index 2.
        index = roundFixed(v.number) - 1;
        found = true;
    } else if (v.tag == kTagNumberObject) {
        AsNumber n = toNumber(v, c.version);
        index = frameIndexOfNumber(n.kind == NumberKind::fixed ? roundFixed(n.value) : n.value);
        // A number object holding NaN names no frame, and the call is dropped below.
        found = n.kind != NumberKind::nan;
    }
    dropValue(c, v);
    Timeline* t = clipTimeline(clip);
    if (!found || index < 0 || !t) return;
    // A frame may contain several action lists, so the full queue capacity is requested, unlike
    // for a with block.
    CallFrame* f = pushCallFrame(c, kMainQueueCapacity);
    if (!f) return;
    f->kind = FrameKind::frameCall;
    queueFrameActions(*f->queue, *t, index);
    trimCallerEntry(s);
    s.pushedFrame = true;
}

void actionGetUrl(ActionStep& s) {
    uint32_t at = s.record.payload;
    const char* url = nullptr;
    const char* target = nullptr;
    if (!readOperand(s, &at, &url) || !readOperand(s, &at, &target)) return;
    uint8_t flags = 0;
    // Only the first six characters are compared, so "_level0" and "_level12" both match.
    if (std::strncmp(target, "_level", 6) == 0 || std::strncmp(target, "_flash", 6) == 0)
        flags = 0x40;
    addRequest(s, copyText(url), copyText(target), flags);
}

void actionGetUrl2(ActionStep& s) {
    ActionInterpreter& c = s.context;
    uint32_t at = s.record.payload;
    uint8_t flags = 0;
    if (!readOperand(s, &at, &flags)) return;
    // The target lies on top of the stack, with the URL beneath it.
    AsValue target = popValue(c);
    AsValue url = popValue(c);
    char* targetText = nullptr;
    // Only a plain string is accepted as the URL; other types are not converted, and the request
    // is dropped.
    bool keep = url.tag == kTagString;
    switch (target.tag) {
    case kTagInteger: targetText = formatInteger(target.number); break;
    case kTagFixed: targetText = formatInteger(roundFixed(target.number)); break;
    case kTagClip: targetText = targetPath(target.object); break;
    case kTagString: targetText = copyText(target.text); break;
    case kTagBoolean: targetText = copyText(target.number ? "TRUE" : "FALSE"); break;
    // A target of any other type, undefined included, also drops the request.
    default: keep = false; break;
    }
    if (keep && url.text && targetText) {
        char* urlText = takeText(url);
        if (urlText) addUrlRequest(c, urlText, targetText, flags);
        else freeText(targetText);  // the copy failed: the request is dropped
        // The text was handed to the request or freed above, so clearing the pointer keeps the
        // freeText below from releasing it twice.
        targetText = nullptr;
    }
    freeText(targetText);
    dropValue(c, url);
    dropValue(c, target);
}
