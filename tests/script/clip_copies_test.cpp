// Copies and removals of clips made by scripts: what a copy takes from its source, and loops
// that copy and remove clips by the thousand within one frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/display_tree.h"
#include "tests/support/clip_movie.h"
#include "tests/support/hostile_movies.h"
#include "tests/support/place_builder.h"

using namespace fixture;

namespace {

using Lines = std::vector<std::string>;

// duplicateMovieClip(source, name, depth) through the CloneSprite action.
ActionBuilder& cloneSprite(ActionBuilder& a, const char* source, const char* name, int32_t depth) {
    return a.pushString(source).pushString(name).pushInteger(depth).op(kActCloneSprite);
}

int32_t childCount(const DisplayNode* node) {
    int32_t n = 0;
    for (const DisplayNode* c = node ? node->firstChild : nullptr; c; c = c->next) ++n;
    return n;
}

}  // namespace

TEST(ClipCopies, ACopyRunsTheClipActionsOfItsSource) {
    MovieBuilder one;
    one.showFrame();
    // The sprite has two frames, so that it goes on playing and its copy sees enterFrame.
    one.showFrame();
    Bytes actions = clipActions({{kClipLoad, traceText("load").doAction()},
                                 {kClipEnterFrame, traceText("enter").doAction()},
                                 {kClipUnload, traceText("unload").doAction()}});
    ActionBuilder first;
    cloneSprite(first, "mc", "copy", 16385);
    ActionBuilder second;
    second.pushString("copy").op(kActRemoveSprite).op(kActStop);
    MovieBuilder movie;
    movie.tag(kDefineSprite, spriteBody(1, one));
    movie.tag(kPlaceObject2, placeObject2(Place(1).id(1).name("mc").clipActions(actions)));
    movie.tag(kDoAction, first.doAction()).showFrame();
    movie.tag(kDoAction, second.doAction()).showFrame();
    TraceRun run;
    ASSERT_TRUE(run.start(movie.build()));
    EXPECT_EQ(run.lines, (Lines{"load", "load"}));
    run.tick();
    EXPECT_EQ(run.lines, (Lines{"load", "load", "enter", "enter", "unload"}));
}

TEST(ClipCopies, CopiesAtRisingDepthsFinishWithinOneFrame) {
    // 40,000 copies under one name at depths 2, 3, 4, ...: placing, the removal of what was
    // at each depth and the name's chain of instances all take the same short way.
    TraceRun run;
    ASSERT_TRUE(run.start(risingCopies(40000)));
    EXPECT_EQ(run.lines, (Lines{"done"}));
    DisplayNode* level = levelRoot(run.player);
    EXPECT_EQ(childCount(level), 40001);
    ASSERT_NE(level->lastChild, nullptr);
    EXPECT_EQ(level->lastChild->depth, 40001);
    EXPECT_STREQ(level->lastChild->name, "c");
}

TEST(ClipCopies, CopyAndRemoveLoopsWhileAClipWaitsForItsUnload) {
    // "u" is removed first; its unload actions cannot run before the frame's run ends, so
    // every copy removed after it waits too.
    TraceRun run;
    ASSERT_TRUE(run.start(copyAndRemoveWhileUnloading(30000)));
    EXPECT_EQ(run.lines, (Lines{"done", "unload"}));
    run.tick();  // the next walk lets go of what waited
    DisplayTree& tree = run.player->display;
    EXPECT_EQ(tree.pendingRelease, nullptr);
    EXPECT_EQ(tree.awaitingUnload, 0);
    EXPECT_EQ(childCount(levelRoot(run.player)), 1);
}
