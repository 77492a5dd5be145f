// Array: the constructor and the methods that add, remove, renumber, cut and join elements.
// Work follows the elements that exist, never the length alone, which a script may set to
// anything.
#include "engine/script/builtin_array.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/script/actions.h"
#include "engine/script/builtins.h"
#include "engine/script/interpreter.h"

namespace {

// Holes in a slice become undefined elements only up to this many indexes; a wider slice
// keeps its holes rather than allocating for indexes no element occupies.
constexpr int64_t kMaxFilledHoles = 1 << 16;

// Capacity doubles from 8, so 9 elements get room for 16 and repeated adds rarely reallocate.
// Lists stop at 16777216 elements, which also keeps the doubling from overflowing. On failure the
// list is untouched and still usable.
bool reserveElements(ArrayElements& e, uint64_t wanted) {
    if (wanted <= e.capacity) return true;
    if (wanted > (1u << 24)) return false;
    uint32_t grown = e.capacity ? e.capacity : 8;
    while (grown < wanted) grown *= 2;
    void* items = std::realloc(e.items, size_t(grown) * sizeof(ArrayElement));
    if (!items) return false;
    e.items = static_cast<ArrayElement*>(items);
    e.capacity = grown;
    return true;
}

// Drops the values and the item storage but not the ArrayElements record itself, which is a local
// or belongs to an array. The list is left empty and can be filled again.
void freeElementList(ActionInterpreter& c, ArrayElements& e) {
    for (uint32_t i = 0; i < e.count; ++i) dropValue(c, e.items[i].value);
    std::free(e.items);
    e = ArrayElements{};
}

// Adds (index, value) to a list being built; the list owns the value's text and reference.
bool addToList(ActionInterpreter& c, ArrayElements& list, int64_t index, AsValue value) {
    // An index beyond 32 bits is dropped quietly; only a failed reservation is noted as running
    // out of memory. The value is consumed either way, so callers need not drop it.
    bool fits = index >= INT32_MIN && index <= INT32_MAX;
    if (!fits || !reserveElements(list, uint64_t(list.count) + 1)) {
        if (fits) noteOutOfMemory(c);
        dropValue(c, value);
        return false;
    }
    list.items[list.count].index = int32_t(index);
    list.items[list.count].value = value;
    ++list.count;
    return true;
}

// A copy of an element for another array: strings copied, objects with their own reference.
AsValue heldElementCopy(ActionInterpreter& c, const AsValue& v) { return holdCopy(c, v); }

// Makes list the array's element set: sorted by index, a later entry replacing an earlier one
// with the same index.
void installElements(ActionInterpreter& c, AsObject* array, ArrayElements& list) {
    auto byIndex = [](const ArrayElement& a, const ArrayElement& b) { return a.index < b.index; };
    // Stability is what lets the later entry win: entries 2:a, 0:b, 2:c sort to 0:b, 2:a, 2:c,
    // then a is dropped and 0:b, 2:c remain.
    std::stable_sort(list.items, list.items + list.count, byIndex);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < list.count; ++i) {
        if (kept > 0 && list.items[kept - 1].index == list.items[i].index) {
            dropValue(c, list.items[kept - 1].value);
            list.items[kept - 1] = list.items[i];
        } else {
            list.items[kept++] = list.items[i];
        }
    }
    list.count = kept;
    ArrayElements* e = elementsOf(array);
    if (!e) {
        e = static_cast<ArrayElements*>(std::calloc(1, sizeof(ArrayElements)));
        if (!e) {
            noteOutOfMemory(c);
            freeElementList(c, list);
            return;
        }
        array->payload.elements = e;
    }
    // The new set is in place before the old values are dropped, and emptying list leaves a single
    // owner of the storage.
    ArrayElements old = *e;
    *e = list;
    list = ArrayElements{};
    freeElementList(c, old);
}

// Takes the array's elements out, leaving it without any.
ArrayElements takeElements(AsObject* array) {
    // The record stays with the array, only emptied, so a following installElements reuses it. The
    // caller now owns the values and must install or free them.
    ArrayElements* e = elementsOf(array);
    if (!e) return ArrayElements{};
    ArrayElements taken = *e;
    *e = ArrayElements{};
    return taken;
}

