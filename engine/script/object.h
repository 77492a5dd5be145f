// Script objects: the reference-counted record, the interpreter's list of every object, and
// property lookups through own properties, instance names and the prototype chain.
#pragma once

#include <cstdint>

#include "engine/script/atoms.h"
#include "engine/script/property_set.h"
#include "engine/script/values.h"

struct ActionInterpreter;
struct DecodedList;
struct DisplayNode;
struct EditTextField;

// A built-in function or constructor. It receives the context, the this-value, the argument
// count and array (argument 0 first) and a result slot; it returns true when it produced a
// result, which the caller then owns. The arguments stay the caller's: the interpreter frees
// them (texts, object references) after the call, so a native copies what it keeps.
using NativeFunction = bool (*)(ActionInterpreter& context, const AsValue& thisValue, int argc,
                                AsValue* args, AsValue& result);

// The payload of a user function (kind 13). Everything here is owned by the record.
struct FunctionRecord {
    const uint8_t* bodyStart = nullptr;  // the action after DefineFunction, inside movie data
    uint32_t bodySize = 0;
    char** constantPool = nullptr;       // the pool in force at DefineFunction (a reference)
    uint32_t poolCount = 0;
    uint32_t parameterCount = 0;
    char** parameterNames = nullptr;
    const Atom** parameterAtoms = nullptr;  // made on the first call (see parameterAtom)
    // The activation object of an ended call that nothing else held, kept (one reference) for
    // the next call: its parameter nodes stay, holding undefined (see keepActivation).
    AsObject* spareActivation = nullptr;
    // The body's decoded list, found once: valid while the decoded cache's generation is
    // decodedGeneration (see runEntry).
    const DecodedList* decoded = nullptr;
    uint32_t decodedGeneration = 0;
    // The shape of its activation objects, learnt from the first one kept: the folded atom of
    // each node in the set's order, where each parameter's node is and where __proto__ is.
    enum class Shape : uint8_t { unknown, learnt, never } shape = Shape::unknown;
    uint32_t activationSize = 0;
    uint32_t protoIndex = 0;
    const Atom** activationNames = nullptr;  // activationSize entries, then
    uint32_t* parameterSlots = nullptr;      // parameterCount entries (one allocation)
};

// The elements of an array, sorted by index (the order of a balanced tree keyed by index).
struct ArrayElement {
    int32_t index = 0;
    AsValue value;                       // a string is owned; an object holds one reference
};

