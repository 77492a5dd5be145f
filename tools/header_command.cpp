// kwatool header: not built yet.
#include "tools/commands.h"

namespace kwatool {

int headerCommand(int, char**) { return fail("the header command is not available yet"); }

}  // namespace kwatool
