// The player: one running movie, and the engine API the host surface calls.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/display_tree.h"
#include "engine/core/host_services.h"
#include "engine/core/input_state.h"
#include "engine/core/loaded_movie.h"
#include "engine/graphics/edit_text.h"
#include "engine/graphics/geometry.h"
#include "engine/graphics/raster_target.h"
#include "engine/script/script_context.h"
#include "engine/sound/device_music.h"
#include "engine/sound/sound_mixer.h"

struct LyricsOverlay;

// Edit-text input: the field that has the keyboard, if any.
struct TextInputState {
    DisplayNode* field = nullptr;
    bool hasKeyboard = false;
};

struct DragState {
    Point start;                    // mouse position when the drag began
    bool dragging = false;
    DisplayNode* node = nullptr;    // the instance dragged
    bool lockCentre = false;        // the clip's origin follows the pointer
    bool offsetKnown = false;       // offset holds the clip's distance from the pointer
    Point offset;                   // twips in the parent's space
};

struct CaretBlink {
    bool phase = false;
    int32_t ticks = 0;              // ticks counted since the last toggle
    int32_t ticksPer400 = 1;        // timer ticks in 400 ms
};

struct MouseState {
    int32_t x = -1;                 // -1: no mouse event has come yet
    int32_t y = -1;
    int32_t buttons = 0;
};

// Event kinds of postEvent.
enum : int32_t {
    kEventMouseDown = 1024,
    kEventMouseUp = 1280,
    kEventMouseMove = 1536,
    kEventKeyDown = 1792,
    kEventKeyUp = 2048,
    kEventTick = 2304,
    kEventDeviceSound = 2560,
};

// Load errors of a movie (its root timeline returns them from every step).
enum : int32_t {
    kMovieBadHeader = -1,           // wrong signature, or a declared length below 8
    kMovieNoMemory = -2,            // the movie buffer could not be allocated
};

constexpr int32_t kMaxImageLength = 64 * 1024 * 1024;  // largest movie image accepted

// One movie player. Only the destructors are virtual.
struct SPlayer {
    ScriptContext script;           // includes the five global clip-event handler lists
    LoadedMovie level0;             // head of the list of levels
    DisplayTree display;
    TextInputState textInput;
    RasterTarget raster;            // the frame buffer and the pending update rectangle
    uint16_t* fileInfo[4] = {};     // the strings of tag 203, owned (hostAlloc)
    SoundMixer mixer;
    uint8_t lastSoundFormat = 0;
    DeviceMusic deviceSound;
    bool autoQuality = false;       // adaptive anti-aliasing
    bool highQuality = true;        // anti-aliasing on
    int32_t ticksSinceSwitch = 1000;
    int32_t slowFrames = 0;
    int32_t fastFrames = 0;
    int32_t framesCounted = 0;
    uint8_t quality = kQualityHigh;
    bool stopped = false;           // events and ticks are ignored
    bool savedPlaying = false;      // level 0's playing flag saved by pause
    BoundsRect zoom;                // empty: the whole frame
    DragState drag;
    DisplayNode* focusedText = nullptr;
    EditTextList editTexts;         // every edit text field, and the input kept over a goto
    CaretBlink caret;
    int32_t scriptRunning = 0;      // interpreter runs in progress; kept by the interpreter
    bool started = false;           // header read and first frame shown
    bool timerRunning = false;
    int32_t nextFrameTime = 0;      // ms
    MouseState mouse;
    InputState input;               // keys, the tick's re-test, panning, focus, drop target
    BoundsRect frameBufferRect;     // (0, 0, width, height) of the attached frame buffer
    HostSurface* owner = nullptr;
    LyricsOverlay* lyrics = nullptr;
    std::string baseUrl;
    int32_t instanceCounter = 0;

    bool destroying = false;
    bool loadToLevel0 = false;      // the next load goes to level 0
    int32_t loadNesting = 0;        // movie loads in progress (a removal's unload actions
                                    // may ask for another load while one is made)

    SPlayer();
    virtual ~SPlayer();
    SPlayer(const SPlayer&) = delete;
    SPlayer& operator=(const SPlayer&) = delete;
};

// One chunk of movie data on its way into a movie.
struct MovieStream {
    const uint8_t* data = nullptr;
    int32_t length = 0;
    LoadedMovie* movie = nullptr;
    bool notifySize = false;        // report the size once the header is known
};

// Creates a player from a movie image (KWA, or KWC inflated first). None when the image is
// refused: error 3 for a wrong signature or a version of 6 or more, 0 otherwise.
SPlayer* createPlayer(const uint8_t* image, int32_t length, HostSurface* owner, int32_t* error);
int32_t attachFrameBuffer(SPlayer* player, int32_t width, int32_t height, int32_t stride,
                          int32_t depth, uint8_t* pixels);
int32_t startPlayer(SPlayer* player);
// The arguments are pointer-wide: kind 2560 passes the sound object in a.
int32_t postEvent(SPlayer* player, int32_t kind, intptr_t a, intptr_t b);
int32_t takeUpdateRect(SPlayer* player, int32_t* x, int32_t* y, int32_t* width, int32_t* height);
int32_t pausePlayer(SPlayer* player);
int32_t resumePlayer(SPlayer* player);
int32_t restartPlayer(SPlayer* player);
int32_t stopPlayer(SPlayer* player);
int32_t destroyPlayer(SPlayer* player);
int32_t setQuality(SPlayer* player, int32_t quality);
HostSurface* ownerOf(SPlayer* player);
// String selector 1, 3, 2 or 4 of the file information of a movie image (tag 203 as its first
// tag), as a new NUL-terminated UCS-2 string (free with hostFree); none when it is missing.
uint16_t* readFileInfo(const uint8_t* image, int32_t length, int32_t selector);

// Inflates a KWC image into a new KWA image; false when it is not one or is corrupt.
bool inflateImage(const uint8_t* image, int32_t length, HostSurface* owner, uint8_t** out,
                  int32_t* outLength);

// Feeds a chunk of data to its movie: header, buffer, tag scan, and for level 0 the start.
void pushData(SPlayer& player, MovieStream& stream);
// The level at depth n, made when missing; cleared unless keep is set.
LoadedMovie* getLevel(SPlayer& player, int32_t n, bool keep);
// Loads a whole movie image (KWA or KWC) into a level above 0 in place of what was there; no
// image, or one that is refused, leaves the level unloaded. True when the movie was taken.
bool loadLevelImage(SPlayer& player, int32_t level, const uint8_t* image, int32_t length,
                    const char* url = nullptr);
// Stops the timer and sounds and drops every level but 0, which is cleared.
void resetPlayer(SPlayer& player);
// Recomputes the movie-to-screen transform and marks everything for redraw.
void layoutView(SPlayer& player);
// Starts the host timer when the player has started and it is not running; the next frame
// is due now.
void restartTimer(SPlayer& player);
// The frame period in ms for a 16.16 frame rate (a rate of 0 plays one frame per second).
int32_t framePeriodFor(int32_t rate16_16);