struct ArrayElements {
    ArrayElement* items = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

struct AsObject {
    uint32_t kind = kTagPlainObject;     // the object's tag
    union Payload {
        Payload() : record(nullptr) {}
        void* record;                    // Sound, Color and Date instances (malloc'd)
        NativeFunction native;           // kinds 0-12 with a native, 11
        FunctionRecord* function;        // 13
        ArrayElements* elements;         // 68
        AsValue inner;                   // 69, 70, 71: the wrapped value (a text is owned)
        DisplayNode* node;               // 127: the display instance, none once it is gone
    } payload;
    PropertySet properties;              // own properties; a clip's variables
    PropertySet instanceNames;           // clips: named child instances
    PropertyNode* protoSlot = nullptr;   // the own __proto__ node, or none
    int32_t refCount = 0;
    AsObject* prev = nullptr;            // the interpreter's object list
    AsObject* next = nullptr;
    AsObject* nextSameName = nullptr;    // clips: further child instances sharing a name
    AsObject* prevSameName = nullptr;
    AsObject* lastSameName = nullptr;    // on the head of a chain: its last instance (none
                                         // while the head is alone)
};

constexpr uint32_t kSpareRecords = 32;
constexpr uint32_t kSmallSetCapacity = 4;

using BoundFieldHook = void (*)(void* owner, EditTextField* field, const AsValue& value);

// Every object the interpreter makes is linked here; destroying the list frees them all.
struct AsObjectList {
    AsObject* head = nullptr;
    uint32_t count = 0;
    AsObject* objectPrototype = nullptr;  // __proto__ of plain objects (Object.prototype)
    AsObject* clipPrototype = nullptr;    // __proto__ of clip objects (the MovieClip prototype)
    bool outOfMemory = false;             // set by any failed allocation; the owner clears it
    int32_t lastFailureCode = 0;          // out-of-memory code of the last failure (769-776)
    BoundFieldHook updateBoundField = nullptr;  // refreshes an edit text field's text
    void* hookOwner = nullptr;
    // Releasing can cascade; objects due to be freed wait here so freeing never recurses.
    AsObject* pendingFree = nullptr;
    bool freeing = false;
    bool tearingDown = false;
    // The player's interned texts: names and texts of the scripts, shared by their values.
    AtomTable atoms;
    const Atom* protoAtom = nullptr;  // "__proto__", interned on first use
    // Records freed lately, kept for the next ones: every call makes and frees an activation
    // object with a few properties.
    PropertyNode* spareNodes[kSpareRecords] = {};
    uint32_t spareNodeCount = 0;
    PropertyNode** spareArrays[kSpareRecords] = {};  // node arrays of kSmallSetCapacity
    uint32_t spareArrayCount = 0;
    AsObject* spareObjects[kSpareRecords] = {};
    uint32_t spareObjectCount = 0;
};

// Steps followed along a prototype chain before a lookup gives up (a chain may be a cycle).
constexpr int kMaxPrototypeSteps = 256;

// A new object linked at the head of the list, with a __proto__ property holding prototype
// when one is given; none when memory ran out. Its reference count starts at 0.
AsObject* makeObject(AsObjectList& list, uint32_t kind, AsObject* prototype);
// kind 64 with __proto__ = Object.prototype.
AsObject* newPlainObject(AsObjectList& list);
// kind 127 showing node, with __proto__ = the MovieClip prototype.
AsObject* makeClipObject(AsObjectList& list, DisplayNode* node);

inline void retain(AsObject* object) {
    if (object) ++object->refCount;
}
// Drops one reference; the last one unlinks and frees the object (and releases what it held).
// Inline for the references that are not the last.
void releaseObject(AsObjectList& list, AsObject* object);
inline void release(AsObjectList& list, AsObject* object) {
    // At teardown the object may be gone already: its count is not read then.
    if (object && !list.tearingDown && object->refCount > 1) {
        --object->refCount;
        return;
    }
    releaseObject(list, object);
}
// Frees every object still on the list, whatever its count (interpreter teardown).
void destroyObjectList(AsObjectList& list);

// Records a failed allocation: the owner sees outOfMemory and the code.
void reportOutOfMemory(AsObjectList& list, int32_t code);

// The prototype reached through the object's __proto__ node, or none.
AsObject* prototypeOf(const AsObject* object);

// Own lookup: a clip's variables first, then its instance names; other objects' properties.
// Names are texts or atoms (the same lookup, an atom's without searching when it can).
PropertyNode* findOwn(const AsObject* object, const char* name);
PropertyNode* findOwn(const AsObject* object, const Atom* name);
// findOwn on the object, then on each prototype (at most kMaxPrototypeSteps of them).
PropertyNode* findInChain(const AsObject* object, const char* name);
PropertyNode* findInChain(const AsObject* object, const Atom* name);
// Path lookup on a clip: instance names first, then variables.
PropertyNode* findChild(const AsObject* clip, const char* name);

// The atom of a user function's parameter name, interned once for every later call; none
// when there is no such parameter or its name could not be interned.
const Atom* parameterAtom(AsObjectList& list, FunctionRecord& function, uint32_t index);

// Activation objects of user functions. takeActivation gives the function's kept activation
// object (its reference handed over; its parameters hold undefined), or none. keepActivation
// takes the reference of an ended call's activation object: the object is kept for the next
// call when nothing else holds it and it still has exactly its __proto__ (Object.prototype)
// and the parameters; otherwise it is released. Inline: every call ends with it.
inline AsObject* takeActivation(FunctionRecord& function) {
    AsObject* a = function.spareActivation;
    function.spareActivation = nullptr;
    return a;
}
// Frees a parameter's text or releases its object.
void dropActivationValue(AsObjectList& list, AsValue& v);
// The activation object has the function's learnt activation shape, its __proto__
// Object.prototype and no edit text bound to a node. The parameters' values go on the way (the
// object is released at once when it has not that shape: the values would go with it).
inline bool hasItsShapeDroppingValues(AsObjectList& list, const FunctionRecord& f, AsObject* a) {
    PropertySet& set = a->properties;
    const uint32_t size = f.activationSize;
    if (a->kind != kTagPlainObject || set.count != size || a->instanceNames.count) return false;
    PropertyNode* const* nodes = set.nodes;
    const uint32_t protoIndex = f.protoIndex;
    const PropertyNode* proto = nodes[protoIndex];
    if (a->protoSlot != proto || !isObjectTag(proto->value.tag) ||
        proto->value.object != list.objectPrototype)
        return false;
    const Atom* const* names = f.activationNames;
    for (uint32_t i = 0; i < size; ++i) {
        PropertyNode* node = nodes[i];
        if (node->folded != names[i] || node->boundField) return false;
        if (i == protoIndex) continue;
        AsValue& v = node->value;
        if (isStringTag(v.tag) || isObjectTag(v.tag)) dropActivationValue(list, v);
        else v = AsValue{};
    }
    return true;
}
// keepActivation of an object kept with its shape for this call, when no script was handed an
// activation object since: its nodes are the ones it was kept with, only their values may have
// changed. False (and nothing done) when keepActivation must decide.
[[gnu::always_inline]] inline bool keepUnchangedActivation(AsObjectList& list, FunctionRecord& f,
                                                           AsObject* a) {
    if (f.spareActivation || a->refCount != 1 || list.tearingDown) return false;
    PropertyNode* const* nodes = a->properties.nodes;
    const PropertyNode* proto = nodes[f.protoIndex];
    if (!isObjectTag(proto->value.tag) || proto->value.object != list.objectPrototype) return false;
    const uint32_t* at = f.parameterSlots;
    const uint32_t n = f.parameterCount;
    for (uint32_t i = 0; i < n; ++i) {
        AsValue& v = nodes[at[i]]->value;
        if (isStringTag(v.tag) || isObjectTag(v.tag)) dropActivationValue(list, v);
        else v = AsValue{};
    }
    f.spareActivation = a;
    return true;
}
// Every other case of keepActivation: a first object (its shape learnt), a function that keeps
// none, an object still held elsewhere.
void keepActivationSlowly(AsObjectList& list, FunctionRecord* function, AsObject* activation);
inline void keepActivation(AsObjectList& list, FunctionRecord* function, AsObject* activation) {
    // Freeing a value cannot change the object: nothing else refers to it.
    if (function && activation && function->shape == FunctionRecord::Shape::learnt &&
        !function->spareActivation && activation->refCount == 1 && !list.tearingDown &&
        hasItsShapeDroppingValues(list, *function, activation)) {
        function->spareActivation = activation;
        return;
    }
    keepActivationSlowly(list, function, activation);
}

// Sets an own property (see setProperty); keeps the prototype slot in step with __proto__.
PropertyNode* setOwnProperty(AsObjectList& list, AsObject* object, const char* name,
                             AsValue value, EditTextField* boundField = nullptr);
PropertyNode* setOwnProperty(AsObjectList& list, AsObject* object, const Atom* name,
                             AsValue value);
// Removes an own property; true when it existed.
bool deleteProperty(AsObjectList& list, AsObject* object, const char* name);

// Instance names of clips: a child placed under a name joins the chain of that name in its
// parent; removing it unlinks it, and the name goes with the last instance of the chain.
bool addInstanceName(AsObjectList& list, AsObject* parentClip, const char* name,
                     AsObject* childClip);
void removeInstanceChild(AsObjectList& list, AsObject* parentClip, const char* name,
                         AsObject* childClip);
// Unchains and releases the instances behind the head clip of an instance name's value; the
// head's reference stays the node's.
void releaseChainedInstances(AsObjectList& list, const AsValue& nameValue);
// Removes the name with every instance it chains.
void removeInstanceName(AsObjectList& list, AsObject* clip, const char* name);

// After a rebuild replayed a clip into fresh: its variables (when it holds more than its
// __proto__) and instance names join kept's sets; on equal names a fresh clip wins, otherwise
// the kept value stays. fresh loses its instance and is released.
void mergeProperties(ActionInterpreter& context, AsObject* fresh, AsObject* kept);

// The display instance of a clip object, or none (not a clip, or its instance is gone).
// Inline: every action asks it.
inline DisplayNode* clipNode(const AsObject* object) {
    return object && object->kind == kTagClip ? object->payload.node : nullptr;
}

// Target paths of a clip ("_level0.a.b" and the slash form "/a/b"): new texts, or none when
// the object is not a clip on stage or memory ran out.
char* targetPath(const AsObject* clip);
char* slashTargetPath(const AsObject* clip);
