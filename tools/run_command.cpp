// kwatool run: not built yet.
#include "tools/commands.h"

namespace kwatool {

int runCommand(int, char**) { return fail("the run command is not available yet"); }

}  // namespace kwatool
