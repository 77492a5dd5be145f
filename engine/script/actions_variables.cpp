// Variables, members and clip properties by number; new arrays and objects.
#include <cstdlib>
#include <cstring>

#include "engine/script/actions.h"
#include "engine/script/actions_services.h"
#include "engine/script/builtin_array.h"
#include "engine/script/clip.h"
#include "engine/script/globals.h"
#include "engine/script/object.h"
#include "engine/script/path.h"
#include "engine/script/scope.h"
#include "engine/script/variable_shortcuts.h"

namespace {

// Hands a held value to a property set: the set takes the text and retains the object, so
// our own reference is dropped afterwards.
void storeOwn(ActionInterpreter& c, AsObject* object, const char* name, AsValue value) {
    setOwnProperty(c.objects, object, name, value);
    releaseHeld(c, value);
}

void storeInNode(ActionInterpreter& c, PropertyNode& node, AsValue value) {
    // The write lands in the node the caller already found, wherever that node lives; storeOwn
    // instead goes by name on a given object.
    replacePropertyValue(c.objects, node, value);
    releaseHeld(c, value);
}

// A node with this tag holds a property number rather than a value. Writers must test for it and
// call setClipProperty, or they would overwrite the marker with plain data. A null node counts as
// no match.
bool holdsClipProperty(const PropertyNode* node) {
    return node && node->value.tag == kTagClipProperty;
}

// Pushes what a found variable holds, read as GetVariable reads it.
void pushStored(ActionInterpreter& c, const PropertyNode* node, AsObject* clip) {
    if (!node) {
        pushValue(c, makeUndefined());
        return;
    }
    pushValue(c, readStoredValue(c, node->value, clip));
}

}  // namespace

// ---- variables ----

namespace {

// A scope lookup by atom when the name has one (the text otherwise).
ScopeHit lookupName(ActionInterpreter& c, const char* name, const Atom* atom, bool ownOnly) {
    return atom ? lookupVariable(c, atom, ownOnly) : lookupVariable(c, name, ownOnly);
}

// The path part of a name before its colon, as a text of its own; none when memory ran out.
char* pathBeforeColon(ActionInterpreter& c, const char* name, int32_t colon) {
    // The colon's position is also the length of the path: for "a/b:x" it is 3, so "a/b" is copied
    // and the variable name starts at position 4.
    char* path = copyTextRange(name, size_t(colon));
    if (!path) noteOutOfMemory(c);
    return path;
}

}  // namespace

// Replaces the name on the stack with the value it stands for. The in-place shortcut gets the
// first try; when it declines, the name is popped and sorted by its form: empty, not a number,
// path with colon, plain path, or simple name. Each route pushes one result.
void actionGetVariable(ActionStep& s) {
    ActionInterpreter& c = s.context;
    if (getVariableInPlace(c)) return;
    AsValue nameValue = popValue(c);
    if (nameValue.tag == kTagClip) {
        // A clip used as a name yields itself while it still has a node. pushHeld passes on the
        // reference that was popped, so this route must not drop the value as well.
        if (clipNode(nameValue.object)) pushHeld(c, nameValue);
        else {
            dropValue(c, nameValue);
            pushValue(c, makeUndefined());
        }
        return;
    }
    // A popped string's text is read in place; other values are read as their text.
    char* converted = nullptr;
    if (nameValue.tag != kTagString) {
        converted = valueText(c, nameValue);
        dropValue(c, nameValue);
    }
    // Only a string's payload is text: an undefined name's payload bits are not a pointer.
    const char* name = nameValue.tag == kTagString ? nameValue.text : converted;
    // An atom carries the facts about its text already, which saves scanning the name again.
    const Atom* atom = atomOf(nameValue);
    if (!name || !*name) {
        pushValue(c, makeUndefined());
    } else if (NameFacts facts = atom ? atom->facts : scanName(name); facts.notANumber) {
        pushValue(c, makeNaN());
    } else if (facts.colon >= 0) {
        char* path = pathBeforeColon(c, name, facts.colon);
        // When the copy failed, owner stays null and the variable reads as undefined, the same as
        // for a path that leads nowhere.
        AsObject* owner = path ? resolvePath(c.root, s.clip, path) : nullptr;
        freeText(path);
        const char* variable = name + facts.colon + 1;
        PropertyNode* node = owner ? findInChain(owner, variable) : nullptr;
        pushStored(c, node, owner);
    } else if (facts.path) {
        VariableRef ref;
        // A path may end on an object, which is pushed itself, or on a variable of an owner. If
        // the resolver gave no node for that variable, the owner's chain is searched before
        // undefined is pushed.
        if (!resolvePathToVariable(c.root, s.clip, name, ref) || (!ref.object && !ref.owner))
            pushValue(c, makeUndefined());
        else if (ref.object) pushValue(c, makeObjectValue(ref.object->kind, ref.object));
        else pushStored(c, ref.node ? ref.node : findInChain(ref.owner, ref.name), ref.owner);
    } else {
        // The order decides which meaning wins: a variable in scope hides a global object, and
        // both hide a capability variable of the same name.
        ScopeHit hit = lookupName(c, name, atom, false);
        AsValue capability;
        if (hit.node) {
            pushStored(c, hit.node, s.clip);
        } else if (AsObject* global = lookupGlobal(c, name)) {
            pushValue(c, makeObjectValue(global->kind, global));
        } else if (readCapabilityVariable(c, name, capability)) {
            pushValue(c, capability);
        } else {
            pushValue(c, makeUndefined());
        }
    }
    // name points into one of these two texts, so neither may be freed before the lookups are
    // over.
    freeText(converted);
    dropValue(c, nameValue);
}

