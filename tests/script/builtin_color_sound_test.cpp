// Color and Sound on a stage with a clip "mc" and an exported device sound "tune".
#include <gtest/gtest.h>

#include "engine/core/display_tree.h"
#include "tests/support/clip_movie.h"
#include "tests/support/sound_builder.h"

using namespace fixture;

namespace {

Bytes stageWith(const ActionBuilder& script) {
    MovieBuilder one;
    // The shape inside the clip has no name; scripts reach the clip itself, as "mc".
    one.tag(kPlaceObject2, placeBody(1, 1, nullptr)).showFrame();
    MovieBuilder movie;
    movie.tag(kDefineShape, shapeBody(1, 0, 2000, 0, 1000));
    movie.tag(kDefineSprite, spriteBody(2, one));
    movie.tag(kDefineSound, defineSoundBody(5, 0xF0, 0, midiFile({{MidiNote{}}})));
    movie.tag(kExportAssets, exportBody(5, "tune"));
    // The clip is placed at depth 1, ahead of the script in the same frame, so "mc" exists when
    // the actions run. The definitions come before it because placing refers to them by id.
    movie.tag(kPlaceObject2, placeBody(1, 2, "mc"));
    movie.tag(kDoAction, script.doAction()).showFrame();
    return movie.build();
}

// name = new Class(argument pushed by pushes)
ActionBuilder& construct(ActionBuilder& a, const char* name, const char* cls, bool withArgument,
                         void (*pushes)(ActionBuilder&)) {
    // The name goes in first so that it lies below the new object when SetVariable runs. The
    // callback must push exactly one value, to match the count of 1; without an argument it isn't
    // called and may be null.
    a.pushString(name);
    if (withArgument) pushes(a);
    return a.pushInteger(withArgument ? 1 : 0).pushString(cls).op(kActNewObject).op(kActSetVariable);
}

}  // namespace

TEST(BuiltinColor, SetRGBWritesTheAddTermsAndGetRGBReadsThemBack) {
    ActionBuilder a;
    construct(a, "c", "Color", true, [](ActionBuilder& b) { b.pushString("mc"); });
    // Before any setRGB the add terms are zero, so the first trace is 0.
    a.pushInteger(0).getVariable("c").pushString("getRGB").op(kActCallMethod).trace();
    // getRGB answers with a plain number: 0xFF0000 is traced as 16711680, and 0x123456 below as
    // 1193046.
    a.pushInteger(0xFF0000).pushInteger(1).getVariable("c").pushString("setRGB").op(kActCallMethod).op(kActPop);
    a.pushInteger(0).getVariable("c").pushString("getRGB").op(kActCallMethod).trace();
    a.pushInteger(0x123456).pushInteger(1).getVariable("c").pushString("setRGB").op(kActCallMethod).op(kActPop);
    a.pushInteger(0).getVariable("c").pushString("getRGB").op(kActCallMethod).trace();
    // The transform objects are names without behaviour: the add terms stay.
    a.pushString("t").pushInteger(0).op(kActInitObject).op(kActSetVariable);
    a.getVariable("t").pushString("rb").pushInteger(0).op(kActSetMember);
    // If setTransform had any effect, rb = 0 could clear the red add term; the last getRGB still
    // gives 1193046.
    a.getVariable("t").pushInteger(1).getVariable("c").pushString("setTransform").op(kActCallMethod).op(kActPop);
    a.pushInteger(0).getVariable("c").pushString("getTransform").op(kActCallMethod).op(kActTypeOf).trace();
    a.pushInteger(0).getVariable("c").pushString("getRGB").op(kActCallMethod).trace();
    // A Color on a clip that does not exist does nothing.
    construct(a, "none", "Color", true, [](ActionBuilder& b) { b.pushString("nowhere"); });
    // The Color object itself is made even though its target is missing. Both setRGB and getRGB on
    // it then yield undefined, where getRGB on a real clip gave 0.
    a.pushInteger(5).pushInteger(1).getVariable("none").pushString("setRGB").op(kActCallMethod).op(kActTypeOf).trace();
    a.pushInteger(0).getVariable("none").pushString("getRGB").op(kActCallMethod).op(kActTypeOf).trace();
    TraceRun run;
    ASSERT_TRUE(run.start(stageWith(a)));
    EXPECT_EQ(run.lines, (std::vector<std::string>{"0", "16711680", "1193046", "undefined", "1193046", "undefined",
                                                   "undefined"}));
    // The clip is looked up by its depth, 1, to check the display tree itself and not just what
    // the script reads back.
    DisplayNode* mc = childAt(levelRoot(run.player), 1);
    ASSERT_NE(mc, nullptr);
    // 0x123456 splits into its bytes: 0x12 for red, 0x34 for green and 0x56 for blue.
    EXPECT_EQ(mc->cxform.rAdd, 0x12);
    EXPECT_EQ(mc->cxform.gAdd, 0x34);
    EXPECT_EQ(mc->cxform.bAdd, 0x56);
    // A multiplier of 0 drops the clip's own red, so the add term alone decides the colour. Alpha
    // keeps its full multiplier of 256, or the clip would fade out as well.
    EXPECT_EQ(mc->cxform.rMul, 0);
    EXPECT_EQ(mc->cxform.aMul, 256);
}

