// Copies and removals of clips made by scripts: what a copy takes from its source, and loops
// that copy and remove clips by the thousand within one frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/display_tree.h"
#include "tests/support/clip_movie.h"
#include "tests/support/place_builder.h"

using namespace fixture;

namespace {

using Lines = std::vector<std::string>;

ActionBuilder traceText(const char* text) {
    ActionBuilder a;
    a.pushString(text).trace();
    return a;
}

// duplicateMovieClip(source, name, depth) through the CloneSprite action.
ActionBuilder& cloneSprite(ActionBuilder& a, const char* source, const char* name, int32_t depth) {
    return a.pushString(source).pushString(name).pushInteger(depth).op(kActCloneSprite);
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

namespace {

// A movie whose sprite "mc" (one empty frame) is placed at depth 1, with more placed by
// extra, then one frame running script.
Bytes stageWithSprite(const ActionBuilder& script, const Bytes& extra = {}) {
    MovieBuilder one;
    one.showFrame();
    MovieBuilder movie;
    movie.tag(kDefineSprite, spriteBody(1, one));
    movie.tag(kPlaceObject2, placeObject2(Place(1).id(1).name("mc")));
    if (!extra.empty()) movie.raw(extra);
    movie.tag(kDoAction, script.doAction()).showFrame();
    return movie.build();
}

// for (i = first; i < end; ++i) body(i), with i in the variable "i".
ActionBuilder countedLoop(int32_t first, int32_t end, void (*body)(ActionBuilder&)) {
    ActionBuilder a;
    a.pushString("i").pushInteger(first).op(kActSetVariable);
    a.label("top");
    body(a);
    a.pushString("i").getVariable("i").op(kActIncrement).op(kActSetVariable);
    a.getVariable("i").pushInteger(end).op(kActLess2).ifTrue("top");
    a.pushString("done").trace();
    return a;
}

int32_t childCount(const DisplayNode* node) {
    int32_t n = 0;
    for (const DisplayNode* c = node ? node->firstChild : nullptr; c; c = c->next) ++n;
    return n;
}

}  // namespace

TEST(ClipCopies, CopiesAtRisingDepthsFinishWithinOneFrame) {
    // 40,000 copies under one name at depths 2, 3, 4, ...: placing, the removal of what was
    // at each depth and the name's chain of instances all take the same short way.
    ActionBuilder script = countedLoop(2, 40002, [](ActionBuilder& a) {
        a.pushString("mc").pushString("c").getVariable("i").op(kActCloneSprite);
    });
    TraceRun run;
    ASSERT_TRUE(run.start(stageWithSprite(script)));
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
    Bytes unload = clipActions({{kClipUnload, traceText("unload").doAction()}});
    Writer extra;
    extra.bytes(tagRecord(kPlaceObject2, placeObject2(Place(2).id(1).name("u").clipActions(unload))));
    ActionBuilder script;
    script.pushString("u").op(kActRemoveSprite);
    script.raw(countedLoop(0, 30000, [](ActionBuilder& a) {
        a.pushString("mc").pushString("c").pushInteger(5).op(kActCloneSprite);
        a.pushString("c").op(kActRemoveSprite);
    }).bytes());
    TraceRun run;
    ASSERT_TRUE(run.start(stageWithSprite(script, extra.take())));
    EXPECT_EQ(run.lines, (Lines{"done", "unload"}));
    run.tick();  // the next walk lets go of what waited
    DisplayTree& tree = run.player->display;
    EXPECT_EQ(tree.pendingRelease, nullptr);
    EXPECT_EQ(tree.awaitingUnload, 0);
    EXPECT_EQ(childCount(levelRoot(run.player)), 1);
}
