// Buttons under the pointer: the transition sequences, what each state shows, DefineButton
// actions and colour transforms, button sounds, and movies that lie about their records.
#include <gtest/gtest.h>

#include <climits>

#include "tests/support/input_movie.h"
#include "tests/support/player_fixture.h"

using namespace fixture;
using namespace inputtest;

namespace {

// A button 20 pixels wide at (100, 100); (110, 110) is inside it and (10, 10) outside.
Bytes oneButton(uint8_t flags) {
    MovieBuilder m;
    defineStateShapes(m);
    m.tag(kDefineButton2, tracingButton(10, "", flags));
    m.tag(kPlaceObject2, placeAt(1, 10, 100, 100));
    m.showFrame();
    return m.build();
}

// The pointer events go to the player with a position; tick takes none.
enum class Ev { move, down, up, tick };
struct Step {
    Ev ev;
    bool inside;
};

// The expected transitions are one "tN" for each transition that ran, in order, and state is the
// button's state after the last step.
struct SequenceCase {
    const char* name;
    uint8_t flags;
    std::vector<Step> steps;
    const char* transitions;
    uint8_t state;
};

}  // namespace

TEST(ButtonTracking, EachPointerSequenceGivesItsTransitions) {
    // The position in tick is a filler, since the switch below doesn't pass it on.
    const Step in{Ev::move, true}, out{Ev::move, false}, downIn{Ev::down, true},
        downOut{Ev::down, false}, upIn{Ev::up, true}, upOut{Ev::up, false}, tick{Ev::tick, false};
    // The numbers can be read off the cases: t0 enter, t1 leave, t2 press, t3 release inside, t4
    // drag off, t5 drag back, t6 release outside. With flags 1, a menu button, t7 and t8 are
    // entering and leaving while the pointer was pressed elsewhere; a plain button stays idle
    // there.
    const SequenceCase cases[] = {
        {"press and release inside", 0, {in, downIn, upIn}, "t0 t2 t3", kButtonOver},
        {"drag off, release outside", 0, {in, downIn, out, upOut}, "t0 t2 t4 t6", kButtonIdle},
        {"drag off and back", 0, {in, downIn, out, in, upIn}, "t0 t2 t4 t5 t3", kButtonOver},
        {"enter and leave", 0, {in, out}, "t0 t1", kButtonIdle},
        {"a still pointer repeats nothing", 0, {in, in, tick, tick}, "t0", kButtonOver},
        {"menu button entered held down", 1, {downOut, in}, "t7", kButtonDown},
        {"menu button left held down", 1, {downOut, in, out}, "t7 t8", kButtonIdle},
        {"plain button entered held down", 0, {downOut, in}, "", kButtonIdle},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new player for each case keeps the tracked button and the trace of one sequence out of
        // the next.
        InputRun run(oneButton(c.flags));
        for (const Step& s : c.steps) {
            const int32_t at = s.inside ? 110 : 10;
            switch (s.ev) {
            case Ev::move: run.move(at, at); break;
            case Ev::down: run.down(at, at); break;
            case Ev::up: run.up(at, at); break;
            case Ev::tick: run.tick(); break;
            }
        }
        EXPECT_EQ(run.traced(), c.transitions);
        // The path names depths from the level down, so {1} is the button itself.
        DisplayNode* button = run.at({1});
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->buttonState, c.state);
    }
}

TEST(ButtonTracking, OutsideWhilePressedShowsTheOverState) {
    InputRun run(oneButton(0));
    run.move(110, 110);
    run.down(110, 110);
    // A child reads as depth:character:name. The down state is shape 3 at depth 4, the over state
    // shape 2 at depth 3 and the up state shape 1 at depth 2.
    EXPECT_EQ(describeChildren(run.at({1})), "4:3:-");
    run.move(10, 10);
    EXPECT_EQ(run.at({1})->buttonState, kButtonOutDown);
    EXPECT_EQ(describeChildren(run.at({1})), "3:2:-");
    run.up(10, 10);
    EXPECT_EQ(describeChildren(run.at({1})), "2:1:-");
}

TEST(ButtonTracking, MovingFromOneButtonToAnotherLeavesTheFirstAndEntersTheSecond) {
    MovieBuilder m;
    defineStateShapes(m);
    m.tag(kDefineButton2, tracingButton(10, "A"));
    m.tag(kDefineButton2, tracingButton(11, "B"));
    m.tag(kPlaceObject2, placeAt(1, 10, 100, 100));
    // The buttons touch: the first covers x from 100 to 120 and the second starts at 120, so x =
    // 130 lies in the second alone.
    m.tag(kPlaceObject2, placeAt(2, 11, 120, 100));
    m.showFrame();
    InputRun run(m.build());
    run.move(110, 110);
    run.move(130, 110);
    // The leave of A must come before the enter of B.
    EXPECT_EQ(run.traced(), "At0 At1 Bt0");
    EXPECT_EQ(run.at({1})->buttonState, kButtonIdle);
    EXPECT_EQ(run.at({2})->buttonState, kButtonOver);
}

