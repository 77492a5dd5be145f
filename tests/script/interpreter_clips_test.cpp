// Scripts that reach named sprites: tell targets, with, methods of clips, and removing the
// clip whose list is running.
#include <gtest/gtest.h>

#include "tests/script/interpreter_harness.h"
#include "tests/support/place_builder.h"

using fixture::ActionBuilder;
using namespace fixture;
using namespace scripttest;

namespace {

// The sprite definition and its placements have to carry the same id, since the placement refers
// to the definition by it.
constexpr uint16_t kSpriteId = 7;

// A root frame that places a two-frame sprite named "kid" (whose first frame runs
// spriteActions), then runs rootActions.
Bytes movieWithKid(const ActionBuilder& rootActions, const ActionBuilder& spriteActions = {}) {
    MovieBuilder sprite;
    // The second frame is empty, so a kid that plays on leaves its actions behind until it loops
    // back to its first frame.
    sprite.tag(kDoAction, spriteActions.doAction()).showFrame().showFrame();
    MovieBuilder movie;
    movie.tag(kDefineSprite, spriteBody(kSpriteId, sprite));
    movie.tag(kPlaceObject2, placeObject2(Place(1).id(kSpriteId).name("kid")));
    movie.tag(kDoAction, rootActions.doAction());
    movie.showFrame();
    return movie.build();
}

}  // namespace

// Between the two setTarget calls an unqualified name belongs to kid. The assignment therefore
// lands on kid, where kid.v finds it from root afterwards, while a plain v on root stays
// undefined.
TEST(InterpreterClips, TellTargetDirectsVariablesAndFramesToTheChild) {
    ActionBuilder root;
    root.setTarget("kid");
    root.pushString("v").pushString("in kid").op(kActSetVariable);
    root.op(kActStop);
    root.setTarget("");
    root.getVariable("kid.v").trace();
    root.getVariable("v").op(kActTypeOf).trace();
    root.pushString("kid").pushInteger(4).op(kActGetProperty).trace();
    TracedPlayer p(movieWithKid(root));
    EXPECT_EQ(p.lines, (Lines{"in kid", "undefined", "1"}));
}

TEST(InterpreterClips, ATellTargetWhoseClipIsReplacedStillEndsAtItsEmptySetTarget) {
    // The copy takes the depth of kid, so kid is removed while it is the target.
    ActionBuilder root;
    // CloneSprite takes source, new name and depth in the order they are pushed. Losing the target
    // must not skip the rest of the list, which is what happens when a target is missing from the
    // start. Names read in between give undefined, and the empty setTarget then brings back root,
    // whose _currentframe is 1.
    root.setTarget("kid");
    root.pushString("kid").pushString("copy").pushInteger(1).op(kActCloneSprite);
    root.pushString("still told").trace();
    root.getVariable("_currentframe").op(kActTypeOf).trace();  // the instance is gone
    root.setTarget("");
    root.getVariable("copy").op(kActTargetPath).trace();
    root.getVariable("_currentframe").trace();
    TracedPlayer p(movieWithKid(root));
    EXPECT_EQ(p.lines, (Lines{"still told", "undefined", "_level0.copy", "1"}));
}

// The second trace tells replacement from stacking: if targets were stacked, the empty setTarget
// would drop back to kid and v would read "kid". The third trace shows that kid did receive its
// own v before the target changed.
TEST(InterpreterClips, ANestedTellTargetReplacesTheOuterOneAndOneEmptySetTargetEndsBoth) {
    ActionBuilder root;
    root.pushString("v").pushString("root").op(kActSetVariable);
    root.setTarget("kid");
    root.pushString("v").pushString("kid").op(kActSetVariable);
    root.setTarget("/");  // resolved from kid, replaces it
    root.getVariable("v").trace();
    root.setTarget("");
    root.getVariable("v").trace();
    root.getVariable("kid.v").trace();
    TracedPlayer p(movieWithKid(root));
    EXPECT_EQ(p.lines, (Lines{"root", "root", "kid"}));
}

TEST(InterpreterClips, WithOnANamedChild) {
    ActionBuilder body;
    body.pushString("w").pushInteger(3).op(kActSetVariable);
    ActionBuilder root;
    // The with block gets the string "kid", not a clip value, and has to resolve it. The body's
    // new variable w is then created on kid, as the read through the colon path shows.
    root.pushString("kid").with(body);
    root.getVariable("kid:w").trace();
    TracedPlayer p(movieWithKid(root));
    EXPECT_EQ(p.lines, (Lines{"3"}));
}

TEST(InterpreterClips, MethodsOfClipsAreCalledWithTheClipAsThis) {
    ActionBuilder root;
    // CallMethod takes the method name from the top of the stack, then the object, then the
    // argument count, so the count is pushed first.
    root.pushInteger(0).getVariable("kid").pushString("getBytesTotal").op(kActCallMethod).trace();
    root.pushInteger(0).getVariable("kid").pushString("stop").op(kActCallMethod).op(kActTypeOf).trace();
    TracedPlayer p(movieWithKid(root));
    EXPECT_EQ(p.lines, (Lines{"100", "undefined"}));
}

