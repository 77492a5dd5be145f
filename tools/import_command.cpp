// kwatool import: turns a download descriptor into a .kwa container with an empty payload.
#include <cerrno>
#include <cstdio>
#include <string>

#include "downloads/container_file.h"
#include "downloads/safe_file.h"
#include "downloads/kwa_socket.h"
#include "tools/commands.h"
#include "tools/messages.h"
#include "tools/movie_faults.h"
#include "tools/movie_file.h"
#include "tools/options.h"

namespace kwatool {

int importCommand(int argc, char** argv) {
    static const OptionDefinition kOptions[] = {
        {"output", 'o', "FILE"}, {"download"}, {"proxy", 0, "HOST:PORT"}, {"timeout", 0, "SECONDS"}};
    ParsedArguments args;
    if (!parseArguments("import", argc, argv, kOptions, args) ||
        !operandCount("import", args, 1, 1, "DESCRIPTOR"))
        return kExitUsage;
    const std::string& input = args.operands[0];
    const std::string* given = args.value("output");
    if (!given) return usageError("import", "no output given (-o OUT.kwa)");
    const std::string& output = *given;
    if (!outputIsNotInput("import", input, output)) return kExitUsage;
    // A descriptor that cannot be opened is reported in the words every command uses.
    FILE* readable = openRegularFile(input);
    if (!readable) return fail(faultMessage(input, MovieFault::kCannotOpen, errno));
    std::fclose(readable);
    NetworkSettings network;
    if (args.has("download") && !networkOptions("import", args, network)) return kExitUsage;
    SaveContext context;
    ImportStatus status;
    RecordPtr record(readDescriptor(input, context, &status));
    if (!record) return fail(input + ": " + importStatusText(status));
    // The player names a downloaded file after its title, so a descriptor without one is
    // refused here as it is there.
    const std::u16string* title;
    if (getText(record.get(), u"title", title) != 1 || fileNameForTitle(*title).empty())
        return fail(input + ": " + importStatusText(kImportNoTitle));
    std::string error;
    if (!writeContainerFile(record.get(), output, error)) return fail(error);
    if (args.has("download")) return downloadContainer(output, network);
    return finishOutput(kExitOk);
}

}  // namespace kwatool