TEST(BuiltinSound, AttachedSoundsStartThroughTheMixerAndVolumeGoesToTheDevice) {
    ActionBuilder a;
    construct(a, "s", "Sound", false, nullptr);
    // The name differs in case from the exported "tune" and must still match; otherwise this Sound
    // would open nothing and the count at the end would be 1.
    a.pushString("TUNE").pushInteger(1).getVariable("s").pushString("attachSound").op(kActCallMethod).op(kActPop);
    a.pushInteger(0).getVariable("s").pushString("start").op(kActCallMethod).op(kActPop);
    // A Sound of a clip that does not exist plays nothing.
    construct(a, "lost", "Sound", true, [](ActionBuilder& b) { b.pushString("_root.nowhere"); });
    a.pushString("tune").pushInteger(1).getVariable("lost").pushString("attachSound").op(kActCallMethod).op(kActPop);
    a.pushInteger(0).getVariable("lost").pushString("start").op(kActCallMethod).op(kActPop);
    // One of "mc" plays.
    construct(a, "m", "Sound", true, [](ActionBuilder& b) { b.pushString("_root.mc"); });
    a.pushString("tune").pushInteger(1).getVariable("m").pushString("attachSound").op(kActCallMethod).op(kActPop);
    a.pushInteger(0).getVariable("m").pushString("start").op(kActCallMethod).op(kActPop);
    // Stopping does not take the entry out of the host's list, so the count at the end covers
    // sounds that were opened, whether or not they still play.
    a.pushInteger(0).getVariable("m").pushString("stop").op(kActCallMethod).op(kActPop);
    // A negative volume is clamped, and getVolume reads back 0.
    a.pushInteger(-5).pushInteger(1).getVariable("s").pushString("setVolume").op(kActCallMethod).op(kActPop);
    a.pushInteger(0).getVariable("s").pushString("getVolume").op(kActCallMethod).trace();
    // The two words are the high and low half of the double 50.0: 1.5625 times 2 to the 5th. The
    // volume must accept a value that isn't an integer and trace as "50".
    a.pushDouble(0x40490000, 0).pushInteger(1).getVariable("s").pushString("setVolume").op(kActCallMethod).op(kActPop);
    a.pushInteger(0).getVariable("s").pushString("getVolume").op(kActCallMethod).trace();
    // getPan yields undefined even on a Sound that plays.
    a.pushInteger(0).getVariable("s").pushString("getPan").op(kActCallMethod).op(kActTypeOf).trace();
    a.pushInteger(0).getVariable("s").pushString("stop").op(kActCallMethod).op(kActPop);
    TraceRun run;
    ASSERT_TRUE(run.start(stageWith(a)));
    EXPECT_EQ(run.lines, (std::vector<std::string>{"0", "50", "undefined"}));
    EXPECT_EQ(run.host.opened.size(), 2u);  // the global Sound and the one of mc
}

TEST(BuiltinSound, TheConstructorsTargetDecidesWhetherStartPlays) {
    // Each case pairs the code that pushes the constructor's argument with the expected outcome.
    // Plain function pointers are enough because the lambdas capture nothing, and null stands for
    // a call without an argument.
    struct Case {
        void (*argument)(ActionBuilder&);  // none: no argument
        bool plays;
    } cases[] = {
        {nullptr, true},
        {[](ActionBuilder& a) { a.pushUndefined(); }, true},
        {[](ActionBuilder& a) { a.pushString("this"); }, true},       // the root: global
        {[](ActionBuilder& a) { a.pushString("_LEVEL0"); }, true},
        {[](ActionBuilder& a) { a.pushString(".mc"); }, true},        // "_level0" + ".mc"
        // "_level0mc": paths match _level0 as a prefix, so this too names mc.
        {[](ActionBuilder& a) { a.pushString("mc"); }, true},
        {[](ActionBuilder& a) { a.pushString("zz"); }, false},
        {[](ActionBuilder& a) { a.getVariable("mc"); }, true},        // a clip: its path
        {[](ActionBuilder& a) { a.pushInteger(5); }, false},          // no target at all
    };
    for (const Case& c : cases) {
        // A new script, player and host for each case keep the count of opened sounds from
        // carrying over.
        ActionBuilder a;
        construct(a, "s", "Sound", c.argument != nullptr, c.argument);
        // The sound is attached the same way in every case, so a difference in the outcome comes
        // from the target alone.
        a.pushString("tune").pushInteger(1).getVariable("s").pushString("attachSound").op(kActCallMethod).op(kActPop);
        a.pushInteger(0).getVariable("s").pushString("start").op(kActCallMethod).op(kActPop);
        TraceRun run;
        ASSERT_TRUE(run.start(stageWith(a)));
        // One opened sound means that start played. The pointer difference prints the index of the
        // failing case, since the lambdas have no readable name.
        EXPECT_EQ(run.host.opened.size(), c.plays ? 1u : 0u) << (&c - cases);
    }
}
