// kwatool run: plays frames of a movie with ticks that ignore the clock, running its scripts.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/player.h"
#include "engine/script/clip.h"
#include "host/headless_host.h"
#include "tools/commands.h"
#include "tools/movie_file.h"

namespace kwatool {

namespace {

constexpr long kMaxFrames = 1000000;

void printTrace(void*, const char* text) {
    std::fputs(text ? text : "", stdout);
    std::fputc('\n', stdout);
}

bool parseFrames(const char* text, long& frames) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    if (errno != 0 || *end != 0 || n < 1 || n > kMaxFrames) return false;
    frames = n;
    return true;
}

}  // namespace

int runCommand(int argc, char** argv) {
    const char* file = nullptr;
    long frames = 1;
    bool trace = false;
    MovieFileOptions options;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--trace") == 0) {
            trace = true;
        } else if (std::strcmp(argv[i], "--no-verify") == 0) {
            options.verifyDigest = false;
        } else if (std::strcmp(argv[i], "--frames") == 0) {
            if (i + 1 >= argc || !parseFrames(argv[i + 1], frames))
                return fail("run: --frames needs a number from 1 to 1000000");
            ++i;
        } else if (argv[i][0] == '-' || file) {
            return fail(std::string("run: unexpected argument \"") + argv[i] + "\"");
        } else {
            file = argv[i];
        }
    }
    if (!file) return fail("run: no FILE given (kwatool run FILE [--frames N] [--trace])");

    std::vector<uint8_t> image;
    std::string error;
    if (!readMovieImage(file, options, image, error)) return fail(error);
    if (image.size() > size_t(kMaxImageLength)) return fail("run: the movie is too large");

    HeadlessHost host;
    int32_t code = 0;
    SPlayer* player = createPlayer(image.data(), int32_t(image.size()), &host, &code);
    if (!player) {
        return fail(code == 3 ? "run: not a movie (wrong signature or version)"
                              : "run: the movie could not be opened");
    }
    if (trace) {
        player->script.traceSink = printTrace;
        player->script.traceOwner = nullptr;
    }
    // The first frame is shown and its actions run when the player starts; every further
    // frame is one tick that does not wait for the clock.
    startPlayer(player);
    for (long frame = 1; frame < frames; ++frame) postEvent(player, kEventTick, 0, 1);
    std::fflush(stdout);
    destroyPlayer(player);
    return 0;
}

}  // namespace kwatool
