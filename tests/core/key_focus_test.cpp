// Keys: key conditions of buttons, the keyboard focus (tab order, arrows, enter), the global
// key handlers, and keys typed into the field with the caret.
#include <gtest/gtest.h>

#include "tests/support/input_movie.h"
#include "tests/support/place_builder.h"

using namespace fixture;
using namespace inputtest;

namespace {

// Key codes handed to run.key for the non-character keys. Printable keys are passed as their
// character instead, such as '5', so the two kinds share one range of numbers.
constexpr int32_t kTab = 18, kEnter = 13, kUp = 14, kDown = 15, kLeft = 1, kRight = 2;

// One button to lay out: the prefix for its trace lines and its position in pixels. Its index in
// the list decides its character id and its depth.
struct Placed {
    const char* name;
    int32_t x, y;
};

// Tracing buttons placed at depths 1, 2, ... at the given pixels.
Bytes buttonsAt(const std::vector<Placed>& buttons) {
    MovieBuilder m;
    defineStateShapes(m);
    uint16_t id = 10;
    // Ids count up from 10 in list order, and the placing loop below relies on the same numbering:
    // entry i has id 10 + i and goes to depth i + 1. A test can therefore read a focus depth of 2
    // as the second entry of its list.
    for (const Placed& b : buttons) m.tag(kDefineButton2, tracingButton(id++, b.name));
    for (size_t i = 0; i < buttons.size(); ++i)
        m.tag(kPlaceObject2, placeAt(uint16_t(i + 1), uint16_t(10 + i), buttons[i].x, buttons[i].y));
    m.showFrame();
    return m.build();
}

// Gives the depth of the focused node, or 0 when nothing has the focus. The two can't be confused
// because these movies place their buttons from depth 1 up.
int32_t focusDepth(const InputRun& run) {
    DisplayNode* f = run.player->input.focus.node;
    return f ? f->depth : 0;
}

}  // namespace

// Both buttons answer '5', but only the one at depth 1 runs, so "second" must not appear. '6'
// shows that the later button is still reached when no earlier one matches, and '7' matches
// neither.
TEST(KeyConditions, OnlyTheFirstButtonInTreeOrderRunsAMatchingKey) {
    MovieBuilder m;
    defineStateShapes(m);
    m.tag(kDefineButton2, button2WithActions(10, stateParts(),
                                             {{keyCondition('5'), traceActions("first")}}));
    m.tag(kDefineButton2, button2WithActions(11, stateParts(),
                                             {{keyCondition('6'), traceActions("six")},
                                              {keyCondition('5'), traceActions("second")}}));
    m.tag(kPlaceObject2, placeAt(1, 10, 0, 0));
    m.tag(kPlaceObject2, placeAt(2, 11, 50, 0));
    m.showFrame();
    InputRun run(m.build());
    run.key('5');
    run.key('6');
    run.key('7');
    EXPECT_EQ(run.traced(), "first six");
}

// The button sits inside the sprite "box", and the first frame's action hides that sprite, not the
// button. The empty trace shows that the search for a key honours the state of the parent clip.
TEST(KeyConditions, ButtonsInAnInvisibleClipDoNotAnswer) {
    MovieBuilder inner;
    inner.tag(kPlaceObject2, placeAt(1, 10, 0, 0)).showFrame();
    MovieBuilder m;
    defineStateShapes(m);
    m.tag(kDefineButton2, button2WithActions(10, stateParts(),
                                             {{keyCondition('5'), traceActions("hidden")}}));
    m.tag(kDefineSprite, spriteBody(20, inner));
    m.tag(kPlaceObject2, placeAt(1, 20, 0, 0, "box"));
    ActionBuilder hide;
    // The operands go on the stack as target, property, value, the order in which the action
    // expects them.
    hide.pushString("box").pushInteger(7).pushInteger(0).op(kActSetProperty);
    m.tag(kDoAction, hide.doAction());
    m.showFrame();
    InputRun run(m.build());
    run.key('5');
    EXPECT_EQ(run.traced(), "");
}

