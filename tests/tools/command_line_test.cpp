// kwatool as a user meets it: a table of command lines with their exit status and the first
// line they print (standard output on success, standard error otherwise).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/action_builder.h"
#include "tests/support/movie_builder.h"
#include "tests/support/place_builder.h"
#include "tests/tools/containers_harness.h"

namespace {

using containers_harness::Result;
using containers_harness::ToolFolder;
using fixture::Bytes;

// Runs the built kwatool through a shell inside a temporary folder and compares its exit status
// and output with what is expected. The fixture fills that folder with sample movies before each
// test, and most tests then hand a table of rows to expectAll, which runs them in order. Rows of
// one test share the folder, so a picture written by one row is still there for later rows and for
// the checks after the table. Two further tests take their command lines from the README and from
// the tool's own help, so those texts are held to what the tool accepts.
struct CommandLine {
    std::vector<std::string> args;
    int status;
    // Left empty, it matches whatever line was printed, as for a render whose result is a file.
    std::string firstLine;  // the first line starts with this
    std::string input = {}; // a file of the folder as standard input
    // Left empty, it asks for more than no match: standard error must then hold nothing at all.
    std::string note = {};  // on success, the first line of standard error starts with this
};

// Text without a newline comes back whole, because find gives npos and substr stops at the end;
// empty text gives an empty line.
std::string firstLineOf(const std::string& text) { return text.substr(0, text.find('\n')); }

class CommandLineTest : public testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so these files are written afresh and
    // no test sees what another left behind.
    void SetUp() override {
        Bytes movie = containers_harness::smallMovie();
        folder_.write("m.movie", movie);
        folder_.write("m.kwa", fixture::completeContainer(movie));
        fixture::MovieHeader future;
        // One above the highest version the tool accepts, which its error message gives as 5.
        future.version = 6;
        folder_.write("v6.movie", fixture::MovieBuilder(future).showFrame().build());
        Bytes cut = movie;
        // Losing two bytes at the end still leaves both frames readable: a later test expects "it
        // holds frames 0 to 1" together with the truncation error.
        cut.resize(cut.size() - 2);
        folder_.write("cut.movie", cut);
        // Movie bytes under picture names, so that render can be given an output name that ends in
        // .png and is also its input.
        folder_.write("movie.png", movie);
        folder_.write("movie1.png", movie);
        folder_.writeText("text.txt", "hello, world");
        // Two labelled frames, the second in GB2312 ("zhong"), and a third without a label.
        fixture::MovieBuilder labelled;
        labelled.tag(kFrameLabel, Bytes{'i', 'n', 't', 'r', 'o', 0}).showFrame();
        // A label belongs to the frame closed by the next showFrame. The second showFrame here has
        // no label tag before it, which leaves frame 2 unlabelled.
        labelled.tag(kFrameLabel, Bytes{0xD6, 0xD0, 0}).showFrame().showFrame();
        folder_.write("labels.movie", labelled.build());
        // A sprite instance named "zhong" and a trace of "ni hao", both in GB2312.
        fixture::MovieBuilder empty;
        empty.showFrame();
        fixture::MovieBuilder chinese;
        chinese.tag(fixture::kDefineSprite, fixture::spriteBody(1, empty));
        // The name goes in as the raw bytes D6 D0, so the conversion to UTF-8 seen in the output
        // has to come from the tool.
        chinese.tag(fixture::kPlaceObject2, fixture::placeObject2(fixture::Place(1).id(1).name("\xD6\xD0")));
        fixture::ActionBuilder hello;
        hello.pushString("\xC4\xE3\xBA\xC3").trace();
        chinese.tag(fixture::kDoAction, hello.doAction()).showFrame();
        folder_.write("chinese.movie", chinese.build());
        // Three frames; the second stops the movie.
        fixture::ActionBuilder stop;
        stop.op(fixture::kActStop);
        // One builder per frame, the outer two empty, so playback reaches frame 1 and stays there.
        folder_.write("stops.movie", fixture::movieWithActions({fixture::ActionBuilder(), stop, fixture::ActionBuilder()}));
    }

