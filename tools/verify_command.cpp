// kwatool verify: whether the payloads of .kwa containers match their digests.
#include <cstdio>

#include "downloads/container.h"
#include "downloads/digest.h"
#include "downloads/text_codec.h"
#include "tools/commands.h"
#include "tools/messages.h"
#include "tools/movie_file.h"
#include "tools/options.h"

namespace kwatool {

// Files are checked independently: one that cannot be read or does not match sets the status and
// the loop goes on. Nothing sets the status back, so a good file after a bad one still ends in
// failure.
int verifyCommand(int argc, char** argv) {
    ParsedArguments args;
    // Passing the number of operands as the maximum leaves only the minimum of one file in force.
    if (!parseArguments("verify", argc, argv, {}, args) ||
        !operandCount("verify", args, 1, args.operands.size(), "FILE"))
        return kExitUsage;
    int status = kExitOk;
    for (const std::string& file : args.operands) {
        std::string error;
        RecordPtr record = readContainerFile(file, error);
        if (!record) {
            status = fail(error);
            continue;
        }
        int check = verifyReference(record.get());
        std::string line = file + ": ";
        if (check == kReferenceMatches) {
            line += "ok";
        } else if (check == kReferenceMissing) {
            line += "no digest";
        } else if (check == kPayloadMissing) {
            line += "payload cut short";
        } else {
            // stored stays null when the record yields no text, and is then shown as empty. The
            // digest is computed again here only to be printed.
            const std::u16string* stored = nullptr;
            getText(record.get(), u"reference", stored);
            const uint8_t* bytes;
            size_t count;
            payloadOf(record.get(), bytes, count);
            line += "mismatch (stored " + (stored ? encodeUtf8(*stored) : std::string()) + ", computed " +
                    payloadDigestHex(bytes, count) + ")";
        }
        std::printf("%s\n", line.c_str());
        // A missing digest or a payload cut short counts as a failure just as a mismatch does.
        if (check != kReferenceMatches) status = kExitUnusable;
    }
    return finishOutput(status);
}

}  // namespace kwatool