// The value lies above the name on the stack. Each branch must use up the value exactly once:
// storeOwn and storeInNode consume it, while setClipProperty leaves it to the caller, hence the
// dropValue after each such call.
void actionSetVariable(ActionStep& s) {
    ActionInterpreter& c = s.context;
    if (setVariableInPlace(c)) return;
    AsValue value = popValue(c);
    AsValue nameValue = popValue(c);
    // Unlike reading, writing does no conversion: a name that is not a non-empty string makes the
    // action drop both values and change nothing.
    if (nameValue.tag != kTagString || !nameValue.text || !*nameValue.text) {
        dropValue(c, value);
        dropValue(c, nameValue);
        return;
    }
    const char* name = nameValue.text;
    const Atom* atom = atomOf(nameValue);
    NameFacts facts = atom ? atom->facts : scanName(name);
    if (facts.colon >= 0) {
        char* path = pathBeforeColon(c, name, facts.colon);
        AsObject* owner = path ? resolvePath(c.root, s.clip, path) : nullptr;
        freeText(path);
        const char* variable = name + facts.colon + 1;
        if (!owner) {
            dropValue(c, value);
        } else if (owner->kind == kTagClip && holdsClipProperty(findInChain(owner, variable))) {
            setClipProperty(c, owner, findInChain(owner, variable)->value.number, value);
            dropValue(c, value);
        } else {
            storeOwn(c, owner, variable, value);
        }
    } else if (facts.path) {
        VariableRef ref;
        bool found = resolvePathToVariable(c.root, s.clip, name, ref) && ref.owner;
        // The path may end on a named child instance; writes go to the owner's variables so
        // that the instance-name set never holds anything but its clips.
        if (found) ref.node = findProperty(ref.owner->properties, ref.name);
        if (!found) {
            dropValue(c, value);
        } else if (ref.node) {
            if (ref.owner->kind == kTagClip && holdsClipProperty(ref.node)) {
                setClipProperty(c, ref.owner, ref.node->value.number, value);
                dropValue(c, value);
            } else {
                storeInNode(c, *ref.node, value);
            }
        } else {
            // With no variable of the owner's own, the chain decides. A name found nowhere, or
            // only among the owner's instance names, gets a new variable; a clip property is set
            // through its number.
            PropertyNode* inherited = findInChain(ref.owner, ref.name);
            if (!inherited || inherited == findProperty(ref.owner->instanceNames, ref.name)) {
                storeOwn(c, ref.owner, ref.name, value);
            } else if (ref.owner->kind == kTagClip && holdsClipProperty(inherited)) {
                setClipProperty(c, ref.owner, inherited->value.number, value);
                dropValue(c, value);
            } else {
                dropValue(c, value);  // an inherited ordinary property stays as it is
            }
        }
    } else {
        // The wide lookup comes first because a clip property may sit outside the clip's own
        // variables and still has to be set by number.
        ScopeHit chain = lookupName(c, name, atom, false);
        if (holdsClipProperty(chain.node)) {
            setClipProperty(c, s.clip, chain.node->value.number, value);
            dropValue(c, value);
        } else {
            // A hit that is not the scope's own is not written to. The second lookup asks for own
            // variables only, and when it finds none the value becomes a variable of the current
            // clip.
            ScopeHit own = chain.own ? chain : lookupName(c, name, atom, true);
            if (!own.node || own.node->value.tag == kTagClip) {
                // A clip value replacing a variable of that name removes the variable first.
                if (value.tag == kTagClip && findOwn(s.clip, name)) deleteProperty(c.objects, s.clip, name);
                storeOwn(c, s.clip, name, value);
            } else {
                storeInNode(c, *own.node, value);
            }
        }
    }
    // The name is dropped last because name and variable point into its text.
    dropValue(c, nameValue);
}

