// kwatool run, dump and render --input: events posted as frames are shown, the button state
// and focus in the dump, and input files that are refused before anything runs.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/input_movie.h"
#include "tests/tools/containers_harness.h"

using namespace fixture;
using namespace inputtest;

namespace {

class InputOptionTest : public testing::Test {
protected:
    // One tracing button, 20 pixels wide at (100, 100), and a root that loops over 6 frames.
    void SetUp() override {
        MovieBuilder m;
        defineStateShapes(m);
        m.tag(kDefineButton2, tracingButton(10, ""));
        m.tag(kPlaceObject2, placeAt(1, 10, 100, 100));
        // Nothing changes between these frames, so differences in output or pictures come from the
        // input events.
        for (int i = 0; i < 6; ++i) m.showFrame();
        movie_ = folder_.write("button.movie", m.build());
    }

    containers_harness::Result run(const std::vector<std::string>& args, const std::string& input) {
        folder_.writeText("input.txt", input);
        std::vector<std::string> all = args;
        // The movie goes right after the command name, so args must not be empty: {"run",
        // "--trace"} becomes run, movie, --trace, --input, input.txt.
        all.insert(all.begin() + 1, movie_);
        all.push_back("--input");
        all.push_back("input.txt");
        return folder_.run(all);
    }

    containers_harness::ToolFolder folder_;
    std::string movie_;
};

}  // namespace

TEST_F(InputOptionTest, RunPostsEachFramesEventsBeforeTheTickThatLeavesIt) {
    auto r = run({"run", "--frames", "4", "--trace"},
                 "# a press and a release inside\n"
                 "0 move 110 110\n"
                 "\n"
                 "2 up 110 110   # after the down below: lines are taken by frame\n"
                 "1 down 110 110\n"
                 "3 move 10 10\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // The button spans 100 to 120, so 110 is inside and 10 outside. The traces follow move in,
    // press, release and move out. Frame 3 is the last of the four shown, and its event is still
    // posted.
    EXPECT_EQ(r.out, "t0\nt2\nt3\nt1\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(InputOptionTest, DumpShowsTheTreeBeforeTheEventsOfItsFrame) {
    const std::string input = "0 move 110 110\n1 down 110 110\n";
    // At frame 1 the move of frame 0 has taken effect but the press of frame 1 has not, hence
    // "over". The press shows one frame later.
    auto before = run({"dump", "--frame", "1"}, input);
    EXPECT_EQ(before.status, 0) << before.err;
    EXPECT_NE(before.out.find("button - matrix="), std::string::npos) << before.out;
    EXPECT_NE(before.out.find("state=over\n"), std::string::npos) << before.out;
    auto after = run({"dump", "--frame", "2"}, input);
    EXPECT_NE(after.out.find("state=down\n"), std::string::npos) << after.out;
    EXPECT_EQ(after.out.substr(0, 9), "frame: 2\n");
}

TEST_F(InputOptionTest, DumpNamesTheFocusedInstanceByItsDepths) {
    auto r = run({"dump", "--frame", "1"}, "0 key tab\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // The path lists depths from the root down: level 0, then the button at depth 1. Tab alone
    // also puts the button in its over state, without any pointer event.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "frame: 1 focus=0/1");
    auto json = run({"dump", "--frame", "1", "--json"}, "0 key tab\n");
    EXPECT_NE(json.out.find("\"focus\":\"0/1\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"state\":\"over\""), std::string::npos) << json.out;
}

TEST_F(InputOptionTest, RenderShowsThePressFromTheNextFrameOn) {
    auto r = run({"render", "-o", "f%d.png", "--frames", "0-2"}, "1 move 110 110\n1 down 110 110\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes f0 = folder_.read("f0.png"), f1 = folder_.read("f1.png"), f2 = folder_.read("f2.png");
    // The events of frame 1 are posted after its picture is taken, so f1 still equals f0 and f2 is
    // the first to differ.
    EXPECT_EQ(f0, f1);
    EXPECT_NE(f1, f2);
}

TEST_F(InputOptionTest, EventsOfLaterFramesAreNamedInANote) {
    auto r = run({"run", "--frames", "2"}, "0 key 1\n5 key 2\n9 key 3\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("4 input events (the first at line 2) not posted"), std::string::npos) << r.err;
}

TEST_F(InputOptionTest, StandardInputCanHoldTheEvents) {
    folder_.writeText("events", "0 move 110 110\n");
    // The second argument names the file that is fed to the program as standard input.
    auto r = folder_.run({"run", movie_, "--trace", "--input", "-"}, "events");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "t0\n");
    // One stream cannot supply both the movie and the events, so the combination is an error.
    auto both = folder_.run({"run", "-", "--input", "-"}, "events");
    EXPECT_EQ(both.status, 1);
    EXPECT_NE(both.err.find("cannot both be standard input"), std::string::npos) << both.err;
}

TEST_F(InputOptionTest, ABadLineIsRefusedBeforeAnythingRunsWithItsNumber) {
    struct Case {
        const char* input;
        const char* message;
    };
    // The first line of each file is fine and would trace t0 if anything ran.
    const Case cases[] = {
        {"0 jump 1 2\n", "line 2: unknown event \"jump\""},
        {"# fine\n\nx move 1 2\n", "line 4: the frame \"x\" is not a number"},
        {"0 move 1\n", "line 2: move wants X Y"},
        {"0 move 1 2 3\n", "line 2: move wants X Y"},
        {"0 down a 2\n", "line 2: down wants whole numbers"},
        {"0 key\n", "line 2: key wants a key"},
        {"0 key foo\n", "line 2: unknown key \"foo\""},
        {"0 keyup =70000\n", "line 2: unknown key \"=70000\""},
        {"0\n", "line 2: no event after the frame"},
        {"-1 key 1\n", "line 2: the frame \"-1\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        auto r = run({"run", "--trace"}, std::string("0 move 110 110\n") + c.input);
        EXPECT_EQ(r.status, 1);
        // No t0 means that the whole input file is parsed before the movie starts, not line by
        // line as it plays.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(std::string("input.txt: ") + c.message), std::string::npos) << r.err;
    }
}

TEST_F(InputOptionTest, ManyEventsAreTakenAndMoreThanAMillionRefused) {
    std::string many;
    for (int i = 0; i < 1000; ++i) many += "0 move 5 5\n";
    auto r = run({"run"}, many);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string tooMany;
    tooMany.reserve(12 * 500001);
    for (int i = 0; i < 500001; ++i) tooMany += "0 key 1\n";  // two events each
    auto refused = run({"run"}, tooMany);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("line 500001: more than 1000000 events"), std::string::npos) << refused.err;
}
