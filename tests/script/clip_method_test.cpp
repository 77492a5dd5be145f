// Movie-clip methods called by scripts: frames, bounds, hit tests, duplicating, attaching,
// removing and dragging. The stage: "mc" (a 100 x 50 pixel sprite at x 1.5), "three" (a
// three-frame sprite whose last frame is labelled end) and "far" (200 pixels to the right).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/display_tree.h"
#include "engine/core/timeline.h"
#include "engine/script/clip.h"
#include "tests/support/clip_movie.h"
#include "tests/support/shape_builder.h"

namespace {

using fixture::ActionBuilder;
using fixture::Bytes;
using Pushes = std::function<void(ActionBuilder&)>;

// Builds small movies whose scripts call clip methods, runs them in a player, and compares the
// traced lines and then the display tree itself. stage() supplies the common clips, stageWith()
// adds a script to their frame, and the helpers after it write the bytecode for calls and traces.
// The fixture's start() plays the first frame, tick() goes on from there, and at() looks up a clip
// by its depth on the level root. Sizes in the movie are in twips, 20 to a pixel, while scripts
// see pixels. The frame is left open, so a caller must add showFrame itself.
fixture::MovieBuilder stage() {
    fixture::MovieBuilder one;
    one.tag(fixture::kPlaceObject2, fixture::placeBody(1, 1, nullptr)).showFrame();
    fixture::MovieBuilder three;
    three.tag(fixture::kPlaceObject2, fixture::placeBody(1, 1, nullptr)).showFrame();
    three.showFrame();
    three.tag(fixture::kFrameLabel, fixture::labelBody("end")).showFrame();
    fixture::MovieBuilder movie;
    // 2000 by 1000 twips is the 100 by 50 pixel shape that both sprites show.
    movie.tag(fixture::kDefineShape, fixture::shapeBody(1, 0, 2000, 0, 1000));
    movie.tag(fixture::kDefineSprite, fixture::spriteBody(2, one));
    movie.tag(fixture::kDefineSprite, fixture::spriteBody(3, three));
    // Exporting sprite 3 under a name is what lets attachMovie find it as "lib".
    movie.tag(fixture::kExportAssets, fixture::exportBody(3, "lib"));
    // An offset of 30 twips is 1.5 pixels, a fraction chosen so that tests can tell whether a
    // result keeps it.
    movie.tag(fixture::kPlaceObject2, fixture::placeBody(1, 2, "mc", 30, 0));
    movie.tag(fixture::kPlaceObject2, fixture::placeBody(2, 3, "three"));
    movie.tag(fixture::kPlaceObject2, fixture::placeBody(3, 2, "far", 4000, 0));
    return movie;
}

Bytes stageWith(const ActionBuilder& script) {
    fixture::MovieBuilder movie = stage();
    // The script belongs to the frame that places the clips, so it can name them at once.
    movie.tag(fixture::kDoAction, script.doAction()).showFrame();
    return movie.build();
}

// target.method(args...): pushes writes the arguments last first.
ActionBuilder& call(ActionBuilder& a, const char* target, const char* method, int argc,
                    const Pushes& pushes = {}) {
    // The arguments have to go on the stack before the count, the object and the method name,
    // which kActCallMethod takes from the top. The result stays on the stack, so a caller must
    // trace, store or pop it.
    if (pushes) pushes(a);
    a.pushInteger(argc).getVariable(target).pushString(method).op(fixture::kActCallMethod);
    return a;
}

void traceMember(ActionBuilder& a, const char* object, const char* member) {
    a.getVariable(object).pushString(member).op(fixture::kActGetMember).trace();
}

void traceProperty(ActionBuilder& a, const char* target, int32_t number) {
    a.pushString(target).pushInteger(number).op(fixture::kActGetProperty).trace();
}

// lines refers to the list inside run, so what later ticks trace shows up in it without another
// copy.
struct ClipMethodTest : ::testing::Test {
    fixture::TraceRun run;
    std::vector<std::string>& lines = run.lines;

