// Clip properties read and written by scripts: a sprite "mc" of one 100 x 50 pixel shape,
// placed 30 twips to the right, on a movie whose first frame traces what the case asks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/display_tree.h"
#include "engine/script/clip.h"
#include "tests/support/clip_movie.h"

namespace {

using fixture::ActionBuilder;
using fixture::Bytes;

// The tag order carries the set-up: shape 1 and sprite 2 are defined before they are placed, and
// the clip is placed in the same frame as the script, so "mc" exists when the script reads it. At
// 20 twips to the pixel, the shape's 2000 x 1000 twips read as 100 x 50 and the offset of 30 reads
// as 1.5.
Bytes clipMovie(const ActionBuilder& script) {
    fixture::MovieBuilder sprite;
    sprite.tag(fixture::kPlaceObject2, fixture::placeBody(1, 1, nullptr)).showFrame();
    fixture::MovieBuilder movie;
    movie.tag(fixture::kDefineShape, fixture::shapeBody(1, 0, 2000, 0, 1000));
    movie.tag(fixture::kDefineSprite, fixture::spriteBody(2, sprite));
    movie.tag(fixture::kPlaceObject2, fixture::placeBody(1, 2, "mc", 30, 0));
    movie.tag(fixture::kDoAction, script.doAction());
    movie.showFrame();
    return movie.build();
}

// trace(getProperty("mc", number))
void traceProperty(ActionBuilder& a, int32_t number) {
    // The target goes below the number because the action pops the number first. The trace then
    // takes the result, so each call leaves the stack as it found it.
    a.pushString("mc").pushInteger(number).op(fixture::kActGetProperty).trace();
}

// setProperty("mc", number, value)
void setProperty(ActionBuilder& a, int32_t number, int32_t value) {
    // Popped in reverse: value, number, target. The write leaves nothing on the stack, so writes
    // can be chained freely.
    a.pushString("mc").pushInteger(number).pushInteger(value).op(fixture::kActSetProperty);
}

// Starts the movie of the script in r; the display node of "mc", none when it did not start.
DisplayNode* startToClip(fixture::TraceRun& r, const ActionBuilder& script) {
    // A gtest ASSERT needs a void function, so a failed start is recorded with EXPECT and answered
    // with a null that callers must check. The node belongs to the player in r and is only usable
    // while r lives. Depth 1 is where clipMovie places the clip.
    bool started = r.start(clipMovie(script));
    EXPECT_TRUE(started) << "the movie starts";
    return started ? fixture::childAt(fixture::levelRoot(r.player), 1) : nullptr;
}

// Each call plays a new movie in a new player, so a property written by one script cannot reach
// the next one.
std::vector<std::string> run(const ActionBuilder& script) {
    fixture::TraceRun r;
    EXPECT_TRUE(r.start(clipMovie(script)));
    return r.lines;
}

// The empty texts in the table are what tracing undefined gives; the next test tells them apart
// from empty strings.
TEST(ClipPropertyTest, EachPropertyReadsFromTheInstanceAndItsTimeline) {
    struct Case {
        int32_t number;
        const char* want;
    } cases[] = {
        {kPropX, "1.5"},          {kPropY, "0"},          {kPropXScale, "100"},
        {kPropYScale, "100"},     {kPropCurrentFrame, "1"}, {kPropTotalFrames, "1"},
        {kPropAlpha, "100"},      {kPropVisible, "true"}, {kPropWidth, "100"},
        {kPropHeight, "50"},      {kPropRotation, "0"},   {kPropTarget, "/mc"},
        {kPropFramesLoaded, "1"}, {kPropName, "mc"},      {kPropDropTarget, ""},
        {kPropUrl, ""},           {kPropHighQuality, ""}, {kPropFocusRect, ""},
        {kPropSoundBufTime, ""},  {kPropQuality, "HIGH"},
    };
    ActionBuilder a;
    // One script reads all the properties in table order, so line i belongs to cases[i].
    for (const Case& c : cases) traceProperty(a, c.number);
    std::vector<std::string> lines = run(a);
    // Stops the test on a wrong count, before the loop could read past the end of the table.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], cases[i].want) << "property " << cases[i].number;
}

TEST(ClipPropertyTest, UnreadablePropertiesAreUndefined) {
    ActionBuilder a;
    // The last two, 22 and -1, are no property numbers at all, and read the same way as the five
    // properties without a value.
    for (int32_t n : std::initializer_list<int32_t>{kPropDropTarget, kPropUrl, kPropHighQuality,
                                                    kPropFocusRect, kPropSoundBufTime,
                      22, -1}) {
        a.pushString("mc").pushInteger(n).op(fixture::kActGetProperty).op(fixture::kActTypeOf).trace();
    }
    EXPECT_EQ(run(a), std::vector<std::string>(7, "undefined"));
}

TEST(ClipPropertyTest, WritesAreReadBack) {
    struct Case {
        int32_t number;
        const char* value;  // pushed as text: numbers are parsed by the write
        const char* want;
    } cases[] = {
        {kPropX, "10", "10"},          {kPropX, "2.5", "2.5"},        {kPropX, "-3", "-3"},      {kPropY, "7", "7"},
        {kPropXScale, "50", "50"},     {kPropYScale, "200", "200"},   {kPropAlpha, "50", "50"},
        {kPropAlpha, "0", "0"},        {kPropVisible, "0", "false"},  {kPropVisible, "1", "true"},
        {kPropWidth, "200", "200"},    {kPropHeight, "25", "25"},     {kPropName, "other", "other"},
        {kPropQuality, "low", "LOW"},  {kPropQuality, "Medium", "MEDIUM"},
        {kPropQuality, "best", "HIGH"}, {kPropQuality, "poor", "HIGH"},
        // Read-only properties, NaN and unparsable texts change nothing.
        {kPropCurrentFrame, "5", "1"}, {kPropTotalFrames, "9", "1"},  {kPropTarget, "/x", "/mc"},
        {kPropX, "abc", "1.5"},        {kPropWidth, "-10", "100"},    {kPropName, "", "mc"},
    };
    // A fresh movie for each case makes the refused writes checkable: after "abc" the position
    // still reads 1.5, the value it was placed with. A negative width is refused in the same way
    // and leaves 100.
    for (const Case& c : cases) {
        ActionBuilder a;
        a.pushString("mc").pushInteger(c.number).pushString(c.value).op(fixture::kActSetProperty);
        // _name renames the instance: read it through the clip itself.
        a.pushString(c.number == kPropName && *c.value ? c.value : "mc").pushInteger(c.number)
            .op(fixture::kActGetProperty).trace();
        std::vector<std::string> lines = run(a);
        ASSERT_EQ(lines.size(), 1u) << c.number << " " << c.value;
        EXPECT_EQ(lines[0], c.want) << "property " << c.number << " := " << c.value;
    }
}

TEST(ClipPropertyTest, ExtremeValuesAreWrittenAndReadWithoutFailing) {
    const int32_t extremes[] = {INT32_MAX, INT32_MIN, 0, -1, 1 << 30};
    for (int32_t number = 0; number < kClipPropertyCount; ++number) {
        ActionBuilder a;
        // The writes pile up in one script, so later values meet a clip already changed by earlier
        // ones. After each pair of writes every property is read, since a bad value in one may
        // only show in another, such as a scale in the width.
        for (int32_t v : extremes) {
            setProperty(a, number, v);
            a.pushString("mc").pushInteger(number).pushString("32767.9999").op(fixture::kActSetProperty);
            for (int32_t read = 0; read < kClipPropertyCount; ++read)
                a.pushString("mc").pushInteger(read).op(fixture::kActGetProperty).op(fixture::kActPop);
        }
        // This line is traced only if the script got through all the writes and reads, so it
        // stands for the whole run.
        a.pushString("done").trace();
        EXPECT_EQ(run(a), std::vector<std::string>{"done"}) << "property " << number;
    }
}

TEST(ClipPropertyTest, RotationTurnsTheMatrixAndKeepsTheScale) {
    ActionBuilder a;
    setProperty(a, kPropRotation, 90);
    fixture::TraceRun r;
    DisplayNode* mc = startToClip(r, a);
    ASSERT_NE(mc, nullptr);
    // The matrix terms are fixed point with 65536 as 1.0. At 90 degrees the cosine is 0 and the
    // sine 1, so a and d go to 0, b to 65536 and c to -65536. The margin of 16 allows for
    // rounding, about 0.0002.
    EXPECT_NEAR(mc->matrix.a, 0, 16);
    EXPECT_NEAR(mc->matrix.b, 65536, 16);
    EXPECT_NEAR(mc->matrix.c, -65536, 16);
    EXPECT_NEAR(mc->matrix.d, 0, 16);
    EXPECT_EQ(mc->matrix.tx, 30);
}

TEST(ClipPropertyTest, WritesStoreTwipsAndAlphaTerms) {
    ActionBuilder a;
    setProperty(a, kPropX, 10);
    setProperty(a, kPropAlpha, 50);
    fixture::TraceRun r;
    DisplayNode* mc = startToClip(r, a);
    ASSERT_NE(mc, nullptr);
    // 10 pixels are 200 twips, and 50 percent of a full multiplier of 256 is 128.
    EXPECT_EQ(mc->matrix.tx, 200);
    EXPECT_EQ(mc->cxform.aMul, 128);
    EXPECT_TRUE(mc->scriptOwned);
}

TEST(ClipPropertyTest, WritingTheCurrentScaleOnlyMarksTheClipScriptOwned) {
    ActionBuilder a;
    setProperty(a, kPropXScale, 100);
    fixture::TraceRun r;
    DisplayNode* mc = startToClip(r, a);
    ASSERT_NE(mc, nullptr);
    // Compared exactly, unlike the rotation: writing the scale the clip already has must not bring
    // in any rounding.
    EXPECT_EQ(mc->matrix.a, 65536);
    EXPECT_EQ(mc->matrix.b, 0);
    EXPECT_TRUE(mc->scriptOwned);
}

TEST(ClipPropertyTest, PropertiesByNameGoThroughThePrototypeEntries) {
    ActionBuilder a;
    // mc._x = 4; trace(mc._x); trace(mc._NAME); trace(mc._totalframes)
    a.getVariable("mc").pushString("_x").pushInteger(4).op(fixture::kActSetMember);
    a.getVariable("mc").pushString("_x").op(fixture::kActGetMember).trace();
    // Upper case on purpose: member names match whatever their case.
    a.getVariable("mc").pushString("_NAME").op(fixture::kActGetMember).trace();
    a.getVariable("mc").pushString("_totalframes").op(fixture::kActGetMember).trace();
    // A variable path ending in a property: mc._y via GetVariable.
    a.pushString("mc._y").pushInteger(3).op(fixture::kActSetVariable);
    a.getVariable("mc._y").trace();
    // The parentheses keep the commas of the list from being taken as separate macro arguments.
    EXPECT_EQ(run(a), (std::vector<std::string>{"4", "mc", "1", "3"}));
}

// clipMovie runs its script in the first frame, too early for a pointer that moves after the
// start, so this movie is built by hand with the script in frame 2.
TEST(ClipPropertyTest, PointerPositionIsInTheClipsOwnSpace) {
    ActionBuilder a;
    a.pushString("a").pushString("mc").pushInteger(kPropXMouse).op(fixture::kActGetProperty)
        .op(fixture::kActSetVariable);
    a.pushString("b").pushString("mc").pushInteger(kPropYMouse).op(fixture::kActGetProperty)
        .op(fixture::kActSetVariable);
    fixture::MovieBuilder m2;
    // Frame 1 is empty; frame 2 reads the pointer after it moved.
    fixture::MovieBuilder sprite;
    sprite.tag(fixture::kPlaceObject2, fixture::placeBody(1, 1, nullptr)).showFrame();
    m2.tag(fixture::kDefineShape, fixture::shapeBody(1, 0, 2000, 0, 1000));
    m2.tag(fixture::kDefineSprite, fixture::spriteBody(2, sprite));
    m2.tag(fixture::kPlaceObject2, fixture::placeBody(1, 2, "mc", 30, 0));
    m2.showFrame();
    // The copy begins with the actions that store both readings, so the traces added here find the
    // variables set.
    ActionBuilder t = a;
    t.getVariable("a").trace().getVariable("b").trace();
    m2.tag(fixture::kDoAction, t.doAction()).showFrame();
    fixture::TraceRun r;
    ASSERT_TRUE(r.start(m2.build()));
    // The start has played frame 1 only. The move has to be posted before the tick, which runs the
    // script of frame 2.
    postEvent(r.player, kEventMouseMove, 10, 20);
    r.tick();
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0], "8.5");  // 10 pixels minus the clip's 1.5
    EXPECT_EQ(r.lines[1], "20");
}

