// kwatool as a user meets it: a table of command lines with their exit status and the first
// line they print (standard output on success, standard error otherwise).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/movie_builder.h"
#include "tests/tools/containers_harness.h"

namespace {

using containers_harness::Result;
using containers_harness::ToolFolder;
using fixture::Bytes;

struct CommandLine {
    std::vector<std::string> args;
    int status;
    std::string firstLine;  // the first line starts with this
    std::string input = {}; // a file of the folder as standard input
};

std::string firstLineOf(const std::string& text) { return text.substr(0, text.find('\n')); }

class CommandLineTest : public testing::Test {
protected:
    void SetUp() override {
        Bytes movie = containers_harness::smallMovie();
        folder_.write("m.movie", movie);
        folder_.write("m.kwa", fixture::completeContainer(movie));
        fixture::MovieHeader future;
        future.version = 6;
        folder_.write("v6.movie", fixture::MovieBuilder(future).showFrame().build());
        Bytes cut = movie;
        cut.resize(cut.size() - 2);
        folder_.write("cut.movie", cut);
        folder_.writeText("text.txt", "hello, world");
    }

    void expectAll(const std::vector<CommandLine>& table) {
        for (const CommandLine& c : table) {
            std::string shown;
            for (const std::string& a : c.args) shown += " " + a;
            SCOPED_TRACE("kwatool" + shown);
            Result r = folder_.run(c.args, c.input);
            EXPECT_EQ(r.status, c.status) << r.err;
            std::string line = firstLineOf(c.status == 0 ? r.out : r.err);
            EXPECT_EQ(line.substr(0, c.firstLine.size()), c.firstLine) << line;
        }
    }

    ToolFolder folder_;
};

TEST_F(CommandLineTest, HelpVersionAndMistypedCommands) {
    expectAll({
        {{"--version"}, 0, "kwatool "},
        {{}, 2, "usage: kwatool COMMAND"},
        {{"--help"}, 0, "usage: kwatool COMMAND"},
        {{"help"}, 0, "usage: kwatool COMMAND"},
        {{"help", "dump"}, 0, "kwatool dump FILE"},
        {{"dump", "--help"}, 0, "kwatool dump FILE"},
        {{"help", "dmp"}, 2, "kwatool: unknown command \"dmp\"; did you mean \"dump\"?"},
        {{"rendr"}, 2, "kwatool: unknown command \"rendr\"; did you mean \"render\"?"},
        {{"frobnicate"}, 2, "kwatool: unknown command \"frobnicate\" (see \"kwatool --help\")"},
        {{"--verbose"}, 2, "kwatool: unknown option \"--verbose\""},
    });
}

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

TEST_F(CommandLineTest, NoCommandWritesOverItsInput) {
    expectAll({
        {{"render", "m.movie", "-o", "m.movie"}, 2, "kwatool render: m.movie is also the input"},
        {{"render", "m.movie", "-o", "./m.movie"}, 2, "kwatool render: ./m.movie is also the input"},
        {{"unpack", "m.kwa", "-o", "m.kwa"}, 2, "kwatool unpack: m.kwa is also the input"},
        {{"pack", "m.movie", "-o", "m.movie"}, 2, "kwatool pack: m.movie is also the input"},
    });
    EXPECT_EQ(folder_.read("m.movie"), containers_harness::smallMovie());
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
    expectAll({
        {{"render", "v6.movie", "-o", "a.png"}, 1, "kwatool: v6.movie: movie version 6 is not supported"},
        {{"render", "cut.movie", "-o", "a.png"}, 1, "kwatool: cut.movie: truncated movie ("},
    });
}

TEST_F(CommandLineTest, WriteErrorsOnStandardOutputFail) {
    for (std::string command : {"header", "tags", "dump", "info", "verify"}) {
        SCOPED_TRACE(command);
        bool container = command == "info" || command == "verify";
        Result r = folder_.run({command, container ? "m.kwa" : "m.movie"}, {}, "/dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(firstLineOf(r.err), "kwatool: standard output: No space left on device");
    }
}

}  // namespace
