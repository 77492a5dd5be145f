// Finding variables by name from the running frame: locals, the activation object, the frame's
// target and the timeline clip. There is no global object.
#pragma once

#include "engine/script/object.h"
#include "engine/script/script_context.h"

// A variable found by scope: its node and the set that holds it, with the object owning that
// set (none for a function frame's locals).
struct ScopeHit {
    PropertyNode* node = nullptr;
    PropertySet* set = nullptr;
    AsObject* owner = nullptr;
    bool own = false;  // found before any prototype: an own-only lookup finds the same node
};

// The frame actions run in now: the top frame, or none when the interpreter is idle.
inline CallFrame* currentFrame(ActionInterpreter& context) {
    if (!context.frames || context.depth <= 0 || context.depth >= context.frameCapacity)
        return nullptr;
    return &context.frames[context.depth];
}

// The clip actions are directed to: the frame's target when it is a clip and the kind is
// withBlock, tellTarget or functionCall; otherwise the timeline clip. Inline: every action
// asks it.
inline AsObject* actionClip(const CallFrame& frame) {
    bool targetKind = frame.kind == FrameKind::withBlock || frame.kind == FrameKind::tellTarget ||
                      frame.kind == FrameKind::functionCall;
    if (targetKind && frame.target && frame.target->kind == kTagClip) return frame.target;
    return frame.timelineClip;
}

// The set a frame searches first, with its owner (none for a function's locals): the locals or
// the activation object of a function, the timeline clip's variables of a plain frame. None
// when the frame starts elsewhere. Inline: remembered lookups ask it for every name.
inline const PropertySet* firstScopeSet(const CallFrame& f, AsObject*& owner) {
    if (f.kind == FrameKind::plain || f.kind == FrameKind::frameCall) {  // the common case first
        owner = f.timelineClip;
        return owner ? &owner->properties : nullptr;
    }
    bool inFunction = f.kind == FrameKind::functionCall || f.kind == FrameKind::constructorCall ||
                      ((f.kind == FrameKind::withBlock || f.kind == FrameKind::tellTarget) &&
                       f.savedKind == FrameKind::functionCall) ||
                      (f.kind == FrameKind::tellTarget && f.savedKind == FrameKind::constructorCall);
    if (inFunction) {
        // Empty locals find nothing: the activation object is then the first to answer.
        bool locals = f.locals && f.locals->count;
        owner = locals ? nullptr : f.activation;
        return locals ? f.locals : f.activation ? &f.activation->properties : nullptr;
    }
    return nullptr;
}

// Looks the name (a text or an atom) up in the top frame; ownOnly skips the prototypes of
// target and timeline.
ScopeHit lookupVariable(ActionInterpreter& context, const char* name, bool ownOnly);
ScopeHit lookupVariable(ActionInterpreter& context, const Atom* name, bool ownOnly);
ScopeHit lookupVariableInFrame(const CallFrame& frame, const char* name, bool ownOnly);
ScopeHit lookupVariableInFrame(const CallFrame& frame, const Atom* name, bool ownOnly);
