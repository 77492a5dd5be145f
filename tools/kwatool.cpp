// kwatool: the headless command-line face of the Zintra engine.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/options.h"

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
    {"verify", "check the digests of .kwa containers",
     "kwatool verify FILE.kwa...\n"
     "  One line per file: \"FILE: ok\", \"FILE: mismatch (stored DIGEST, computed DIGEST)\" or\n"
     "  \"FILE: no digest\". Status 0 only when every file is ok.\n",
     verifyCommand},
    {"pack", "wrap a movie in a .kwa container",
     "kwatool pack MOVIE -o OUT.kwa [--title T] [--category C] [--author A] [--company C]\n",
     packCommand},
    {"unpack", "write the payload of a .kwa container", "kwatool unpack FILE.kwa -o MOVIE [--no-verify]\n",
     unpackCommand},
    {"import", "turn a download descriptor into a .kwa container",
     "kwatool import DESCRIPTOR -o OUT.kwa\n", importCommand},
};

// True when the arguments before "--" ask for help.
static bool wantsHelp(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

static const Command* findCommand(std::string_view name) {
    for (const Command& c : commands)
        if (c.name == name) return &c;
    return nullptr;
}

static int unknownCommand(std::string_view name) {
    std::vector<std::string_view> names;
    for (const Command& c : commands) names.push_back(c.name);
    names.push_back("help");
    std::string message = "unknown command \"" + std::string(name) + "\"";
    std::string_view near = closestName(name, names);
    if (!near.empty()) message += "; did you mean \"" + std::string(near) + "\"?";
    return usageError("", message);
}

static int printUsage(const Command& c) {
    std::fwrite(c.usage.data(), 1, c.usage.size(), stdout);
    return finishOutput(kExitOk);
}

static void printOverview(FILE* out) {
    std::fprintf(out, "usage: kwatool COMMAND [ARGS...]\n\ncommands:\n");
    for (const Command& c : commands)
        std::fprintf(out, "  %-8.*s %.*s\n", int(c.name.size()), c.name.data(), int(c.summary.size()),
                     c.summary.data());
    std::fprintf(out, "\n\"kwatool help COMMAND\" or \"kwatool COMMAND --help\" describes one command;\n\"kwatool --version\" prints the version.\n");
}

}  // namespace kwatool

int main(int argc, char** argv) {
    using namespace kwatool;
    if (argc < 2) {
        printOverview(stderr);
        return kExitUsage;
    }
    std::string_view first = argv[1];
    if (first == "--help" || first == "-h" || (first == "help" && argc == 2)) {
        printOverview(stdout);
        return finishOutput(kExitOk);
    }
    if (first == "--version") {
        std::printf("kwatool %s\n", KWATOOL_VERSION);
        return finishOutput(kExitOk);
    }
    if (first == "help") {
        const Command* c = findCommand(argv[2]);
        if (!c || argc > 3) return c ? usageError("help", "give one command") : unknownCommand(argv[2]);
        return printUsage(*c);
    }
    if (first.size() > 1 && first[0] == '-') return usageError("", "unknown option \"" + std::string(first) + "\"");
    const Command* c = findCommand(first);
    if (!c) return unknownCommand(first);
    if (wantsHelp(argc - 2, argv + 2)) return printUsage(*c);
    return c->run(argc - 2, argv + 2);
}