// The list order differs from the reading order on purpose. A and B share the top row, and B is
// further left, so tab visits B, A, C and then B again: depths 2, 1, 3, 2. Each step traces t1 for
// the button left and t0 for the one entered.
TEST(KeyboardFocus, TabWalksTheButtonsInReadingOrderAndWraps) {
    InputRun run(buttonsAt({{"A", 150, 20}, {"B", 20, 20}, {"C", 20, 100}}));
    run.key(kLeft);  // no focus yet: arrows do nothing
    EXPECT_EQ(focusDepth(run), 0);
    std::vector<int32_t> order;
    for (int i = 0; i < 4; ++i) {
        run.key(kTab);
        order.push_back(focusDepth(run));
    }
    EXPECT_EQ(order, (std::vector<int32_t>{2, 1, 3, 2}));
    EXPECT_EQ(run.traced(), "Bt0 Bt1 At0 At1 Ct0 Ct1 Bt0");
    const TrackedButton& tb = run.player->display.tracked;
    EXPECT_TRUE(tb.showFocus);
    EXPECT_NEAR(tb.focusRect.xmin, 20 * 4, 1);   // device units of the 4x quality
    EXPECT_NEAR(tb.focusRect.ymin, 20 * 4, 1);
    // The frame is drawn in yellow over the button's top-left corner.
    EXPECT_EQ(run.pixels[21 * 240 + 21], 0xFFE0);
}

TEST(KeyboardFocus, ArrowsMoveBetweenFourButtonsInACross) {
    struct Case {
        int32_t key;
        const char* to;
    };
    const Case cases[] = {{kUp, "U"}, {kDown, "D"}, {kLeft, "L"}, {kRight, "R"}};
    for (const Case& c : cases) {
        InputRun run(buttonsAt(
            {{"C", 100, 150}, {"U", 100, 100}, {"D", 100, 200}, {"L", 50, 150}, {"R", 150, 150}}));
        takeFocus(*run.player, run.at({1}));
        // Giving C the focus may itself trace lines, so they are dropped here to leave just those
        // of the arrow key.
        run.lines.clear();
        run.key(c.key);
        DisplayNode* f = run.player->input.focus.node;
        ASSERT_NE(f, nullptr) << c.to;
        EXPECT_EQ(run.traced(), std::string("Ct1 ") + c.to + "t0");
        // These two hold for all four keys, even after moving to U, where the up entry is U
        // itself. Right after the move the table still lists the neighbours of C, not those of the
        // new focus.
        EXPECT_EQ(run.player->input.navigation[kFocusUp].node, run.at({2}));
        EXPECT_EQ(run.player->input.navigation[kFocusLeft].node, run.at({4}));
    }
}

// Measured from F, M is 30 pixels right and 30 down, while N is 5 right and 150 down. Down picks N
// at depth 3 despite the distance, and right picks M at depth 2.
TEST(KeyboardFocus, OverlapAcrossTheWayBeatsDistanceAndOtherwiseTheNearerWins) {
    // Down from F: M is nearer, but N lies across F's width. Right from F: neither lies
    // across F's height, and M is nearer.
    InputRun run(buttonsAt({{"F", 100, 50}, {"M", 130, 80}, {"N", 105, 200}}));
    takeFocus(*run.player, run.at({1}));
    run.key(kDown);
    EXPECT_EQ(focusDepth(run), 3);
    // The first key moved the focus to N, so it is put back on F before the second direction is
    // tried.
    takeFocus(*run.player, run.at({1}));
    run.key(kRight);
    EXPECT_EQ(focusDepth(run), 2);
}

