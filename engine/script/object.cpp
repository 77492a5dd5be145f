// Script objects: making, counting, freeing and looking up properties.
#include "engine/script/object.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/work_meter.h"
#include "engine/script/action_queue.h"

namespace {

constexpr const char* kProtoName = "__proto__";

// Needs no search, as the list is doubly linked. Both links end up null, which leaves next free to
// chain the object on pendingFree.
void unlinkObject(AsObjectList& list, AsObject* o) {
    if (o->prev) o->prev->next = o->next;
    else if (list.head == o) list.head = o->next;
    if (o->next) o->next->prev = o->prev;
    o->prev = o->next = nullptr;
    if (list.count) --list.count;
}

// Drops the text or object reference a value owns, then resets the value so it cannot point at
// something freed. An object losing its last reference during a release cascade is only queued,
// and at teardown it is left to the list.
void freeValueHeld(AsObjectList& list, AsValue& v) {
    if (isStringTag(v.tag)) freeValueText(v);
    else if (isObjectTag(v.tag)) release(list, v.object);
    v = AsValue{};
}

void freeFunctionRecord(AsObjectList& list, FunctionRecord* f) {
    if (!f) return;
    // The kept activation carries one reference owned by the function. At teardown this call does
    // nothing, because the activation is on the object list and goes with it.
    release(list, f->spareActivation);
    freeConstantPool(f->constantPool, f->poolCount);
    for (uint32_t i = 0; i < f->parameterCount; ++i)
        freeText(f->parameterNames ? f->parameterNames[i] : nullptr);
    std::free(f->parameterNames);
    std::free(f->parameterAtoms);
    // parameterSlots points into this same block, so it goes here too and must not be freed by
    // itself.
    std::free(f->activationNames);
    delete f;
}

void freeElements(AsObjectList& list, ArrayElements* e) {
    if (!e) return;
    for (uint32_t i = 0; i < e->count; ++i) freeValueHeld(list, e->items[i].value);
    std::free(e->items);
    std::free(e);  // element sets are calloc'd
}

// Frees what the object owns and the record itself; the object is already off the list.
void freeObjectRecord(AsObjectList& list, AsObject* o) {
    // The payload is a union and kind alone tells which member is live, so a kind must not change
    // without its payload.
    switch (o->kind) {
    case kTagUserFunction: freeFunctionRecord(list, o->payload.function); break;
    case kTagArray: freeElements(list, o->payload.elements); break;
    case kTagNumberObject:
    case kTagStringObject:
    case kTagBooleanObject: freeValueHeld(list, o->payload.inner); break;
    case kTagColorObject:
        // A Color's record holds its target clip with a reference.
        if (o->payload.record) release(list, *static_cast<AsObject**>(o->payload.record));
        std::free(o->payload.record);
        break;
    case kTagSoundObject:
    case kTagDateObject: std::free(o->payload.record); break;
    default: break;  // natives and clips own nothing through the payload
    }
    // The slot points at a node in properties, which is cleared just below.
    o->protoSlot = nullptr;
    // Chained instances of a name hold references of their own.
    if (o->kind == kTagClip && !list.tearingDown) {
        // Must come before instanceNames is cleared: its nodes are the way to each chain's head.
        // At teardown the chain is not walked, since its clips may already be freed, and each clip
        // is on the object list itself.
        for (uint32_t i = 0; i < o->instanceNames.count; ++i)
            releaseChainedInstances(list, o->instanceNames.nodes[i]->value);
    }
    clearPropertySet(list, o->properties);
    clearPropertySet(list, o->instanceNames);
    // A spare is kept as bare storage. makeObject constructs a fresh AsObject in it, so the old
    // field values left here do not carry over.
    if (list.spareObjectCount < kSpareRecords) list.spareObjects[list.spareObjectCount++] = o;
    else delete o;
}

}  // namespace

void reportOutOfMemory(AsObjectList& list, int32_t code) {
    list.outOfMemory = true;
    list.lastFailureCode = code;
}

