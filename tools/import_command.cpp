// kwatool import: turns a download descriptor into a .kwa container with an empty payload.
#include <string>

#include "downloads/container_file.h"
#include "tools/commands.h"

namespace kwatool {

int importCommand(int argc, char** argv) {
    std::string input, output, error;
    if (!readInputAndOutput("import", argc, argv, input, output, error)) return fail(error);
    if (input.empty() || output.empty()) return fail("usage: kwatool import DESCRIPTOR -o OUT.kwa");
    SaveContext context;
    ImportStatus status;
    RecordPtr record(readDescriptor(input, context, &status));
    if (!record) return fail(input + ": " + importStatusText(status));
    // The player names a downloaded file after its title, so a descriptor without one is
    // refused here as it is there.
    const std::u16string* title;
    if (getText(record.get(), u"title", title) != 1 || fileNameForTitle(*title).empty())
        return fail(input + ": " + importStatusText(kImportNoTitle));
    if (writeContainer(record.get(), output, context) != 1)
        return fail(output + ": " + importStatusText(kImportWriteFailed));
    return 0;
}

}  // namespace kwatool