void actionDefineLocal(ActionStep& s, bool withValue) {
    ActionInterpreter& c = s.context;
    // Without a value only the name is on the stack, so popping two entries here would take one
    // that belongs to other code.
    AsValue value = withValue ? popValue(c) : makeUndefined();
    AsValue nameValue = popValue(c);
    if (nameValue.tag != kTagString || !nameValue.text) {
        dropValue(c, value);
        dropValue(c, nameValue);
        return;
    }
    bool inFunction = s.frame.kind == FrameKind::functionCall ||
                      s.frame.kind == FrameKind::constructorCall;
    // Inside a function or constructor call the variable goes into the frame's locals. Any other
    // frame, or a call without a local set, defines it on the current clip.
    if (inFunction && s.frame.locals) {
        setProperty(c.objects, *s.frame.locals, nameValue.text, value);
        releaseHeld(c, value);
    } else {
        storeOwn(c, s.clip, nameValue.text, value);
    }
    dropValue(c, nameValue);
}

void actionDelete(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue nameValue = popValue(c);
    AsValue object = popValue(c);
    // The name is converted to text only when there is an object to delete from, so a number can
    // serve as a name here.
    if (isObjectTag(object.tag) && object.object) {
        char* name = valueText(c, nameValue);
        if (name) deleteProperty(c.objects, object.object, name);
        freeText(name);
    }
    dropValue(c, nameValue);
    dropValue(c, object);
}

void actionDelete2(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue nameValue = popValue(c);
    // No object is popped: the name is deleted from the current clip, and a name that is not a
    // string deletes nothing.
    if (nameValue.tag == kTagString && nameValue.text) deleteProperty(c.objects, s.clip, nameValue.text);
    dropValue(c, nameValue);
}

// ---- array elements ----

namespace {

// Position of index in the sorted elements, or where it would go.
uint32_t elementSlot(const ArrayElements& e, int32_t index, bool* found) {
    // Binary search over hi - lo remaining elements; items must stay sorted by index without
    // duplicates. With indexes 0, 5, 9, looking for 5 ends at slot 1 as found, and looking for 7
    // ends at slot 2, where it would be inserted. An empty array gives slot 0, not found.
    uint32_t lo = 0, hi = e.count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (e.items[mid].index < index) lo = mid + 1;
        else hi = mid;
    }
    *found = lo < e.count && e.items[lo].index == index;
    return lo;
}

bool elementIndexOf(const AsValue& name, int32_t* index) {
    if (name.tag == kTagInteger) {
        *index = name.number;
        return true;
    }
    // A string counts as an index only if parseStrictInteger accepts it; other names are left to
    // the ordinary property lookup.
    return name.tag == kTagString && parseStrictInteger(name.text, index);
}

}  // namespace