// The count of 0 means the caller must retain the object to hold it; a release without a retain
// frees it just as a release at 1 does.
AsObject* makeObject(AsObjectList& list, uint32_t kind, AsObject* prototype) {
    AsObject* o = list.spareObjectCount ? new (list.spareObjects[--list.spareObjectCount]) AsObject
                                        : new (std::nothrow) AsObject;
    if (!o) {
        reportOutOfMemory(list, 771);
        return nullptr;
    }
    o->kind = kind;
    o->next = list.head;
    if (list.head) list.head->prev = o;
    list.head = o;
    ++list.count;
    if (prototype) {
        // If interning fails, the property is set by its text instead, and interning is tried
        // again for the next object.
        if (!list.protoAtom) list.protoAtom = internText(list.atoms, kProtoName, std::strlen(kProtoName));
        AsValue protoValue = makeObjectValue(prototype->kind, prototype);
        PropertyNode* slot = list.protoAtom ? setProperty(list, o->properties, list.protoAtom, protoValue)
                                            : setProperty(list, o->properties, kProtoName, protoValue);
        // A caller that asked for a prototype gets no object at all rather than one without it,
        // and the list is put back as it was.
        if (!slot) {
            unlinkObject(list, o);
            delete o;
            return nullptr;
        }
        o->protoSlot = slot;
    }
    return o;
}

AsObject* newPlainObject(AsObjectList& list) {
    return makeObject(list, kTagPlainObject, list.objectPrototype);
}

AsObject* makeClipObject(AsObjectList& list, DisplayNode* node) {
    AsObject* o = makeObject(list, kTagClip, list.clipPrototype);
    if (o) o->payload.node = node;
    return o;
}

// Frees without recursion. If A holds B and B holds C, releasing A queues A and starts the loop;
// freeing A releases B, which finds freeing set and is only queued; the loop then takes B, and C
// in the same way. The stack stays equally deep however long the chain of references is.
void releaseObject(AsObjectList& list, AsObject* object) {
    // At teardown every object goes anyway, and the one referred to may be gone already.
    if (!object || list.tearingDown) return;
    if (object->refCount > 1) {
        --object->refCount;
        return;
    }
    object->refCount = 0;
    unlinkObject(list, object);
    // next now links the pending queue, which is possible only because the object has just left
    // the main list.
    object->next = list.pendingFree;
    list.pendingFree = object;
    if (list.freeing) return;
    list.freeing = true;
    while (AsObject* o = list.pendingFree) {
        // The queue moves on before the record is freed, since freeing pushes further objects onto
        // it and may delete o.
        list.pendingFree = o->next;
        o->next = nullptr;
        freeObjectRecord(list, o);
    }
    list.freeing = false;
}

// With tearingDown set, releases do nothing, so objects can go in list order and reference cycles
// go too. The spares are emptied after both loops because freeing objects fills them.
void destroyObjectList(AsObjectList& list) {
    list.tearingDown = true;
    while (AsObject* o = list.head) {
        unlinkObject(list, o);
        freeObjectRecord(list, o);
    }
    // Queued objects are already off the main list, so the loop above cannot reach them.
    while (AsObject* o = list.pendingFree) {
        list.pendingFree = o->next;
        freeObjectRecord(list, o);
    }
    list.count = 0;
    list.objectPrototype = list.clipPrototype = nullptr;
    list.tearingDown = false;
    while (list.spareObjectCount) delete list.spareObjects[--list.spareObjectCount];
    freeSpareNodes(list);
    // Last: every value that borrowed an atom's text is gone now.
    list.protoAtom = nullptr;
    clearAtomTable(list.atoms);
}

// Reads the cached slot instead of searching by name. A __proto__ holding something other than an
// object ends the chain.
AsObject* prototypeOf(const AsObject* object) {
    if (!object || !object->protoSlot) return nullptr;
    const AsValue& v = object->protoSlot->value;
    return isObjectTag(v.tag) ? v.object : nullptr;
}

namespace {

// Names come as texts or as atoms; both lookups share one walk.
template <typename Name>
PropertyNode* findOwnNamed(const AsObject* object, Name name) {
    if (!object || !name) return nullptr;
    if (PropertyNode* n = findProperty(object->properties, name)) return n;
    if (object->kind == kTagClip) return findProperty(object->instanceNames, name);
    return nullptr;
}

// Step 0 is the object itself, so up to 257 objects are looked at: it and 256 prototypes. An
// object that is its own prototype is searched 257 times for a missing name, then the lookup gives
// none.
template <typename Name>
PropertyNode* findInChainNamed(const AsObject* object, Name name) {
    for (int step = 0; object && step <= kMaxPrototypeSteps; ++step) {
        if (PropertyNode* n = findOwnNamed(object, name)) return n;
        object = prototypeOf(object);
    }
    return nullptr;
}

}  // namespace

