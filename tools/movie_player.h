// Opening a movie to play for kwatool's dump, render and run: the header checked as every
// command checks it, then a player over a headless host.
#pragma once

#include <string>
#include <vector>

#include "engine/core/player.h"
#include "host/headless_host.h"
#include "tools/input_script.h"
#include "tools/movie_header.h"
#include "tools/options.h"

namespace kwatool {

// "--no-verify" as every command that reads a movie declares it.
inline constexpr OptionDefinition kNoVerifyOption{"no-verify"};

MovieFileOptions movieFileOptions(const ParsedArguments& args);

// Parses the arguments of a command that reads one FILE (with --no-verify among its options)
// and loads its movie's header: kExitOk, or the status the command ends with, its message
// printed.
int parseAndLoadHeader(std::string_view command, int argc, char** argv, std::span<const OptionDefinition> definitions,
                       ParsedArguments& args, MovieHeaderInfo& info);

struct OpenedMovie {
    MovieHeaderInfo info;
    HeadlessHost host;
    SPlayer* player = nullptr;
    std::string path;
    std::string truncated;  // the warning for a movie cut short, else empty
    long shown = -1;        // frames shown since the start, less one: -1 before startMovie
    InputScript input;      // --input events, posted as their frames are shown
    std::vector<uint8_t> pixels;  // the frame buffer attached for input, when there is one
    // The host's clock reads each frame's time (frame x period) and the device music's
    // reports reach the player, so that the lyrics band is timed as on the phone.
    bool timedFrames = false;

    OpenedMovie() = default;
    OpenedMovie(const OpenedMovie&) = delete;
    OpenedMovie& operator=(const OpenedMovie&) = delete;
    ~OpenedMovie();
};

// Opens the movie at path and creates its player (not started); false with a one-line reason.
bool openMovie(const std::string& path, const MovieFileOptions& options, OpenedMovie& movie,
               std::string& error);

// Pointer input is in frame-buffer pixels: with input events and no frame buffer of its own,
// the player gets one of the movie's size (16 bits deep, as the phone's).
void attachInputFrameBuffer(OpenedMovie& movie);

// Starts the player: its first frame (frame 0) is shown.
void startMovie(OpenedMovie& movie);

// The movie's frames: its complete top-level frames.
long movieFrames(const OpenedMovie& movie);

// Plays on, one frame step per tick that ignores the clock, until frame (counted from the
// start, 0 the first) is shown, posting the input of each frame left before its tick; a looping movie wraps, a stopped one stays where it is. False
// with the reason when the movie is cut short before that frame.
bool playToFrame(OpenedMovie& movie, long frame, std::string& error);

// The note for a frame past the movie's last one, naming the frame of the movie now shown, or
// for a movie that stopped before frame; empty otherwise.
std::string pastEndNote(const OpenedMovie& movie, long frame);

// The status a command that used a movie ends with: output flushed (a write error is status 1),
// then the truncation warning when there is one (status 1), else status.
int finishMovie(const std::string& truncated, int status);

}  // namespace kwatool
