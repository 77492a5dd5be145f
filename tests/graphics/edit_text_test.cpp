// Edit text fields: binding both ways, line breaking at the edge, scrolling, typing rules,
// device-font and outline drawing, and hostile definitions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/dictionary.h"
#include "engine/core/timeline_links.h"
#include "engine/core/player.h"
#include "engine/graphics/edit_text.h"
#include "engine/script/path.h"
#include "tests/support/action_builder.h"
#include "tests/support/place_builder.h"
#include "tests/support/player_fixture.h"
#include "tests/support/text_builder.h"

namespace {

using namespace fixture;

// The stage in pixels, 2400 by 1600 twips at 20 twips a pixel. FieldMovie sizes its buffer and
// stride from the same two values, so movie and buffer stay in step.
constexpr int32_t kWidth = 120, kHeight = 80;

// A font of box glyphs for "abcde", space and hyphen, each 512 units wide.
std::vector<Glyph> lowercaseFont() {
    std::vector<Glyph> g;
    // Typing depends on this list as well as drawing: the input test expects B to turn into b and
    // Z to be dropped, as neither capital has a glyph here.
    for (uint16_t c : {uint16_t(' '), uint16_t('-'), uint16_t('a'), uint16_t('b'), uint16_t('c'),
                       uint16_t('d'), uint16_t('e')})
        g.push_back(boxGlyph(c, 40, -700, 470, 0, 512));
    return g;
}

// The white background matters because inkIn counts whatever differs from white. The font's id 1
// is the one outlineField refers to.
MovieBuilder textMovie() {
    MovieHeader h;
    h.frame = BoundsRect{0, kWidth * 20, 0, kHeight * 20};
    MovieBuilder m(h);
    m.tag(kSetBackgroundColor, Writer().rgb(255, 255, 255).take());
    m.tag(kDefineFont2, defineFont2(1, "Boxes", lowercaseFont()));
    return m;
}

// A field of five 120-twip characters per line (height 240: 512 units are 120 twips).
EditTextDefinition outlineField(const std::string& variable, uint16_t flags = 0) {
    EditTextDefinition s;
    // The width is 40 + 5 x 120 + 40 twips and the height 40 + 4 x 240 + 40, so five characters
    // and four lines fit exactly inside a 40-twip margin. The wrapping, scrolling and pen tests
    // rely on these numbers.
    s.bounds = BoundsRect{0, 680, 0, 40 + 40 + 4 * 240};
    s.flags = uint16_t(kEditUseOutlines | flags);
    s.fontId = 1;
    s.height = 240;
    s.variable = variable;
    return s;
}

// Plays a built movie into its own 16-bit buffer and gives the tests access to a field, a variable
// and the pixels. Construction already runs the first frame, so that frame's actions have taken
// effect when a test begins.
struct FieldMovie {
    MoviePlayer player;
    std::vector<uint16_t> pixels;
    explicit FieldMovie(const Bytes& image, bool attach = true)
        : player(image, false), pixels(size_t(kWidth * kHeight), 0) {
        // The buffer must be there before startPlayer, as the outline drawing test counts ink
        // right after construction without calling draw(). The stride is in bytes, two for each
        // pixel.
        if (attach)
            attachFrameBuffer(player.get(), kWidth, kHeight, kWidth * 2, 16,
                              reinterpret_cast<uint8_t*>(pixels.data()));
        setQuality(player.get(), 0);
        startPlayer(player.get());
    }
    // Gives null when nothing stands at that depth. Look the field up again after a goto instead
    // of keeping the pointer, as the display list may have been rebuilt.
    EditTextField* field(uint16_t depth = 1) {
        DisplayNode* n = nodeAt(player.levelNode(), {depth});
        return n ? n->editText : nullptr;
    }
    // Looks the name up from the root timeline. A missing variable reads "<missing>", which keeps
    // it apart from one holding an empty string.
    std::string variable(const char* name) {
        AsValue v;
        if (!getVariableByPath(player->script, player->script.root, name, v)) return "<missing>";
        // A string is copied and another kind of value converted, so t is a separate text in both
        // cases and is freed along with the value once s holds its content.
        char* t = v.tag == kTagString ? copyText(v.text) : toText(v, 5);
        std::string s = t ? t : "";
        freeText(t);
        freeValueText(v);
        return s;
    }
    std::string text(uint16_t depth = 1) {
        EditTextField* f = field(depth);
        std::string s;
        for (int32_t i = 0; f && i < f->length; ++i) s += f->text[i] < 128 ? char(f->text[i]) : '?';
        return s;
    }
    // The layout tests call this before they read line starts, character widths or scroll limits.
    void draw() { postEvent(player.get(), kEventTick, 0, 1); }
    // The right and bottom edges are excluded and nothing is clamped, so x1 may be at most kWidth
    // and y1 at most kHeight.
    int32_t inkIn(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
        int32_t n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x) n += pixels[size_t(y * kWidth + x)] != 0xFFFF;
        return n;
    }
};

