// Property sets: sorted arrays of nodes, case-insensitive names.
#include "engine/script/property_set.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/work_meter.h"
#include "engine/script/object.h"

namespace {

inline uint8_t foldByte(uint8_t c) { return (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c; }

// Index of the first node that compare (a node against the name sought, as strcmp) does not
// order before the name; found is set on an equal name.
template <typename Compare>
uint32_t lowerBoundBy(const PropertySet& set, Compare compare, bool& found) {
    uint32_t lo = 0, hi = set.count;
    found = false;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        int c = compare(set.nodes[mid]);
        if (c < 0) {
            lo = mid + 1;
        } else {
            if (c == 0) found = true;
            hi = mid;
        }
    }
    return lo;
}

uint32_t lowerBound(const PropertySet& set, uint32_t key, const char* name, bool& found) {
    return lowerBoundBy(
        set, [&](const PropertyNode* n) { return comparePropertyNames(n->key, n->name, key, name); },
        found);
}

// The same by atom: an interned node of the same key is the one exactly when its folded atom
// is; a node whose name is not interned is compared by text.
uint32_t lowerBound(const PropertySet& set, const Atom* folded, bool& found) {
    const uint32_t key = folded->key;
    return lowerBoundBy(
        set,
        [&](const PropertyNode* n) {
            if (n->key != key) return n->key < key ? -1 : 1;
            return n->folded == folded ? 0 : comparePropertyNames(n->key, n->name, key, folded->text);
        },
        found);
}

// Calls make and free a few small sets each time: their records and node arrays are kept
// for the next ones (a bounded few; the rest are freed).
PropertyNode* newNode(AsObjectList& list) {
    if (!list.spareNodeCount) return new (std::nothrow) PropertyNode;
    PropertyNode* node = list.spareNodes[--list.spareNodeCount];
    *node = PropertyNode{};
    return node;
}

void recycleNode(AsObjectList& list, PropertyNode* node) {
    if (list.spareNodeCount < kSpareRecords) list.spareNodes[list.spareNodeCount++] = node;
    else delete node;
}

void freeNodeArray(AsObjectList* list, PropertyNode** nodes, uint32_t capacity) {
    if (list && nodes && capacity == kSmallSetCapacity && list->spareArrayCount < kSpareRecords)
        list->spareArrays[list->spareArrayCount++] = nodes;
    else std::free(nodes);
}

bool growSet(AsObjectList* list, PropertySet& set) {
    if (set.count < set.capacity) return true;
    if (!set.capacity && list && list->spareArrayCount) {
        set.nodes = list->spareArrays[--list->spareArrayCount];
        set.capacity = kSmallSetCapacity;
        return true;
    }
    uint32_t capacity = set.capacity ? set.capacity * 2 : kSmallSetCapacity;
    if (capacity < set.capacity) return false;
    void* grown = std::realloc(set.nodes, size_t(capacity) * sizeof(PropertyNode*));
    if (!grown) return false;
    set.nodes = static_cast<PropertyNode**>(grown);
    set.capacity = capacity;
    return true;
}

void dropValue(AsObjectList& list, AsValue& v) {
    if (isStringTag(v.tag)) {
        freeValueText(v);
    } else if (isObjectTag(v.tag)) {
        release(list, v.object);
    }
    v = AsValue{};
}

}  // namespace

uint32_t propertyKey(const char* name) {
    uint32_t key = 0;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(name); *p; ++p)
        key += *p > 96 ? uint32_t(*p) - 32 : *p;
    return key;
}

int comparePropertyNames(uint32_t keyA, const char* a, uint32_t keyB, const char* b) {
    if (keyA != keyB) return keyA < keyB ? -1 : 1;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* q = reinterpret_cast<const uint8_t*>(b);
    for (;; ++p, ++q) {
        uint8_t x = foldByte(*p), y = foldByte(*q);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
}

bool sameName(const char* a, const char* b) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(a);
    const uint8_t* q = reinterpret_cast<const uint8_t*>(b);
    for (;; ++p, ++q) {
        if (foldByte(*p) != foldByte(*q)) return false;
        if (*p == 0) return true;
    }
}

PropertyNode* findProperty(const PropertySet& set, const char* name) {
    if (!name || set.count == 0) return nullptr;
    bool found;
    uint32_t i = lowerBound(set, propertyKey(name), name, found);
    return found ? set.nodes[i] : nullptr;
}

PropertyNode* findProperty(const PropertySet& set, const Atom* name) {
    if (!name) return nullptr;
    if (PropertyNode* remembered = rememberedNode(name, &set)) return remembered;
    const Atom* folded = name->folded;
    uint32_t at = set.count;
    if (set.count <= kSmallSetCapacity * 2) {
        // A few nodes are quicker to compare by identity than to search; a node whose name is
        // not interned compares by text.
        for (uint32_t i = 0; i < set.count && at == set.count; ++i) {
            const PropertyNode* n = set.nodes[i];
            if (n->folded == folded || (!n->folded && n->key == folded->key && sameName(n->name, folded->text)))
                at = i;
        }
    } else {
        bool found;
        uint32_t i = lowerBound(set, folded, found);
        if (found) at = i;
    }
    if (at == set.count) return nullptr;
    folded->lastIndex = at;
    return set.nodes[at];
}