// Only stored elements are found, so a gap between indexes gives null. The pointer leads into the
// items block and no reference is added: it must not be kept across setArrayElement, which can
// move or shift the items.
const AsValue* findArrayElement(const AsObject* array, int32_t index) {
    if (!array || array->kind != kTagArray || !array->payload.elements) return nullptr;
    const ArrayElements& e = *array->payload.elements;
    bool found = false;
    uint32_t at = elementSlot(e, index, &found);
    return found ? &e.items[at].value : nullptr;
}

// Stores one element and keeps the items sorted. The array takes its own reference to an object,
// so the caller still has to release the one it holds, as the callers here do with releaseHeld.
bool setArrayElement(ActionInterpreter& c, AsObject* array, int32_t index, AsValue value) {
    if (!array || array->kind != kTagArray) return false;
    // The element table is created on the first store; calloc leaves count and capacity at 0, so
    // the growth step below makes the first block.
    if (!array->payload.elements) {
        array->payload.elements = static_cast<ArrayElements*>(std::calloc(1, sizeof(ArrayElements)));
        if (!array->payload.elements) {
            noteOutOfMemory(c);
            return false;
        }
    }
    ArrayElements& e = *array->payload.elements;
    bool found = false;
    uint32_t at = elementSlot(e, index, &found);
    // The new object is retained before the old value is dropped. Storing the object that is
    // already in the slot would otherwise let its count reach zero in between.
    if (isObjectTag(value.tag) && value.object) retain(value.object);
    if (found) {
        AsValue old = e.items[at].value;
        e.items[at].value = value;
        dropValue(c, old);
        return true;
    }
    if (e.count == e.capacity) {
        // Capacity starts at 8 and doubles up to 1 << 24, then grows by one element at a time. If
        // the sum wraps round, grown is no longer above the capacity and the store is treated as
        // out of memory.
        uint32_t grown = e.capacity ? e.capacity * 2 : 8;
        if (grown > (1u << 24)) grown = e.capacity + 1;
        void* items = grown > e.capacity ? std::realloc(e.items, size_t(grown) * sizeof(ArrayElement)) : nullptr;
        // A failed realloc leaves the old block valid, so e.items is replaced only after this
        // test. The reference taken above is given back here.
        if (!items) {
            noteOutOfMemory(c);
            dropValue(c, value);
            return false;
        }
        e.items = static_cast<ArrayElement*>(items);
        e.capacity = grown;
    }
    // The tail moves up one slot, with memmove because the ranges overlap. Inserting index 7
    // between 5 and 9 moves one element; an index above all others moves none.
    std::memmove(e.items + at + 1, e.items + at, size_t(e.count - at) * sizeof(ArrayElement));
    e.items[at].index = index;
    e.items[at].value = value;
    ++e.count;
    return true;
}

// ---- members ----

void actionGetMember(ActionStep& s) {
    ActionInterpreter& c = s.context;
    if (getMemberInPlace(c)) return;
    AsValue nameValue = popValue(c);
    AsValue object = popValue(c);
    AsValue result;
    int32_t index = 0;
    bool done = false;
    // Array elements come before properties. An index without an element still counts as done, so
    // a gap never falls through to a property with a numeric name.
    if (object.tag == kTagArray && elementIndexOf(nameValue, &index)) {
        const AsValue* element = findArrayElement(object.object, index);
        if (element) result = readStoredValue(c, *element, nullptr);
        done = true;
    }
    if (!done && isObjectTag(object.tag) && object.object) {
        // On other objects an integer name is looked up by its decimal text, so 7 is searched as
        // "7". Names that are neither integers nor strings find nothing.
        char* formatted = nameValue.tag == kTagInteger ? formatInteger(nameValue.number) : nullptr;
        const char* name = formatted ? formatted : nameValue.tag == kTagString ? nameValue.text : nullptr;
        const Atom* atom = atomOf(nameValue);
        if (name) {
            PropertyNode* node = atom ? findInChain(object.object, atom) : findInChain(object.object, name);
            if (node) {
                result = readStoredValue(c, node->value, object.tag == kTagClip ? object.object : nullptr);
            } else if (object.tag == kTagClip && std::strcmp(name, "_parent") == 0) {
                // Reached only when the chain has no "_parent", so a variable of that name hides
                // the parent clip.
                AsObject* parent = parentClip(object.object);
                if (parent) result = makeObjectValue(kTagClip, parent);
            }
        }
        freeText(formatted);
    } else if (!done && object.tag == kTagString) {
        // Strings answer to "length" alone, which counts the bytes before the terminator; a null
        // text has length 0.
        if (nameValue.tag == kTagString && nameValue.text && sameName(nameValue.text, "length"))
            result = makeInteger(object.text ? int32_t(std::strlen(object.text)) : 0);
    }
    // The result may live only in the object: it takes its own reference before the object
    // is let go.
    pushValue(c, result);
    dropValue(c, nameValue);
    dropValue(c, object);
}