TEST(ButtonTracking, AButtonThatMovesUnderAStillPointerIsEnteredAtTheNextTick) {
    MovieBuilder m;
    defineStateShapes(m);
    m.tag(kDefineButton2, tracingButton(10, ""));
    m.tag(kPlaceObject2, placeAt(1, 10, 0, 0));
    m.showFrame();
    // 2000 twips are 100 pixels, so frame 2 brings the button from (0, 0) to (100, 100), under the
    // pointer at (110, 110).
    m.tag(kPlaceObject2, placeObject2(Place(1).move().matrix(translate(2000, 2000))));
    ActionBuilder stop;
    // Without the stop the movie would loop to frame 1 and take the button away again.
    stop.op(kActStop);
    m.tag(kDoAction, stop.doAction());
    m.showFrame();
    InputRun run(m.build());
    run.move(110, 110);
    EXPECT_EQ(run.traced(), "");
    run.tick();
    EXPECT_EQ(run.traced(), "t0");
    run.tick();
    // The button is already tracked as entered, so the next tick adds nothing.
    EXPECT_EQ(run.traced(), "t0");
}

TEST(ButtonTracking, APressRendersTheDownStateAtOnce) {
    InputRun run(oneButton(0));
    run.tick();
    run.move(110, 110);
    // No tick follows the press, so the new colour must come from handling the event itself.
    run.down(110, 110);
    // RGB565 blue at a pixel inside the button.
    EXPECT_EQ(run.pixels[110 * 240 + 110], 0x001F);
    run.up(110, 110);
    // Green in RGB565, the over state; rows are 240 pixels wide, so the index is y * 240 + x.
    EXPECT_EQ(run.pixels[110 * 240 + 110], 0x07E0);
    int32_t x, y, w, h;
    takeUpdateRect(run.player, &x, &y, &w, &h);
    EXPECT_GT(w, 0);
}

TEST(DefineButton, ItsActionsRunOnAReleaseInsideOnly) {
    MovieBuilder m;
    defineStateShapes(m);
    m.tag(kDefineButton, button1Body(10, stateParts(), traceActions("released")));
    ColorXform red;
    // Zero removes red; the other multipliers keep their default.
    red.rMul = 0;
    m.tag(kDefineButtonCxform, buttonCxformBody(10, {red, ColorXform{}, ColorXform{}, ColorXform{}}));
    m.tag(kPlaceObject2, placeAt(1, 10, 100, 100));
    m.showFrame();
    InputRun run(m.build());
    run.move(110, 110);
    run.down(110, 110);
    run.move(10, 10);
    run.up(10, 10);
    // The press began inside but the release came outside, so the actions must not have run.
    EXPECT_EQ(run.traced(), "");
    run.press(110, 110);
    EXPECT_EQ(run.traced(), "released");
    // The first record (the up state) takes the first colour transform of DefineButtonCxform.
    run.move(10, 10);
    // The pointer had to leave first, because the up record at depth 2 is a child of the button
    // while that state shows.
    DisplayNode* up = run.at({1, 2});
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(up->cxform.rMul, 0);
}

TEST(ButtonSound, TheEntryOfATransitionPlaysAndOtherCharactersAreIgnored) {
    MovieBuilder m;
    defineStateShapes(m);
    Writer music;
    // Sound 5: the format byte 0xF0, a sample count of 0, then a 14-byte MIDI header with length
    // 6, format 0, one track and 96 ticks per quarter note.
    music.u16(5).u8(0xF0).u32(0).text("MThd").bytes({0, 0, 0, 6, 0, 0, 0, 1, 0, 96});
    m.tag(kDefineSound, music.take());
    m.tag(kDefineButton2, tracingButton(10, ""));
    // Entering plays sound 5; pressing names a shape, which is not a sound.
    m.tag(kDefineButtonSound, buttonSoundBody(10, 0, 5, kUpShape, 0));
    m.tag(kPlaceObject2, placeAt(1, 10, 100, 100));
    m.showFrame();
    InputRun run(m.build());
    run.move(110, 110);
    ASSERT_EQ(run.host.opened.size(), 1u);
    run.down(110, 110);
    run.up(110, 110);
    run.move(10, 10);
    // The press names a shape, and the release and leave entries are 0, so the count stays at one.
    EXPECT_EQ(run.host.opened.size(), 1u);
    EXPECT_EQ(run.traced(), "t0 t2 t3 t1");
}

