// Headless input for kwatool (--input FILE): pointer and key events posted as frames are shown.
//
// One event per line, "FRAME EVENT ARGS"; "#" starts a comment and blank lines are skipped.
// The events of frame F are posted in file order after frame F has been shown (0 the first)
// and before the tick that leaves it. Events: move X Y, down X Y, up X Y (frame-buffer pixels),
// key K (down then up), keydown K, keyup K. K is a name (left right up down enter tab space
// backspace), one printable character standing for its code ("2" is 50), or =N for the
// player's key code N.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/options.h"

struct SPlayer;

namespace kwatool {

struct ScriptedEvent {
    long frame = 0;
    int32_t kind = 0;       // a postEvent kind
    int32_t a = 0, b = 0;   // x and y, or the key code
    long line = 0;
};

struct InputScript {
    std::vector<ScriptedEvent> events;  // ordered by frame, file order within a frame
    size_t next = 0;                 // the first event not yet posted
};

constexpr size_t kMaxInputEvents = 1000000;

// The help of the --input format, for the commands that take the option.
#define KWATOOL_INPUT_FORMAT_HELP                                                            \
    "Input: one event per line, FRAME EVENT ARGS; # starts a comment, blank lines are\n"     \
    "skipped. The events of frame F are posted in file order once frame F (0 the first) is\n" \
    "shown, before the tick that leaves it. Events: move X Y, down X Y, up X Y (pixels of\n"  \
    "the frame buffer), key K (down then up), keydown K, keyup K. K is left, right, up,\n"    \
    "down, enter, tab, space or backspace, one printable character for its code (2 is 50,\n" \
    "* is 42; write # as =35), or =N for the player's key code N. For example:\n"            \
    "  0 move 110 150   # the pointer over a button\n"                                      \
    "  1 down 110 150\n"                                                                    \
    "  2 up 110 150\n"                                                                      \
    "  3 key tab\n"

// "--input FILE" as dump, render and run declare it.
inline constexpr OptionDefinition kInputOption{"input", 0, "FILE"};

// Parses the text of an input file; false with "NAME: line N: REASON" in error.
bool parseInputScript(std::string_view text, const std::string& name, InputScript& script,
                      std::string& error);
// Reads and parses the file at path ("-" standard input).
bool readInputScript(const std::string& path, InputScript& script, std::string& error);
// readInputScript for a command whose movie is at moviePath: the movie and the input cannot
// both be standard input.
bool readInputFile(const std::string& path, const std::string& moviePath, InputScript& script,
                   std::string& error);
// The --input file of a command when one was given (empty otherwise); the movie and the
// input cannot both be standard input. False with the reason.
bool loadInputOption(const ParsedArguments& args, const std::string& moviePath, InputScript& script,
                     std::string& error);
// Posts the events of every frame up to frame that have not been posted yet.
void postInputUpTo(SPlayer* player, InputScript& script, long frame);
// The note for events of frames after lastFrame, where the command stopped; empty when there
// are none.
std::string unpostedNote(const InputScript& script, long lastFrame);

}  // namespace kwatool
