// kwatool header: the fixed header of a movie.
#include <cstdio>
#include <string>

#include "engine/core/player.h"
#include "tools/commands.h"
#include "tools/json_writer.h"
#include "tools/messages.h"
#include "tools/movie_header.h"
#include "tools/movie_player.h"

namespace kwatool {

// Twips to whole pixels, rounded down.
static long long pixelsOf(long long twips) {
    // C++ division drops the fraction toward zero, so a negative value is made positive, rounded
    // up and negated again: -1 gives -((1 + 19) / 20) = -1 and -21 gives -(40 / 20) = -2, where
    // plain division would give 0 and -1.
    return twips >= 0 ? twips / 20 : -((-twips + 19) / 20);
}

int headerCommand(int argc, char** argv) {
    static const OptionDefinition kOptions[] = {{"json"}, kNoVerifyOption};
    ParsedArguments args;
    MovieHeaderInfo info;
    if (int status = parseAndLoadHeader("header", argc, argv, kOptions, args, info); status != kExitOk)
        return status;
    const std::string& file = args.operands[0];

    const BoundsRect& f = info.frame;
    // The edges are widened before the subtraction, so a rectangle with far-apart edges cannot
    // overflow int. Rounding is done once, on the difference, not on each edge.
    long long width = pixelsOf((long long)f.xmax - f.xmin);
    long long height = pixelsOf((long long)f.ymax - f.ymin);
    // One decimal, rounded half up, of the 8.8 rate.
    unsigned tenths = (unsigned(info.rate) * 10 + 128) / 256;
    const char* signature = info.compressed ? "KWC" : "KWA";
    // Shifting the 8.8 rate left by 8 gives it 16 fraction bits: 12 frames per second is 3072 here
    // and 786432 as passed.
    const int period = framePeriodFor(int32_t(info.rate) << 8);
    if (args.has("json")) {
        JsonWriter json;
        json.beginObject().field("signature", signature).field("version", info.version);
        json.field("length", info.declaredLength);
        json.key("frame").beginObject().field("xmin", f.xmin).field("ymin", f.ymin);
        json.field("xmax", f.xmax).field("ymax", f.ymax).endObject();
        json.key("size").beginObject().field("width", width).field("height", height).endObject();
        json.key("rate").decimal(tenths).field("period", period).field("frames", info.frameCount);
        std::fputs(json.endObject().take().c_str(), stdout);
        return finishMovie(truncation(file, info), kExitOk);
    }
    std::printf("signature: %s\n", signature);
    std::printf("version: %u\n", unsigned(info.version));
    std::printf("length: %u\n", unsigned(info.declaredLength));
    std::printf("frame: %d %d %d %d\n", f.xmin, f.ymin, f.xmax, f.ymax);
    std::printf("size: %lldx%lld\n", width, height);
    // A rate of 3200 gives (32000 + 128) / 256 = 125 tenths and prints as 12.5, the same digits
    // that decimal() writes for --json.
    std::printf("rate: %u.%u\n", tenths / 10, tenths % 10);
    std::printf("period: %d\n", period);
    std::printf("frames: %u\n", unsigned(info.frameCount));
    return finishMovie(truncation(file, info), kExitOk);
}

}  // namespace kwatool
