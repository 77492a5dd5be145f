// Reading action records in place, bounded by the real extent of their action list.
#pragma once

#include <cstdint>

// One action list: its bytes and how many of them may be read.
struct ActionReader {
    const uint8_t* start = nullptr;
    uint32_t length = 0;
    uint32_t position = 0;
};

// The record at the reader's position: its code and the payload [payload, next).
struct ActionRecord {
    uint8_t code = 0;
    uint32_t payload = 0;
    uint32_t next = 0;
};

// Reads the header of the next record. False when the list ends here or the record does not
// fit inside the list (a truncated header or a length running past the end). Inline: it runs
// before every action.
inline bool readActionRecord(ActionReader& reader, ActionRecord& record) {
    uint32_t at = reader.position;
    if (at >= reader.length) return false;
    record.code = reader.start[at++];
    uint32_t size = 0;
    if (record.code >= 0x80) {
        if (reader.length - at < 2) return false;
        size = uint32_t(reader.start[at]) | (uint32_t(reader.start[at + 1]) << 8);
        at += 2;
    }
    if (reader.length - at < size) return false;
    record.payload = at;
    record.next = at + size;
    return true;
}

// Bounded reads of a record's payload. Each moves *at; false when the operand does not fit
// before end (the reader's values are then left unchanged).
bool readU8(const ActionReader& reader, uint32_t* at, uint32_t end, uint8_t* out);
bool readU16(const ActionReader& reader, uint32_t* at, uint32_t end, uint16_t* out);
bool readU32(const ActionReader& reader, uint32_t* at, uint32_t end, uint32_t* out);
// A NUL-terminated string lying wholly before end; *out points into the list.
bool readString(const ActionReader& reader, uint32_t* at, uint32_t end, const char** out);

// A jump from next by offset; false when the target lies outside the list.
bool jumpTarget(const ActionReader& reader, uint32_t next, int16_t offset, uint32_t* target);
