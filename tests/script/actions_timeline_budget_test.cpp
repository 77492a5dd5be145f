// Frame actions that make the timeline do a lot for one action: Call scans for its frame,
// gotos replay the frames they pass, label searches scan the movie. Each is charged by the
// tags it makes the timeline open, so that a loop of them ends with the run's budget.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/display_tree.h"
#include "engine/script/object.h"
#include "tests/script/interpreter_harness.h"
#include "tests/support/hostile_movies.h"

using namespace fixture;
using namespace scripttest;

namespace {

// The integer a variable of _level0 holds, or -1.
int32_t rootInteger(TracedPlayer& p, const char* name) {
    PropertyNode* n = findOwn(p.player->script.root, name);
    return n && n->value.tag == kTagInteger ? n->value.number : -1;
}

}  // namespace

TEST(TimelineBudget, CallingTheLastFrameInALoopIsChargedByTheTagsScanned) {
    TracedPlayer p(callLastFrameLoop());
    p.tick();
    EXPECT_EQ(p.lines, (Lines{"played on"}));
    // Each call opens some 10,000 tags: about a hundred calls fit in a run.
    const int32_t calls = rootInteger(p, "calls");
    EXPECT_GT(calls, 0);
    EXPECT_LT(calls, 1000);
}

TEST(TimelineBudget, GotoLoopsAreChargedByTheFramesTheyReplay) {
    // gotoFrame(last) then gotoFrame(0), nextFrame then gotoFrame(0), prevFrame then
    // nextFrame from frame 1 of a movie whose first frame places many instances.
    struct Case {
        const char* name;
        void (*loop)(ActionBuilder&);
    };
    const Case cases[] = {
        {"first and last", [](ActionBuilder& a) { a.gotoFrame(kLongMovieFrames - 1).gotoFrame(0); }},
        {"next and first", [](ActionBuilder& a) { a.op(kActNextFrame).gotoFrame(0); }},
        {"previous and next", [](ActionBuilder& a) { a.op(kActPrevFrame).op(kActNextFrame); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TracedPlayer p(gotoLoop(c.loop));
        p.tick();  // frame 1 runs the loop
        const int32_t rounds = rootInteger(p, "rounds");
        EXPECT_GT(rounds, 0);
        EXPECT_LT(rounds, 2000);
        EXPECT_EQ(p.player->scriptRunning, 0);
    }
}

TEST(TimelineBudget, SearchingAMissingLabelIsChargedByTheTagsScanned) {
    TracedPlayer p(missingLabelLoop());
    p.tick();
    EXPECT_EQ(p.lines, (Lines{"played on"}));
    const int32_t searches = rootInteger(p, "searches");
    EXPECT_GT(searches, 0);
    EXPECT_LT(searches, 1000);
}

TEST(TimelineBudget, TwoFramesThatGoToEachOtherAreChargedByTheirReplay) {
    // Frame 0 places 1,000 instances; each frame's actions go to the other frame, so every
    // run replays the first frame again and again through the queue.
    TracedPlayer p(gotoPingPong(1000));
    const int32_t gotos = rootInteger(p, "gotos");
    EXPECT_GT(gotos, 10);
    EXPECT_LT(gotos, 5000);
    EXPECT_EQ(p.player->scriptRunning, 0);
    p.tick();
    EXPECT_GT(rootInteger(p, "gotos"), gotos) << "the next run goes on where the last stopped";
}

TEST(TimelineBudget, PlacingAndRemovingAClipWithAnUnloadInAGotoLoopStaysBounded) {
    // Frame 0 places a sprite with an unload action, frame 1 removes it; the frames go to
    // each other. Every removed sprite waits for its unload until the run ends.
    TracedPlayer p(placeAndRemoveLoop());
    p.tick();
    EXPECT_EQ(p.player->scriptRunning, 0);
    EXPECT_GT(rootInteger(p, "unloads"), 0);
    EXPECT_LE(p.player->display.nodePool.inUse, kMaxNodes);
}
