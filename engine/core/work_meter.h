// A meter of the work the engine does on this thread: tags opened, display nodes walked,
// script values pushed and constants copied. A script run's budget reads it, so that an
// action which makes the engine replay a timeline or walk a long list costs what it makes
// the engine do, not one action.
#pragma once

#include <cstdint>

// One unit is about the work of one simple action; node steps are far cheaper and count as
// a sixteenth each.
constexpr uint64_t kWorkUnit = 16;

// Sixteenths of a unit charged on this thread so far (one counter per thread, which is one
// counter per player host). Inline: the script loop reads it after most actions.
extern thread_local constinit uint64_t workChargedCounter;

inline void chargeWork(uint64_t sixteenths) { workChargedCounter += sixteenths; }
inline void chargeUnits(uint64_t units) { chargeWork(units * kWorkUnit); }
inline uint64_t workCharged() { return workChargedCounter; }