PropertyNode* findOwn(const AsObject* object, const char* name) { return findOwnNamed(object, name); }
PropertyNode* findOwn(const AsObject* object, const Atom* name) { return findOwnNamed(object, name); }

PropertyNode* findInChain(const AsObject* object, const char* name) {
    return findInChainNamed(object, name);
}
PropertyNode* findInChain(const AsObject* object, const Atom* name) {
    return findInChainNamed(object, name);
}

// The reverse of findOwn's order: where a clip has both a variable and a child named "a", this
// gives the child and findOwn the variable.
PropertyNode* findChild(const AsObject* clip, const char* name) {
    if (!clip || !name) return nullptr;
    if (clip->kind == kTagClip)
        if (PropertyNode* n = findProperty(clip->instanceNames, name)) return n;
    return findProperty(clip->properties, name);
}

// Takes over value even when there is no object to set it on, so the caller must not free it
// afterwards.
PropertyNode* setOwnProperty(AsObjectList& list, AsObject* object, const char* name,
                             AsValue value, EditTextField* boundField) {
    if (!object) {
        freeValueHeld(list, value);
        return nullptr;
    }
    PropertyNode* n = setProperty(list, object->properties, name, value, boundField);
    // Lookups follow protoSlot and not the name, so a __proto__ set here has to update the slot or
    // the chain would miss it.
    if (n && sameName(n->name, kProtoName)) object->protoSlot = n;
    return n;
}

// The first call interns every name at once. A name that could not be interned stays null in the
// array and is not tried again, while a failed array allocation is retried on the next call.
const Atom* parameterAtom(AsObjectList& list, FunctionRecord& f, uint32_t index) {
    if (index >= f.parameterCount || !f.parameterNames) return nullptr;
    if (!f.parameterAtoms) {
        f.parameterAtoms = static_cast<const Atom**>(std::calloc(f.parameterCount, sizeof(Atom*)));
        if (!f.parameterAtoms) return nullptr;
        for (uint32_t i = 0; i < f.parameterCount; ++i) {
            const char* name = f.parameterNames[i];
            f.parameterAtoms[i] = name ? internText(list.atoms, name, std::strlen(name)) : nullptr;
        }
    }
    return f.parameterAtoms[index];
}