// Puts the field, character 2, at depth 1 in the first frame. Each action block then closes one
// frame; with no blocks the movie has a single frame without actions.
Bytes oneField(const EditTextDefinition& definition, const std::vector<ActionBuilder>& frames = {}) {
    MovieBuilder m = textMovie();
    m.tag(kDefineEditText, defineEditText(2, definition));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(2)));
    if (frames.empty()) m.showFrame();
    for (const ActionBuilder& a : frames) m.tag(kDoAction, a.doAction()).showFrame();
    return m.build();
}

// Frame n sets counter to 7n. The constructor has played the first frame, hence 7 before a tick,
// and the two ticks bring 14 and 21.
TEST(EditTextBinding, AFieldFollowsItsVariableFrameByFrame) {
    std::vector<ActionBuilder> frames;
    for (int i = 1; i <= 3; ++i) {
        ActionBuilder a;
        a.pushString("counter").pushInteger(i * 7).op(kActSetVariable);
        frames.push_back(a);
    }
    FieldMovie m(oneField(outlineField("counter"), frames));
    ASSERT_TRUE(m.field());
    EXPECT_EQ(m.text(), "7");
    m.player.tick();
    EXPECT_EQ(m.text(), "14");
    m.player.tick();
    EXPECT_EQ(m.text(), "21");
}

TEST(EditTextBinding, AMissingVariableIsCreatedWithTheInitialText) {
    EditTextDefinition definition = outlineField("greeting");
    definition.hasText = true;
    definition.text = "abc";
    FieldMovie m(oneField(definition));
    EXPECT_EQ(m.text(), "abc");
    // The binding also works outward: no action sets greeting, so its value can come only from the
    // field's initial text.
    EXPECT_EQ(m.variable("greeting"), "abc");
    EditTextDefinition number = outlineField("n");
    ActionBuilder set;
    set.pushString("n").pushInteger(5).op(kActSetVariable);
    MovieBuilder mb = textMovie();
    // The action stands before the placement in the same frame and this definition has no initial
    // text, so the 5 must come from the variable.
    mb.tag(kDoAction, set.doAction());
    mb.tag(kDefineEditText, defineEditText(2, number));
    mb.tag(kPlaceObject2, placeObject2(Place(1).id(2))).showFrame();
    FieldMovie five(mb.build());
    EXPECT_EQ(five.text(), "5") << "a number shows as its text";
}

// The second frame carries the variable's name plus "_changed" as its label. The stop action holds
// the timeline on the first frame, so seen can be set only if an edit runs the labelled frame's
// actions.
TEST(EditTextBinding, TypedTextReachesTheVariableAndTheChangedFrameRuns) {
    ActionBuilder changed;
    changed.pushString("seen").pushString("yes").op(kActSetVariable);
    MovieBuilder m = textMovie();
    m.tag(kDefineEditText, defineEditText(2, outlineField("v")));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(2)));
    ActionBuilder stop;
    stop.op(kActStop);
    m.tag(kDoAction, stop.doAction()).showFrame();
    m.tag(kFrameLabel, Writer().string("v_changed").take());
    m.tag(kDoAction, changed.doAction()).showFrame();
    FieldMovie f(m.build());
    DisplayNode* node = nodeAt(f.player.levelNode(), {1});
    ASSERT_TRUE(node && node->editText);
    // The field takes the caret under the pointer, then keys.
    postEvent(f.player.get(), kEventMouseDown, 5, 5);
    postEvent(f.player.get(), kEventMouseUp, 5, 5);
    ASSERT_EQ(f.player->focusedText, node);
    // a and b give "ab", backspace takes the b away and c makes "ac". The keys go through the
    // player's events, so this covers their routing to the focused field as well as the editing.
    for (int32_t code : {int32_t('a'), int32_t('b'), int32_t(kEditKeyBackspace), int32_t('c')}) {
        postEvent(f.player.get(), kEventKeyDown, code, 0);
        postEvent(f.player.get(), kEventKeyUp, code, 0);
    }
    EXPECT_EQ(f.text(), "ac");
    EXPECT_EQ(f.variable("v"), "ac");
    EXPECT_EQ(f.variable("seen"), "yes");
    EXPECT_EQ(f.player.root().currentFrame, 0) << "the timeline stays on its frame";
}

