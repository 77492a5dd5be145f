// kwatool run: frames played with ticks that ignore the clock, traced values on stdout.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/action_builder.h"
#include "tests/support/container_builder.h"
#include "tests/support/movie_builder.h"

namespace {

using fixture::ActionBuilder;

// Each test writes a small movie to a temporary file, runs the kwatool executable on it through
// the shell, and compares the exit status and standard output. The builders produce the movie
// bytes, writeMovie puts them on disk, and kwatool collects both outcomes in a Result. A status of
// -1 means that no normal exit was seen, which matches none of the expected values.
struct Result {
    int status = -1;
    std::string out;
};

// ctest runs each test in its own process, side by side: the process id keeps their files apart.
std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "run_test_" + std::to_string(::getpid()) + "_" + name;
}

Result kwatool(const std::string& args) {
    // Runs within one process share this file and each overwrites the last, so the output is read
    // into the Result before returning.
    std::string outPath = tempPath("stdout.txt");
    // The arguments go to the shell unquoted, so callers put quotes around their paths. Error
    // messages are discarded and don't mix with the traced values.
    std::string command = std::string(KWATOOL_PATH) + " " + args + " >'" + outPath + "' 2>/dev/null";
    int raw = std::system(command.c_str());
    Result r;
    // std::system returns a wait status, not an exit code: on Linux an exit with 2 arrives as 512
    // and has to be unpacked.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(outPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    r.out = s.str();
    return r;
}

std::string writeMovie(const std::string& name, const fixture::Bytes& bytes) {
    std::string path = tempPath(name);
    // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns a path.
    EXPECT_TRUE(fixture::writeFile(path, bytes));
    return path;
}

// Three frames; frame n traces "frame n".
fixture::Bytes threeFrames() {
    std::vector<ActionBuilder> frames(3);
    for (int i = 0; i < 3; ++i) frames[i].pushString("frame " + std::to_string(i + 1)).trace();
    return fixture::movieWithActions(frames);
}

TEST(RunCommandTest, TraceWritesEachValueAsTextOnItsOwnLine) {
    ActionBuilder a;
    a.pushInteger(42).trace();
    a.pushString("text").trace();
    a.pushBoolean(true).trace();
    a.pushUndefined().trace();  // no text: an empty line
    // With one string operand the addition joins texts, so "12" and 1 give "121" and not 13.
    a.pushString("12").pushInteger(1).op(fixture::kActAdd2).trace();
    // The division keeps its fraction: 7 by 2 is 3.5.
    a.pushInteger(7).pushInteger(2).op(fixture::kActDivide).trace();
    std::string path = writeMovie("values.kwa", fixture::movieWithActions({a}));
    Result r = kwatool("run '" + path + "' --trace");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "42\ntext\ntrue\n\n121\n3.5\n");
}

TEST(RunCommandTest, FramesCountsTheFirstFrameAndEachTick) {
    std::string path = writeMovie("frames.kwa", threeFrames());
    // Without --frames just the first frame is played.
    EXPECT_EQ(kwatool("run '" + path + "' --trace").out, "frame 1\n");
    EXPECT_EQ(kwatool("run '" + path + "' --frames 3 --trace").out, "frame 1\nframe 2\nframe 3\n");
    // The movie loops: the fourth frame shown is its first again.
    EXPECT_EQ(kwatool("run '" + path + "' --trace --frames 4").out,
              "frame 1\nframe 2\nframe 3\nframe 1\n");
}

