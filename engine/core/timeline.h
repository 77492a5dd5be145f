// Timelines: the frames of a movie root or a sprite instance, walked tag by tag.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/tag_reader.h"
#include "engine/graphics/geometry.h"

struct SPlayer;
struct LoadedMovie;
struct DisplayTree;
struct DisplayNode;
struct AsObject;
struct SoundChannel;

// Clip-event flags of a placement's clip actions.
enum : uint16_t {
    kClipLoad = 0x01,
    kClipEnterFrame = 0x02,
    kClipUnload = 0x04,
    kClipMouseMove = 0x08,
    kClipMouseDown = 0x10,
    kClipMouseUp = 0x20,
    kClipKeyDown = 0x40,
    kClipKeyUp = 0x80,
};

// Results of stepping a timeline.
enum : int32_t {
    kStepDone = 0,      // one tag handled
    kStepNotLoaded = 1, // the next tag is not complete yet
    kStepEnded = 2,     // the End tag was met by an earlier step
};

// An action block run for a clip event, with the timeline it runs for.
struct ClipHandler {
    const uint8_t* actions = nullptr;
    int32_t length = 0;
    struct Timeline* target = nullptr;  // none: the timeline that holds the handler
};

// The reader comes first: the timeline's tag stream and its cursor are one object.
struct Timeline {
    TagReader reader;
    LoadedMovie* movie = nullptr;   // whose dictionary it defines into and reads from
    Timeline* next = nullptr;       // next timeline registered with the display tree
    Timeline* previous = nullptr;   // the one before it, so that leaving the list takes one step
    SPlayer* player = nullptr;
    int32_t firstTag = 0;
    int32_t loadedLength = 0;       // bytes of the block that hold data
    bool ended = false;
    int32_t currentFrame = -1;
    bool seeking = false;           // frames are being replayed silently
    bool resync = false;            // the stream sound must resynchronise
    int32_t streamSync = 0;
    bool playing = true;
    bool loop = true;
    uint16_t clipEventFlags = 0;
    const uint8_t* clipActions = nullptr;
    int32_t clipActionsLength = 0;
    std::vector<ClipHandler> enterFrameHandlers;
    std::vector<ClipHandler> unloadHandlers;
    bool looped = false;
    int32_t frameCount = 0;
    int32_t error = 0;              // a negative load error of the movie
    int32_t depth = 0;              // of its instance; for a level, the level number
    const char* frameLabel = nullptr;  // inside the buffer, NUL-terminated inside its tag
    DisplayTree* tree = nullptr;
    DisplayNode* node = nullptr;
    bool registered = false;        // on the display tree's list of timelines
    bool leaving = false;           // about to be freed: its global handlers are dropped at once
    bool waitingForData = false;
    // A movie a script loaded shows its first frame for one more tick, so that the actions of
    // that frame run before the next frame is stepped.
    bool holdFirstFrame = false;
    bool endReached = false;
    uint8_t streamPlayback = 0;
    const uint8_t* streamHeader = nullptr;
    SoundChannel* streamChannel = nullptr;
    int32_t blocksScanned = 0;
    int32_t scanPosition = 0;
    PackedRgba background = 0;
    AsObject* scriptObject = nullptr;
};

// Points the timeline at a tag block of which loaded bytes hold data; current frame -1.
void initTimeline(Timeline& t, const uint8_t* block, int32_t firstTag, int32_t loaded);

// Opens and handles one tag: kStepDone, kStepNotLoaded, kStepEnded, or the movie's error.
int32_t stepTag(Timeline& t);
// Steps while the result is kStepDone and the current frame is below frame.
int32_t runToFrame(Timeline& t, int32_t frame);
// Shows frame (forward by running tags; with seek, passed frames run no actions or sounds,
// and a frame before the current one is rebuilt from the first frame).
int32_t gotoFrame(Timeline& t, int32_t frame, bool seek);
// One tick's frame step: enter-frame handlers, then the next frame, looping at the end.
void advance(Timeline& t);
// Advances every registered timeline, most recently registered first; instances removed on
// the way are released once all have advanced.
void advanceAll(DisplayTree& tree);
void play(Timeline& t);
void stop(Timeline& t);
void gotoAndStop(Timeline& t, int32_t frame);
// Back to the first tag with every instance below the timeline's node removed, then frame 0.
void rewind(Timeline& t);
// The index of the frame labelled name (any ASCII letter case), or -1.
int32_t findLabel(Timeline& t, const char* name);

// Shows the first frame of a level, placing its root instance first; true when frame 0 is
// on show.
bool showFirstFrame(LoadedMovie& movie);
