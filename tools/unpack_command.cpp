// kwatool unpack: not built yet.
#include "tools/commands.h"

namespace kwatool {

int unpackCommand(int, char**) { return fail("the unpack command is not available yet"); }

}  // namespace kwatool