TEST(ButtonHostile, LyingRecordsAndFarPointersChangeNothingElse) {
    MovieBuilder m;
    defineStateShapes(m);
    // Button 10: parts naming the button itself and a missing character, and an offset of
    // its condition records past the tag. Button 12: a last record claiming more than the tag.
    std::vector<ButtonPart> parts = stateParts();
    // The state mask 0x0F puts the part in the up, over, down and hit states, so the bad id is met
    // whichever state is built.
    parts.push_back(ButtonPart(0x0F, 10, 5));
    parts.push_back(ButtonPart(0x0F, 99, 6));
    Bytes body10 = button2WithActions(10, parts, {});
    // 4000 is 0x0FA0, stored low byte first in bytes 3 and 4; the id fills bytes 0 and 1 and the
    // flags byte 2.
    body10[3] = 0xA0;  // the offset after the id and the flags byte: 4000
    body10[4] = 0x0F;
    Bytes body12 = button2WithActions(12, stateParts(), {{1, traceActions("ok")}});
    // A record is a 2-byte size, a 2-byte condition and its actions, so stepping back over the
    // actions and 4 more bytes reaches the low byte of the size.
    body12[body12.size() - traceActions("ok").size() - 4] = 0xFF;
    m.tag(kDefineButton2, body10);
    m.tag(kDefineButton2, body12);
    m.tag(kPlaceObject2, placeAt(1, 10, 100, 100));
    m.tag(kPlaceObject2, placeAt(2, 12, 150, 100));
    m.showFrame();
    InputRun run(m.build());
    run.press(110, 110);
    run.move(160, 110);
    // Button 12 was entered, which is condition 1, but its oversized record must not trace "ok".
    EXPECT_EQ(run.traced(), "");
    EXPECT_EQ(run.at({1})->buttonState, kButtonIdle);
    EXPECT_EQ(run.at({2})->buttonState, kButtonOver);
    // The last value doesn't fit in 32 bits: cut down it would be 0, a point on the movie instead
    // of one far away.
    for (intptr_t far : {intptr_t(INT_MAX), intptr_t(INT_MIN), intptr_t(-5), intptr_t(1) << 40}) {
        postEvent(run.player, kEventMouseMove, far, far);
        postEvent(run.player, kEventMouseDown, far, -far);
        postEvent(run.player, kEventMouseUp, -far, far);
        run.tick();
    }
    EXPECT_EQ(run.at({2})->buttonState, kButtonIdle);
    EXPECT_EQ(run.player->input.hitPoint.x, -1);
}

TEST(ButtonHostile, EventsBeforeTheStartAreIgnored) {
    int32_t error = 0;
    Bytes movie = oneButton(0);
    HeadlessHost host;
    SPlayer* p = createPlayer(movie.data(), int32_t(movie.size()), &host, &error);
    ASSERT_NE(p, nullptr);
    // Cleared by hand, this returns a created player to the state before its start.
    p->started = false;
    postEvent(p, kEventMouseMove, 110, 110);
    postEvent(p, kEventKeyDown, 49, 0);
    // Neither pointer tracking nor the held key may have picked up the event.
    EXPECT_EQ(p->display.tracked.node, nullptr);
    EXPECT_FALSE(p->input.key.held);
    destroyPlayer(p);
}

TEST(ButtonHostile, AButtonThatMovesItselfUnderAndAwayFromThePointerChangesOncePerTick) {
    auto moveTo = [](int32_t x, const char* text) {
        ActionBuilder a;
        a.pushString(text).trace();
        // Property 0 is the x position, in pixels, of the sprite named "s" on the main timeline.
        a.pushString("/s").pushInteger(0).pushInteger(x).op(kActSetProperty);
        return a.doAction();
    };
    // The button sits in a sprite because the script moves its target by name, and the name
    // belongs to the sprite.
    MovieBuilder inner;
    inner.tag(kPlaceObject2, placeAt(1, 10, 0, 0)).showFrame();
    MovieBuilder m;
    defineStateShapes(m);
    // Entering moves the button away from the pointer; leaving brings it back.
    m.tag(kDefineButton2, button2WithActions(10, stateParts(),
                                             {{1u << 0, moveTo(0, "in")}, {1u << 1, moveTo(100, "out")}}));
    m.tag(kDefineSprite, spriteBody(20, inner));
    m.tag(kPlaceObject2, placeAt(1, 20, 100, 100, "s"));
    m.showFrame();
    InputRun run(m.build());
    run.move(110, 110);
    for (int i = 0; i < 6; ++i) run.tick();
    // The pointer move gives the first "in" and the six ticks one transition each, seven in total.
    // Following the button within a single event would never settle.
    EXPECT_EQ(run.traced(), "in out in out in out in");
}