    void start(const ActionBuilder& script) { ASSERT_TRUE(run.start(stageWith(script))); }
    // Takes the depth in the display tree, not the one a script passes: a duplicate made at script
    // depth 5 is found at 16389. Gives null when no child is there.
    DisplayNode* at(uint16_t depth) { return fixture::childAt(fixture::levelRoot(run.player), depth); }
};

TEST_F(ClipMethodTest, BytesLoadedAndTotalAreAlwaysAHundred) {
    ActionBuilder a;
    call(a, "mc", "getBytesLoaded", 0).trace();
    call(a, "mc", "getBytesTotal", 0).trace();
    start(a);
    EXPECT_EQ(lines, (std::vector<std::string>{"100", "100"}));
}

TEST_F(ClipMethodTest, FramesByLabelAndNumber) {
    // Scripts count frames from 1, so the label on the last of three frames reads back as 3. "END"
    // is tried while the clip stands on frame 1, so the 3 that follows shows that labels match
    // without regard to case.
    ActionBuilder a;
    call(a, "three", "gotoAndStop", 1, [](ActionBuilder& b) { b.pushString("end"); }).op(fixture::kActPop);
    traceProperty(a, "three", kPropCurrentFrame);
    call(a, "three", "gotoAndStop", 1, [](ActionBuilder& b) { b.pushInteger(1); }).op(fixture::kActPop);
    traceProperty(a, "three", kPropCurrentFrame);
    call(a, "three", "nextFrame", 0).op(fixture::kActPop);
    traceProperty(a, "three", kPropCurrentFrame);
    call(a, "three", "prevFrame", 0).op(fixture::kActPop);
    traceProperty(a, "three", kPropCurrentFrame);
    call(a, "three", "gotoAndStop", 1, [](ActionBuilder& b) { b.pushString("END"); }).op(fixture::kActPop);
    traceProperty(a, "three", kPropCurrentFrame);
    call(a, "three", "gotoAndStop", 1, [](ActionBuilder& b) { b.pushString("nowhere"); }).op(fixture::kActPop);
    traceProperty(a, "three", kPropCurrentFrame);  // an unknown label moves nothing
    call(a, "three", "gotoAndPlay", 1, [](ActionBuilder& b) { b.pushInteger(2); }).op(fixture::kActPop);
    traceProperty(a, "three", kPropCurrentFrame);
    start(a);
    EXPECT_EQ(lines, (std::vector<std::string>{"3", "1", "2", "1", "3", "3", "2"}));
    DisplayNode* three = at(2);
    ASSERT_NE(three, nullptr);
    // The last jump was gotoAndPlay, which must set a clip playing again that gotoAndStop had
    // stopped.
    EXPECT_TRUE(three->timeline->playing);
}

TEST_F(ClipMethodTest, StopAndPlay) {
    ActionBuilder a;
    call(a, "three", "stop", 0).op(fixture::kActPop);
    start(a);
    // Without the stop this tick would move the three-frame clip on. The timeline counts frames
    // from 0, so 0 here is the frame a script calls 1.
    run.tick();
    EXPECT_FALSE(at(2)->timeline->playing);
    EXPECT_EQ(at(2)->timeline->currentFrame, 0);
}

TEST_F(ClipMethodTest, BoundsOfAClipAgainstItselfAndTheRoot) {
    ActionBuilder a;
    // The variable's name is pushed before the call so that it lies under the returned object when
    // kActSetVariable runs.
    a.pushString("b");
    call(a, "mc", "getBounds", 0).op(fixture::kActSetVariable);
    for (const char* m : {"xMin", "yMin", "xMax", "yMax"}) traceMember(a, "b", m);
    a.pushString("r");
    // In the root's space the clip spans 1.5 to 101.5 pixels, and the members come back as whole
    // pixels, 1 and 101. Without a target the clip's own space is used, where the offset does not
    // count.
    call(a, "mc", "getBounds", 1, [](ActionBuilder& b) { b.pushString("_root"); })
        .op(fixture::kActSetVariable);
    for (const char* m : {"xMin", "xMax"}) traceMember(a, "r", m);
    // A target that is neither a clip nor a path yields undefined.
    call(a, "mc", "getBounds", 1, [](ActionBuilder& b) { b.pushInteger(3); })
        .op(fixture::kActTypeOf).trace();
    start(a);
    EXPECT_EQ(lines, (std::vector<std::string>{"0", "0", "100", "50", "1", "101", "undefined"}));
}

TEST_F(ClipMethodTest, HitTests) {
    ActionBuilder a;
    // "mc" covers x from 1.5 to 101.5 and "far" starts at 200, so they do not touch, while "three"
    // lies at the origin and overlaps "mc". The point (10, 500) is well below the clip's height of
    // 50. A path that leads to no clip gives false rather than undefined.
    call(a, "mc", "hitTest", 1, [](ActionBuilder& b) { b.getVariable("far"); }).trace();
    call(a, "mc", "hitTest", 1, [](ActionBuilder& b) { b.getVariable("mc"); }).trace();
    call(a, "mc", "hitTest", 1, [](ActionBuilder& b) { b.pushString("/three"); }).trace();
    call(a, "mc", "hitTest", 2, [](ActionBuilder& b) { b.pushInteger(10).pushInteger(10); }).trace();
    call(a, "mc", "hitTest", 2, [](ActionBuilder& b) { b.pushInteger(10).pushInteger(500); }).trace();
    call(a, "mc", "hitTest", 1, [](ActionBuilder& b) { b.pushString("/nothing"); }).trace();
    start(a);
    EXPECT_EQ(lines, (std::vector<std::string>{"false", "true", "true", "true", "false", "false"}));
}

TEST_F(ClipMethodTest, TheShapeFlagTestsTheOutlineRatherThanTheBounds) {
    // A triangle with its right angle at the origin: (90, 45) pixels is in its box, not in it.
    fixture::ShapeBuilder triangle;
    // The slanted edge runs from (100, 0) to (0, 50) in pixels, so a point is inside when x / 100
    // + y / 50 is below 1. For (90, 45) that is 1.8, outside though within the box; for (10, 10)
    // it is 0.3, inside.
    int fill = triangle.solidFill(255, 0, 0);
    triangle.style(-1, fill).moveTo(0, 0).lineTo(2000, 0).lineTo(0, 1000).lineTo(0, 0);
    fixture::MovieBuilder inner;
    inner.tag(fixture::kPlaceObject2, fixture::placeBody(1, 5, nullptr)).showFrame();
    fixture::MovieBuilder movie;
    movie.tag(triangle.tagCode(), triangle.body(5, BoundsRect{0, 2000, 0, 1000}));
    movie.tag(fixture::kDefineSprite, fixture::spriteBody(6, inner));
    movie.tag(fixture::kPlaceObject2, fixture::placeBody(1, 6, "tri"));
    ActionBuilder a;
    auto at = [](int32_t x, int32_t y, bool flag) {
        // The values are captured by copy because the returned function runs after this call has
        // ended. They are pushed last first, so the method receives x, y and then the flag.
        return [=](ActionBuilder& b) { b.pushBoolean(flag).pushInteger(y).pushInteger(x); };
    };
    call(a, "tri", "hitTest", 3, at(90, 45, false)).trace();
    call(a, "tri", "hitTest", 3, at(90, 45, true)).trace();
    call(a, "tri", "hitTest", 3, at(10, 10, true)).trace();
    call(a, "tri", "hitTest", 3, at(150, 10, true)).trace();
    movie.tag(fixture::kDoAction, a.doAction()).showFrame();
    ASSERT_TRUE(run.start(movie.build()));
    EXPECT_EQ(lines, (std::vector<std::string>{"true", "false", "true", "false"}));
}

TEST_F(ClipMethodTest, DuplicateAndAttachPlaceAtTheirScriptDepths) {
    ActionBuilder a;
    // Script depth 5 ends up at 16384 + 5 = 16389. The copy takes over the matrix of "mc", which
    // is why its x is 1.5 and its tx 30.
    call(a, "mc", "duplicateMovieClip", 2, [](ActionBuilder& b) { b.pushInteger(5).pushString("copy"); })
        .op(fixture::kActPop);
    traceProperty(a, "copy", kPropName);
    traceProperty(a, "copy", kPropX);
    // mc.attachMovie("lib", "att", 1, {v: 7})
    call(a, "mc", "attachMovie", 4, [](ActionBuilder& b) {
        // The object {v: 7} is the fourth argument and is therefore built first; its members must
        // be readable on the new clip as soon as the call returns.
        b.pushString("v").pushInteger(7).pushInteger(1).op(fixture::kActInitObject);
        b.pushInteger(1).pushString("att").pushString("lib");
    }).op(fixture::kActPop);
    a.getVariable("mc.att.v").trace();
    traceProperty(a, "mc/att", kPropTarget);
    // A name that was not exported attaches nothing, so the variable lookup that follows gives
    // undefined.
    call(a, "mc", "attachMovie", 3, [](ActionBuilder& b) {
        b.pushInteger(2).pushString("none").pushString("notExported");
    }).op(fixture::kActPop);
    a.getVariable("mc.none").op(fixture::kActTypeOf).trace();
    start(a);
    EXPECT_EQ(lines, (std::vector<std::string>{"copy", "1.5", "7", "/mc/att", "undefined"}));
    DisplayNode* copy = at(16389);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->name, "copy");
    EXPECT_EQ(copy->matrix.tx, 30);
    // The attached clip is a child of "mc", not of the level, and its script depth of 1 is found
    // at 24577, a different offset from that of duplicates.
    DisplayNode* att = fixture::childAt(at(1), 24577);
    ASSERT_NE(att, nullptr);
    EXPECT_STREQ(att->name, "att");
}

