// kwatool's commands: each takes the arguments after its name and returns the exit status.
#pragma once

#include <string>
#include <string_view>

namespace kwatool {

using CommandMain = int (*)(int argc, char** argv);

struct Command {
    std::string_view name;
    std::string_view summary;
    std::string_view usage;  // printed by "kwatool COMMAND --help"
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

// Prints "kwatool: MESSAGE" on stderr and returns exit status 1.
int fail(std::string_view message);

// True when an argument list asks for help.
bool wantsHelp(int argc, char** argv);

// An input file and "-o OUTPUT", in either order. Any other argument is refused: false, with
// "COMMAND: unexpected argument ..." in error.
bool readInputAndOutput(std::string_view command, int argc, char** argv, std::string& input,
                        std::string& output, std::string& error);

}  // namespace kwatool