// The value removed from an array becomes the caller's result: its reference passes to the
// result, which the interpreter takes up again when it pushes it.
AsValue handOver(AsValue v) {
    // The count may reach 0 here without the object being freed: releasing it in the usual way
    // could destroy the very value being returned.
    if (isObjectTag(v.tag) && v.object && v.object->refCount > 0) --v.object->refCount;
    return v;
}

AsObject* selfArray(const AsValue& self) {
    return self.tag == kTagArray && self.object && self.object->kind == kTagArray ? self.object
                                                                                  : nullptr;
}

// Callers sum lengths in 64 bits and narrow them here, so a sum past INT32_MAX stops there instead
// of wrapping negative.
int32_t clampedLength(int64_t n) { return n > INT32_MAX ? INT32_MAX : n < 0 ? 0 : int32_t(n); }

// Push and unshift: the array grows to length (at most the largest index) and yields it.
bool yieldNewLength(ActionInterpreter& c, AsObject* array, int64_t length, AsValue& result) {
    int32_t grown = clampedLength(length);
    setArrayLength(c, array, grown);
    return yieldValue(result, makeInteger(grown));
}

bool yieldArray(AsValue& result, AsObject* array) {
    return yieldValue(result, makeObjectValue(kTagArray, array));
}

bool arrayConstruct(ActionInterpreter& c, const AsValue&, int argc, AsValue* args,
                    AsValue& result) {
    AsObject* array = makeArray(c);
    if (!array) return false;
    // A single number is a length, not an element: 3 gives length 3 and no elements, and -1 gives
    // length 0. Several arguments, or one of another type, become the elements.
    if (argc == 1 && (args[0].tag == kTagInteger || args[0].tag == kTagFixed)) {
        int32_t n = args[0].tag == kTagFixed ? roundFixed(args[0].number) : args[0].number;
        setArrayLength(c, array, n > 0 ? n : 0);
    } else {
        for (int i = 0; i < argc; ++i) appendElement(c, array, i, holdCopy(c, args[i]));
        setArrayLength(c, array, argc);
    }
    return yieldArray(result, array);
}

bool arrayPush(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
               AsValue& result) {
    AsObject* array = selfArray(self);
    if (!array || argc == 0) return false;
    int64_t length = arrayLengthOf(array);
    // The 64-bit sum ends the loop at the largest index. An argument that cannot be copied leaves
    // its place unset, yet the new length still counts it.
    for (int i = 0; i < argc && length + i <= INT32_MAX; ++i) {
        bool ok = true;
        AsValue v = copyValue(args[i], &ok);
        if (!ok) noteOutOfMemory(c);
        else setArrayElement(c, array, int32_t(length + i), v);
    }
    return yieldNewLength(c, array, length + argc, result);
}

bool arrayPop(ActionInterpreter& c, const AsValue& self, int, AsValue*, AsValue& result) {
    AsObject* array = selfArray(self);
    if (!array) return false;
    int32_t length = arrayLengthOf(array);
    if (length <= 0) return false;
    // The length drops even when the last position is a hole, in which case there is no result.
    setArrayLength(c, array, length - 1);
    ArrayElements* e = elementsOf(array);
    if (!e || e->count == 0) return false;
    // Elements are sorted by index: the last index, when present, is found by a search.
    uint32_t lo = 0, hi = e->count;
    // Finds the first index not below length - 1. With indexes 0, 2, 5 and length 6, lo goes from
    // 0 to 2 and stops on item 2, whose index is 5.
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (e->items[mid].index < length - 1) lo = mid + 1;
        else hi = mid;
    }
    if (lo >= e->count || e->items[lo].index != length - 1) return false;
    AsValue v = e->items[lo].value;
    // Elements may lie past the length, so the found one need not be the last; closing the gap
    // keeps the rest sorted.
    std::memmove(e->items + lo, e->items + lo + 1,
                 size_t(e->count - lo - 1) * sizeof(ArrayElement));
    --e->count;
    return yieldValue(result, handOver(v));
}