// Pops value, name and object in that order. Array elements are tried first, then names that have
// an atom, then names that must be turned into text; a target that is no object just drops the
// value.
void actionSetMember(ActionStep& s) {
    ActionInterpreter& c = s.context;
    if (setMemberInPlace(c)) return;
    AsValue value = popValue(c);
    AsValue nameValue = popValue(c);
    AsValue object = popValue(c);
    int32_t index = 0;
    if (object.tag == kTagArray && elementIndexOf(nameValue, &index)) {
        setArrayElement(c, object.object, index, value);
        releaseHeld(c, value);
    } else if (object.tag == kTagArray) {
        // An array name that is not an index becomes an ordinary property of the array, provided
        // it is a string.
        if (nameValue.tag == kTagString && nameValue.text) storeOwn(c, object.object, nameValue.text, value);
        else dropValue(c, value);
    } else if (const Atom* atom = atomOf(nameValue); atom && isObjectTag(object.tag) && object.object) {
        // Only clips are checked for numbered properties; on other objects the value is always
        // stored directly.
        PropertyNode* inherited = object.tag == kTagClip ? findInChain(object.object, atom) : nullptr;
        if (holdsClipProperty(inherited)) {
            setClipProperty(c, object.object, inherited->value.number, value);
            dropValue(c, value);
        } else {
            setOwnProperty(c.objects, object.object, atom, value);
            releaseHeld(c, value);
        }
    } else if (isObjectTag(object.tag) && object.object) {
        // This repeats the atom branch by text and accepts names of other types, since valueText
        // converts them. The converted text is ours to free once the store is done.
        char* name = valueText(c, nameValue);
        if (!name) {
            dropValue(c, value);
        } else if (object.tag == kTagClip && holdsClipProperty(findInChain(object.object, name))) {
            setClipProperty(c, object.object, findInChain(object.object, name)->value.number, value);
            dropValue(c, value);
        } else {
            storeOwn(c, object.object, name, value);
        }
        freeText(name);
    } else {
        dropValue(c, value);
    }
    dropValue(c, nameValue);
    dropValue(c, object);
}

// ---- properties by number ----

namespace {

AsObject* propertyTarget(ActionStep& s, const AsValue& target) {
    ActionInterpreter& c = s.context;
    // The clip is returned without a reference of its own. It may be held by the target value
    // alone, so callers drop the target only after they have finished with the clip.
    if (target.tag == kTagClip) return target.object;
    char* text = valueText(c, target);
    AsObject* clip = nullptr;
    // An empty target text means the current clip; other text is resolved as a path and must end
    // on a clip that still has its node.
    if (text && !*text) clip = s.clip;
    else if (text) clip = resolvePath(c.root, s.clip, text);
    freeText(text);
    return clip && clip->kind == kTagClip && clipNode(clip) ? clip : nullptr;
}

int32_t propertyIndex(ActionInterpreter& c, const AsValue& v) {
    AsNumber n = toNumber(v, c.version);
    if (n.kind == NumberKind::integer) return n.value;
    // A fractional number is rounded to the nearest property number. Whatever is not a usable
    // number becomes -1, which both callers refuse.
    if (n.kind == NumberKind::fixed) return roundFixed(n.value);
    return -1;
}

}  // namespace

