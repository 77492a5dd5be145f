// kwatool verify: whether a .kwa container's payload matches its digest.
#include <cstdio>

#include "downloads/container.h"
#include "downloads/digest.h"
#include "tools/commands.h"
#include "tools/movie_file.h"

namespace kwatool {

int verifyCommand(int argc, char** argv) {
    if (argc != 1) return fail("usage: kwatool verify FILE.kwa");
    std::string error;
    RecordPtr record = readContainerFile(argv[0], error);
    if (!record) return fail(error);
    int check = verifyReference(record.get());
    std::puts(check == kReferenceMatches ? "ok" : check == kReferenceMissing ? "missing" : "mismatch");
    return check == kReferenceMatches ? 0 : 1;
}

}  // namespace kwatool