    static constexpr uint16_t kFrameLabel = 43;

    // Uses EXPECT checks throughout, so a failing row is reported and the remaining rows still
    // run.
    void expectAll(const std::vector<CommandLine>& table) {
        for (const CommandLine& c : table) {
            std::string shown;
            for (const std::string& a : c.args) shown += " " + a;
            // Names the row in failure messages. The arguments are joined without quotes here,
            // while the run itself quotes them for the shell.
            SCOPED_TRACE("kwatool" + shown);
            Result r = folder_.run(c.args, c.input);
            EXPECT_EQ(r.status, c.status) << r.err;
            // The stream is picked by the expected status, not the actual one. A row that should
            // fail but succeeds is therefore compared against standard error.
            std::string line = firstLineOf(c.status == 0 ? r.out : r.err);
            // Cuts the line to the expected length before comparing, so "kwatool " accepts
            // whatever version follows it. A line shorter than expected is kept whole and fails
            // the comparison.
            EXPECT_EQ(line.substr(0, c.firstLine.size()), c.firstLine) << line;
            if (c.status == 0) {
                // Only successful rows need this check, since failing rows have already had their
                // standard error compared as the first line.
                EXPECT_EQ(firstLineOf(r.err).substr(0, c.note.size()), c.note) << r.err;
                if (c.note.empty()) {
                    EXPECT_EQ(r.err, "");
                }
            }
        }
    }

    ToolFolder folder_;
};

// No arguments and --help print the same usage line, but the first is an error with status 2 on
// standard error and the second succeeds on standard output. After "--" even --help counts as a
// plain argument. A near miss such as "dmp" gets a suggestion, while "frobnicate" is sent to the
// help instead.
TEST_F(CommandLineTest, HelpVersionAndMistypedCommands) {
    expectAll({
        {{"--version"}, 0, "kwatool "},
        {{}, 2, "usage: kwatool COMMAND"},
        {{"--help"}, 0, "usage: kwatool COMMAND"},
        {{"help"}, 0, "usage: kwatool COMMAND"},
        {{"help", "dump"}, 0, "usage: kwatool dump FILE"},
        {{"dump", "--help"}, 0, "usage: kwatool dump FILE"},
        {{"help", "frames"}, 0, "usage: kwatool frames FILE"},
        {{"render", "m.movie", "--", "--help"}, 2, "kwatool render: unexpected argument \"--help\""},
        {{"help", "dmp"}, 2, "kwatool: unknown command \"dmp\"; did you mean \"dump\"?"},
        {{"rendr"}, 2, "kwatool: unknown command \"rendr\"; did you mean \"render\"?"},
        {{"frobnicate"}, 2, "kwatool: unknown command \"frobnicate\" (see \"kwatool --help\")"},
        {{"--verbose"}, 2, "kwatool: unknown option \"--verbose\""},
    });
}

// The command names are read from the overview, so a command added there is tested without
// touching this code.
TEST_F(CommandLineTest, EveryCommandsHelpHasItsUsageAndAnExample) {
    Result overview = folder_.run({"--help"});
    std::vector<std::string> commands;
    // A command line starts with two spaces and the name runs to the next space: in "  dump FILE"
    // that space is at 6, and 6 - 2 gives the four letters of "dump". A line indented deeper would
    // give an empty name, so the overview must keep two spaces for commands.
    for (const std::string& line : containers_harness::lines(overview.out))
        if (line.rfind("  ", 0) == 0) commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    // Without a lower bound, an overview whose layout changed could yield no names and the loop
    // below would pass without testing anything.
    EXPECT_GE(commands.size(), 11u) << overview.out;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        Result help = folder_.run({"help", command});
        EXPECT_EQ(help.status, 0);
        // Searching backwards from position 0 can only match at the start, so this is a
        // starts-with test.
        EXPECT_EQ(help.out.rfind("usage: kwatool " + command, 0), 0u) << help.out;
        EXPECT_NE(help.out.find("example"), std::string::npos) << help.out;
        EXPECT_EQ(folder_.run({command, "--help"}).out, help.out);
    }
}