// The owner is the vector given as traceOwner. A null text is kept as an empty line, as a string
// cannot be built from null.
void collect(void* owner, const char* text) {
    static_cast<std::vector<std::string>*>(owner)->emplace_back(text ? text : "");
}

TEST(ClipPropertyTest, InstancesPlacedBeforeTheLevelHasItsClipAreFoundByName) {
    ActionBuilder a;
    traceProperty(a, kPropName);
    fixture::Bytes movie = clipMovie(a);
    HeadlessHost host;
    int32_t error = 0;
    SPlayer* player = createPlayer(movie.data(), int32_t(movie.size()), &host, &error);
    ASSERT_NE(player, nullptr);
    std::vector<std::string> lines;
    // The sink has to be in place between creating and starting the player, because the first
    // frame's script already traces during the start.
    player->script.traceSink = collect;
    player->script.traceOwner = &lines;
    startPlayer(player);
    destroyPlayer(player);
    EXPECT_EQ(lines, std::vector<std::string>{"mc"});
}

// A property has a small number and a separate name code, and clipPropertyNumber takes either. The
// two ranges do not meet: the codes listed start at 215, so 215 can only mean kPropX.
TEST(ClipPropertyTest, PropertyNumbersAndCodes) {
    struct Case {
        int32_t number;
        int32_t code;
    } cases[] = {
        {kPropX, 215},           {kPropY, 216},           {kPropXScale, 735},
        {kPropYScale, 736},      {kPropCurrentFrame, 1389}, {kPropTotalFrames, 1281},
        {kPropAlpha, 613},       {kPropVisible, 845},     {kPropWidth, 639},
        {kPropHeight, 728},      {kPropRotation, 975},    {kPropTarget, 742},
        {kPropFramesLoaded, 1350}, {kPropName, 512},      {kPropDropTarget, 1179},
        {kPropUrl, 434},         {kPropHighQuality, 0},   {kPropFocusRect, 0},
        {kPropSoundBufTime, 1396}, {kPropQuality, 872},   {kPropXMouse, 768},
        {kPropYMouse, 769},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clipPropertyCode(c.number), c.code) << c.number;
        EXPECT_EQ(clipPropertyNumber(c.number), c.number);
        // Two properties share the code 0, meaning they have none, so it cannot be turned back
        // into one number.
        if (c.code) {
            EXPECT_EQ(clipPropertyNumber(c.code), c.number) << c.code;
        }
    }
    // None of these three is a number or a code, and 100 falls in the gap between the two ranges.
    EXPECT_EQ(clipPropertyNumber(22), -1);
    EXPECT_EQ(clipPropertyNumber(-1), -1);
    EXPECT_EQ(clipPropertyNumber(100), -1);
}

}  // namespace
