// Array sort: present elements ordered by their texts. A merge sort keeps the work at
// n log n whatever the input and needs no recursion; elements with equal texts keep their
// order.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/script/builtin_array.h"
#include "engine/script/interpreter.h"

namespace {

struct SortEntry {
    char* text;  // none sorts after every text
    ArrayElement element;
};

bool textBefore(const SortEntry& a, const SortEntry& b) {
    if (!a.text || !b.text) return a.text && !b.text;
    return std::strcmp(a.text, b.text) < 0;  // strcmp compares bytes as unsigned
}

}  // namespace

void sortArrayElements(ActionInterpreter& context, AsObject* array) {
    ArrayElements* e = elementsOf(array);
    if (!e || e->count == 0) return;
    SortEntry* entries = static_cast<SortEntry*>(std::malloc(size_t(e->count) * sizeof(SortEntry)));
    if (!entries) {
        noteOutOfMemory(context);
        return;
    }
    uint32_t n = e->count;
    for (uint32_t i = 0; i < n; ++i)
        entries[i] = SortEntry{toText(e->items[i].value, context.version), e->items[i]};
    std::stable_sort(entries, entries + n, textBefore);
    int64_t first = int64_t(arrayLengthOf(array)) - n;
    if (first < INT32_MIN) first = INT32_MIN;
    if (first > int64_t(INT32_MAX) - n + 1) first = int64_t(INT32_MAX) - n + 1;
    for (uint32_t i = 0; i < n; ++i) {
        e->items[i] = entries[i].element;
        e->items[i].index = int32_t(first + i);
        freeText(entries[i].text);
    }
    std::free(entries);
}
