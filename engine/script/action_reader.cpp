// Reading action records in place, bounded by the real extent of their action list.
#include "engine/script/action_reader.h"

// Reads little-endian numbers and strings from an action list and checks jump targets, all bounded
// by reader.length. Each read moves the position only on success, so after a failure the caller
// still has the old one.
bool readU8(const ActionReader& reader, uint32_t* at, uint32_t end, uint8_t* out) {
    if (*at >= end || end > reader.length) return false;
    *out = reader.start[(*at)++];
    return true;
}

bool readU16(const ActionReader& reader, uint32_t* at, uint32_t end, uint16_t* out) {
    // The test of *at against end precedes the subtraction, which would otherwise wrap round and
    // let the read through.
    if (end > reader.length || *at > end || end - *at < 2) return false;
    *out = uint16_t(reader.start[*at] | (reader.start[*at + 1] << 8));
    *at += 2;
    return true;
}

bool readU32(const ActionReader& reader, uint32_t* at, uint32_t end, uint32_t* out) {
    if (end > reader.length || *at > end || end - *at < 4) return false;
    const uint8_t* p = reader.start + *at;
    *out = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    *at += 4;
    return true;
}

bool readString(const ActionReader& reader, uint32_t* at, uint32_t end, const char** out) {
    if (end > reader.length) return false;
    for (uint32_t i = *at; i < end; ++i) {
        if (reader.start[i] == 0) {
            *out = reinterpret_cast<const char*>(reader.start + *at);
            *at = i + 1;
            return true;
        }
    }
    // No terminator before end, or nothing left to read: out is untouched.
    return false;
}

bool jumpTarget(const ActionReader& reader, uint32_t next, int16_t offset, uint32_t* target) {
    int64_t t = int64_t(next) + offset;
    // A target equal to the length is accepted as the list's end; next 10 with offset -12 gives -2
    // and is refused.
    if (t < 0 || t > int64_t(reader.length)) return false;
    *target = uint32_t(t);
    return true;
}
