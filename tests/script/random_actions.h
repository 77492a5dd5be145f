// Action lists of random bytes, biased toward real action codes, for the tests that feed the
// interpreter hostile input.
#pragma once

#include <cstdint>

#include "tests/support/action_builder.h"

namespace scripttest {

struct Random {
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

inline constexpr uint8_t kRandomCodes[] = {
    0x04, 0x05, 0x06, 0x07, 0x0A, 0x0D, 0x12, 0x15, 0x17, 0x1C, 0x1D, 0x20, 0x21, 0x22, 0x23, 0x24,
    0x25, 0x26, 0x27, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x40, 0x42, 0x43, 0x47, 0x4C, 0x4D, 0x4E, 0x4F,
    0x52, 0x81, 0x87, 0x88, 0x8A, 0x8B, 0x8C, 0x8D, 0x94, 0x96, 0x99, 0x9A, 0x9B, 0x9D, 0x9E, 0x9F};

inline fixture::ActionBuilder randomList(Random& r) {
    fixture::ActionBuilder a;
    // A few well-formed values first, so that the actions have something to work on.
    a.pushString("_root").pushInteger(int32_t(r.next() % 8)).pushString("x");
    int n = 4 + int(r.next() % 24);
    for (int i = 0; i < n; ++i) {
        uint8_t code = kRandomCodes[r.next() % sizeof(kRandomCodes)];
        if (code < 0x80) {
            a.op(code);
            continue;
        }
        fixture::Bytes payload(r.next() % 8);
        for (uint8_t& b : payload) b = uint8_t(r.next() % 4 == 0 ? 0 : r.next());
        if (r.next() % 8 == 0) a.raw({code, uint8_t(r.next()), uint8_t(r.next() % 2)});
        else a.action(code, payload);
    }
    return a;
}

}  // namespace scripttest