// The demo files the build writes, as the examples name them.
std::string demoFolder() {
    // Cuts the tool's path at its last "/tools/": "/b/tools/kwatool" gives "/b/demo/". Without
    // that part the whole path is kept, no demo file is found beneath it, and the tests that need
    // one skip themselves.
    std::string tool = KWATOOL_PATH;
    return tool.substr(0, tool.rfind("/tools/")) + "/demo/";
}

// The README's kwatool lines run as written: the demo files read from the build, what they
// write goes to the test's folder.
TEST_F(CommandLineTest, TheExamplesInTheReadmeRun) {
    const std::string demo = demoFolder();
    // slurp gives an empty string for a file it cannot open, so a missing demo file and an empty
    // one both skip the test.
    if (containers_harness::slurp(demo + "demo.kwa").empty()) GTEST_SKIP() << "no demo files in " << demo;
    // Command lines, a trailing backslash joining a line to the next.
    std::vector<std::string> commands;
    bool continued = false;
    for (const std::string& line : containers_harness::lines(containers_harness::slurp(ZINTRA_SOURCE_DIR "/README.md"))) {
        // Comes before the filters because a continuation line does not begin with the tool's
        // path. It is reached only after a command was stored, so back() has an element. The
        // continuation of a filtered-out line fails the prefix test and is dropped too.
        if (continued) commands.back() += " " + line;
        // Downloads need the README's local server; the download tests start a server of their own.
        else if (line.rfind("build/tools/kwatool ", 0) == 0 && line.find("download") == std::string::npos &&
                 line.find("/tmp/demo.kwa") == std::string::npos)
            commands.push_back(line);
        else continue;
        // Looked at again after each joined line, so a command may run over more than two lines.
        continued = !commands.back().empty() && commands.back().back() == '\\';
        if (continued) commands.back().pop_back();
    }
    size_t ran = 0;
    for (const std::string& line : commands) {
        std::vector<std::string> args;
        // The prefix "build/tools/kwatool " is 20 characters long, and the text stops before a '#'
        // comment: one at column 50 leaves 30 characters. With no '#', npos - 20 is still far
        // beyond the line and the rest is taken. Splitting at white space knows no shell quoting,
        // so a quoted argument with a space would be broken in two.
        std::istringstream words(line.substr(20, line.find('#') - 20));
        for (std::string w; words >> w;) {
            // Files the build writes are read from its demo folder; anything else is the test's.
            if (w.rfind("build/demo/", 0) == 0) {
                std::string name = w.substr(11);
                // Existence decides the place: a name the build has produced is read from there,
                // and another is taken as an output and moved to the test's folder. A later
                // command that names such an output finds it in the same folder, which is why the
                // lines run in README order.
                bool built = !containers_harness::slurp(demo + name).empty();
                w = built ? demo + name : folder_ / name;
            }
            args.push_back(w);
        }
        SCOPED_TRACE(line);
        Result r = folder_.run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        ++ran;
    }
    // Guards against a README whose lines no longer match the prefix, which would leave nothing to
    // run.
    EXPECT_GE(ran, 10u);
}

