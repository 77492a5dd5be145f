// kwatool dump: not built yet.
#include "tools/commands.h"

namespace kwatool {

int dumpCommand(int, char**) { return fail("the dump command is not available yet"); }

}  // namespace kwatool