TEST(RunCommandTest, WithoutTraceNothingIsWritten) {
    std::string path = writeMovie("quiet.kwa", threeFrames());
    Result r = kwatool("run '" + path + "' --frames 2");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST(RunCommandTest, ScriptFailuresDoNotChangeTheExitStatus) {
    ActionBuilder a;
    a.pushString("before").trace();
    // The argument count 0 goes below the function name. The pop afterwards removes the result of
    // the failed call, so the next two find the stack empty.
    a.pushInteger(0).pushString("noSuchFunction").op(fixture::kActCallFunction).op(fixture::kActPop);
    a.op(fixture::kActPop).op(fixture::kActPop);  // popping an empty stack
    a.pushString("/no/such/clip").op(fixture::kActRemoveSprite);
    a.pushString("after").trace();
    ActionBuilder endless;
    // The second frame jumps to its own start for ever. The command can finish with status 0 only
    // if the player breaks off such a script.
    endless.label("top").jump("top");
    std::string path = writeMovie("bad.kwa", fixture::movieWithActions({a, endless}));
    Result r = kwatool("run '" + path + "' --frames 2 --trace");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "before\nafter\n");
}

TEST(RunCommandTest, ReadsTheMovieInsideAContainer) {
    ActionBuilder a;
    a.pushString("packed").trace();
    // Wraps the movie in a container, and the command line stays the same as for a bare movie.
    std::string path = writeMovie("packed.kwa", fixture::completeContainer(fixture::movieWithActions({a})));
    Result r = kwatool("run '" + path + "' --trace");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "packed\n");
}

TEST(RunCommandTest, BadArgumentsAndFilesFail) {
    std::string path = writeMovie("args.kwa", threeFrames());
    // Status 2 stands for bad arguments, status 1 for a file that is missing or holds no movie.
    EXPECT_EQ(kwatool("run").status, 2);
    EXPECT_EQ(kwatool("run '" + tempPath("missing.kwa") + "'").status, 1);
    EXPECT_EQ(kwatool("run '" + path + "' --frames").status, 2);
    EXPECT_EQ(kwatool("run '" + path + "' --frames 0").status, 2);
    EXPECT_EQ(kwatool("run '" + path + "' --frames x").status, 2);
    EXPECT_EQ(kwatool("run '" + path + "' --bogus").status, 2);
    // One hundred bytes of the letter A: the file can be read but is not a movie.
    std::string junk = writeMovie("junk.kwa", fixture::Bytes(100, 0x41));
    EXPECT_EQ(kwatool("run '" + junk + "'").status, 1);
}

}  // namespace

TEST(RunCommandTest, NowFixesTheDateAndSeedTheRandomNumbers) {
    ActionBuilder a;
    a.pushInteger(0).pushString("Date").op(fixture::kActNewObject);
    // The call needs the argument count below the object. The object is already on the stack, so
    // the 0 is pushed and swapped beneath it before the method name follows.
    a.pushInteger(0).op(fixture::kActStackSwap).pushString("toString").op(fixture::kActCallMethod).trace();
    // Three draws from a range of a million make it very unlikely that two seeds print the same
    // numbers.
    for (int i = 0; i < 3; ++i) a.pushInteger(1000000).op(fixture::kActRandomNumber).trace();
    std::string path = writeMovie("clock.swf", fixture::movieWithActions({a}));
    Result first = kwatool("run '" + path + "' --trace --now 2005-03-06T09:05:07 --seed 7");
    // The same values in the form with '=', so equal output covers both spellings of the options
    // as well as repeatability.
    Result again = kwatool("run '" + path + "' --trace --now=2005-03-06T09:05:07 --seed=7");
    Result other = kwatool("run '" + path + "' --trace --now 2005-03-06T09:05:07 --seed 8");
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out.substr(0, first.out.find('\n')), "Sun Mar 6 09:05:07 GMT+0000 2005");
    EXPECT_EQ(first.out, again.out);
    // The date is the same in both runs, so the difference has to come from the random numbers.
    EXPECT_NE(first.out, other.out);
    // Rejected are a day that doesn't exist, fields without leading zeros, plain words, the hour
    // 24 and the seed 0.
    for (const char* bad : {"--now 2005-02-30T00:00:00", "--now 2005-3-6T09:05:07", "--now now",
                            "--seed 0", "--seed x", "--now 2005-03-06T24:00:00"})
        EXPECT_EQ(kwatool("run '" + path + "' " + bad).status, 2) << bad;
}