// The examples in the help run as written, on the demo files the build writes.
TEST_F(CommandLineTest, TheExamplesInTheHelpRun) {
    const std::string demo = demoFolder();
    if (containers_harness::slurp(demo + "demo.kwa").empty()) GTEST_SKIP() << "no demo files in " << demo;
    Result overview = folder_.run({"--help"});
    size_t ran = 0;
    for (const std::string& line : containers_harness::lines(overview.out)) {
        if (line.rfind("  ", 0) != 0) continue;
        std::string command = line.substr(2, line.find(' ', 2) - 2);
        bool inExamples = false;
        for (const std::string& helpLine : containers_harness::lines(folder_.run({"help", command}).out)) {
            // Stays true once a line starts with "example", so the usage line above, which also
            // contains "kwatool ", is not run. It is updated before the test below, so a command
            // on the "example" line itself counts.
            inExamples = inExamples || helpLine.rfind("example", 0) == 0;
            size_t at = helpLine.find("kwatool ");
            if (!inExamples || at == std::string::npos) continue;
            std::vector<std::string> args;
            std::istringstream words(helpLine.substr(at + 8));
            // Only demo paths are rewritten. Other words stay relative and land in the test's
            // folder, because the tool is started from there.
            for (std::string w; words >> w;) args.push_back(w.rfind("build/demo/", 0) == 0 ? demo + w.substr(11) : w);
            SCOPED_TRACE(helpLine);
            Result r = folder_.run(args);
            EXPECT_EQ(r.status, 0) << r.err;
            ++ran;
        }
    }
    EXPECT_GE(ran, 11u) << "every command has an example";
}

// Status 2 marks a command line that is wrong in itself, status 1 a file that could not be used.
// So --bogus is an unknown option with status 2, but after "--" it is a file name that fails to
// open with status 1. The short and long spellings of an option count as one, and a value may
// follow as the next word or after '='.
TEST_F(CommandLineTest, OptionsFollowOneConvention) {
    expectAll({
        {{"header", "m.movie", "--bogus"}, 2, "kwatool header: unknown option \"--bogus\" (see \"kwatool header --help\")"},
        {{"render", "m.movie", "--frmae", "1", "-o", "a.png"}, 2,
         "kwatool render: unknown option \"--frmae\"; did you mean \"--frame\"?"},
        {{"render", "m.movie", "-o", "a.png", "-o", "b.png"}, 2, "kwatool render: -o/--output is given more than once"},
        {{"render", "m.movie", "--frame", "1", "--frames", "0-1", "-o", "a%d.png"}, 2,
         "kwatool render: --frame and --frames cannot be used together"},
        {{"dump", "m.movie", "--frame"}, 2, "kwatool dump: --frame needs a value (N)"},
        {{"dump", "m.movie", "--frame=x"}, 2, "kwatool dump: --frame wants a whole number from 0 to 1000000, not \"x\""},
        {{"tags", "m.movie", "--all=yes"}, 2, "kwatool tags: --all takes no value"},
        {{"header"}, 2, "kwatool header: no FILE given"},
        {{"header", "m.movie", "m.kwa"}, 2, "kwatool header: unexpected argument \"m.kwa\""},
        {{"dump", "m.movie", "--frame=1"}, 0, "frame: 1"},
        {{"render", "m.movie", "--output=a.png"}, 0, ""},
        {{"header", "--", "m.movie"}, 0, "signature: KWA"},
        {{"header", "-"}, 0, "signature: KWA", "m.movie"},
        {{"header", "--", "--bogus"}, 1, "kwatool: --bogus: No such file or directory"},
    });
}

