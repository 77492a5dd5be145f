// kwatool's commands: each takes the arguments after its name and returns the exit status.
#pragma once

#include <string>
#include <string_view>

#include "tools/messages.h"

namespace kwatool {

using CommandMain = int (*)(int argc, char** argv);

struct Command {
    std::string_view name;
    std::string_view summary;
    std::string_view usage;  // printed by "kwatool COMMAND --help" and "kwatool help COMMAND"
    CommandMain run;
};

int headerCommand(int argc, char** argv);
int tagsCommand(int argc, char** argv);
int dumpCommand(int argc, char** argv);
int renderCommand(int argc, char** argv);
int runCommand(int argc, char** argv);
int infoCommand(int argc, char** argv);
int verifyCommand(int argc, char** argv);
int packCommand(int argc, char** argv);
int unpackCommand(int argc, char** argv);
int importCommand(int argc, char** argv);
int framesCommand(int argc, char** argv);

}  // namespace kwatool
