// Opening a movie to play for kwatool's dump, render and run: the header checked as every
// command checks it, then a player over a headless host.
#pragma once

#include <string>

#include "engine/core/player.h"
#include "host/headless_host.h"
#include "tools/movie_header.h"
#include "tools/options.h"

namespace kwatool {

// "--no-verify" as every command that reads a movie declares it.
inline constexpr OptionSpec kNoVerifyOption{"no-verify"};

MovieFileOptions movieFileOptions(const ParsedArguments& args);

struct OpenedMovie {
    MovieHeaderInfo info;
    HeadlessHost host;
    SPlayer* player = nullptr;
    std::string truncated;  // the warning for a movie cut short, else empty

    OpenedMovie() = default;
    OpenedMovie(const OpenedMovie&) = delete;
    OpenedMovie& operator=(const OpenedMovie&) = delete;
    ~OpenedMovie();
};

// Opens the movie at path and creates its player (not started); false with a one-line reason.
bool openMovie(const std::string& path, const MovieFileOptions& options, OpenedMovie& movie,
               std::string& error);

// The status a command that used a movie ends with: output flushed (a write error is status 1),
// then the truncation warning when there is one (status 1), else status.
int finishMovie(const std::string& truncated, int status);

}  // namespace kwatool