PropertyNode* propertySetRoot(const PropertySet& set) {
    return set.count ? set.nodes[set.count / 2] : nullptr;
}

namespace {

bool insertNode(AsObjectList* list, PropertySet& set, PropertyNode* node) {
    bool found;
    uint32_t i = node->folded ? lowerBound(set, node->folded, found)
                              : lowerBound(set, node->key, node->name, found);
    if (!growSet(list, set)) return false;
    // A set of thousands of names (a clip with as many instances) moves them on every insert.
    chargeWork((set.count - i) / 16);
    std::memmove(set.nodes + i + 1, set.nodes + i, size_t(set.count - i) * sizeof(PropertyNode*));
    set.nodes[i] = node;
    ++set.count;
    return true;
}

// A new node named by text (and its atom when it has one) holding value, inserted; none when
// memory ran out (the value is then freed and the failure reported).
PropertyNode* addNode(AsObjectList& list, PropertySet& set, const char* name, const Atom* atom,
                      AsValue value, EditTextField* boundField) {
    PropertyNode* node = newNode(list);
    char* copy = node && !atom ? copyText(name) : nullptr;
    if (!node || (!atom && !copy)) {
        if (node) recycleNode(list, node);
        freeValueText(value);
        reportOutOfMemory(list, 771);
        return nullptr;
    }
    node->name = atom ? const_cast<char*>(atom->text) : copy;
    node->sharedName = atom != nullptr;
    node->key = atom ? atom->key : propertyKey(copy);
    node->folded = atom ? atom->folded : nullptr;
    node->value = value;
    node->boundField = boundField;
    if (!insertNode(&list, set, node)) {
        freeText(copy);
        recycleNode(list, node);
        freeValueText(value);
        reportOutOfMemory(list, 771);
        return nullptr;
    }
    if (isObjectTag(value.tag)) retain(value.object);
    if (boundField && list.updateBoundField)
        list.updateBoundField(list.hookOwner, boundField, node->value);
    return node;
}

}  // namespace

bool insertPropertyNode(PropertySet& set, PropertyNode* node) { return insertNode(nullptr, set, node); }

void replacePropertyValue(AsObjectList& list, PropertyNode& node, AsValue value) {
    // Retain first: the new value may be the very object the old value holds.
    if (isObjectTag(value.tag)) retain(value.object);
    AsValue old = node.value;
    node.value = value;
    dropValue(list, old);
    if (node.boundField && list.updateBoundField)
        list.updateBoundField(list.hookOwner, node.boundField, node.value);
}

PropertyNode* setProperty(AsObjectList& list, PropertySet& set, const char* name, AsValue value,
                          EditTextField* boundField) {
    if (!name) {
        freeValueText(value);
        return nullptr;
    }
    const Atom* atom = internText(list.atoms, name, std::strlen(name));
    if (PropertyNode* existing = atom ? findProperty(set, atom) : findProperty(set, name)) {
        if (boundField) existing->boundField = boundField;
        replacePropertyValue(list, *existing, value);
        return existing;
    }
    return addNode(list, set, name, atom, value, boundField);
}

PropertyNode* setProperty(AsObjectList& list, PropertySet& set, const Atom* name, AsValue value) {
    if (!name) {
        freeValueText(value);
        return nullptr;
    }
    if (PropertyNode* existing = findProperty(set, name)) {
        replacePropertyValue(list, *existing, value);
        return existing;
    }
    return addNode(list, set, name->text, name, value, nullptr);
}

void freePropertyNode(AsObjectList& list, PropertyNode* node) {
    if (!node) return;
    if (!node->sharedName) freeText(node->name);
    dropValue(list, node->value);
    recycleNode(list, node);
}

bool removeProperty(AsObjectList& list, PropertySet& set, const char* name) {
    if (!name || set.count == 0) return false;
    bool found;
    uint32_t i = lowerBound(set, propertyKey(name), name, found);
    if (!found) return false;
    PropertyNode* node = set.nodes[i];
    chargeWork((set.count - i - 1) / 16);
    std::memmove(set.nodes + i, set.nodes + i + 1, size_t(set.count - i - 1) * sizeof(PropertyNode*));
    --set.count;
    freePropertyNode(list, node);
    return true;
}

void clearPropertySet(AsObjectList& list, PropertySet& set) {
    // Detach first: releasing a value may free objects that look at this set.
    PropertyNode** nodes = set.nodes;
    uint32_t count = set.count;
    uint32_t capacity = set.capacity;
    set = PropertySet{};
    for (uint32_t i = 0; i < count; ++i) freePropertyNode(list, nodes[i]);
    freeNodeArray(&list, nodes, capacity);
}

void freeSpareNodes(AsObjectList& list) {
    while (list.spareNodeCount) delete list.spareNodes[--list.spareNodeCount];
    while (list.spareArrayCount) std::free(list.spareArrays[--list.spareArrayCount]);
}
