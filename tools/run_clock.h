// kwatool run's clock and chance: --now fixes the local date and time the movie reads,
// --seed the random generator, so that a run can be repeated exactly.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/host_services.h"
#include "tools/movie_player.h"
#include "tools/options.h"

namespace kwatool {

inline constexpr OptionDefinition kNowOption{"now", 0, "TIME"};
inline constexpr OptionDefinition kSeedOption{"seed", 0, "N"};

// "2005-03-04T05:06:07" as a local date and time (the day of the week worked out); false when
// the text is not that form or names no such moment.
bool parseLocalTime(const std::string& text, HostDateTime& out);

struct ClockOptions {
    HostDateTime now;        // --now, else the machine's local time
    uint32_t seed = 0;       // --seed; 0 leaves the generator to seed itself from the clock
};

// Reads --now and --seed before anything is opened; false after printing the usage error.
bool readClockOptions(const ParsedArguments& args, ClockOptions& out);
// Gives the movie's host that date and time, and its player the seed.
void applyClockOptions(const ClockOptions& options, OpenedMovie& movie);

}  // namespace kwatool