// The first button's action goes to the second frame, where that button's depth is removed. The
// focus then has no node to stay on and passes to B, which traces Bt0 as if it had been tabbed to.
TEST(KeyboardFocus, EnterPressesTheFocusedButtonAndAVanishedFocusMovesOn) {
    MovieBuilder m;
    defineStateShapes(m);
    ActionBuilder leave;
    // Frame numbers count from 0 here, so 1 is the second frame, the one that removes depth 1.
    leave.pushString("pressed").trace().gotoFrame(1);
    m.tag(kDefineButton2, button2WithActions(10, stateParts(), {{1u << 3, leave.doAction()}}));
    m.tag(kDefineButton2, tracingButton(11, "B"));
    m.tag(kPlaceObject2, placeAt(1, 10, 20, 20));
    m.tag(kPlaceObject2, placeAt(2, 11, 100, 20));
    ActionBuilder stop;
    stop.op(kActStop);
    m.tag(kDoAction, stop.doAction());
    m.showFrame();
    m.tag(kRemoveObject2, removeObject2(1));
    m.showFrame();
    InputRun run(m.build());
    run.key(kTab);
    ASSERT_EQ(focusDepth(run), 1);
    run.key(kEnter);
    EXPECT_EQ(run.traced(), "pressed Bt0");
    EXPECT_EQ(run.at({1}), nullptr);
    EXPECT_EQ(focusDepth(run), 2);
}

// Tab puts the tracking on A, then the pointer enters B. A gets its t1 before B gets its t0, and
// the focus frame is no longer shown.
TEST(KeyboardFocus, ThePointerTakesTheTrackingFromTheFocus) {
    InputRun run(buttonsAt({{"A", 20, 20}, {"B", 100, 20}}));
    run.key(kTab);
    run.move(110, 30);
    EXPECT_EQ(run.traced(), "At0 At1 Bt0");
    EXPECT_FALSE(run.player->display.tracked.showFocus);
}

// The handlers sit on a sprite with no content, so they can't depend on the pointer being over it.
// One run.key gives both a key down and a key up, hence "down up" before "press".
TEST(KeyEvents, GlobalKeyHandlersRunOnDownAndUp) {
    MovieBuilder m;
    defineStateShapes(m);
    MovieBuilder empty;
    empty.showFrame();
    m.tag(kDefineSprite, spriteBody(20, empty));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(20).clipActions(clipActions(
                             {{kClipKeyDown, traceActions("down")}, {kClipKeyUp, traceActions("up")},
                              {kClipMouseDown, traceActions("press")}}))));
    m.showFrame();
    Bytes movie = m.build();
    InputRun run(movie);
    run.key('1');
    run.down(5, 5);
    EXPECT_EQ(run.traced(), "down up press");
}

namespace {

// A field that answers every key as an edit of variable v.
struct FakeField {
    int32_t keys = 0;
    // Static because the hook is a plain function pointer; the counter is reached through the
    // context pointer. The returned name "v" is what leads the player to the frame labelled
    // "v_changed".
    static const char* key(void* context, DisplayNode&, int32_t) {
        ++static_cast<FakeField*>(context)->keys;
        return "v";
    }
};

}  // namespace

// Each edit runs the actions of the labelled frame, yet the playhead stays on frame 0, where the
// stop action holds it. Two keys reach the field, so "changed" is traced twice.
TEST(TextInput, AnEditedBoundFieldCallsItsChangedFrameWithoutGoingThere) {
    MovieBuilder m;
    m.tag(kDefineEditText, editTextBody(5, BoundsRect{0, 2000, 0, 400}, 0));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(5)));
    ActionBuilder stop;
    stop.op(kActStop);
    m.tag(kDoAction, stop.doAction());
    m.showFrame();
    m.tag(kFrameLabel, frameLabelBody("v_changed"));
    m.tag(kDoAction, traceActions("changed"));
    m.showFrame();
    InputRun run(m.build());
    FakeField field;
    run.player->input.text.context = &field;
    run.player->input.text.key = FakeField::key;
    run.key('1');                // no field has the caret yet
    EXPECT_EQ(field.keys, 0);
    // The field is 2000 by 400 twips, or 100 by 20 pixels, so a press at (10, 10) lands inside it.
    run.down(10, 10);
    run.up(10, 10);
    EXPECT_EQ(run.player->focusedText, run.at({1}));
    run.key(kTab);               // with a caret, even tab goes to the field
    run.key('1');
    EXPECT_EQ(field.keys, 2);
    EXPECT_EQ(run.traced(), "changed changed");
    EXPECT_EQ(run.player->level0.root.currentFrame, 0);
}

