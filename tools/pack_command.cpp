// kwatool pack: not built yet.
#include "tools/commands.h"

namespace kwatool {

int packCommand(int, char**) { return fail("the pack command is not available yet"); }

}  // namespace kwatool
