// Frame actions that make the timeline do a lot for one action: Call scans for its frame,
// gotos replay the frames they pass, label searches scan the movie. Each is charged by the
// tags it makes the timeline open, so that a loop of them ends with the run's budget.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/display_tree.h"
#include "engine/script/object.h"
#include "tests/script/interpreter_harness.h"
#include "tests/support/clip_movie.h"
#include "tests/support/place_builder.h"

using namespace fixture;
using namespace scripttest;

namespace {

constexpr int kLongMovieFrames = 10000;

// counter = counter + 1 (a typed add: an undefined counter starts at 0).
ActionBuilder& countIn(ActionBuilder& a, const char* counter) {
    a.pushString(counter).getVariable(counter).pushInteger(1).op(kActAdd2);
    return a.op(kActSetVariable);
}

// A movie of frames, frame 0 running first and frame 1 running second; every frame after
// them is empty up to frameCount, except that the last one runs last when given.
Bytes longMovie(const ActionBuilder& first, const ActionBuilder& second,
                const ActionBuilder* last = nullptr, int frameCount = kLongMovieFrames) {
    MovieBuilder movie;
    movie.tag(kDoAction, first.doAction()).showFrame();
    movie.tag(kDoAction, second.doAction()).showFrame();
    for (int i = 2; i < frameCount - 1; ++i) movie.showFrame();
    if (last) movie.tag(kDoAction, last->doAction());
    movie.showFrame();
    return movie.build();
}

// The integer a variable of _level0 holds, or -1.
int32_t rootInteger(TracedPlayer& p, const char* name) {
    PropertyNode* n = findOwn(p.player->script.root, name);
    return n && n->value.tag == kTagInteger ? n->value.number : -1;
}

ActionBuilder stopHere() {
    ActionBuilder a;
    a.pushString("played on").trace().op(kActStop);
    return a;
}

}  // namespace

TEST(TimelineBudget, CallingTheLastFrameInALoopIsChargedByTheTagsScanned) {
    ActionBuilder first;
    first.label("top").pushInteger(kLongMovieFrames).op(kActCall).jump("top");
    ActionBuilder last;
    countIn(last, "calls");
    TracedPlayer p(longMovie(first, stopHere(), &last));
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
        ActionBuilder first;
        first.label("top");
        countIn(first, "rounds");
        c.loop(first);
        first.jump("top");
        MovieBuilder movie;
        movie.tag(kDefineShape, shapeBody(1, {0, 100, 0, 100}));
        for (uint16_t depth = 1; depth <= 2000; ++depth)
            movie.tag(kPlaceObject2, placeObject2(Place(depth).id(1)));
        movie.tag(kDoAction, ActionBuilder().doAction()).showFrame();
        movie.tag(kDoAction, first.doAction()).showFrame();
        for (int i = 2; i < kLongMovieFrames; ++i) movie.showFrame();
        TracedPlayer p(movie.build());
        p.tick();  // frame 1 runs the loop
        const int32_t rounds = rootInteger(p, "rounds");
        EXPECT_GT(rounds, 0);
        EXPECT_LT(rounds, 2000);
        EXPECT_EQ(p.player->scriptRunning, 0);
    }
}

TEST(TimelineBudget, SearchingAMissingLabelIsChargedByTheTagsScanned) {
    ActionBuilder first;
    first.label("top");
    countIn(first, "searches");
    first.gotoLabel("nowhere").jump("top");
    TracedPlayer p(longMovie(first, stopHere()));
    p.tick();
    EXPECT_EQ(p.lines, (Lines{"played on"}));
    const int32_t searches = rootInteger(p, "searches");
    EXPECT_GT(searches, 0);
    EXPECT_LT(searches, 1000);
}

TEST(TimelineBudget, TwoFramesThatGoToEachOtherAreChargedByTheirReplay) {
    // Frame 0 places 1,000 instances; each frame's actions go to the other frame, so every
    // run replays the first frame again and again through the queue.
    MovieBuilder movie;
    movie.tag(kDefineShape, shapeBody(1, {0, 100, 0, 100}));
    for (uint16_t depth = 1; depth <= 1000; ++depth)
        movie.tag(kPlaceObject2, placeObject2(Place(depth).id(1)));
    ActionBuilder toSecond, toFirst;
    countIn(toSecond, "gotos").gotoFrame(1);
    countIn(toFirst, "gotos").gotoFrame(0);
    movie.tag(kDoAction, toSecond.doAction()).showFrame();
    movie.tag(kDoAction, toFirst.doAction()).showFrame();
    TracedPlayer p(movie.build());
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
    MovieBuilder inner;
    inner.showFrame();
    ActionBuilder unload;
    countIn(unload, "_root.unloads");
    ActionBuilder toSecond, toFirst;
    toSecond.gotoFrame(1);
    toFirst.gotoFrame(0);
    MovieBuilder movie;
    movie.tag(kDefineSprite, spriteBody(1, inner));
    movie.tag(kPlaceObject2,
              placeObject2(Place(1).id(1).clipActions(clipActions({{kClipUnload, unload.doAction()}}))));
    movie.tag(kDoAction, toSecond.doAction()).showFrame();
    movie.tag(kRemoveObject2, removeObject2(1));
    movie.tag(kDoAction, toFirst.doAction()).showFrame();
    TracedPlayer p(movie.build());
    p.tick();
    EXPECT_EQ(p.player->scriptRunning, 0);
    EXPECT_GT(rootInteger(p, "unloads"), 0);
    EXPECT_LE(p.player->display.nodePool.inUse, kMaxNodes);
}
