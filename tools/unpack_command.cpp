// kwatool unpack: writes the payload of a .kwa container to a file.
#include <string>

#include "downloads/container.h"
#include "downloads/safe_file.h"
#include "tools/commands.h"
#include "tools/messages.h"
#include "tools/movie_file.h"
#include "tools/movie_player.h"
#include "tools/options.h"

namespace kwatool {

// The output is written last, after the arguments, the container and its payload have been
// accepted, so a refusal at any of those steps leaves an existing output file as it was.
int unpackCommand(int argc, char** argv) {
    static const OptionDefinition kOptions[] = {{"output", 'o', "FILE"}, kNoVerifyOption};
    ParsedArguments args;
    if (!parseArguments("unpack", argc, argv, kOptions, args) || !operandCount("unpack", args, 1, 1, "FILE.kwa"))
        return kExitUsage;
    const std::string& input = args.operands[0];
    const std::string* output = args.value("output");
    if (!output) return usageError("unpack", "no output given (-o MOVIE)");
    if (!outputIsNotInput("unpack", input, *output)) return kExitUsage;
    std::string error;
    RecordPtr record = readContainerFile(input, error);
    // The order matters: checkedPayload is reached only with a record that was read, and either
    // failure leaves its reason in error. record stays in scope until after the write that uses
    // its payload.
    if (!record || !checkedPayload(record.get(), input, movieFileOptions(args), error)) return fail(error);
    const uint8_t* bytes;
    size_t count;
    payloadOf(record.get(), bytes, count);
    if (!writeOutputFile(*output, bytes, count, error)) return fail(error);
    return finishOutput(kExitOk);
}

}  // namespace kwatool
