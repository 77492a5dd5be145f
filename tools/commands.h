// kwatool's commands: each takes the arguments after its name and returns the exit status.
#pragma once

#include <string>
#include <string_view>

#include "tools/messages.h"

struct NetworkSettings;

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
int downloadCommand(int argc, char** argv);

struct ParsedArguments;
// Downloads the container at path to its end; shared by download and import --download.
int downloadContainer(const std::string& path, const NetworkSettings& settings);
// --proxy and --timeout over the settings file's gateway. False after a usage error.
bool networkOptions(std::string_view command, const ParsedArguments& args, NetworkSettings& settings);
int audioCommand(int argc, char** argv);

}  // namespace kwatool