TEST_F(ClipMethodTest, DuplicatingAtAnOccupiedDepthReplacesWhatWasThere) {
    ActionBuilder a;
    // Both calls use script depth 5 on the same parent, so the second must push out "one". The x
    // of 200 shows that the clip left there came from "far", whose offset is 4000 twips.
    call(a, "mc", "duplicateMovieClip", 2, [](ActionBuilder& b) { b.pushInteger(5).pushString("one"); })
        .op(fixture::kActPop);
    call(a, "far", "duplicateMovieClip", 2, [](ActionBuilder& b) { b.pushInteger(5).pushString("two"); })
        .op(fixture::kActPop);
    a.getVariable("one").op(fixture::kActTypeOf).trace();
    traceProperty(a, "two", kPropX);
    start(a);
    EXPECT_EQ(lines, (std::vector<std::string>{"undefined", "200"}));
}

TEST_F(ClipMethodTest, RemovingAClip) {
    ActionBuilder a;
    call(a, "mc", "duplicateMovieClip", 2, [](ActionBuilder& b) { b.pushInteger(1).pushString("copy"); })
        .op(fixture::kActPop);
    call(a, "copy", "removeMovieClip", 0).op(fixture::kActPop);
    a.getVariable("copy").op(fixture::kActTypeOf).trace();
    // "far" was placed by the timeline and not by a script, and it is removed just like the
    // duplicate.
    call(a, "far", "removeMovieClip", 0).op(fixture::kActPop);
    start(a);
    EXPECT_EQ(lines, (std::vector<std::string>{"undefined"}));
    EXPECT_EQ(at(16385), nullptr);
    EXPECT_EQ(at(3), nullptr);
    EXPECT_NE(at(1), nullptr);
}

