// kwatool info: not built yet.
#include "tools/commands.h"

namespace kwatool {

int infoCommand(int, char**) { return fail("the info command is not available yet"); }

}  // namespace kwatool
