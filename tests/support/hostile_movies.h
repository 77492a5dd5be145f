// Movies whose scripts make the player do a great deal within one frame: endless loops, big
// records, clips copied and removed by the thousand, frame calls, gotos and label searches
// over long timelines. The tests check that each ends within the run's budget; the hostile
// benchmark measures what one frame of each costs.
#pragma once

#include <cstdint>

#include "tests/support/action_builder.h"

namespace fixture {

// trace(text).
ActionBuilder traceText(const char* text);
// counter = counter + 1, as a typed add (an undefined counter starts at 0).
ActionBuilder& countIn(ActionBuilder& a, const char* counter);
// for (i = first; i < end; ++i) body, with i in the variable "i"; then trace("done").
ActionBuilder countedLoop(int32_t first, int32_t end, void (*body)(ActionBuilder&));

// A movie with the sprite "mc" (one empty frame, id 1) at depth 1, the tags of extra, then one
// frame running script.
Bytes stageWithSprite(const ActionBuilder& script, const Bytes& extra = {});

// Frame 0 runs bad; frame 1 traces "played on" and stops.
Bytes badFirstFrame(const ActionBuilder& bad);

// A first frame whose script loops for ever over a ConstantPool of count empty strings.
Bytes constantPoolLoop(int count = 32000);
// A first frame whose script pushes count values and hands them all to one call (CallFunction
// of an unknown name, or FSCommand2), for ever.
Bytes bigCallLoop(uint8_t callCode, int count = 30000);
// copies duplicates of "mc" under one name at depths 2, 3, 4, ...
Bytes risingCopies(int copies = 40000);
// "u" (with an unload action tracing "unload") is removed, then "mc" is copied and the copy
// removed rounds times.
Bytes copyAndRemoveWhileUnloading(int rounds = 30000);

constexpr int kLongMovieFrames = 10000;
// Frame 0 runs first, frame 1 runs second; then empty frames up to frameCount, the last one
// running last when given.
Bytes longMovie(const ActionBuilder& first, const ActionBuilder& second,
                const ActionBuilder* last = nullptr, int frameCount = kLongMovieFrames);
// Frame 0 calls the last frame of a long movie for ever; the last frame counts "calls".
Bytes callLastFrameLoop();
// Frame 0 searches a missing label for ever, counting "searches".
Bytes missingLabelLoop();
// Frame 0 places placements instances; frame 1 loops for ever over what loop writes, counting
// "rounds"; then empty frames up to kLongMovieFrames.
Bytes gotoLoop(void (*loop)(ActionBuilder&), int placements = 2000);
// Frame 0 places placements instances; the actions of frames 0 and 1 go to each other,
// counting "gotos".
Bytes gotoPingPong(int placements = 1000);
// Frame 0 places a sprite with an unload action (counting "_root.unloads"), frame 1 removes
// it; the frames go to each other.
Bytes placeAndRemoveLoop();

}  // namespace fixture