bool arrayShift(ActionInterpreter& c, const AsValue& self, int, AsValue*, AsValue& result) {
    AsObject* array = selfArray(self);
    if (!array) return false;
    int32_t length = arrayLengthOf(array);
    if (length <= 0) return false;
    setArrayLength(c, array, length - 1);
    ArrayElements list = takeElements(array);
    AsValue first;
    bool found = false;
    uint32_t kept = 0;
    // The other indexes move down by one, so 0:a, 2:b, 3:c becomes 1:b, 2:c and a is returned. A
    // hole at 0 still shifts the rest but gives no result.
    for (uint32_t i = 0; i < list.count; ++i) {
        ArrayElement& item = list.items[i];
        if (item.index == 0) {
            first = item.value;
            found = true;
            continue;
        }
        // The lowest index cannot go down further; decrementing it would overflow.
        if (item.index == INT32_MIN) {
            dropValue(c, item.value);
            continue;
        }
        list.items[kept] = item;
        list.items[kept++].index = item.index - 1;
    }
    list.count = kept;
    installElements(c, array, list);
    return found ? yieldValue(result, handOver(first)) : false;
}

bool arrayUnshift(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
                  AsValue& result) {
    AsObject* array = selfArray(self);
    if (!array) return false;
    int64_t length = arrayLengthOf(array);
    ArrayElements list = takeElements(array);
    for (uint32_t i = 0; i < list.count; ++i) {
        int64_t moved = int64_t(list.items[i].index) + argc;
        // The list is sorted, so once one index is too large the later ones are too.
        if (moved > INT32_MAX) {
            // Past the largest index: the element has nowhere to go.
            for (uint32_t j = i; j < list.count; ++j) dropValue(c, list.items[j].value);
            list.count = i;
            break;
        }
        list.items[i].index = int32_t(moved);
    }
    // Added last so that the stable sort in installElements lets an argument win over an old
    // element moved to the same index, as when two arguments move -1 to 1.
    for (int i = 0; i < argc; ++i) addToList(c, list, i, holdCopy(c, args[i]));
    installElements(c, array, list);
    return yieldNewLength(c, array, length + argc, result);
}

bool arrayReverse(ActionInterpreter& c, const AsValue& self, int, AsValue*, AsValue& result) {
    AsObject* array = selfArray(self);
    if (!array) return false;
    int64_t length = arrayLengthOf(array);
    ArrayElements list = takeElements(array);
    // Mirroring turns the order of indexes around, so reversing the items first leaves them
    // sorted.
    std::reverse(list.items, list.items + list.count);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < list.count; ++i) {
        // With length 4, elements at 0, 1 and 3 move to 3, 2 and 0, so holes are mirrored too. A
        // negative index can mirror beyond 32 bits and is then dropped.
        int64_t mirrored = length - 1 - int64_t(list.items[i].index);
        if (mirrored < INT32_MIN || mirrored > INT32_MAX) {
            dropValue(c, list.items[i].value);
            continue;
        }
        list.items[kept] = list.items[i];
        list.items[kept++].index = int32_t(mirrored);
    }
    list.count = kept;
    installElements(c, array, list);
    return yieldValue(result, self);
}

bool arrayConcat(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
                 AsValue& result) {
    AsObject* array = selfArray(self);
    if (!array) return false;
    AsObject* made = makeArray(c);
    if (!made) return false;
    ArrayElements list{};
    auto addElementsOf = [&](const AsObject* from, int64_t offset) {
        const ArrayElements* e = elementsOf(from);
        for (uint32_t i = 0; e && i < e->count; ++i)
            addToList(c, list, offset + e->items[i].index, heldElementCopy(c, e->items[i].value));
    };
    addElementsOf(array, 0);
    int64_t next = arrayLengthOf(array);
    for (int i = 0; i < argc; ++i) {
        // Array arguments are opened one level; anything else becomes one element. next advances
        // by the length, not the element count, so trailing holes are kept: lengths 3 and 2
        // followed by a plain value put that value at 5 and give length 6.
        if (args[i].tag == kTagArray && args[i].object) {
            addElementsOf(args[i].object, next);
            next += arrayLengthOf(args[i].object);
        } else {
            addToList(c, list, next++, heldElementCopy(c, args[i]));
        }
    }
    installElements(c, made, list);
    setArrayLength(c, made, clampedLength(next));
    return yieldArray(result, made);
}