TEST(InterpreterClips, AClipRemovingItselfFinishesItsListFirst) {
    ActionBuilder kid;
    kid.pushString("").op(kActRemoveSprite);  // names no clip: nothing happens
    // Here the operand is a clip value, unlike the path string above. Removal must not cut the
    // list short, or "still running" would be lost.
    kid.getVariable("this").op(kActRemoveSprite);
    kid.pushString("still running").trace();
    ActionBuilder root;
    // TypeOf looks at the string itself and not at a clip of that name, so this gives "string"
    // whether or not kid still exists. Its place in the output shows that the list of root ran
    // after that of kid.
    root.pushString("kid").op(kActTypeOf).trace();
    TracedPlayer p(movieWithKid(root, kid));
    p.tick();
    EXPECT_EQ(p.lines, (Lines{"still running", "string"}));
}

// Root is asked to go twice, by the action and by the method, and the list still runs to its end.
// The second request also shows that _root can still be reached after the first. Two further ticks
// add no lines.
TEST(InterpreterClips, RemovingTheRootWaitsForTheEndOfTheRun) {
    ActionBuilder root;
    root.getVariable("_root").op(kActRemoveSprite);
    root.pushString("after removal").trace();
    root.pushInteger(0).getVariable("_root").pushString("removeMovieClip").op(kActCallMethod).op(kActPop);
    root.pushString("end of list").trace();
    TracedPlayer p(movieWithKid(root));
    p.tick(2);
    EXPECT_EQ(p.lines, (Lines{"after removal", "end of list"}));
}

TEST(InterpreterClips, CallRunsAFrameOfANamedSpriteOnThatSprite) {
    ActionBuilder second;
    second.pushString("").pushInteger(13).op(kActGetProperty).trace();  // _name of the runner
    second.getVariable("mark").trace();
    MovieBuilder sprite;
    // The stop holds kid on its first frame, so the lines of the second frame can come from the
    // calls alone.
    sprite.tag(kDoAction, ActionBuilder().op(kActStop).doAction()).showFrame();
    sprite.tag(kDoAction, second.doAction()).showFrame();
    ActionBuilder root;
    root.pushString("kid.mark").pushString("set on kid").op(kActSetVariable);
    // The relative and the absolute path reach the same frame. Both calls trace the name of kid
    // and its mark, which gives four lines before "back on root".
    root.pushString("kid:2").op(kActCall);
    root.pushString("/kid:2").op(kActCall);
    root.pushString("kid:9").op(kActCall);      // no such frame: an empty call
    root.pushString("nokid:2").op(kActCall);    // no such clip: nothing
    root.pushString("back on root").trace();
    MovieBuilder movie;
    movie.tag(kDefineSprite, spriteBody(kSpriteId, sprite));
    movie.tag(kPlaceObject2, placeObject2(Place(1).id(kSpriteId).name("kid")));
    movie.tag(kDoAction, root.doAction());
    movie.showFrame();
    TracedPlayer p(movie.build());
    EXPECT_EQ(p.lines, (Lines{"kid", "set on kid", "kid", "set on kid", "back on root"}));
}

TEST(InterpreterClips, AssigningToTheNameOfAChildByPathMakesAVariableBesideIt) {
    MovieBuilder sprite;
    sprite.showFrame();
    ActionBuilder first;
    // The child does not block the assignment: root ends up with both a clip and a variable called
    // kid. A bare kid then reads the variable, 5, while the path _root.kid still yields the clip.
    first.pushString("_root.kid").pushInteger(5).op(kActSetVariable);
    first.getVariable("kid").trace();                                  // the variable
    first.pushString("_root.kid").pushInteger(4).op(kActGetProperty).trace();  // the child
    first.getVariable("_root.kid").op(kActTargetPath).trace();
    ActionBuilder second;
    second.getVariable("kid").trace();
    second.getVariable("_root.kid").op(kActTypeOf).trace();
    second.op(kActStop);
    MovieBuilder movie;
    movie.tag(kDefineSprite, spriteBody(kSpriteId, sprite));
    movie.tag(kPlaceObject2, placeObject2(Place(1).id(kSpriteId).name("kid")));
    movie.tag(kPlaceObject2, placeObject2(Place(2).id(kSpriteId).name("kid")));
    movie.tag(kDoAction, first.doAction()).showFrame();
    // Two children share the name, at depths 1 and 2. Both must go before the second frame's
    // actions, or the path would still find a clip. With none left it falls back to the variable,
    // so its type becomes "number".
    movie.tag(kRemoveObject2, Writer().u16(1).take());
    movie.tag(kRemoveObject2, Writer().u16(2).take());
    movie.tag(kDoAction, second.doAction()).showFrame();
    TracedPlayer p(movie.build());
    p.tick();
    EXPECT_EQ(p.lines, (Lines{"5", "1", "_level0.kid", "5", "number"}));
}