// The field's lines as texts.
std::vector<std::string> linesOf(EditTextField& f) {
    // Needs a field that has been laid out, since lineStarts and lineCount are read as they stand.
    // lineEnd is exclusive and leaves out a CR or LF, while a space at a wrap stays on its line.
    std::vector<std::string> lines;
    for (int32_t l = 0; l < f.lineCount; ++l) {
        std::string s;
        for (int32_t i = f.lineStarts[l]; i < lineEnd(f, l); ++i) s += char(f.text[i]);
        lines.push_back(s);
    }
    return lines;
}

// A line holds five characters, 600 twips. "ab abcde" breaks after the space and "ab-cdeab" after
// the hyphen; "abcdeabc" has no such place and is cut after its fifth character. Without
// kEditWordWrap the same text stays on one line of 960 twips.
TEST(EditTextLayout, LinesBreakAtTheFieldsEdge) {
    struct Case {
        const char* text;
        uint16_t flags;
        std::vector<std::string> lines;
    } cases[] = {
        {"ab abcde", kEditWordWrap | kEditMultiline, {"ab ", "abcde"}},
        {"abcdeabc", kEditWordWrap | kEditMultiline, {"abcde", "abc"}},
        {"ab-cdeab", kEditWordWrap | kEditMultiline, {"ab-", "cdeab"}},
        {"abcdeabc", kEditMultiline, {"abcdeabc"}},
        {"ab\rcd\nee", kEditMultiline, {"ab", "cd", "ee"}},
    };
    for (const Case& c : cases) {
        EditTextDefinition definition = outlineField("t", c.flags);
        definition.hasText = true;
        definition.text = c.text;
        FieldMovie m(oneField(definition));
        ASSERT_TRUE(m.field());
        m.draw();
        EXPECT_EQ(linesOf(*m.field()), c.lines) << c.text;
        EXPECT_EQ(m.field()->charWidths[0], 120) << "240 twips x 512 / 1024";
    }
}

TEST(EditTextLayout, ScrollingStaysWithinItsLimits) {
    EditTextDefinition definition = outlineField("t", kEditMultiline);
    definition.hasText = true;
    definition.text = "a\ra\ra\ra\ra\ra\ra\ra\ra\ra";  // ten lines, four visible
    FieldMovie m(oneField(definition));
    EditTextField& f = *m.field();
    m.draw();
    EXPECT_EQ(f.lineCount, 10);
    EXPECT_EQ(visibleLines(f), 4);
    EXPECT_EQ(maxScroll(f), 6);
    f.hasFocus = true;
    // Twenty presses are more than the nine steps between ten lines, so the surplus ones check
    // that cursor and scroll stop at their ends.
    for (int i = 0; i < 20; ++i) keyInput(f, kEditKeyDown, false);
    EXPECT_EQ(lineOf(f, f.cursor), 9);
    EXPECT_EQ(f.vScroll, 6) << "the last line shows at the bottom";
    for (int i = 0; i < 20; ++i) keyInput(f, kEditKeyUp, false);
    EXPECT_EQ(f.vScroll, 0);
}