TEST_F(ClipMethodTest, RemovingTheRunningClipWaitsForTheEndOfTheRun) {
    // A sprite whose own frame removes it and goes on tracing.
    ActionBuilder self;
    // Looks up "this" by name, so the call is made on the very clip whose frame is running.
    self.pushInteger(0).pushString("this").op(fixture::kActGetVariable).pushString("removeMovieClip")
        .op(fixture::kActCallMethod).op(fixture::kActPop);
    self.pushString("still running").trace();
    fixture::MovieBuilder inner;
    inner.tag(fixture::kPlaceObject2, fixture::placeBody(1, 1, nullptr));
    inner.tag(fixture::kDoAction, self.doAction()).showFrame();
    fixture::MovieBuilder movie;
    movie.tag(fixture::kDefineShape, fixture::shapeBody(1, 0, 2000, 0, 1000));
    movie.tag(fixture::kDefineSprite, fixture::spriteBody(2, inner));
    fixture::MovieBuilder later = movie;
    movie.showFrame();
    // The sprite arrives in the second frame, when the level root already has its clip.
    movie.tag(fixture::kPlaceObject2, fixture::placeBody(1, 2, "doomed")).showFrame();
    ASSERT_TRUE(run.start(movie.build()));
    // The second frame places the clip and runs its script. The trace after the removal must still
    // appear, once, and the clip must be gone when the tick is over.
    run.tick();
    EXPECT_EQ(lines, (std::vector<std::string>{"still running"}));
    EXPECT_EQ(at(1), nullptr);
}