namespace {

// A field that records what the pointer gives it and selects while the pointer is held.
struct RecordingField {
    // Calls in the order they arrive, each followed by a space, so one string comparison checks
    // both order and count.
    std::string calls;
    bool selecting = false;
    static RecordingField& of(void* c) { return *static_cast<RecordingField*>(c); }
    static bool isSelecting(void* c, const DisplayNode&) { return of(c).selecting; }
    static void caret(void* c, DisplayNode&, bool has) { of(c).calls += has ? "caret " : "nocaret "; }
    // Logs only the x position. Setting selecting from down makes isSelecting answer true from the
    // press until the release, which is what keeps the pointer with the field.
    static void pen(void* c, DisplayNode&, Point at, bool down) {
        RecordingField& f = of(c);
        f.calls += (down ? "pen" : "release") + std::to_string(at.x) + " ";
        f.selecting = down;
    }
};

}  // namespace

// The press gives the caret first and then the pen. While the field reports a selection, the move
// and the release at (110, 110) go to it, though the button lies there, so the button traces
// nothing.
TEST(TextInput, APressGivesTheFieldTheCaretAndASelectionDragTakesThePointer) {
    MovieBuilder m;
    defineStateShapes(m);
    m.tag(kDefineEditText, editTextBody(5, BoundsRect{0, 2000, 0, 400}, 0));
    m.tag(kDefineButton2, tracingButton(10, ""));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(5)));
    m.tag(kPlaceObject2, placeAt(2, 10, 100, 100));
    m.showFrame();
    InputRun run(m.build());
    RecordingField field;
    TextInputHooks& hooks = run.player->input.text;
    hooks.context = &field;
    hooks.selecting = RecordingField::isSelecting;
    hooks.setCaret = RecordingField::caret;
    hooks.pen = RecordingField::pen;
    run.down(10, 10);
    EXPECT_TRUE(run.player->textInput.hasKeyboard);
    run.move(110, 110);  // over the button, but the drag belongs to the field
    run.up(110, 110);
    EXPECT_EQ(field.calls, "caret pen10 pen110 release110 ");
    EXPECT_EQ(run.traced(), "");
    // A press elsewhere takes the caret away and reaches the button.
    run.move(110, 110);
    run.down(110, 110);
    EXPECT_EQ(field.calls, "caret pen10 pen110 release110 nocaret ");
    EXPECT_EQ(run.player->focusedText, nullptr);
    EXPECT_FALSE(run.player->textInput.hasKeyboard);
    // The button has an empty name, so its lines are bare: t0 as the pointer enters and t2 for the
    // press.
    EXPECT_EQ(run.traced(), "t0 t2");
}

TEST(KeyHostile, KeyCodesOutsideTheTableAndRepeatedKeysChangeNothingElse) {
    InputRun run(buttonsAt({{"A", 20, 20}}));
    // Posted straight to the player as intptr_t values. The low 32 bits of 1 << 40 are all zero,
    // so a code cut to 32 bits would turn into 0.
    for (intptr_t code : {intptr_t(0), intptr_t(-1), intptr_t(1) << 40, intptr_t(100000)}) {
        postEvent(run.player, kEventKeyDown, code, 0);
        postEvent(run.player, kEventKeyUp, code, 0);
    }
    // With a single button each tab wraps back to it, so the focus is still at depth 1 after a
    // thousand keys.
    for (int i = 0; i < 1000; ++i) run.key(kTab);
    EXPECT_EQ(focusDepth(run), 1);
}
