// kwatool verify: not built yet.
#include "tools/commands.h"

namespace kwatool {

int verifyCommand(int, char**) { return fail("the verify command is not available yet"); }

}  // namespace kwatool
