// Movies that make one frame do a great deal of work, built tag by tag.
#include "tests/support/hostile_movies.h"

#include <string>
#include <vector>

#include "engine/core/timeline.h"
#include "tests/support/place_builder.h"

namespace fixture {

namespace {

// A first frame that places placements instances of one shape.
MovieBuilder withPlacements(int placements) {
    // The movie is returned without a showFrame, so that callers can still add actions to the
    // frame with the placements. Each instance needs its own depth, and depths are 16 bits wide,
    // so placements must not exceed 65535.
    MovieBuilder movie;
    movie.tag(kDefineShape, shapeBody(1, {0, 100, 0, 100}));
    for (int depth = 1; depth <= placements; ++depth)
        movie.tag(kPlaceObject2, placeObject2(Place(uint16_t(depth)).id(1)));
    return movie;
}

}  // namespace

ActionBuilder traceText(const char* text) {
    ActionBuilder a;
    a.pushString(text).trace();
    return a;
}

ActionBuilder& countIn(ActionBuilder& a, const char* counter) {
    // The name is pushed first and stays under the sum until SetVariable takes both.
    a.pushString(counter).getVariable(counter).pushInteger(1).op(kActAdd2);
    return a.op(kActSetVariable);
}

// The test comes after the body, so the body runs at least once, even when first is not below end.
// A body must leave the stack as it found it and must not define the label "top" again.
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

Bytes stageWithSprite(const ActionBuilder& script, const Bytes& extra) {
    MovieBuilder one;
    one.showFrame();
    MovieBuilder movie;
    movie.tag(kDefineSprite, spriteBody(1, one));
    movie.tag(kPlaceObject2, placeObject2(Place(1).id(1).name("mc")));
    // The extra tags come before the script's tag and share its frame, so the script can name what
    // they place.
    if (!extra.empty()) movie.raw(extra);
    movie.tag(kDoAction, script.doAction()).showFrame();
    return movie.build();
}

Bytes badFirstFrame(const ActionBuilder& bad) {
    ActionBuilder second;
    // The trace shows that playback got past frame 0, and the stop keeps the movie from looping
    // back to the bad script.
    second.pushString("played on").trace().op(kActStop);
    return movieWithActions({bad, second});
}

Bytes constantPoolLoop(int count) {
    ActionBuilder bad;
    // The label stands before the pool, so each pass goes through the whole record again.
    bad.label("top").constantPool(std::vector<std::string>(size_t(count), "")).jump("top");
    return badFirstFrame(bad);
}

Bytes bigCallLoop(uint8_t callCode, int count) {
    ActionBuilder push;
    // An undefined value is a type byte without data, so count bytes push count values. The
    // record's length field is 16 bits, which limits count to 65535.
    push.action(kActPush, Bytes(size_t(count), kPushUndefined));
    ActionBuilder bad;
    bad.label("top").raw(push.bytes()).pushInteger(count);
    if (callCode == kActCallFunction) bad.pushString("f");
    // The pop drops the call's result, so that the stack does not grow from pass to pass.
    bad.op(callCode).op(kActPop).jump("top");
    return badFirstFrame(bad);
}

Bytes risingCopies(int copies) {
    // The loop variable doubles as the depth. It starts at 2 because "mc" holds depth 1, and 40000
    // copies run it up to 40001.
    return stageWithSprite(countedLoop(2, 2 + copies, [](ActionBuilder& a) {
        a.pushString("mc").pushString("c").getVariable("i").op(kActCloneSprite);
    }));
}

Bytes copyAndRemoveWhileUnloading(int rounds) {
    Bytes unload = clipActions({{kClipUnload, traceText("unload").doAction()}});
    Bytes extra =
        tagRecord(kPlaceObject2, placeObject2(Place(2).id(1).name("u").clipActions(unload)));
    ActionBuilder script;
    script.pushString("u").op(kActRemoveSprite);
    // The loop is built apart and spliced in as bytes, which works because branch offsets are
    // relative. Each round reuses one name and one depth, so the copy must be removed before the
    // next round.
    script.raw(countedLoop(0, rounds, [](ActionBuilder& a) {
        a.pushString("mc").pushString("c").pushInteger(5).op(kActCloneSprite);
        a.pushString("c").op(kActRemoveSprite);
    }).bytes());
    return stageWithSprite(script, extra);
}

Bytes longMovie(const ActionBuilder& first, const ActionBuilder& second, const ActionBuilder* last,
                int frameCount) {
    MovieBuilder movie;
    movie.tag(kDoAction, first.doAction()).showFrame();
    movie.tag(kDoAction, second.doAction()).showFrame();
    // Frames 0 and 1 are written above and the last one below, so 10000 frames need 9997 here. A
    // frameCount under 3 still gives three frames.
    for (int i = 2; i < frameCount - 1; ++i) movie.showFrame();
    if (last) movie.tag(kDoAction, last->doAction());
    movie.showFrame();
    return movie.build();
}

namespace {

// Stopping in frame 1 keeps playback from reaching the last frame, so "calls" there rises only
// through the calls from frame 0.
ActionBuilder stopHere() {
    ActionBuilder a;
    a.pushString("played on").trace().op(kActStop);
    return a;
}

}  // namespace

Bytes callLastFrameLoop() {
    ActionBuilder first;
    // Call counts frames from 1, so the frame count itself names the last frame; gotoFrame counts
    // from 0.
    first.label("top").pushInteger(kLongMovieFrames).op(kActCall).jump("top");
    ActionBuilder last;
    countIn(last, "calls");
    return longMovie(first, stopHere(), &last);
}

Bytes missingLabelLoop() {
    ActionBuilder first;
    first.label("top");
    countIn(first, "searches");
    first.gotoLabel("nowhere").jump("top");
    return longMovie(first, stopHere());
}

Bytes gotoLoop(void (*loop)(ActionBuilder&), int placements) {
    ActionBuilder second;
    second.label("top");
    countIn(second, "rounds");
    loop(second);
    second.jump("top");
    MovieBuilder movie = withPlacements(placements);
    movie.tag(kDoAction, ActionBuilder().doAction()).showFrame();
    movie.tag(kDoAction, second.doAction()).showFrame();
    // Two frames exist already, so the loop starts at 2 to end at exactly kLongMovieFrames.
    for (int i = 2; i < kLongMovieFrames; ++i) movie.showFrame();
    return movie.build();
}

Bytes gotoPingPong(int placements) {
    MovieBuilder movie = withPlacements(placements);
    ActionBuilder toSecond, toFirst;
    countIn(toSecond, "gotos").gotoFrame(1);
    countIn(toFirst, "gotos").gotoFrame(0);
    movie.tag(kDoAction, toSecond.doAction()).showFrame();
    movie.tag(kDoAction, toFirst.doAction()).showFrame();
    return movie.build();
}

Bytes placeAndRemoveLoop() {
    MovieBuilder inner;
    inner.showFrame();
    ActionBuilder unload;
    // An unload action runs in the scope of its own clip, so the counter is addressed through
    // _root to outlive the sprite.
    countIn(unload, "_root.unloads");
    Bytes actions = clipActions({{kClipUnload, unload.doAction()}});
    MovieBuilder movie;
    movie.tag(kDefineSprite, spriteBody(1, inner));
    movie.tag(kPlaceObject2, placeObject2(Place(1).id(1).clipActions(actions)));
    movie.tag(kDoAction, ActionBuilder().gotoFrame(1).doAction()).showFrame();
    movie.tag(kRemoveObject2, removeObject2(1));
    movie.tag(kDoAction, ActionBuilder().gotoFrame(0).doAction()).showFrame();
    return movie.build();
}

}  // namespace fixture
