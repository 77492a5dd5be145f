// kwatool run's clock and chance: --now fixes the local date and time the movie reads,
// --seed the random generator, so that a run can be repeated exactly.
#pragma once

#include <string>

#include "engine/core/host_services.h"
#include "tools/movie_player.h"
#include "tools/options.h"

namespace kwatool {

inline constexpr OptionSpec kNowOption{"now", 0, "TIME"};
inline constexpr OptionSpec kSeedOption{"seed", 0, "N"};

// "2005-03-04T05:06:07" as a local date and time (the day of the week worked out); false when
// the text is not that form or names no such moment.
bool parseLocalTime(const std::string& text, HostDateTime& out);

// The host's date and time: --now when given, else the machine's local time; the random
// seed from --seed. False after printing the usage error.
bool applyClockOptions(const ParsedArguments& args, OpenedMovie& movie);

}  // namespace kwatool
