// kwatool run: plays frames of a movie with ticks that ignore the clock, running its scripts.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/player.h"
#include "engine/script/clip.h"
#include "host/object_records.h"
#include "tools/commands.h"
#include "tools/messages.h"
#include "tools/movie_player.h"
#include "tools/movie_text.h"
#include "tools/run_clock.h"

namespace kwatool {

namespace {

constexpr long kMaxFrames = 1000000;

// Traced text is movie text: decoded as the player decodes it, written as UTF-8.
void printTrace(void*, const char* text) {
    std::fputs(movieTextToUtf8(text ? text : "").c_str(), stdout);
    std::fputc('\n', stdout);
}

// A container's "reference" text, or empty for a bare movie or a container without one.
std::string containerReference(const std::string& path) {
    FILE* f = path == "-" ? nullptr : std::fopen(path.c_str(), "rb");
    char signature[3] = {};
    bool container = f && std::fread(signature, 1, 3, f) == 3 && std::memcmp(signature, "CMP", 3) == 0;
    if (f) std::fclose(f);
    std::string error;
    RecordPtr record = container ? readContainerFile(path, error) : nullptr;
    const std::u16string* text = nullptr;
    if (!record || getText(record.get(), u"reference", text) != 1 || !text) return "";
    std::string ascii;
    for (char16_t c : *text) ascii += c < 128 ? char(c) : '?';
    return ascii;
}

// The movie keeps its stored object record in the record folder (--records, else the
// user's), named by the movie's digest.
void keepPhoneFiles(OpenedMovie& movie, const std::string* records) {
    const std::string& path = movie.path;
    const std::vector<uint8_t>& image = movie.info.image;
    movie.host.recordKey = recordKeyFor(containerReference(path), image.data(), image.size());
    movie.host.recordFolder = records ? *records : defaultRecordFolder();
}

}  // namespace

int runCommand(int argc, char** argv) {
    static const OptionDefinition kOptions[] = {{"frames", 0, "N"}, {"trace"}, {"verbose"}, {"records", 0, "DIR"},
                                          kNoVerifyOption, kInputOption, kNowOption, kSeedOption};
    ParsedArguments args;
    long frames = 1;
    ClockOptions clock;
    if (!parseFileArguments("run", argc, argv, kOptions, args) ||
        !numberOption("run", args, "frames", 1, kMaxFrames, frames) || !readClockOptions(args, clock))
        return kExitUsage;
    OpenedMovie movie;
    std::string error;
    if (!loadInputOption(args, args.operands[0], movie.input, error)) return fail(error);
    if (!openMovie(args.operands[0], movieFileOptions(args), movie, error)) return fail(error);
    attachInputFrameBuffer(movie);
    SPlayer* player = movie.player;
    applyClockOptions(clock, movie);
    if (args.has("trace")) {
        player->script.traceSink = printTrace;
        player->script.traceOwner = nullptr;
        movie.host.tracePhoneToStderr = args.has("verbose");
    }
    keepPhoneFiles(movie, args.value("records"));
    // The first frame is shown and its actions run when the player starts; every further
    // frame is one tick that does not wait for the clock.
    // The input of a frame is posted after it was shown, before the tick that leaves it.
    startPlayer(player);
    for (long frame = 1; frame < frames; ++frame) {
        postInputUpTo(player, movie.input, frame - 1);
        postEvent(player, kEventTick, 0, 1);
    }
    postInputUpTo(player, movie.input, frames - 1);
    if (std::string note = unpostedNote(movie.input, frames - 1); !note.empty()) warn(note);
    return finishMovie(movie.truncated, kExitOk);
}

}  // namespace kwatool
