// Scope lookup in the running frame.
#include "engine/script/scope.h"

namespace {

// Decides whether locals and the activation object are searched. A with block counts only over a
// functionCall, a tellTarget over a constructorCall too. firstScopeSet tests the same cases and
// must stay in step, or remembered lookups would start in a different set.
bool runsFunction(const CallFrame& f) {
    switch (f.kind) {
    case FrameKind::functionCall:
    case FrameKind::constructorCall: return true;
    case FrameKind::withBlock: return f.savedKind == FrameKind::functionCall;
    case FrameKind::tellTarget:
        return f.savedKind == FrameKind::functionCall || f.savedKind == FrameKind::constructorCall;
    default: return false;
    }
}

template <typename Name>
ScopeHit searchObject(AsObject* object, Name name, bool ownOnly) {
    ScopeHit hit;
    if (!object) return hit;
    if (ownOnly) {
        hit.node = findOwn(object, name);
        if (hit.node) {
            hit.owner = object;
            // findOwn returns only the node, so a second lookup tells which set holds it: if
            // properties does not yield that very node, it is taken to be in instanceNames.
            hit.set = findProperty(object->properties, name) == hit.node ? &object->properties
                                                                         : &object->instanceNames;
            hit.own = true;
        }
        return hit;
    }
    const AsObject* o = object;
    // Step 0 is the object itself, then at most kMaxPrototypeSteps prototypes follow, so a chain
    // that loops back on itself still ends.
    for (int step = 0; o && step <= kMaxPrototypeSteps; ++step) {
        if (PropertyNode* n = findProperty(o->properties, name)) {
            hit = {n, const_cast<PropertySet*>(&o->properties), const_cast<AsObject*>(o), step == 0};
            return hit;
        }
        // Properties come first, so a clip's variable hides an instance of the same name.
        if (o->kind == kTagClip) {
            if (PropertyNode* n = findProperty(o->instanceNames, name)) {
                hit = {n, const_cast<PropertySet*>(&o->instanceNames), const_cast<AsObject*>(o), step == 0};
                return hit;
            }
        }
        o = prototypeOf(o);
    }
    return hit;
}

template <typename Name>
ScopeHit lookupInFrame(const CallFrame& f, Name name, bool ownOnly) {
    ScopeHit hit;
    if (!name) return hit;
    if (runsFunction(f)) {
        // Locals are asked before the activation object, so a local hides a parameter of the same
        // name.
        if (f.locals) {
            if (PropertyNode* n = findProperty(*f.locals, name)) return {n, f.locals, nullptr, true};
        }
        if (f.activation) {
            if (PropertyNode* n = findProperty(f.activation->properties, name))
                return {n, &f.activation->properties, f.activation, true};
        }
    }
    bool clipTarget = f.target && f.target->kind == kTagClip;
    if ((f.kind == FrameKind::withBlock || f.kind == FrameKind::tellTarget ||
         f.kind == FrameKind::functionCall) && f.target) {
        hit = searchObject(f.target, name, ownOnly);
        if (hit.node) return hit;
    }
    // A tellTarget stops here even without a target, as does a function called on a clip. A with
    // block, a constructor call, or a function whose target is no clip goes on to the timeline
    // clip.
    if (f.kind == FrameKind::tellTarget || (f.kind == FrameKind::functionCall && clipTarget))
        return ScopeHit{};
    return searchObject(f.timelineClip, name, ownOnly);
}

}  // namespace

ScopeHit lookupVariableInFrame(const CallFrame& f, const char* name, bool ownOnly) {
    return lookupInFrame(f, name, ownOnly);
}

ScopeHit lookupVariableInFrame(const CallFrame& f, const Atom* name, bool ownOnly) {
    return lookupInFrame(f, name, ownOnly);
}

ScopeHit lookupVariable(ActionInterpreter& context, const char* name, bool ownOnly) {
    CallFrame* f = currentFrame(context);
    return f ? lookupInFrame(*f, name, ownOnly) : ScopeHit{};
}

ScopeHit lookupVariable(ActionInterpreter& context, const Atom* name, bool ownOnly) {
    CallFrame* f = currentFrame(context);
    if (!f) return ScopeHit{};
    // A name found last at a position of the set searched first may be found there again.
    AsObject* owner = nullptr;
    // A node in the set searched first cannot be hidden by another, so the full search can be
    // skipped. A stale remembered position fails the atom check in rememberedNode and falls
    // through to it.
    const PropertySet* first = name ? firstScopeSet(*f, owner) : nullptr;
    if (PropertyNode* node = first ? rememberedNode(name, first) : nullptr)
        return ScopeHit{node, const_cast<PropertySet*>(first), owner, true};
    return lookupInFrame(*f, name, ownOnly);
}