// A new array of the elements of array with index in [start, end), re-indexed from 0.
AsObject* cutRange(ActionInterpreter& c, const AsObject* array, int32_t start, int64_t end,
                   bool fillHoles) {
    AsObject* made = makeArray(c);
    if (!made) return nullptr;
    ArrayElements list{};
    const ArrayElements* e = elementsOf(array);
    // next is the lowest index not yet handled. Cutting [1, 6) from elements at 1 and 4 with holes
    // filled gives them 0 and 3, undefined at 1, 2 and 4, and length 5.
    int64_t next = start;
    for (uint32_t i = 0; e && i < e->count; ++i) {
        int64_t index = e->items[i].index;
        if (index < start) continue;
        // Elements are sorted, so nothing after this one can be in range.
        if (index >= end) break;
        for (; fillHoles && next < index; ++next) addToList(c, list, next - start, makeUndefined());
        addToList(c, list, index - start, heldElementCopy(c, e->items[i].value));
        next = index + 1;
    }
    for (; fillHoles && next < end; ++next) addToList(c, list, next - start, makeUndefined());
    installElements(c, made, list);
    setArrayLength(c, made, clampedLength(end - start));
    return made;
}

bool arraySlice(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
                AsValue& result) {
    AsObject* array = selfArray(self);
    if (!array) return false;
    int32_t length = arrayLengthOf(array);
    int32_t start = slicePosition(numberArgument(c, argc, args, 0), length);
    int32_t end = argc > 1 ? slicePosition(numberArgument(c, argc, args, 1), length) : length;
    if (start >= length || end <= start) end = start;
    // The width is checked up front: past 65536 indexes only present elements are copied, so
    // slicing an array with a huge length stays cheap.
    AsObject* made = cutRange(c, array, start, end, int64_t(end) - start <= kMaxFilledHoles);
    return made ? yieldArray(result, made) : false;
}

bool isNumberKind(const AsNumber& n) {
    return n.kind == NumberKind::integer || n.kind == NumberKind::fixed;
}

bool arraySplice(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
                 AsValue& result) {
    AsObject* array = selfArray(self);
    if (!array || argc == 0) return false;
    int64_t length = arrayLengthOf(array);
    AsNumber startNumber = numberArgument(c, argc, args, 0);
    AsNumber countNumber = numberArgument(c, argc, args, 1);
    int64_t start = roundedOrZero(startNumber);
    // A negative start counts from the end: with length 5, -2 becomes 3 and -9 becomes 0.
    if (start < 0) start = std::max<int64_t>(0, start + length);
    int64_t count = length - start;
    // Without items to insert, the arguments given must be real numbers, and a start at or past
    // the length changes nothing and returns an empty array. Leaving the count out removes
    // everything from start on.
    if (argc <= 2) {
        if (!isNumberKind(startNumber)) return false;
        if (start >= length) {
            AsObject* made = makeArray(c);
            return made ? yieldArray(result, made) : false;
        }
        if (argc == 2) {
            if (!isNumberKind(countNumber) || roundedOrZero(countNumber) < 0) return false;
            count = roundedOrZero(countNumber);
        }
    } else {
        // An unparsable value counts as 0 only beside a fixed one.
        auto accepted = [](const AsNumber& n, const AsNumber& other) {
            return isNumberKind(n) ||
                   (n.kind == NumberKind::unparsable && other.kind == NumberKind::fixed);
        };
        // Each is judged against the other, so two unparsable values are refused, as is one beside
        // an integer.
        if (!accepted(startNumber, countNumber) || !accepted(countNumber, startNumber))
            return false;
        count = roundedOrZero(countNumber);
        if (count < 0) return false;
        if (start > length) start = length;
    }
    if (count > length - start) count = length - start;
    if (count < 0) count = 0;
    int32_t items = argc > 2 ? argc - 2 : 0;

    // The removed elements are copied while the array still holds them, so the originals can be
    // dropped below and a failure here leaves the array as it was.
    AsObject* removed = cutRange(c, array, int32_t(start), start + count, false);
    if (!removed) return false;
    ArrayElements list = takeElements(array);
    uint32_t kept = 0;
    // For five elements with start 1, count 2 and one item, shift is -1: indexes 1 and 2 go, 3 and
    // 4 become 2 and 3, the item takes 1 and the length becomes 4.
    int64_t shift = int64_t(items) - count;
    for (uint32_t i = 0; i < list.count; ++i) {
        ArrayElement item = list.items[i];
        int64_t index = item.index;
        if (index >= start && index < start + count) {
            dropValue(c, item.value);
            continue;
        }
        if (index >= start + count) index += shift;
        if (index > INT32_MAX) {
            dropValue(c, item.value);
            continue;
        }
        item.index = int32_t(index);
        list.items[kept++] = item;
    }
    list.count = kept;
    // Elements after the cut now begin at start + items or later, so these indexes are free. The
    // list is out of order until installElements sorts it.
    for (int32_t i = 0; i < items; ++i) addToList(c, list, start + i, holdCopy(c, args[2 + i]));
    installElements(c, array, list);
    setArrayLength(c, array, clampedLength(length - count + items));
    return yieldArray(result, removed);
}

