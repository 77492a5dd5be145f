// Frame actions on the timeline running the script: stop, play, goto by number and label,
// waiting for frames.
#include <gtest/gtest.h>

#include "tests/script/interpreter_harness.h"

using fixture::ActionBuilder;
using namespace fixture;
using namespace scripttest;

namespace {

// Traces the current frame (1-based) of the timeline running the script.
ActionBuilder& traceCurrentFrame(ActionBuilder& a) {
    return a.pushString("").pushInteger(4).op(kActGetProperty).trace();
}

// A movie of count frames; frame i (0-based) runs frames[i] when given, and the third frame
// carries the label "third".
Bytes labelledMovie(const std::vector<ActionBuilder>& frames, int count) {
    MovieBuilder movie;
    for (int i = 0; i < count; ++i) {
        if (i == 2) movie.tag(kFrameLabel, Writer().string("third").take());
        if (i < int(frames.size())) movie.tag(kDoAction, frames[size_t(i)].doAction());
        movie.showFrame();
    }
    return movie.build();
}

}  // namespace

TEST(ActionsTimeline, StopKeepsTheTimelineOnItsFrame) {
    ActionBuilder first;
    first.op(kActStop);
    ActionBuilder second;
    second.pushString("second frame").trace();
    TracedPlayer p(labelledMovie({first, second}, 3));
    p.tick(3);
    EXPECT_TRUE(p.lines.empty());
}

TEST(ActionsTimeline, GotoFrame2WithATextNumberOrALabel) {
    // Only forward or to the same frame: going back would show (and run) this frame again.
    ActionBuilder first;
    first.pushString("3").gotoFrame2(false);
    traceCurrentFrame(first);
    first.pushString("THIRD").gotoFrame2(false);  // labels match in any case
    traceCurrentFrame(first);
    first.pushString("nolabel").gotoFrame2(false);
    traceCurrentFrame(first);
    first.pushInteger(2).gotoFrame2(false, 2);  // scene bias
    traceCurrentFrame(first);
    TracedPlayer p(labelledMovie({first}, 5));
    EXPECT_EQ(p.lines, (Lines{"3", "3", "3", "4"}));
}

TEST(ActionsTimeline, GotoFrameAndLabelMoveWithoutPlayingTheFramesBetween) {
    ActionBuilder first;
    first.gotoFrame(3);
    traceCurrentFrame(first);
    first.gotoLabel("third");
    traceCurrentFrame(first);
    first.op(kActStop);
    ActionBuilder second;
    second.pushString("second ran").trace();
    TracedPlayer p(labelledMovie({first, second}, 4));
    EXPECT_EQ(p.lines, (Lines{"4", "3"}));
}

TEST(ActionsTimeline, NextAndPreviousFrame) {
    ActionBuilder first;
    first.op(kActNextFrame);
    traceCurrentFrame(first);
    first.op(kActNextFrame).op(kActPrevFrame);
    traceCurrentFrame(first);
    first.op(kActStop);
    TracedPlayer p(labelledMovie({first}, 3));
    EXPECT_EQ(p.lines, (Lines{"2", "2"}));
}

TEST(ActionsTimeline, WaitForFrameSkipsWhenTheFrameIsNotLoaded) {
    ActionBuilder first;
    first.waitForFrame(2, 1).pushString("loaded").trace();
    first.waitForFrame(100, 2).pushString("skipped").trace().pushString("after").trace();
    first.pushInteger(100).waitForFrame2(2).pushString("skipped too").trace();
    TracedPlayer p(labelledMovie({first}, 3));
    EXPECT_EQ(p.lines, (Lines{"loaded", "after"}));
}

TEST(ActionsTimeline, CallOfALabelledFrame) {
    ActionBuilder first;
    first.pushString("third").op(kActCall).op(kActStop);
    ActionBuilder third;
    third.pushString("in third").trace();
    TracedPlayer p(labelledMovie({first, ActionBuilder(), third}, 3));
    EXPECT_EQ(p.lines, (Lines{"in third"}));
}

TEST(ActionsTimeline, FrameNumbersAtTheEndsOfTheIntegerRange) {
    ActionBuilder first;
    first.pushInteger(INT32_MIN).gotoFrame2(false);  // before the first frame: the first
    traceCurrentFrame(first);
    first.pushInteger(INT32_MIN).op(kActCall);
    first.pushString("-2147483648").op(kActCall);
    first.pushString("-2147483648").waitForFrame2(1).pushString("not skipped").trace();
    first.pushInteger(INT32_MAX).gotoFrame2(false, 0xFFFF);  // past the last frame
    first.pushString("goes on").trace();
    TracedPlayer p(labelledMovie({first}, 5));
    EXPECT_EQ(p.lines, (Lines{"1", "not skipped", "goes on"}));
}
