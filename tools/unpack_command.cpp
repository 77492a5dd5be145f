// kwatool unpack: writes the payload of a .kwa container to a file.
#include <cstring>
#include <string>

#include "downloads/container.h"
#include "downloads/safe_file.h"
#include "tools/commands.h"
#include "tools/movie_file.h"

namespace kwatool {

int unpackCommand(int argc, char** argv) {
    MovieFileOptions options = takeMovieFileOptions(argc, argv);
    std::string input, output;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (input.empty() && argv[i][0] != '-')
            input = argv[i];
        else
            return fail(std::string("unpack: unexpected argument \"") + argv[i] + "\"");
    }
    if (input.empty() || output.empty()) return fail("usage: kwatool unpack FILE.kwa -o MOVIE [--no-verify]");
    std::string error;
    RecordPtr record = readContainerFile(input, error);
    if (!record || !checkedPayload(record.get(), input, options, error)) return fail(error);
    const uint8_t* bytes;
    size_t count;
    payloadOf(record.get(), bytes, count);
    if (!writeFileSafely(output, bytes, count, &error)) return fail(error);
    return 0;
}

}  // namespace kwatool
