// kwatool tags: not built yet.
#include "tools/commands.h"

namespace kwatool {

int tagsCommand(int, char**) { return fail("the tags command is not available yet"); }

}  // namespace kwatool