TEST_F(ClipMethodTest, RemovingTheRootDuringItsOwnListResetsThePlayerAfterTheRun) {
    ActionBuilder a;
    call(a, "_root", "removeMovieClip", 0).op(fixture::kActPop);
    a.pushString("after").trace();
    // Reading the name of "mc" after the removal shows that the display tree still stands while
    // the script runs.
    traceProperty(a, "mc", kPropName);
    start(a);
    EXPECT_EQ(lines, (std::vector<std::string>{"after", "mc"}));
    // The level's object outlives its root instance and must not keep pointing at it.
    AsObject* root = run.player->level0.root.scriptObject;
    ASSERT_NE(root, nullptr);
    // Both sides have to agree on the root instance that exists now; an object left with the old
    // node would point at released memory.
    EXPECT_EQ(root->payload.node, run.player->level0.root.node);
    run.tick();  // the reset player goes on without failing
}

TEST_F(ClipMethodTest, DraggingFollowsThePlayersDragState) {
    ActionBuilder a;
    call(a, "mc", "startDrag", 5, [](ActionBuilder& b) {
        // Pushed last first, this reads startDrag(false, 10, 20, 30, 40): left, top, right and
        // bottom in pixels, stored on the clip as 200, 400, 600 and 800 twips.
        b.pushInteger(40).pushInteger(30).pushInteger(20).pushInteger(10).pushBoolean(false);
    }).op(fixture::kActPop);
    start(a);
    SPlayer* p = run.player;
    EXPECT_TRUE(p->drag.dragging);
    EXPECT_EQ(p->drag.node, at(1));
    const BoundsRect& c = at(1)->dragConstraint;
    EXPECT_EQ(c.xmin, 200);
    EXPECT_EQ(c.ymin, 400);
    EXPECT_EQ(c.xmax, 600);
    EXPECT_EQ(c.ymax, 800);
}

TEST_F(ClipMethodTest, StopDragEndsTheDrag) {
    ActionBuilder a;
    call(a, "mc", "startDrag", 0).op(fixture::kActPop);
    // The drag belongs to the player and not to a clip, so stopDrag called on "three" ends the
    // drag of "mc" and also clears the constraint kept on "mc".
    call(a, "three", "stopDrag", 0).op(fixture::kActPop);
    start(a);
    EXPECT_FALSE(run.player->drag.dragging);
    EXPECT_TRUE(rectIsEmpty(at(1)->dragConstraint));
}

TEST_F(ClipMethodTest, MethodsWithoutBehaviourAnswerUndefined) {
    ActionBuilder a;
    for (const char* m : {"getURL", "loadMovie", "swapDepths", "globalToLocal", "localToGlobal"})
        call(a, "mc", m, 0).op(fixture::kActTypeOf).trace();
    // Missing arguments do nothing.
    call(a, "three", "gotoAndStop", 0).op(fixture::kActPop);
    // The depth is missing, so no copy is made and "x" stays undefined, which is the sixth line
    // expected.
    call(a, "mc", "duplicateMovieClip", 1, [](ActionBuilder& b) { b.pushString("x"); }).op(fixture::kActPop);
    a.getVariable("x").op(fixture::kActTypeOf).trace();
    start(a);
    EXPECT_EQ(lines, (std::vector<std::string>{"undefined", "undefined", "undefined", "undefined",
                                               "undefined", "undefined"}));
}

TEST_F(ClipMethodTest, ClipsConvertToTheirTargetPath) {
    ActionBuilder a;
    // Converting a clip to text and kActTargetPath both give the dotted path from the level, while
    // the target property gives the slash form without the level.
    a.getVariable("mc").trace();
    a.getVariable("mc").op(fixture::kActTargetPath).trace();
    traceProperty(a, "mc", kPropTarget);
    start(a);
    EXPECT_EQ(lines, (std::vector<std::string>{"_level0.mc", "_level0.mc", "/mc"}));
}

}  // namespace