bool arrayJoin(ActionInterpreter& c, const AsValue& self, int argc, AsValue* args,
               AsValue& result) {
    AsObject* array = selfArray(self);
    if (!array) return false;
    // The branches below each make their own text, even for constants, so one freeText serves them
    // all. Without an argument the separator is a comma; an argument that is neither text nor
    // number gives an empty one.
    char* separator = nullptr;
    if (argc == 0) separator = copyText(",");
    else if (args[0].tag == kTagString) separator = copyText(args[0].text ? args[0].text : "");
    else if (args[0].tag == kTagInteger || args[0].tag == kTagFixed)
        separator = toText(args[0], c.version);
    else separator = copyText("");
    char* joined = separator ? joinArrayText(array, separator, c.version) : nullptr;
    freeText(separator);
    return yieldValue(result, makeStringOwned(joined));
}

bool arrayToString(ActionInterpreter& c, const AsValue& self, int, AsValue*, AsValue& result) {
    AsObject* array = selfArray(self);
    if (!array) return false;
    return yieldValue(result, makeStringOwned(joinArrayText(array, ",", c.version)));
}

bool arraySort(ActionInterpreter& c, const AsValue& self, int, AsValue*, AsValue& result) {
    AsObject* array = selfArray(self);
    if (!array) return false;
    sortArrayElements(c, array);
    return yieldValue(result, self);
}

constexpr BuiltinMethod kMethods[] = {
    {"concat", arrayConcat},   {"join", arrayJoin},   {"pop", arrayPop},
    {"push", arrayPush},       {"reverse", arrayReverse}, {"shift", arrayShift},
    {"slice", arraySlice},     {"sort", arraySort},   {"splice", arraySplice},
    {"unshift", arrayUnshift}, {"toString", arrayToString},
};

}  // namespace

const BuiltinClass kArrayClass{kTagArrayClass, arrayConstruct, true, kMethods,
                               int32_t(sizeof(kMethods) / sizeof(kMethods[0])), nullptr, 0};

AsObject* makeArray(ActionInterpreter& context) {
    AsObject* array = makeInstance(context, kTagArray, kTagArrayClass);
    if (array) setArrayLength(context, array, 0);
    return array;
}

// length is an ordinary property that a script may overwrite: text counts as 0, and a negative
// number comes back as it is, so pop and shift test for it.
int32_t arrayLengthOf(const AsObject* array) {
    PropertyNode* node = array ? findProperty(array->properties, "length") : nullptr;
    if (!node) return 0;
    if (node->value.tag == kTagInteger) return node->value.number;
    if (node->value.tag == kTagFixed) return roundFixed(node->value.number);
    return 0;
}

// The array must not be null. The in-place change leaves the elements alone, so methods that
// shorten an array remove theirs themselves.
void setArrayLength(ActionInterpreter& context, AsObject* array, int32_t length) {
    PropertyNode* node = findProperty(array->properties, "length");
    // An integer length not shown in a text field is changed in place (push and pop are hot).
    if (node && node->value.tag == kTagInteger && !node->boundField) node->value.number = length;
    else setOwnProperty(context.objects, array, "length", makeInteger(length));
}

// The kind is tested before the payload is read because other kinds keep something else there, as
// Color does with its record. Null also means an array that has had no element yet.
ArrayElements* elementsOf(const AsObject* array) {
    return array && array->kind == kTagArray ? array->payload.elements : nullptr;
}

// The order of indexes is not checked here, yet pop's search and cutRange's early stop depend on
// it. Entries that may be out of order go through installElements instead.
bool appendElement(ActionInterpreter& context, AsObject* array, int32_t index, AsValue value) {
    ArrayElements* e = elementsOf(array);
    if (!e && array && array->kind == kTagArray) {
        e = static_cast<ArrayElements*>(std::calloc(1, sizeof(ArrayElements)));
        array->payload.elements = e;
    }
    if (!e || !reserveElements(*e, uint64_t(e->count) + 1)) {
        noteOutOfMemory(context);
        dropValue(context, value);
        return false;
    }
    e->items[e->count].index = index;
    e->items[e->count].value = value;
    ++e->count;
    return true;
}
