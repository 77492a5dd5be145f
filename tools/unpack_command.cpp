// kwatool unpack: writes the payload of a .kwa container to a file.
#include <string>

#include "downloads/container.h"
#include "downloads/safe_file.h"
#include "tools/commands.h"
#include "tools/movie_file.h"

namespace kwatool {

int unpackCommand(int argc, char** argv) {
    MovieFileOptions options = takeMovieFileOptions(argc, argv);
    std::string input, output, error;
    if (!readInputAndOutput("unpack", argc, argv, input, output, error)) return fail(error);
    if (input.empty() || output.empty()) return fail("usage: kwatool unpack FILE.kwa -o MOVIE [--no-verify]");
    RecordPtr record = readContainerFile(input, error);
    if (!record || !checkedPayload(record.get(), input, options, error)) return fail(error);
    const uint8_t* bytes;
    size_t count;
    payloadOf(record.get(), bytes, count);
    if (!writeFileSafely(output, bytes, count, &error)) return fail(error);
    return 0;
}

}  // namespace kwatool