namespace {

// Activations of functions with more parameters are not kept: checking them costs more.
constexpr uint32_t kMaxKeptParameters = 16;

// The activation object a is the first of the function's to be kept: when the function's
// parameters all have atoms (none of them __proto__) and a has exactly __proto__ and them,
// its node order becomes the function's activation shape.
void learnShape(AsObjectList& list, FunctionRecord& f, const AsObject* a) {
    // There are three ways out: never is final, a plain return leaves the shape unknown so that a
    // later activation is tried, and learnt is set at the end.
    const uint32_t n = f.parameterCount;
    if (n == 0 || n > kMaxKeptParameters || !list.protoAtom) {
        f.shape = FunctionRecord::Shape::never;
        return;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const Atom* atom = parameterAtom(list, f, i);
        // Such a parameter would share its node with the prototype, and clearing the parameter
        // would clear the prototype.
        if (!atom || atom->folded == list.protoAtom->folded) {
            f.shape = FunctionRecord::Shape::never;
            return;
        }
    }
    // The object itself may have been changed by the body: then a later one is learnt from.
    const PropertySet& set = a->properties;
    // The limit of n + 1 nodes also keeps every index within seen. Fewer nodes are allowed, since
    // parameters with equal names share one; a local variable added by the body usually exceeds
    // it.
    if (a->kind != kTagPlainObject || a->instanceNames.count || set.count > n + 1 ||
        !a->protoSlot || findProperty(set, list.protoAtom) != a->protoSlot)
        return;
    auto indexOf = [&](const PropertyNode* node) {
        uint32_t i = 0;
        while (i < set.count && set.nodes[i] != node) ++i;
        return i;
    };
    uint32_t slots[kMaxKeptParameters];
    bool seen[kMaxKeptParameters + 1] = {};
    for (uint32_t i = 0; i < n; ++i) {
        const PropertyNode* node = findProperty(set, f.parameterAtoms[i]);
        // set.count stands for not found, both here and in indexOf.
        slots[i] = node ? indexOf(node) : set.count;
        if (slots[i] >= set.count || slots[i] == indexOf(a->protoSlot)) return;
        seen[slots[i]] = true;
    }
    const uint32_t proto = indexOf(a->protoSlot);
    seen[proto] = true;
    // Catches extra nodes that the count lets through. With parameters (a, a) and a local c, the
    // set has 3 nodes, within the limit, but both slots name the node of a, so c is never marked
    // seen.
    for (uint32_t i = 0; i < set.count; ++i)
        if (!seen[i] || !set.nodes[i]->folded) return;
    // Pointers come first so that both arrays are aligned. With 8-byte pointers, 3 nodes and 2
    // parameters take 24 + 8 bytes, and parameterSlots starts at byte 24.
    void* block = std::malloc(set.count * sizeof(const Atom*) + n * sizeof(uint32_t));
    if (!block) return;
    f.activationNames = static_cast<const Atom**>(block);
    f.parameterSlots = reinterpret_cast<uint32_t*>(f.activationNames + set.count);
    for (uint32_t i = 0; i < set.count; ++i) f.activationNames[i] = set.nodes[i]->folded;
    for (uint32_t i = 0; i < n; ++i) f.parameterSlots[i] = slots[i];
    f.activationSize = set.count;
    f.protoIndex = proto;
    // Set last, because code that sees learnt reads both arrays without checking them.
    f.shape = FunctionRecord::Shape::learnt;
}

}  // namespace

void dropActivationValue(AsObjectList& list, AsValue& v) { freeValueHeld(list, v); }

// Consumes the caller's reference on every path: it is either released or handed to
// spareActivation.
void keepActivationSlowly(AsObjectList& list, FunctionRecord* f, AsObject* a) {
    if (!a) return;
    // Freeing a value cannot change the object: nothing else refers to it.
    if (!f || f->spareActivation || a->refCount != 1 || list.tearingDown) {
        release(list, a);
        return;
    }
    if (f->shape == FunctionRecord::Shape::unknown) learnShape(list, *f, a);
    // A shape learnt just now is still checked, as learning does not compare the prototype with
    // objectPrototype or look for bound fields. A failed check may already have dropped some
    // values, which is harmless because the object is released next.
    if (f->shape != FunctionRecord::Shape::learnt || !hasItsShapeDroppingValues(list, *f, a)) {
        release(list, a);
        return;
    }
    f->spareActivation = a;
}

PropertyNode* setOwnProperty(AsObjectList& list, AsObject* object, const Atom* name,
                             AsValue value) {
    if (!object || !name) {
        freeValueHeld(list, value);
        return nullptr;
    }
    PropertyNode* n = setProperty(list, object->properties, name, value);
    // Comparing the node with the slot first spares the name comparison when an existing __proto__
    // is overwritten.
    if (n && n != object->protoSlot && sameName(n->name, kProtoName)) object->protoSlot = n;
    return n;
}

bool deleteProperty(AsObjectList& list, AsObject* object, const char* name) {
    if (!object || !name) return false;
    PropertyNode* n = findProperty(object->properties, name);
    if (!n) return false;
    // The node is about to be removed, and prototypeOf would otherwise read it through the slot.
    if (n == object->protoSlot) object->protoSlot = nullptr;
    return removeProperty(list, object->properties, name);
}

namespace {

// True when clip lies in the chain that starts at head. A clip knows only its neighbours, so
// this walks back to the chain's start; the steps are charged.
bool inChainOf(const AsObject* head, const AsObject* clip) {
    // Only a chain's head has no prevSameName. The fifth clip of a chain costs 4 steps, the head
    // none.
    uint64_t steps = 0;
    const AsObject* c = clip;
    while (c->prevSameName) {
        c = c->prevSameName;
        ++steps;
    }
    chargeWork(steps);
    return c == head;
}

}  // namespace

