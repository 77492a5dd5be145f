// kwatool header: the fixed header of a movie.
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/player.h"
#include "tools/commands.h"
#include "tools/movie_header.h"

namespace kwatool {

// Twips to whole pixels, rounded down.
static long long pixelsOf(long long twips) {
    return twips >= 0 ? twips / 20 : -((-twips + 19) / 20);
}

int headerCommand(int argc, char** argv) {
    const char* file = nullptr;
    bool verify = true;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-verify") == 0)
            verify = false;
        else if (argv[i][0] == '-' || file)
            return fail(std::string("header: unexpected argument \"") + argv[i] + "\"");
        else
            file = argv[i];
    }
    if (!file) return fail("header: no FILE given (kwatool header FILE)");
    MovieHeaderInfo info;
    std::string error;
    if (!loadMovieHeader(file, verify, info, error)) return fail(error);
    // A header alone does not make a movie: a file cut short is refused like a cut header.
    if (std::string cut = truncation(info); !cut.empty()) return fail(std::string(file) + ": " + cut);

    const BoundsRect& f = info.frame;
    long long width = pixelsOf((long long)f.xmax - f.xmin);
    long long height = pixelsOf((long long)f.ymax - f.ymin);
    // One decimal, rounded half up, of the 8.8 rate.
    unsigned tenths = (unsigned(info.rate) * 10 + 128) / 256;
    std::printf("signature: %s\n", info.compressed ? "KWC" : "KWA");
    std::printf("version: %u\n", unsigned(info.version));
    std::printf("length: %u\n", unsigned(info.declaredLength));
    std::printf("frame: %d %d %d %d\n", f.xmin, f.ymin, f.xmax, f.ymax);
    std::printf("size: %lldx%lld\n", width, height);
    std::printf("rate: %u.%u\n", tenths / 10, tenths % 10);
    std::printf("period: %d\n", framePeriodFor(int32_t(info.rate) << 8));
    std::printf("frames: %u\n", unsigned(info.frameCount));
    return 0;
}

}  // namespace kwatool
