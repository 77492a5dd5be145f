// Property sets: the named values of an object or the variables of a clip, case-insensitive
// and kept in the order (key, folded name), where key is the byte sum with a-z counted as A-Z.
#pragma once

#include <cstdint>

#include "engine/script/atoms.h"
#include "engine/script/values.h"

struct AsObjectList;
struct EditTextField;

struct PropertyNode {
    char* name = nullptr;                // owned copy, or an atom's text (sharedName)
    uint32_t key = 0;
    AsValue value;                       // a string is owned; an object holds one reference
    EditTextField* boundField = nullptr; // the edit text field showing this variable, if any
    const Atom* folded = nullptr;        // the folded atom of the name; none when not interned
    bool sharedName = false;             // name is the text of an atom, not freed with the node
};

// Nodes sorted by (key, folded name). A sorted array gives the order and the lookups of a
// perfectly balanced tree; its root would be nodes[count / 2].
struct PropertySet {
    PropertyNode** nodes = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

uint32_t propertyKey(const char* name);
// Orders two names as the set does: by key, then by a byte comparison with a-z folded to A-Z.
int comparePropertyNames(uint32_t keyA, const char* a, uint32_t keyB, const char* b);
// Case-insensitive (a-z) equality of two names.
bool sameName(const char* a, const char* b);

PropertyNode* findProperty(const PropertySet& set, const char* name);
// The same lookup by atom (any case: its folded atom is compared), first at the position the
// atom remembers.
PropertyNode* findProperty(const PropertySet& set, const Atom* name);
// The node at the position the atom remembers when it is the atom's, else none; inline for
// the actions' common cases.
inline PropertyNode* rememberedNode(const Atom* name, const PropertySet* set) {
    const Atom* folded = name->folded;
    uint32_t i = folded->lastIndex;
    return set && i < set->count && set->nodes[i]->folded == folded ? set->nodes[i] : nullptr;
}

// The node a balanced tree would have at its root (none for an empty set).
PropertyNode* propertySetRoot(const PropertySet& set);

// Replaces the value of an existing node or inserts a new one; returns the node, or none when
// memory ran out (the set is then unchanged and the value is freed). The value is taken over:
// a string's text belongs to the node afterwards; an object is retained by the set. A replaced
// object value is released and a replaced text freed. A node bound to an edit text field has
// the field updated through the list's hook. boundField, when given, becomes the node's field.
PropertyNode* setProperty(AsObjectList& list, PropertySet& set, const char* name, AsValue value,
                          EditTextField* boundField = nullptr);
// The same for a name given as an atom (no field to bind).
PropertyNode* setProperty(AsObjectList& list, PropertySet& set, const Atom* name, AsValue value);

// Changes a node's value in place with the rules of setProperty.
void replacePropertyValue(AsObjectList& list, PropertyNode& node, AsValue value);

// Removes the named node; true when it existed.
bool removeProperty(AsObjectList& list, PropertySet& set, const char* name);

// Frees every node (names, texts, object references) and the set's storage.
void clearPropertySet(AsObjectList& list, PropertySet& set);

// Frees the node records and small node arrays the list keeps for reuse.
void freeSpareNodes(AsObjectList& list);

// Frees a node without touching any set: its name, its text, its object reference.
void freePropertyNode(AsObjectList& list, PropertyNode* node);

// Inserts an already built node at its place; false when memory ran out (node untouched).
bool insertPropertyNode(PropertySet& set, PropertyNode* node);