TEST(EditTextInput, TypingFollowsTheFieldsRules) {
    EditTextDefinition limited = outlineField("t");
    limited.maxLength = 5;
    limited.hasText = true;
    limited.text = "abcd";
    FieldMovie m(oneField(limited));
    EditTextField& f = *m.field();
    // Equal cursor and anchor mean no selection, so the paste goes in at the end. Four of the five
    // places are taken, and just its first character fits.
    f.cursor = f.anchor = 4;
    const uint16_t paste[] = {'a', 'b', 'c'};
    insertText(f, paste, 3);
    EXPECT_EQ(m.text(), "abcda") << "max length 5";
    keyInput(f, kEditKeyEnter, false);
    EXPECT_EQ(m.text(), "abcda") << "enter in a single-line field";
    const uint16_t upper[] = {'B', 'Z', 'e'};
    // Zero lifts the limit, and the text can grow to seven characters.
    f.maxLength = 0;
    insertText(f, upper, 3);
    EXPECT_EQ(m.text(), "abcdabe") << "B becomes b, Z is dropped";
    // Anchor 0 and cursor 2 select "ab". The typed c takes their place and turns "abcdabe" into
    // "ccdabe", leaving the cursor at 1, from where the left key brings it to 0.
    f.anchor = 0;
    f.cursor = 2;
    keyInput(f, 'c', false);
    EXPECT_EQ(m.text(), "ccdabe") << "a selection is replaced";
    keyInput(f, kEditKeyLeft, true);
    EXPECT_EQ(f.cursor, 0);

    EditTextDefinition readOnly = outlineField("r", kEditReadOnly);
    readOnly.hasText = true;
    readOnly.text = "ab";
    FieldMovie r(oneField(readOnly));
    // The keys are handed straight to the field, so its own flag has to refuse them, and the bound
    // variable must stay as it was too.
    keyInput(*r.field(), 'c', false);
    keyInput(*r.field(), kEditKeyBackspace, false);
    EXPECT_EQ(r.text(), "ab");
    EXPECT_EQ(r.variable("r"), "ab");
}

TEST(EditTextInput, ADoublePressSelectsAWord) {
    EditTextDefinition definition = outlineField("t");
    definition.hasText = true;
    definition.text = "ab cde";
    FieldMovie m(oneField(definition));
    EditTextField& f = *m.field();
    m.draw();
    f.hasFocus = true;
    // In twips, a margin of 40, four characters of 120 and 10 more fall inside d, the character at
    // index 4. A y of 100 lies in the first line, which runs from 40 to 280.
    const Point inCde{40 + 4 * 120 + 10, 100};
    penInput(f, inCde, true, 1000);
    penInput(f, inCde, false, 1010);
    EXPECT_EQ(f.cursor, 4);
    // The second press comes 200 time units after the first at the same point. It selects "cde",
    // from 3 up to but not including 6.
    penInput(f, inCde, true, 1200);
    EXPECT_EQ(f.anchor, 3);
    EXPECT_EQ(f.cursor, 6);
    penInput(f, inCde, false, 1210);
    // This press follows even sooner, 100 units after the last, but falls on character 0, so
    // nearness in time alone does not make a double press.
    penInput(f, Point{40 + 10, 100}, true, 1300);
    EXPECT_EQ(f.anchor, f.cursor) << "a press elsewhere only moves the cursor";
    EXPECT_EQ(f.cursor, 0);
}

TEST(EditTextDraw, OutlineTextDrawsItsGlyphsAndARotatedFieldNothing) {
    EditTextDefinition definition = outlineField("t");
    definition.hasText = true;
    definition.text = "ab";
    FieldMovie m(oneField(definition));
    // Glyph boxes 40..470 of 512 units: the first at 2..5 pixels right of the text area.
    EXPECT_GT(m.inkIn(2, 2, 8, 14), 10);
    // A character is 120 twips or 6 pixels wide, so the second cell covers pixels 8 to 13 and the
    // text ends well before the empty area checked next.
    EXPECT_GT(m.inkIn(8, 2, 14, 14), 10);
    EXPECT_EQ(m.inkIn(20, 0, kWidth, kHeight), 0);

    MovieBuilder rotated = textMovie();
    rotated.tag(kDefineEditText, defineEditText(2, definition));
    FixedMatrix turn;
    // A quarter turn swings the field to the left of the origin, and the shift of 1200 twips
    // brings it back onto the stage. The blank picture therefore comes from the rotation and not
    // from lying outside.
    turn.a = turn.d = 0;
    turn.b = 65536;
    turn.c = -65536;
    turn.tx = 1200;
    rotated.tag(kPlaceObject2, placeObject2(Place(1).id(2).matrix(turn))).showFrame();
    FieldMovie r(rotated.build());
    EXPECT_EQ(r.inkIn(0, 0, kWidth, kHeight), 0);
}