// The name's node holds the first clip, and later ones are linked behind it. After c1, c2 and c3
// are placed as "a", c1 leads to c2 and c2 to c3, while c1's lastSameName is c3, so appending
// needs no walk.
bool addInstanceName(AsObjectList& list, AsObject* parentClip, const char* name,
                     AsObject* childClip) {
    if (!parentClip || !childClip || !name || !*name) return false;
    PropertyNode* n = findProperty(parentClip->instanceNames, name);
    // A name whose value is no longer a clip is dropped and starts anew with this child as its
    // head.
    if (!n || n->value.tag != kTagClip || !n->value.object) {
        if (n) removeProperty(list, parentClip->instanceNames, name);
        childClip->nextSameName = childClip->prevSameName = childClip->lastSameName = nullptr;
        return setProperty(list, parentClip->instanceNames, name,
                           makeObjectValue(kTagClip, childClip)) != nullptr;
    }
    AsObject* head = n->value.object;
    // Adding a clip twice must not retain it twice, since removal releases it once.
    if (childClip == head) return true;
    // A clip chained already is in this chain (or, were it in another, must stay there).
    if (childClip->prevSameName) return inChainOf(head, childClip);
    AsObject* last = head->lastSameName ? head->lastSameName : head;
    last->nextSameName = childClip;
    childClip->prevSameName = last;
    childClip->nextSameName = nullptr;
    childClip->lastSameName = nullptr;
    head->lastSameName = childClip;
    // The chain's own reference. It is released on removal, or passes to the node when this clip
    // becomes the head.
    retain(childClip);
    return true;
}

void removeInstanceChild(AsObjectList& list, AsObject* parentClip, const char* name,
                         AsObject* childClip) {
    if (!parentClip || !childClip || !name) return;
    PropertyNode* n = findProperty(parentClip->instanceNames, name);
    if (!n || n->value.tag != kTagClip) return;
    AsObject* head = n->value.object;
    if (head == childClip) {
        AsObject* after = childClip->nextSameName;
        if (!after) {
            removeProperty(list, parentClip->instanceNames, name);
            return;
        }
        // The reference the chain held for the next instance becomes the node's.
        after->prevSameName = nullptr;
        // From c1, c2, c3 the new head c2 gets c3 as its last; from c1, c2 it is alone and gets
        // none.
        after->lastSameName = childClip->lastSameName == after ? nullptr : childClip->lastSameName;
        n->value.object = after;
        childClip->nextSameName = nullptr;
        childClip->lastSameName = nullptr;
        // This is the reference the node had on the old head. It goes last because it may free the
        // clip.
        release(list, childClip);
        return;
    }
    // A clip outside this name's chain is left untouched. Testing prevSameName first avoids the
    // walk for an unchained one.
    if (!head || !childClip->prevSameName || !inChainOf(head, childClip)) return;
    AsObject* before = childClip->prevSameName;
    before->nextSameName = childClip->nextSameName;
    if (childClip->nextSameName) childClip->nextSameName->prevSameName = before;
    // Removing c3 from c1, c2, c3 makes c2 the last; removing c2 from c1, c2 leaves the head
    // alone, marked by none.
    if (head->lastSameName == childClip) head->lastSameName = before == head ? nullptr : before;
    childClip->nextSameName = childClip->prevSameName = nullptr;
    release(list, childClip);
}

void releaseChainedInstances(AsObjectList& list, const AsValue& nameValue) {
    AsObject* head = nameValue.tag == kTagClip ? nameValue.object : nullptr;
    AsObject* c = head ? head->nextSameName : nullptr;
    if (head) head->nextSameName = head->lastSameName = nullptr;
    while (c) {
        // Read before the release, which may free c.
        AsObject* after = c->nextSameName;
        c->nextSameName = c->prevSameName = nullptr;
        release(list, c);
        c = after;
    }
}

void removeInstanceName(AsObjectList& list, AsObject* clip, const char* name) {
    if (!clip || !name) return;
    PropertyNode* n = findProperty(clip->instanceNames, name);
    if (!n) return;
    // The chain goes first, while the node still leads to its head.
    releaseChainedInstances(list, n->value);
    removeProperty(list, clip->instanceNames, name);
}

