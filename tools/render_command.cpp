// kwatool render: not built yet.
#include "tools/commands.h"

namespace kwatool {

int renderCommand(int, char**) { return fail("the render command is not available yet"); }

}  // namespace kwatool