void actionGetProperty(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue indexValue = popValue(c);
    AsValue target = popValue(c);
    int32_t index = propertyIndex(c, indexValue);
    AsObject* clip = propertyTarget(s, target);
    AsValue result;
    // A failed read is set back to undefined, so nothing the call may have left in result reaches
    // the stack.
    if (index >= 0 && clip && !getClipProperty(c, clip, index, result)) result = makeUndefined();
    dropValue(c, indexValue);
    dropValue(c, target);
    pushValue(c, result);
}

void actionSetProperty(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue value = popValue(c);
    AsValue indexValue = popValue(c);
    AsValue target = popValue(c);
    int32_t index = propertyIndex(c, indexValue);
    AsObject* clip = propertyTarget(s, target);
    // With a bad number or no clip nothing is set, but all three popped values are still dropped
    // below.
    if (index >= 0 && clip) setClipProperty(c, clip, index, value);
    dropValue(c, value);
    dropValue(c, indexValue);
    dropValue(c, target);
}

// ---- new arrays and objects ----

void actionInitArray(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue countValue = popValue(c);
    bool numeric = countValue.tag == kTagInteger || countValue.tag == kTagFixed;
    int32_t count = argumentCount(countValue);
    dropValue(c, countValue);
    // Without a numeric count there is no telling how many elements follow, so they stay on the
    // stack and undefined is the result.
    if (!numeric) {
        pushValue(c, makeUndefined());
        return;
    }
    int32_t argc = 0;
    // Counts outside 1 to 511 take no elements, and the constructor then runs with no arguments: a
    // count of 600 leaves its values on the stack.
    AsValue* elements = count >= 1 && count <= 511 ? popArguments(c, count, &argc) : nullptr;
    AsObject* arrayClass = builtinClass(c, kTagArrayClass);
    AsValue result;
    bool made = false;
    if (arrayClass && arrayClass->payload.native) {
        // An Array constructor reads a single number as a length, so [5] would become five empty
        // places. One element is therefore held back: the constructor gets 0 arguments, and 5 is
        // stored at index 0 afterwards.
        int32_t passed = argc == 1 ? 0 : argc;
        made = arrayClass->payload.native(c, makeUndefined(), passed, elements, result);
        if (made && argc == 1 && result.tag == kTagArray) {
            AsValue first = elements[0];
            // The argument slot is cleared because the element now belongs to the array;
            // freeArguments would otherwise free it a second time.
            elements[0] = AsValue{};
            setArrayElement(c, result.object, 0, first);
            releaseHeld(c, first);
            // The constructor saw no arguments; the one element makes the length 1.
            setArrayLength(c, result.object, 1);
        }
    }
    freeArguments(c, elements, argc);
    pushValue(c, made ? result : makeUndefined());
}

void actionInitObject(ActionStep& s) {
    ActionInterpreter& c = s.context;
    AsValue countValue = popValue(c);
    AsNumber n = toNumber(countValue, c.version);
    dropValue(c, countValue);
    if (n.kind == NumberKind::nan || n.kind == NumberKind::unparsable) {
        pushValue(c, makeUndefined());
        return;
    }
    int32_t count = n.kind == NumberKind::fixed ? roundFixed(n.value) : n.value;
    // Pairs missing from the stack pop as undefined (and undefined names store nothing).
    if (count < 1 || count > 511) count = 0;
    AsObject* object = newPlainObject(c.objects);
    if (!object) noteOutOfMemory(c);
    // Each value lies above its name, and the last pair pushed is stored first. The loop runs even
    // when no object could be made, so that the pairs still leave the stack.
    for (int32_t i = 0; i < count; ++i) {
        AsValue value = popValue(c);
        AsValue nameValue = popValue(c);
        // Without an object the name stays null, which sends the value to dropValue instead of a
        // store.
        char* name = object ? valueText(c, nameValue) : nullptr;
        if (name) storeOwn(c, object, name, value);
        else dropValue(c, value);
        freeText(name);
        dropValue(c, nameValue);
    }
    pushValue(c, object ? makeObjectValue(kTagPlainObject, object) : makeUndefined());
}