// A "-" stands for standard input or standard output, so binary results can be piped. Several
// frames cannot share one stream or one name, hence the refusals of "-o -" and of a name without
// %d when --frames is given.
TEST_F(CommandLineTest, OutputFormatsAndStreams) {
    expectAll({
        {{"render", "m.movie", "-o", "a.jpg"}, 2, "kwatool render: a.jpg: only PNG pictures can be written"},
        {{"render", "m.movie", "--frames", "0-1", "-o", "-"}, 2, "kwatool render: -o - writes one frame"},
        {{"render", "m.movie", "--frames", "0-1", "-o", "a.png"}, 2, "kwatool render: with --frames the output name needs one %d"},
        {{"render", "m.movie", "--frames", "1-0", "-o", "a%d.png"}, 2, "kwatool render: --frames wants A-B"},
        {{"render", "m.movie", "--depth", "24", "-o", "a.png"}, 2, "kwatool render: --depth wants 16 or 32"},
        {{"render", "m.movie", "-o", "-"}, 0, "\x89PNG"},
        {{"info", "-"}, 0, "title: Test", "m.kwa"},
        {{"unpack", "m.kwa", "-o", "-"}, 0, "KWA\x05"},
        {{"pack", "-", "-o", "-", "--title", "piped"}, 0, "CMP", "m.movie"},
        {{"header", "m.movie", "--json"}, 0, "{\"signature\":\"KWA\",\"version\":5,\"length\":"},
        {{"tags", "m.movie", "--json"}, 0, "{\"tags\":[{\"offset\":20,\"code\":9,\"name\":\"SetBackgroundColor\""},
        {{"dump", "m.movie", "--json"}, 0, "{\"frame\":0,\"instances\":[{\"depth\":0,\"id\":65534,\"kind\":\"level\""},
        {{"info", "m.kwa", "--json"}, 0, "{\"record\":[{\"name\":\"title\",\"value\":\"Test\"}"},
        {{"frames", "labels.movie"}, 0, "0 intro"},
        {{"frames", "labels.movie", "--json"}, 0,
         "{\"frames\":[{\"frame\":0,\"label\":\"intro\"},{\"frame\":1,\"label\":\"\xE4\xB8\xAD\"},{\"frame\":2,\"label\":\"\"}]}"},
        {{"verify", "m.kwa", "m.kwa"}, 0, "m.kwa: ok"},
    });
    // The table sees only first lines, so the other labels are checked here. A frame without a
    // label shows as "-" in text, where the JSON form has an empty string.
    Result frames = folder_.run({"frames", "labels.movie"});
    EXPECT_EQ(frames.out, "0 intro\n1 \xE4\xB8\xAD\n2 -\n");
}

TEST_F(CommandLineTest, MovieTextIsPrintedAsUtf8) {
    const std::string zhong = "\xE4\xB8\xAD", nihao = "\xE4\xBD\xA0\xE5\xA5\xBD";
    expectAll({
        {{"run", "chinese.movie", "--trace"}, 0, nihao},
        {{"dump", "chinese.movie", "--json"}, 0, "{\"frame\":0,\"instances\":[{\"depth\":0,\"id\":65534"},
    });
    Result dump = folder_.run({"dump", "chinese.movie"});
    // The instance is not on the first line, so the whole output is searched; the leading newline
    // ties the match to the start of a line.
    EXPECT_NE(dump.out.find("\n  1 1 sprite " + zhong + " matrix="), std::string::npos) << dump.out;
    Result json = folder_.run({"dump", "chinese.movie", "--json"});
    EXPECT_NE(json.out.find("\"name\":\"" + zhong + "\""), std::string::npos) << json.out;
}

// Frame numbers count from 0 and go on past the end while the movie loops: with two frames, 5
// shows 5 mod 2 = 1 and 4 shows frame 0. A stopped movie stays on its frame with a note, and a
// truncated one fails instead of looping. For run, --frames is a count, so 0 is refused.
TEST_F(CommandLineTest, FramesCountFramesShownAndNotePastTheEnd) {
    expectAll({
        {{"dump", "m.movie", "--frame", "1"}, 0, "frame: 1"},
        // Two frames that loop: the fifth frame after the first is the movie's second.
        {{"dump", "m.movie", "--frame", "5"}, 0, "frame: 1",
         {}, "kwatool: note: frame 5 is past the movie's last frame (1); it shows frame 1 of the movie"},
        {{"render", "m.movie", "--frame", "4", "-o", "a.png"}, 0, "",
         {}, "kwatool: note: frame 4 is past the movie's last frame (1); it shows frame 0 of the movie"},
        {{"render", "m.movie", "--frames", "all", "-o", "all%d.png"}, 0, ""},
        {{"dump", "stops.movie", "--frame", "2"}, 0, "frame: 1", {}, "kwatool: note: the movie stopped at its frame 1 before frame 2"},
        {{"dump", "stops.movie", "--frame", "1"}, 0, "frame: 1"},
        {{"dump", "cut.movie", "--frame", "5"}, 1, "kwatool: cut.movie: truncated movie stops before frame 5 (it holds frames 0 to 1)"},
        {{"render", "cut.movie", "--frame", "1", "-o", "cut.png"}, 1, "kwatool: cut.movie: truncated movie ("},
        {{"run", "m.movie", "--frames", "0"}, 2, "kwatool run: --frames wants a whole number from 1 to 1000000"},
    });
    std::vector<std::string> files = folder_.entries();
    EXPECT_NE(std::find(files.begin(), files.end(), "all1.png"), files.end());
    // Two frames give numbers 0 and 1, so "all" must end there and not go on into the loop.
    EXPECT_EQ(std::find(files.begin(), files.end(), "all2.png"), files.end());
    EXPECT_NE(std::find(files.begin(), files.end(), "cut.png"), files.end()) << "drawn as far as it goes";
}

