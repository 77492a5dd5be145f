/*
 * Turns an object's own primitive properties into one flat byte buffer and sets them on an object
 * again from such a buffer. Building goes over the property set twice, first to add up the size
 * and then to write the bytes, so both passes must pick the same nodes. Reading also goes twice
 * over the bytes with one walker: the first walk has no object and only checks, the second sets
 * the properties.
 */
#include "engine/script/object_record.h"

#include <cstring>

#include "engine/core/host_services.h"
#include "engine/script/object.h"
#include "engine/script/property_set.h"

namespace {

// Both passes of buildObjectRecord ask this, which keeps the entry count, the size and the written
// bytes in step. Empty names are left out because walkRecord refuses a whole record over one empty
// name.
bool stored(const PropertyNode* node) {
    return node && node->name && *node->name && node->value.tag > kTagClipProperty;
}

// Moves the caller's pointer on by four, lowest byte first: 258 is written as 2, 1, 0, 0. There is
// no bounds check here, so the size summed beforehand must be exact.
void putWord(uint8_t*& at, uint32_t v) {
    for (int i = 0; i < 4; ++i) *at++ = uint8_t(v >> (8 * i));
}

void putText(uint8_t*& at, const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    if (n) std::memcpy(at, text, n);
    at += n;
    *at++ = 0;
}

// A cursor that never reads past its end.
struct RecordCursor {
    const uint8_t* at;
    const uint8_t* end;
    bool ok = true;

    uint32_t word() {
        if (end - at < 4) {
            ok = false;
            return 0;
        }
        // Building the value from single bytes works at any alignment and on any byte order. The
        // casts keep the top byte's shift out of signed arithmetic.
        uint32_t v = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
        at += 4;
        return v;
    }
    // A NUL-terminated text inside the record; none when it runs past the end.
    const char* text() {
        const void* nul = ok ? std::memchr(at, 0, size_t(end - at)) : nullptr;
        if (!nul) {
            ok = false;
            return nullptr;
        }
        const char* t = reinterpret_cast<const char*>(at);
        at = static_cast<const uint8_t*>(nul) + 1;
        return t;
    }
};

bool primitiveTag(uint32_t tag) { return tag >= kTagString && tag <= kTagNull; }

// Walks every entry; with object given, sets them. False at the first damage.
bool walkRecord(ActionInterpreter* context, const uint8_t* record, int32_t length,
                AsObject* object, int32_t* count) {
    RecordCursor r{record, record + length};
    // A 16-byte record has 12 bytes after the count, room for two entries at most, so a count of 3
    // is refused before the loop.
    uint32_t entries = r.word();
    // Each entry takes at least six bytes: a name's NUL, the tag, a text's NUL.
    if (!r.ok || entries > uint32_t(length - 4) / 6) return false;
    for (uint32_t i = 0; i < entries; ++i) {
        const char* name = r.text();
        uint32_t tag = r.word();
        // ok must be tested first: name is null when the text ran past the end.
        if (!r.ok || !*name || !primitiveTag(tag)) return false;
        AsValue value;
        value.tag = tag;
        value.number = 0;
        const char* text = nullptr;
        if (tag == kTagString) text = r.text();
        else value.number = int32_t(r.word());
        if (!r.ok) return false;
        if (tag == kTagBoolean) value.number = value.number != 0;
        if (tag == kTagUndefined || tag == kTagNull || tag == kTagNaN) value.number = 0;
        if (!object) continue;
        if (tag == kTagString) {
            value.text = *text ? copyText(text) : nullptr;
            if (*text && !value.text) continue;  // out of memory: the entry is skipped
        }
        if (setOwnProperty(context->objects, object, name, value)) ++*count;
    }
    return true;
}

}  // namespace

uint8_t* buildObjectRecord(const AsObject& object, int32_t* length) {
    *length = 0;
    const PropertySet& set = object.properties;
    uint32_t entries = 0;
    // 64 bits wide so that the sum can't wrap before it is compared with INT32_MAX. One integer
    // property named "a" gives 4 + 2 + 4 + 4 = 14 bytes.
    uint64_t size = 4;
    for (uint32_t i = 0; i < set.count; ++i) {
        const PropertyNode* node = set.nodes[i];
        if (!stored(node)) continue;
        ++entries;
        size += std::strlen(node->name) + 1 + 4;
        if (node->value.tag == kTagString) size += (node->value.text ? std::strlen(node->value.text) : 0) + 1;
        else size += 4;
    }
    if (entries == 0 || size > uint64_t(INT32_MAX)) return nullptr;
    auto* record = static_cast<uint8_t*>(hostAlloc(size_t(size)));
    if (!record) return nullptr;
    uint8_t* at = record;
    putWord(at, entries);
    for (uint32_t i = 0; i < set.count; ++i) {
        const PropertyNode* node = set.nodes[i];
        if (!stored(node)) continue;
        putText(at, node->name);
        putWord(at, node->value.tag);
        if (node->value.tag == kTagString) putText(at, node->value.text);
        else putWord(at, uint32_t(node->value.number));
    }
    *length = int32_t(size);
    return record;
}

bool readObjectRecord(ActionInterpreter& context, const uint8_t* record, int32_t length,
                      AsObject& object, int32_t* count) {
    *count = 0;
    if (!record || length < 4) return false;
    // Checked whole before anything is set: a damaged record leaves no half-read object.
    if (!walkRecord(nullptr, record, length, nullptr, count)) return false;
    // The same bytes passed the first walk, so a property that could not be set shows only in the
    // count, not in the answer.
    return walkRecord(&context, record, length, &object, count);
}