TEST(EditTextDraw, ADeviceFontFieldShowsChineseThroughAGeneratedImage) {
    EditTextDefinition definition;
    definition.bounds = BoundsRect{0, 2000, 0, 400};
    definition.hasText = true;
    definition.text = "\xD6\xD0\xCE\xC4 Kwa";  // 中文 Kwa
    definition.hasColour = true;
    definition.variable = "caption";
    FieldMovie m(oneField(definition));
    EditTextField& f = *m.field();
    ASSERT_NE(f.hostFont, nullptr);
    // The first four bytes are two double-byte characters; with the space and "Kwa" that makes
    // six, so length counts characters and not bytes.
    EXPECT_EQ(f.length, 6);
    EXPECT_EQ(f.imageId, kFirstImageId);
    // The drawn text enters the dictionary as two characters with neighbouring ids, the bitmap
    // first and the shape right after it.
    const CharacterDef* bitmap = findCharacter(m.player->level0, kFirstImageId);
    const CharacterDef* shape = findCharacter(m.player->level0, kFirstImageId + 1);
    ASSERT_TRUE(bitmap && shape);
    EXPECT_EQ(bitmap->kind, kBitmapKind);
    EXPECT_EQ(shape->kind, kShapeKind);
    // Each character cell of the line has ink.
    int32_t x = 2;
    for (int32_t i = 0; i < f.length; ++i) {
        const uint16_t c = f.text[i];
        // Cells differ in width, so each is measured with the field's own font and x adds up the
        // widths. The space is measured too but needs no ink.
        const int32_t w = textWidth(m.player.get(), f.hostFont, &c, 1);
        if (c != ' ') {
            EXPECT_GT(m.inkIn(x, 2, x + w, 20), 0) << "character " << i;
        }
        x += w;
    }
    EXPECT_EQ(m.inkIn(x + 2, 0, kWidth, kHeight), 0);
    m.player->focusedText = nodeAt(m.player.levelNode(), {1});
    f.hasFocus = true;
    f.anchor = 0;
    f.cursor = 2;
    // Focus and selection were set by hand rather than by events, so the node is marked for the
    // next draw to repaint it.
    markDirty(*m.player->focusedText);
    m.draw();
    const uint16_t c = f.text[0];
    const int32_t w = textWidth(m.player.get(), f.hostFont, &c, 1);
    int32_t white = 0, black = 0;
    for (int32_t y = 2; y < 16; ++y)
        for (int32_t xx = 2; xx < 2 + w; ++xx) {
            const uint16_t p = m.pixels[size_t(y * kWidth + xx)];
            white += p == 0xFFFF;
            black += p == 0;
        }
    EXPECT_GT(white, 0) << "selected black text is white";
    EXPECT_GT(black, white) << "on black";
}

