// kwatool import: not built yet.
#include "tools/commands.h"

namespace kwatool {

int importCommand(int, char**) { return fail("the import command is not available yet"); }

}  // namespace kwatool
