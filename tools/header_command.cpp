// kwatool header: the fixed header of a movie.
#include <cstdio>
#include <string>

#include "engine/core/player.h"
#include "tools/commands.h"
#include "tools/messages.h"
#include "tools/movie_header.h"
#include "tools/movie_player.h"

namespace kwatool {

// Twips to whole pixels, rounded down.
static long long pixelsOf(long long twips) {
    return twips >= 0 ? twips / 20 : -((-twips + 19) / 20);
}

int headerCommand(int argc, char** argv) {
    static const OptionSpec kOptions[] = {kNoVerifyOption};
    ParsedArguments args;
    if (!parseArguments("header", argc, argv, kOptions, args) || !operandCount("header", args, 1, 1, "FILE"))
        return kExitUsage;
    const std::string& file = args.operands[0];
    MovieHeaderInfo info;
    std::string error;
    if (!loadMovieHeader(file, movieFileOptions(args), info, error)) return fail(error);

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
    return finishMovie(truncation(file, info), kExitOk);
}

}  // namespace kwatool
