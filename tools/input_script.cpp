// Reading --input files and posting their events to the player.
#include "tools/input_script.h"

#include <algorithm>

#include "engine/core/player.h"
#include "tools/movie_file.h"
#include "tools/options.h"

namespace kwatool {

namespace {

struct KeyName {
    std::string_view name;
    int32_t code;
};

// Codes for keys that cannot be written as one visible character. Names match exactly and in lower
// case, so "Enter" is not found here.
constexpr KeyName kKeyNames[] = {{"left", 1},   {"right", 2}, {"up", 14},    {"down", 15},
                                 {"enter", 13}, {"tab", 18},  {"space", 32}, {"backspace", 8}};

// The candidates handed to unknownNameMessage. The same six names are tested in parseLine and
// spelled out in its message, so a new event has to be added in all three places.
constexpr std::string_view kEventNames[] = {"move", "down", "up", "key", "keydown", "keyup"};

// Splits at spaces, tabs and carriage returns, so files with CRLF line ends parse like those with
// LF. The results are views into the line and hold only as long as the text behind it.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        // Blanks at the end of a line leave i equal to start, and no empty word is added.
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Tries a name, then a single character, then =N, and sets code only on success. "2" gives 50 and
// so does "=50", while "50" is refused. A lone "=" has length 1, so it is the character itself,
// code 61.
bool keyCode(std::string_view word, int32_t& code) {
    for (const KeyName& k : kKeyNames)
        if (word == k.name) return code = k.code, true;
    if (word.size() == 1 && word[0] > ' ' && word[0] < 127) return code = word[0], true;
    long n = 0;
    if (word.size() > 1 && word[0] == '=' && parseInteger(word.substr(1), 0, 65535, n))
        return code = int32_t(n), true;
    return false;
}

// One line's events; false with the reason.
bool parseLine(std::string_view line, long number, std::vector<ScriptedEvent>& out,
               std::string& reason) {
    const std::vector<std::string_view> w = words(line);
    // Blank lines and lines holding only a comment end up here without words and count as success.
    if (w.empty()) return true;
    long frame = 0;
    if (!parseInteger(w[0], 0, 1000000, frame)) {
        reason = "the frame \"" + std::string(w[0]) + "\" is not a number from 0 to 1000000";
        return false;
    }
    if (w.size() < 2) {
        reason = "no event after the frame";
        return false;
    }
    const std::string_view event = w[1];
    const bool pointer = event == "move" || event == "down" || event == "up";
    const bool key = event == "key" || event == "keydown" || event == "keyup";
    if (!pointer && !key) {
        reason = unknownNameMessage("event", event, event, kEventNames, "") +
                 " (move, down, up, key, keydown, keyup)";
        return false;
    }
    // The counts include the frame and the event: "0 move 110 150" is four words, "3 key tab"
    // three. Extra words are refused, not ignored.
    const size_t wanted = pointer ? 4 : 3;
    if (w.size() != wanted) {
        reason = std::string(event) + (pointer ? " wants X Y" : " wants a key");
        return false;
    }
    ScriptedEvent e;
    e.frame = frame;
    // Kept so that unpostedNote can name the line, since sorting by frame loses the position in
    // the file.
    e.line = number;
    if (pointer) {
        long x = 0, y = 0;
        if (!parseInteger(w[2], -1000000, 1000000, x) || !parseInteger(w[3], -1000000, 1000000, y)) {
            reason = std::string(event) + " wants whole numbers X Y from -1000000 to 1000000";
            return false;
        }
        e.kind = event == "move" ? kEventMouseMove : event == "down" ? kEventMouseDown : kEventMouseUp;
        e.a = int32_t(x);
        e.b = int32_t(y);
        out.push_back(e);
        return true;
    }
    if (!keyCode(w[2], e.a)) {
        reason = "unknown key \"" + std::string(w[2]) +
                 "\" (left right up down enter tab space backspace, one character, or =N)";
        return false;
    }
    // "key" passes both this test and the next, so one line adds a key down and then a key up with
    // the same frame and code.
    if (event != "keyup") {
        e.kind = kEventKeyDown;
        out.push_back(e);
    }
    if (event != "keydown") {
        e.kind = kEventKeyUp;
        out.push_back(e);
    }
    return true;
}

}  // namespace

bool parseInputScript(std::string_view text, const std::string& name, InputScript& script,
                      std::string& error) {
    script = InputScript{};
    long number = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // Steps over the line break. After a last line without one, this lands past the end of the
        // text and stops the loop; a final line break does not produce an extra empty line.
        at = end + 1;
        ++number;
        // Without a "#", find returns npos and substr keeps the whole line. The cut is made before
        // the words are split, so "#" cannot be given as a key character and has to be written
        // =35.
        line = line.substr(0, line.find('#'));
        std::string reason;
        if (!parseLine(line, number, script.events, reason)) {
            error = name + ": line " + std::to_string(number) + ": " + reason;
            return false;
        }
        // Checked after each line, not at the end, so an oversized file stops early. One line adds
        // at most two events, so the list exceeds the limit by no more than two.
        if (script.events.size() > kMaxInputEvents) {
            error = name + ": line " + std::to_string(number) + ": more than " +
                    std::to_string(kMaxInputEvents) + " events";
            return false;
        }
    }
    // Lines may be in any frame order in the file. The sort must be stable: events of one frame
    // stay in file order, which keeps a key's down before its up. postInputUpTo and unpostedNote
    // stop at the first later frame and depend on this order.
    std::stable_sort(script.events.begin(), script.events.end(),
                     [](const ScriptedEvent& a, const ScriptedEvent& b) { return a.frame < b.frame; });
    return true;
}