TEST_F(CommandLineTest, NoCommandWritesOverItsInput) {
    expectAll({
        {{"render", "m.movie", "-o", "m.movie"}, 2, "kwatool render: m.movie is also the input"},
        {{"render", "m.movie", "-o", "./m.movie"}, 2, "kwatool render: ./m.movie is also the input"},
        {{"render", "movie.png", "-o", "movie.png"}, 2, "kwatool render: movie.png is also the input"},
        {{"render", "movie1.png", "--frames", "0-1", "-o", "movie%d.png"}, 2, "kwatool render: movie1.png is also the input"},
        {{"unpack", "m.kwa", "-o", "m.kwa"}, 2, "kwatool unpack: m.kwa is also the input"},
        {{"pack", "m.movie", "-o", "m.movie"}, 2, "kwatool pack: m.movie is also the input"},
    });
    // A refusal could still come after the output was opened and emptied, so the contents are
    // compared as well as the status.
    EXPECT_EQ(folder_.read("m.movie"), containers_harness::smallMovie());
    EXPECT_EQ(folder_.read("movie.png"), containers_harness::smallMovie());
    EXPECT_EQ(folder_.read("movie1.png"), containers_harness::smallMovie());
}

TEST_F(CommandLineTest, TheSameFaultGetsTheSameMessageFromEveryCommand) {
    for (const char* command : {"header", "tags", "dump", "run"}) {
        expectAll({
            {{command, "v6.movie"}, 1, "kwatool: v6.movie: movie version 6 is not supported (versions up to 5 are)"},
            {{command, "text.txt"}, 1, "kwatool: text.txt: not a movie (no KWA or KWC signature)"},
            {{command, "absent.movie"}, 1, "kwatool: absent.movie: No such file or directory"},
            {{command, "cut.movie"}, 1, "kwatool: cut.movie: truncated movie ("},
        });
    }
    // render has rows of its own because it is given an output file, which the commands in the
    // loop are not.
    expectAll({
        {{"render", "v6.movie", "-o", "a.png"}, 1, "kwatool: v6.movie: movie version 6 is not supported"},
        {{"render", "cut.movie", "-o", "a.png"}, 1, "kwatool: cut.movie: truncated movie ("},
    });
}

// On Linux, /dev/full accepts being opened but fails writes with "No space left on device". Output
// is often buffered, so the tool must notice a failure that shows up only when the buffer is
// flushed.
TEST_F(CommandLineTest, WriteErrorsOnStandardOutputFail) {
    for (std::string command : {"header", "tags", "dump", "info", "verify"}) {
        SCOPED_TRACE(command);
        // info and verify read containers, the others movies; the wrong kind of file would fail
        // before anything was written.
        bool container = command == "info" || command == "verify";
        Result r = folder_.run({command, container ? "m.kwa" : "m.movie"}, {}, "/dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(firstLineOf(r.err), "kwatool: standard output: No space left on device");
    }
    Result picture = folder_.run({"render", "m.movie", "-o", "-"}, {}, "/dev/full");
    EXPECT_EQ(picture.status, 1);
    EXPECT_EQ(firstLineOf(picture.err).rfind("kwatool: standard output: ", 0), 0u) << picture.err;
}

}  // namespace
