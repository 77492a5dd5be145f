// kwatool: the headless command-line face of the Zintra engine.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/commands.h"
#include "tools/input_script.h"
#include "tools/options.h"

namespace kwatool {

// FILE is a bare movie (KWA, or KWC compressed) or a .kwa container; "-" reads standard input.
// Examples use the demo container that scripts/demo writes.
static const Command commands[] = {
    {"header", "print the movie header",
     "usage: kwatool header FILE [--json] [--no-verify]\n"
     "\n"
     "Prints the fixed header of a movie or of the movie inside a .kwa container:\n"
     "  signature  KWA (plain) or KWC (zlib-compressed)\n"
     "  version    the movie's version byte (1 to 5 are played)\n"
     "  length     the uncompressed length the header declares, in bytes\n"
     "  frame      the frame rectangle XMIN YMIN XMAX YMAX, in twips (1/20 pixel)\n"
     "  size       WIDTHxHEIGHT in pixels\n"
     "  rate       frames per second (an 8.8 fixed value, shown to one decimal)\n"
     "  period     milliseconds per frame as the player times them\n"
     "  frames     the frame count the header declares\n"
     "\n"
     "  --json       one JSON object with the same fields\n"
     "  --no-verify  open a container whose digest does not match (default: refuse it)\n"
     "\n"
     "A movie cut short is shown, then reported, with status 1.\n"
     "example: kwatool header build/demo/demo.kwa\n",
     headerCommand},
    {"tags", "list the tags of a movie",
     "usage: kwatool tags FILE [--all] [--json] [--no-verify]\n"
     "\n"
     "One line per top-level tag: OFFSET CODE NAME LENGTH, OFFSET in bytes from the start of\n"
     "the uncompressed movie, LENGTH the body's bytes.\n"
     "\n"
     "  --all        also list the tags inside every DefineSprite, indented by two spaces\n"
     "  --json       one JSON object {\"tags\": [...]}; a sprite's tags in its \"tags\"\n"
     "  --no-verify  open a container whose digest does not match\n"
     "\n"
     "example: kwatool tags build/demo/demo.kwa --all\n",
     tagsCommand},
    {"frames", "list the frames of a movie and their labels",
     "usage: kwatool frames FILE [--json] [--no-verify]\n"
     "\n"
     "One line per frame of the movie's own timeline: FRAME LABEL, FRAME counted from 0,\n"
     "LABEL the frame's label or - when it has none (text in UTF-8).\n"
     "\n"
     "  --json       one JSON object {\"frames\": [{\"frame\", \"label\"}...]}\n"
     "  --no-verify  open a container whose digest does not match\n"
     "\n"
     "example: kwatool frames build/demo/demo.kwa\n",
     framesCommand},
    {"dump", "print the display tree at a frame",
     "usage: kwatool dump FILE [--frame N] [--json] [--input FILE] [--no-verify]\n"
     "\n"
     "Plays the movie from its start until frame N is shown and prints \"frame: F\" (the\n"
     "frame of the movie then shown), then one line per instance, children indented under\n"
     "their parent, in depth order:\n"
     "  DEPTH ID KIND NAME matrix=A,B,C,D,TX,TY cx=RM,GM,BM,AM,RA,GA,BA,AA ratio=R clip=C frame=F\n"
     "  KIND    shape sprite button text edittext morph bitmap font sound level\n"
     "  NAME    the instance name in UTF-8, - when it has none\n"
     "  matrix  16.16 fixed-point scale and rotation (65536 is 1.0), TX and TY in twips\n"
     "  cx      colour transform: 8.8 multipliers (256 is 1.0), then additions (-255 to 255)\n"
     "  ratio   morph ratio (0 to 65535); clip: the depth a clipping mask reaches, 0 for none\n"
     "  frame   the current frame (from 0), for sprites and levels only\n"
     "  state   buttons: idle, over, down or outdown (pressed, the pointer outside)\n"
     "With the keyboard focus on an instance the first line also holds focus=PATH, the\n"
     "depths from the level down to it joined by / (0/5/2).\n"
     "\n"
     "  --frame N    frames shown from the start, 0 the first (default 0); a looping movie\n"
     "               wraps, and a note on standard error names the frame past its end shown\n"
     "  --json       one JSON object {\"frame\", \"instances\": [...]}, with \"children\"\n"
     "  --input FILE pointer and key events posted as frames are shown (- standard input)\n"
     "  --no-verify  open a container whose digest does not match\n"
     "\n"
     "The tree of frame N is taken before the input events of frame N are posted.\n"
     KWATOOL_INPUT_FORMAT_HELP
     "\n"
     "examples: kwatool dump build/demo/demo.kwa --frame 3\n"
     "          kwatool dump build/demo/demo.kwa --frame 2 --input build/demo/press.txt\n",
     dumpCommand},
    {"render", "render frames to PNG pictures",
     "usage: kwatool render FILE -o OUT.png [--frame N | --frames A-B | --frames all]\n"
     "                      [--size WxH] [--quality 0|1|2] [--depth 16|32] [--input FILE]\n"
     "                      [--no-verify]\n"
     "\n"
     "Plays the movie from its start and writes the frames asked for as PNG pictures.\n"
     "\n"
     "  -o, --output OUT  the picture; with --frames a name with one %d for the frame\n"
     "                    (out%03d.png); - writes one frame to standard output. Only .png.\n"
     "  --frame N         the frame shown N frames after the first (default 0); a looping\n"
     "                    movie wraps, and a note names the movie's frame drawn\n"
     "  --frames A-B      frames A to B, one picture each; all: each frame of the movie once\n"
     "  --size WxH        picture size in pixels, 1 to 4096 each (default: the movie's size);\n"
     "                    the movie is scaled to fit, keeping its proportions, centred\n"
     "  --quality Q       anti-aliasing: 0 none, 1 low (edges to 1/2 pixel), 2 high (1/4, default)\n"
     "  --depth BITS      32 (default): full colour; 16: the phone's RGB565 screen\n"
     "  --input FILE      pointer and key events posted as frames are shown (- reads\n"
     "                    standard input)\n"
     "  --no-verify       open a container whose digest does not match\n"
     "\n"
     "The picture of frame N is taken before the input events of frame N are posted.\n"
     KWATOOL_INPUT_FORMAT_HELP
     "\n"
     "A render of more than two seconds shows its progress on a terminal.\n"
     "examples: kwatool render build/demo/demo.kwa -o frame.png --frame 3\n"
     "          kwatool render build/demo/demo.kwa -o frame%02d.png --frames all --depth 16\n",
     renderCommand},
    {"run", "play frames and run their scripts",
     "usage: kwatool run FILE [--frames N] [--trace [--verbose]] [--input FILE] [--now TIME]\n"
     "                        [--seed N] [--records DIR] [--no-verify]\n"
     "\n"
     "Plays the movie with ticks that do not wait for the clock, running its scripts.\n"
     "\n"
     "  --frames N   how many frames to play, counting the first (1 to 1000000, default 1)\n"
     "  --trace      print what the scripts trace, one line each, in UTF-8\n"
     "  --verbose    with --trace: each phone command and extension call and its answer\n"
     "               on standard error\n"
     "  --records DIR  where the movie's stored object record is kept\n"
     "               (default: $XDG_DATA_HOME/zintra/records)\n"
     "  --input FILE pointer and key events posted as frames are shown (- standard input)\n"
     "  --now TIME   the local date and time scripts read, as 2005-03-04T05:06:07\n"
     "               (default: the machine's clock)\n"
     "  --seed N     seed of the random generator, 1 to 4294967295 (default: from the clock)\n"
     "  --no-verify  open a container whose digest does not match\n"
     "\n"
     KWATOOL_INPUT_FORMAT_HELP
     "\n"
     "examples: kwatool run build/demo/demo.kwa --frames 8 --trace\n"
     "          kwatool run build/demo/demo.kwa --frames 4 --input build/demo/press.txt\n"
     "          kwatool run build/demo/demo.kwa --trace --now 2005-03-04T05:06:07 --seed 7\n"
     "          kwatool run build/demo/demo.kwa --frames 2 --trace --verbose\n",
     runCommand},
    {"audio", "write what a movie sounds like to a WAV file",
     "usage: kwatool audio FILE -o OUT.wav [--seconds S | --frames N] [--input FILE] [--no-verify]\n"
     "\n"
     "Plays the movie with ticks that do not wait for the clock (frame F is heard at F times\n"
     "the frame period) and writes 16-bit stereo PCM at 44.1 kHz: the device music (MIDI\n"
     "synthesised with the settings' General MIDI sound font, AMR-NB decoded) from the moment\n"
     "the movie starts it, looping where the movie asks, mixed with the movie's event and\n"
     "stream sounds. Other music files (WAV, MP3) and corrupt ones are silent, as on the phone.\n"
     "\n"
     "  -o OUT.wav   the file to write (replaced in one step, never the input)\n"
     "  --seconds S  the length in seconds (above 0, at most 3600; fractions allowed)\n"
     "  --frames N   the length in frames of the movie (1 to 1000000)\n"
     "               without either: one pass of the movie's frames, longer when its first\n"
     "               music plays longer (at most ten minutes)\n"
     "  --input FILE pointer and key events to post, by frame (as for render; - standard input)\n"
     "  --no-verify  open a container whose digest does not match\n"
     "\n"
     "example: kwatool audio build/demo/demo.kwa -o demo.wav --seconds 4\n",
     audioCommand},
    {"info", "print the record of a .kwa container",
     "usage: kwatool info FILE.kwa [--json]\n"
     "\n"
     "One line per key of the container's record, KEY: VALUE in document order (UTF-8, line\n"
     "breaks and control characters escaped), then \"payload: N bytes\" and \"digest: ok\",\n"
     "\"mismatch\" or \"missing\". A container cut short is reported after, with status 0.\n"
     "\n"
     "  --json  one JSON object {\"record\": [{\"name\", \"value\"}...], \"payload\", \"digest\"}\n"
     "\n"
     "example: kwatool info build/demo/demo.kwa\n",
     infoCommand},
    {"verify", "check the digests of .kwa containers",
     "usage: kwatool verify FILE.kwa...\n"
     "\n"
     "One line per file: \"FILE: ok\", \"FILE: mismatch (stored DIGEST, computed DIGEST)\",\n"
     "\"FILE: no digest\" or \"FILE: payload cut short\". Status 0 only when every file is ok.\n"
     "\n"
     "example: kwatool verify build/demo/demo.kwa\n",
     verifyCommand},
    {"pack", "wrap a movie in a .kwa container",
     "usage: kwatool pack MOVIE -o OUT.kwa [--title T] [--category C] [--author A] [--company C]\n"
     "\n"
     "Writes a complete container: the record with the movie's size and digest, then the movie.\n"
     "\n"
     "  -o, --output OUT  the container to write (never the movie itself); - for standard\n"
     "                    output. MOVIE may be - for standard input.\n"
     "  --title T         the title (default: the movie's file name without its extension)\n"
     "  --category C      the category number, 0 to 10 (default: none)\n"
     "  --author A, --company C  the credits (default: those of the movie's file information)\n"
     "\n"
     "example: kwatool pack build/demo/demo.movie -o demo.kwa --title Demo\n",
     packCommand},
    {"unpack", "write the payload of a .kwa container",
     "usage: kwatool unpack FILE.kwa -o MOVIE [--no-verify]\n"
     "\n"
     "  -o, --output MOVIE  where the movie goes (never the container itself); - for\n"
     "                      standard output\n"
     "  --no-verify         write a payload whose digest does not match\n"
     "\n"
     "example: kwatool unpack build/demo/demo.kwa -o demo.movie\n",
     unpackCommand},
    {"import", "turn a download descriptor into a .kwa container",
     "usage: kwatool import DESCRIPTOR -o OUT.kwa [--download [--proxy HOST:PORT] [--timeout S]]\n"
     "\n"
     "Writes a container with an empty payload from a download descriptor: a UTF-8 XML\n"
     "document <animation> with the record's elements (title, url, size, ...); see README.\n"
     "\n"
     "  -o, --output OUT  the container to write\n"
     "  --download        then fetch its payload at once, as \"kwatool download\" does (with\n"
     "                    its --proxy and --timeout)\n"
     "\n"
     "example: kwatool import build/demo/demo.dd -o download.kwa\n",
     importCommand},
    {"download", "fetch the payload of a .kwa container over HTTP",
     "usage: kwatool download FILE.kwa [--proxy HOST:PORT] [--timeout S]\n"
     "\n"
     "Asks the record's kwaurl for the bytes from \"curlen\" on (an HTTP/1.0 POST with a Range\n"
     "header and the record's code as the body), follows redirects, and writes the container\n"
     "back after every 20 KiB received, so an interrupted download leaves a valid partial file\n"
     "that the next call resumes. Status 0 only when the payload is complete and its digest\n"
     "matches.\n"
     "\n"
     "  --proxy HOST:PORT  an HTTP proxy standing for the operator's gateway (default: the\n"
     "                     settings file's [network] proxy_host; empty connects directly)\n"
     "  --timeout S        seconds each connect, write and read may wait (default: 10 to\n"
     "                     connect, 30 to write or read)\n"
     "\n"
     "A descriptor is fetched with: kwatool import song.xml -o song.kwa --download; see README.\n"
     "The demo container is complete already, so it has nothing to fetch:\n"
     "\n"
     "example: kwatool download build/demo/demo.kwa\n",
     downloadCommand},
};

// True when the arguments before "--" ask for help.
static bool wantsHelp(int argc, char** argv) {
    // Arguments are compared one by one, without knowing which options take a value. Help
    // therefore wins wherever it stands: "render demo.kwa -o -h" prints the help of render instead
    // of writing a file called -h.
    for (int i = 0; i < argc; ++i) {
        // "--" ends the options, so in "header -- --help" the last word is left for the command to
        // treat as an operand. In "header --help -- x" the help request comes first and is
        // honoured.
        if (std::strcmp(argv[i], "--") == 0) return false;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

// Finds a command by its exact name; abbreviations and other letter case do not match. The pointer
// refers into the static table, so it stays valid for the whole run and must not be freed. Null
// means no such command, and both callers in main test for it.
static const Command* findCommand(std::string_view name) {
    for (const Command& c : commands)
        if (c.name == name) return &c;
    return nullptr;
}

static int unknownCommand(std::string_view name) {
    // The views point at names in the static table and at a string literal, so they outlive this
    // list.
    std::vector<std::string_view> names;
    for (const Command& c : commands) names.push_back(c.name);
    // "help" is handled directly in main and has no entry in the table, so it is added by hand to
    // the names offered to the user.
    names.push_back("help");
    // The result of usageError is passed back through main as the exit status, so this function
    // reports the error and picks the status in one step.
    return usageError("", unknownNameMessage("command", name, name, names, ""));
}

// Serves both "help COMMAND" and "COMMAND --help", so the two forms print the same text and end
// with the same status.
static int printUsage(const Command& c) {
    // The text is written as raw bytes with its length, not as a printf format: the help of render
    // contains "%d" and "out%03d.png", which printf would take as conversions with no arguments
    // behind them.
    std::fwrite(c.usage.data(), 1, c.usage.size(), stdout);
    // The status comes from finishOutput and not straight from kExitOk, as with the commands that
    // print their results.
    return finishOutput(kExitOk);
}

// The stream is chosen by the caller: standard output when help was asked for, standard error when
// the command is absent. Finishing standard output and choosing the exit status are also left to
// the caller.
static void printOverview(FILE* out) {
    std::fprintf(out, "usage: kwatool COMMAND [ARGS...]\n\ncommands:\n");
    // Each line comes from the table, so a new entry shows up here without further work. The
    // precision passed for ".*" limits the read to the length of the view, which need not end in a
    // NUL, and has to be an int, hence the casts. "-8" pads on the right: "pack" gets four spaces
    // and "download", with eight letters, none. A longer name would push its summary out of the
    // column.
    for (const Command& c : commands)
        std::fprintf(out, "  %-8.*s %.*s\n", int(c.name.size()), c.name.data(), int(c.summary.size()),
                     c.summary.data());
    std::fprintf(out, "\n\"kwatool help COMMAND\" or \"kwatool COMMAND --help\" describes one command;\n\"kwatool --version\" prints the version.\n");
}

}  // namespace kwatool

// Decides in a fixed order: no arguments, general help, version, help for one command, unknown
// option, and finally a command from the table. The order matters, since each test relies on the
// earlier ones having returned. Every path returns its exit status instead of calling exit.
int main(int argc, char** argv) {
    using namespace kwatool;
    // Without a command the overview goes to standard error and the status is kExitUsage, so a
    // script that forgot the command sees a failure and gets nothing on its standard output. This
    // test also guarantees that argv[1] exists below.
    if (argc < 2) {
        printOverview(stderr);
        return kExitUsage;
    }
    // As a string_view the argument is compared by content; comparing the char pointers with ==
    // would compare addresses.
    std::string_view first = argv[1];
    // "help" counts as a request for the overview only when it stands alone; with a further
    // argument it is handled below. "--help" and "-h" ignore whatever follows, so "kwatool --help
    // tags" prints the overview and not the help of tags.
    if (first == "--help" || first == "-h" || (first == "help" && argc == 2)) {
        printOverview(stdout);
        return finishOutput(kExitOk);
    }
    // Has to come before the general test for a leading "-", which would report it as an unknown
    // option. Further arguments are ignored.
    if (first == "--version") {
        std::printf("kwatool %s\n", KWATOOL_VERSION);
        return finishOutput(kExitOk);
    }
    if (first == "help") {
        // argv[2] exists here: fewer than two arguments and a lone "help" have both returned
        // already, so argc is at least 3.
        const Command* c = findCommand(argv[2]);
        // An unknown name is reported before a surplus argument: "help nosuch dump" complains
        // about nosuch, while "help tags dump" asks for one command. Options are not interpreted
        // here, so "help --json" looks for a command of that name and reports it as unknown.
        if (!c || argc > 3) return c ? usageError("help", "give one command") : unknownCommand(argv[2]);
        return printUsage(*c);
    }
    // Options belong after the command, so "kwatool --json header" stops here. The length test
    // lets a lone "-" through; it is then looked up as a command and reported as an unknown one.
    // "--help", "-h" and "--version" have been dealt with above.
    if (first.size() > 1 && first[0] == '-') return usageError("", "unknown option \"" + std::string(first) + "\"");
    const Command* c = findCommand(first);
    if (!c) return unknownCommand(first);
    // Checked before the command runs, so a help request opens no movie and writes no file, even
    // when the other arguments are wrong or incomplete. With only the command given, argc - 2 is 0
    // and the scan looks at nothing.
    if (wantsHelp(argc - 2, argv + 2)) return printUsage(*c);
    // The command gets only what follows its name, so its argv[0] is its own first argument and
    // not a program name. In "kwatool tags demo.kwa --all" that is "demo.kwa", with argc 2. Called
    // with no arguments it gets argc 0 and has to report the absent operand itself. Its return
    // value becomes the exit status of the process.
    return c->run(argc - 2, argv + 2);
}