bool readInputScript(const std::string& path, InputScript& script, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!readWholeFile(path, bytes, error)) return false;
    const std::string name = path == "-" ? "standard input" : path;
    // The text is only a view of bytes, which is fine because the parsed events hold numbers and
    // no views.
    return parseInputScript(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                            name, script, error);
}

bool readInputFile(const std::string& path, const std::string& moviePath, InputScript& script,
                   std::string& error) {
    // Standard input can be read only once, so the movie and the events cannot share it.
    if (path == "-" && moviePath == "-") {
        error = "the movie and --input cannot both be standard input";
        return false;
    }
    return readInputScript(path, script, error);
}

bool loadInputOption(const ParsedArguments& args, const std::string& moviePath, InputScript& script,
                     std::string& error) {
    script = InputScript{};
    const std::string* path = args.value("input");
    // A command without --input succeeds with the empty script set above, so callers can post from
    // it without a special case.
    return !path || readInputFile(*path, moviePath, script, error);
}

void postInputUpTo(SPlayer* player, InputScript& script, long frame) {
    // Events of skipped frames are caught up too, because the test is <= and not ==. script.next
    // only moves forward, so a second call with the same frame posts nothing.
    while (script.next < script.events.size() && script.events[script.next].frame <= frame) {
        const ScriptedEvent& e = script.events[script.next++];
        postEvent(player, e.kind, e.a, e.b);
    }
}

std::string unpostedNote(const InputScript& script, long lastFrame) {
    // The events of the last frame itself come after what the command shows, by design.
    size_t first = script.next;
    while (first < script.events.size() && script.events[first].frame <= lastFrame) ++first;
    if (first >= script.events.size()) return {};
    // With events for frames 1, 5 and 9, the first one posted and lastFrame 5, the loop above
    // passes frame 5 and one event is left to report.
    const size_t left = script.events.size() - first;
    return "note: " + std::to_string(left) + " input event" + (left == 1 ? "" : "s") +
           " (the first at line " + std::to_string(script.events[first].line) +
           ") not posted: they are for frames after " + std::to_string(lastFrame);
}

}  // namespace kwatool
