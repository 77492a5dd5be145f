// The common cases of GetVariable, SetVariable, GetMember and SetMember, done in place on the
// stack: a name whose atom remembers where it was found, in a set unchanged since, holding a
// value that needs no copy or reference. Inline so that the action loop can try them first;
// each returns false, touching nothing, when the full action must run.
#pragma once

#include "engine/script/scope.h"

// A value that moves between a property and the stack as it is: a number, a boolean,
// undefined, null or a string borrowing an atom's text (no text to copy, no reference).
inline bool movesAsIs(const AsValue& v) {
    return v.tag >= kTagInteger || (v.tag == kTagString && v.form == kAtomText);
}

// A stored value pushed as a read pushes it: as it is, or an object with one more reference
// (a clip whose instance is gone reads as undefined: left to the full action). False when
// the full read must run.
inline bool readInPlace(const AsValue& stored, AsValue& out) {
    if (movesAsIs(stored)) {
        out = stored;
        return true;
    }
    if (!isObjectTag(stored.tag) || !stored.object || (stored.tag == kTagClip && !clipNode(stored.object)))
        return false;
    retain(stored.object);
    out = stored;
    return true;
}

// A value the stack hands to a property as it is: the stack's reference on an object becomes
// the property's.
inline bool storesAsIs(const AsValue& v) { return movesAsIs(v) || (isObjectTag(v.tag) && v.object); }

// The node a plain name names in the running frame, when its atom remembers finding it in the
// set that frame searches first; none otherwise. Actions run only within a run, in its top
// frame.
inline PropertyNode* rememberedVariable(ActionInterpreter& c, const AsValue& nameValue) {
    const Atom* atom = atomOf(nameValue);
    if (!atom || !atom->facts.plain) return nullptr;
    AsObject* owner = nullptr;
    return rememberedNode(atom, firstScopeSet(c.frames[c.depth], owner));
}

// The own node an atom name names in an object other than an array (whose element names mean
// indexes), when the atom remembers it; none otherwise, also when the stack holds the object's
// last reference (letting it go frees it, which the full action does).
inline PropertyNode* rememberedMember(const AsValue& object, const AsValue& nameValue) {
    const Atom* atom = atomOf(nameValue);
    if (!atom || !isObjectTag(object.tag) || object.tag == kTagArray || !object.object ||
        object.object->refCount <= 1)
        return nullptr;
    return rememberedNode(atom, &object.object->properties);
}

// name -> value
[[gnu::always_inline]] inline bool getVariableInPlace(ActionInterpreter& c) {
    ValueStack& stack = c.stack;
    if (stack.top < 0) return false;
    AsValue& top = stack.values[stack.top];
    PropertyNode* node = rememberedVariable(c, top);
    return node && readInPlace(node->value, top);
}

// name, value -> (no field shows the variable; its old value needs no release either)
// A clip replacing a variable is no different here: only a missing variable or one holding a
// clip has the clip stored otherwise, and those are left to the full action.
[[gnu::always_inline]] inline bool setVariableInPlace(ActionInterpreter& c) {
    ValueStack& stack = c.stack;
    if (stack.top < 1 || !storesAsIs(stack.values[stack.top])) return false;
    PropertyNode* node = rememberedVariable(c, stack.values[stack.top - 1]);
    if (!node || node->boundField || !movesAsIs(node->value)) return false;
    node->value = stack.values[stack.top];
    stack.values[stack.top] = stack.values[stack.top - 1] = AsValue{};
    stack.top -= 2;
    return true;
}

// object, name -> value (the object's reference is let go)
[[gnu::always_inline]] inline bool getMemberInPlace(ActionInterpreter& c) {
    ValueStack& stack = c.stack;
    if (stack.top < 1) return false;
    AsValue& objectSlot = stack.values[stack.top - 1];
    PropertyNode* node = rememberedMember(objectSlot, stack.values[stack.top]);
    AsValue result;
    if (!node || !readInPlace(node->value, result)) return false;
    --objectSlot.object->refCount;  // not the last reference: nothing is freed
    objectSlot = result;
    stack.values[stack.top--] = AsValue{};
    return true;
}

// object, name, value -> (not a clip, whose names may be clip properties of its prototype; not
// __proto__, which moves the prototype slot)
[[gnu::always_inline]] inline bool setMemberInPlace(ActionInterpreter& c) {
    ValueStack& stack = c.stack;
    if (stack.top < 2 || !storesAsIs(stack.values[stack.top]) || stack.values[stack.top - 2].tag == kTagClip)
        return false;
    AsValue& objectSlot = stack.values[stack.top - 2];
    const AsValue& nameValue = stack.values[stack.top - 1];
    PropertyNode* node = rememberedMember(objectSlot, nameValue);
    if (!node || atomOf(nameValue)->facts.proto || node->boundField || !movesAsIs(node->value))
        return false;
    node->value = stack.values[stack.top];
    --objectSlot.object->refCount;  // not the last reference: nothing is freed
    objectSlot = stack.values[stack.top - 1] = stack.values[stack.top] = AsValue{};
    stack.top -= 3;
    return true;
}
