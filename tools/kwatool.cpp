// kwatool: the headless command-line face of the Zintra engine.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "tools/commands.h"

namespace kwatool {

static const Command commands[] = {
    {"header", "print the movie header",
     "kwatool header FILE [--no-verify]\n"
     "  Prints signature, version, declared length, frame rectangle (twips), size in pixels,\n"
     "  frame rate, frame period (ms) and frame count of a movie or .kwa container.\n",
     headerCommand},
    {"tags", "list the tags of a movie",
     "kwatool tags FILE [--all] [--no-verify]\n"
     "  One line per top-level tag: OFFSET CODE NAME LENGTH (offset in the decompressed image).\n"
     "  --all also lists the tags inside every DefineSprite, indented.\n",
     tagsCommand},
    {"dump", "print the display tree at a frame",
     "kwatool dump FILE [--frame N] [--no-verify]\n"
     "  Advances N frames (default 0: the first frame) and prints \"frame: F\", then one line per\n"
     "  instance, children indented under their parent, in depth order:\n"
     "  DEPTH ID KIND NAME matrix=A,B,C,D,TX,TY cx=RM,GM,BM,AM,RA,GA,BA,AA ratio=R clip=C frame=F\n"
     "  KIND: shape sprite button text edittext morph bitmap font sound level; frame=F (0-based)\n"
     "  for sprites and levels only.\n",
     dumpCommand},
    {"render", "render frames to PNG",
     "kwatool render FILE -o OUT.png [--frame N | --frames A-B] [--size WxH] [--quality 0|1|2]\n"
     "               [--depth 16|32] [--no-verify]\n",
     renderCommand},
    {"run", "play frames and run their scripts",
     "kwatool run FILE [--frames N] [--trace] [--no-verify]\n", runCommand},
    {"info", "print the record of a .kwa container", "kwatool info FILE.kwa\n", infoCommand},
    {"verify", "check the digest of a .kwa container", "kwatool verify FILE.kwa\n", verifyCommand},
    {"pack", "wrap a movie in a .kwa container",
     "kwatool pack MOVIE -o OUT.kwa [--title T] [--category C] [--author A] [--company C]\n",
     packCommand},
    {"unpack", "write the payload of a .kwa container", "kwatool unpack FILE.kwa -o MOVIE [--no-verify]\n",
     unpackCommand},
    {"import", "turn a download descriptor into a .kwa container",
     "kwatool import DESCRIPTOR -o OUT.kwa\n", importCommand},
};

int fail(std::string_view message) {
    std::fprintf(stderr, "kwatool: %.*s\n", int(message.size()), message.data());
    return 1;
}

bool wantsHelp(int argc, char** argv) {
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    return false;
}

bool readInputAndOutput(std::string_view command, int argc, char** argv, std::string& input,
                        std::string& output, std::string& error) {
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            output = argv[++i];
        } else if (input.empty() && argv[i][0] != '-') {
            input = argv[i];
        } else {
            error = std::string(command) + ": unexpected argument \"" + argv[i] + "\"";
            return false;
        }
    }
    return true;
}

static void printOverview(FILE* out) {
    std::fprintf(out, "usage: kwatool COMMAND [ARGS...]\n\ncommands:\n");
    for (const Command& c : commands)
        std::fprintf(out, "  %-8.*s %.*s\n", int(c.name.size()), c.name.data(), int(c.summary.size()),
                     c.summary.data());
    std::fprintf(out, "\n\"kwatool COMMAND --help\" describes one command.\n");
}

}  // namespace kwatool

int main(int argc, char** argv) {
    using namespace kwatool;
    if (argc < 2) {
        printOverview(stderr);
        return 1;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        printOverview(stdout);
        return 0;
    }
    for (const Command& c : commands) {
        if (c.name != argv[1]) continue;
        if (wantsHelp(argc - 2, argv + 2)) {
            std::fwrite(c.usage.data(), 1, c.usage.size(), stdout);
            return 0;
        }
        return c.run(argc - 2, argv + 2);
    }
    fail(std::string("unknown command \"") + argv[1] + "\"");
    printOverview(stderr);
    return 1;
}