TEST(EditTextHostile, OddFieldsAndHugeTextsNeitherCrashNorHang) {
    std::vector<EditTextDefinition> definitions;
    // The field is narrower than its two 40-twip margins together, so no character fits on a line,
    // yet wrapping must still move forward through the text.
    EditTextDefinition narrow = outlineField("v", kEditWordWrap | kEditMultiline);
    narrow.bounds = BoundsRect{0, 20, 0, 400};  // a pixel wide
    definitions.push_back(narrow);
    EditTextDefinition zero = outlineField("v");
    zero.height = 0;
    definitions.push_back(zero);
    // Height, margin, indent and leading each sit at an end of their 16-bit range, which strains
    // the sums of the layout.
    EditTextDefinition huge;
    huge.height = 0xFFFF;
    huge.variable = "v";
    huge.hasLayout = true;
    huge.leftMargin = 0xFFFF;
    huge.indent = 0xFFFF;
    huge.leading = -32768;
    definitions.push_back(huge);
    EditTextDefinition missingFont = outlineField("v");
    missingFont.fontId = 77;
    definitions.push_back(missingFont);
    for (const EditTextDefinition& definition : definitions) {
        ActionBuilder big;
        // v = "ab" doubled 19 times: 1 MiB of text.
        big.pushString("v").pushString("ab").op(kActSetVariable);
        // Each round pushes the target name, then the value twice, joins them and stores the
        // result. 2 x 2^19 is 1,048,576 characters, the 1 << 20 expected below.
        for (int i = 0; i < 19; ++i)
            big.pushString("v").pushString("v").op(kActGetVariable).pushString("v")
                .op(kActGetVariable).op(kActStringAdd).op(kActSetVariable);
        FieldMovie m(oneField(definition, {big}));
        m.draw();
        EditTextField* f = m.field();
        // Having no field at all is accepted for these definitions. Where there is one, it must
        // hold the whole text, and a further key must not take it past kMaxFieldText.
        if (f) {
            EXPECT_EQ(f->length, 1 << 20);
            keyInput(*f, 'a', false);
            EXPECT_LE(f->length, kMaxFieldText);
        }
    }
    // A definition cut inside its variable name.
    Bytes cut = defineEditText(2, outlineField("longname"));
    // Nothing is expected of this case beyond loading and drawing to the end.
    cut.resize(cut.size() - 5);
    MovieBuilder mb = textMovie();
    mb.tag(kDefineEditText, cut);
    mb.tag(kPlaceObject2, placeObject2(Place(1).id(2))).showFrame();
    FieldMovie m(mb.build());
    m.draw();
}

TEST(EditTextGoto, FocusAndCursorSurviveAGotoBack) {
    EditTextDefinition definition = outlineField("v");
    definition.hasText = true;
    definition.text = "abcde";
    MovieBuilder m = textMovie();
    m.tag(kDefineEditText, defineEditText(2, definition));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(2))).showFrame();
    ActionBuilder back;
    back.gotoFrame(0).op(kActStop);
    m.tag(kDoAction, back.doAction()).showFrame();
    FieldMovie f(m.build());
    DisplayNode* node = nodeAt(f.player.levelNode(), {1});
    postEvent(f.player.get(), kEventMouseDown, 5, 5);
    postEvent(f.player.get(), kEventMouseUp, 5, 5);
    EditTextField* field = f.field();
    ASSERT_TRUE(field && field->hasFocus);
    field->anchor = 1;
    field->cursor = 3;
    f.player.tick();  // frame 2 goes back to frame 1
    EXPECT_EQ(f.player.root().currentFrame, 0);
    // The field is looked up anew after the goto: whatever now stands at depth 1 must carry the
    // focus and the selection from 1 to 3, and focusedText must point at that node and not at an
    // earlier one.
    ASSERT_TRUE(f.field());
    EXPECT_TRUE(f.field()->hasFocus);
    EXPECT_EQ(f.field()->anchor, 1);
    EXPECT_EQ(f.field()->cursor, 3);
    EXPECT_EQ(f.player->focusedText, nodeAt(f.player.levelNode(), {1}));
    (void)node;
}

TEST(EditTextGoto, FieldsPlacedAgainByAGotoShowTheirVariableAtOnce) {
    EditTextDefinition definition = outlineField("v");
    MovieBuilder m = textMovie();
    ActionBuilder set;
    set.pushString("v").pushString("abc").op(kActSetVariable);
    ActionBuilder stop;
    stop.op(kActStop);
    m.tag(kDefineEditText, defineEditText(2, definition));
    m.tag(kDoAction, set.doAction());
    m.tag(kPlaceObject2, placeObject2(Place(1).id(2))).showFrame();
    m.tag(kDoAction, stop.doAction());
    m.tag(kPlaceObject2, placeObject2(Place(2).id(2))).showFrame();
    FieldMovie f(m.build());
    f.player.tick();
    ASSERT_EQ(f.player.root().currentFrame, 1);
    // A goto from outside the frame step: the rebuilt list binds its fields before it returns.
    ActionBuilder back;
    back.gotoFrame(0);
    const Bytes code = back.doAction();
    // No tick follows runQueuedActions, so the text checked below has to be in place as soon as
    // the goto is done. The local code keeps the action bytes alive through both calls.
    queueTimelineActions(f.player.root(), code.data(), int32_t(code.size()));
    runQueuedActions(f.player.get());
    EXPECT_EQ(f.player.root().currentFrame, 0);
    EXPECT_EQ(f.text(1), "abc");
}

}  // namespace
