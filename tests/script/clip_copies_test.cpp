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
