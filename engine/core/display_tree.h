// The display list: every instance on stage as a tree of nodes ordered by depth.
#pragma once

#include <cstdint>

#include "engine/core/dictionary.h"
#include "engine/core/record_pool.h"
#include "engine/graphics/geometry.h"

struct SPlayer;
struct LoadedMovie;
struct Timeline;
struct AsObject;
struct EditTextField;
struct RasterCache;
struct DisplayTree;

constexpr uint16_t kScriptDepth = 16384;     // depths from here on belong to scripts
constexpr uint16_t kAttachDepth = 24576;     // a shape placed here gets a timeline
constexpr int kMaxNesting = 64;              // deepest chain of nested instances
constexpr int kMaxDirty = 4;
constexpr int kNodesPerBlock = 32;
// Placements past this many instances fail as when memory runs out: sprites that each show
// several instances of the one before would otherwise multiply without end.
constexpr int kMaxNodes = 65536;
constexpr int kEdgesPerBlock = 600;
constexpr int kFillsPerBlock = 64;

enum ButtonState : uint8_t {
    kButtonNone = 0,
    kButtonIdle = 1,
    kButtonOver = 2,
    kButtonDown = 3,
    kButtonOutDown = 4,
};

struct DisplayNode {
    DisplayTree* tree = nullptr;
    DisplayNode* parent = nullptr;
    DisplayNode* next = nullptr;        // next sibling, ascending depth
    DisplayNode* firstChild = nullptr;
    DisplayNode* lastChild = nullptr;   // the deepest child, so that rising depths append at
                                        // once; none may also mean "unknown" (walk instead)
    CharacterDef* character = nullptr;
    uint16_t depth = 0;
    uint16_t ratio = 0;
    char* name = nullptr;               // heap copy (std::malloc), or none
    Timeline* timeline = nullptr;       // own timeline, or the parent's for other kinds
    FixedMatrix matrix;
    ColorXform cxform;
    BoundsRect drawnBounds;             // device units
    uint8_t scriptOwned = 0;
    uint8_t buttonState = kButtonNone;
    uint8_t drawn = 0;
    uint8_t dirty = 0;
    uint8_t visible = 1;
    uint16_t clipDepth = 0;             // a mask: clips the following siblings up to this depth
    BoundsRect dragConstraint;
    RasterCache* rasterCache = nullptr; // built by the graphics side, freed through the hooks
    EditTextField* editText = nullptr;
    bool ownsTimeline = false;          // the timeline was made for this node
    // A movie loaded into this clip: its root timeline is the node's timeline (owned as
    // above), and the movie goes with the node.
    LoadedMovie* loadedMovie = nullptr;
    FixedMatrix world;                  // world transform of the last update pass
    // A removed node is off the tree (its parent no longer lists it) until the outermost walk
    // ends and its unload actions have run; then it is freed.
    DisplayNode* pendingNext = nullptr;
    bool removed = false;
    bool awaitingUnload = false;
    bool characterReleased = false;     // its use of character was given back
};

// What a placement passes. Flag bits follow the PlaceObject2 flags byte.
enum : uint16_t {
    kPlaceMove = 0x01,
    kPlaceCharacter = 0x02,
    kPlaceMatrix = 0x04,
    kPlaceCxform = 0x08,
    kPlaceRatio = 0x10,
    kPlaceName = 0x20,
    kPlaceClipDepth = 0x40,
    kPlaceClipActions = 0x80,
};

struct PlaceInfo {
    FixedMatrix matrix;
    ColorXform cxform;
    uint16_t flags = 0;
    CharacterDef* character = nullptr;
    uint16_t depth = 0;
    uint16_t ratio = 0;
    uint16_t clipDepth = 0;
    uint8_t scriptOwned = 0;
    const char* name = nullptr;         // NUL-terminated
    const uint8_t* clipActions = nullptr;
    int32_t clipActionsLength = 0;
};

struct DirtyList {
    BoundsRect rects[kMaxDirty];
    int64_t areas[kMaxDirty] = {};
    int32_t count = 0;
    BoundsRect unionRect;               // of everything dirty since the last render
};

struct TrackedButton {
    DisplayNode* node = nullptr;
    uint8_t state = kButtonNone;
    DisplayNode* parent = nullptr;      // identity kept across a rebuild
    CharacterDef* character = nullptr;
    uint16_t depth = 0;
    uint16_t ratio = 0;
    BoundsRect focusRect;
    bool showFocus = false;
};

struct RebuildState {
    DisplayNode* node = nullptr;        // the instance being rebuilt
    DisplayNode* oldChildren = nullptr;
    AsObject* keptObject = nullptr;
};

// How the tree reaches the drawing and text code. Every hook may be none.
struct DisplayHooks {
    void* context = nullptr;
    void (*freeRasterCache)(void* context, DisplayNode& node) = nullptr;
    // A node is drawn anew (its place, colours or ratio may have changed): what the graphics
    // side built for it is out of date, though a new build may take its records again. Without
    // it, freeRasterCache is called.
    void (*staleRasterCache)(void* context, DisplayNode& node) = nullptr;
    // Builds the field of an edit-text instance; takeText asks for its initial text at once.
    bool (*createEditText)(void* context, DisplayNode& node, bool takeText) = nullptr;
    void (*freeEditText)(void* context, DisplayNode& node) = nullptr;
    // A rebuild merged the children of owner: its edit texts take their variables' values.
    void (*rebuiltChildren)(void* context, DisplayNode& owner) = nullptr;
    // The exact outline test of a drawn character at a device point; without it, bounds decide.
    bool (*hitCharacter)(void* context, const DisplayNode& node, const CharacterDef& character,
                         const FixedMatrix& world, Point device) = nullptr;
    // Called when a node goes, so that whoever refers to it lets go.
    void (*forgetNode)(void* context, DisplayNode& node) = nullptr;
};

// The drawing side of a render: one call per region, object by object in depth order.
struct RenderSink {
    void* context = nullptr;
    void (*beginRegion)(void* context, const BoundsRect& pixels) = nullptr;
    void (*fillBackground)(void* context, const BoundsRect& pixels, PackedRgba colour) = nullptr;
    // clipLayer: the innermost open mask layer, 0 when none.
    void (*drawNode)(void* context, DisplayNode& node, const FixedMatrix& world,
                     const ColorXform& cx, int32_t clipLayer) = nullptr;
    // Opens a mask layer from the node's shape and answers its number (above 0).
    int32_t (*openClip)(void* context, DisplayNode& mask, const FixedMatrix& world,
                        int32_t outerLayer) = nullptr;
    void (*closeClip)(void* context, int32_t layer) = nullptr;
    void (*drawFrame)(void* context, const BoundsRect& device, int32_t width,
                      PackedRgba colour) = nullptr;
    void (*flushRegion)(void* context) = nullptr;
};

struct DisplayTree {
    SPlayer* player = nullptr;
    FixedMatrix view;                   // movie twips to device units
    DisplayNode root;
    PackedRgba background = 0xFFFFFFFF;
    int32_t backgroundPriority = 0;
    int32_t editTextLayouts = 0;
    uint8_t qualityMode = 0;            // 0 none, 1 2x, 2 4x supersampling
    bool deviceText = false;            // an edit text without outlines was defined
    bool changed = false;               // the tree needs an update pass
    bool frameBufferAttached = true;    // cleared while the frame buffer was refused
    BoundsRect visibleArea;             // device units
    BoundsRect lastUpdated;             // pixels changed by the last render
    DirtyList dirty;
    RebuildState rebuild;
    Timeline* timelines = nullptr;      // registered timelines, most recent first
    TrackedButton tracked;
    int32_t instanceCounter = 0;        // names "instance1", "instance2", ...
    RecordPool nodePool;
    RecordPool edgePool;
    RecordPool fillPool;
    DisplayHooks hooks;
    RenderSink sink;

    // Removals whose unload actions must run before their timelines go.
    int32_t walkDepth = 0;
    DisplayNode* pendingRelease = nullptr;
    int32_t awaitingUnload = 0;         // nodes on that list whose unload actions must run

    DisplayTree();
    ~DisplayTree();
    DisplayTree(const DisplayTree&) = delete;
    DisplayTree& operator=(const DisplayTree&) = delete;
};

// Sets up the pools (recordSizes of the raster records come from the graphics side; 0 keeps
// the defaults) and the visible area before a frame buffer exists.
bool initDisplayTree(DisplayTree& tree, SPlayer* player, int32_t edgeRecordSize = 0,
                     int32_t fillRecordSize = 0);
// Removes every instance and forgets the timelines, background and dirty state.
void resetDisplayTree(DisplayTree& tree);

DisplayNode* placeNode(DisplayNode& parent, const PlaceInfo& info);
void modifyNode(DisplayNode& parent, const PlaceInfo& info);
void removeAtDepth(DisplayNode& parent, uint16_t depth);
void removeNode(DisplayNode& node);
// The child at exactly depth, or none.
DisplayNode* childAtDepth(const DisplayNode& parent, uint16_t depth);
void markDirty(DisplayNode& node);

void beginRebuild(DisplayNode& node);
void endRebuild(DisplayTree& tree);

void registerTimeline(DisplayTree& tree, Timeline& t);
void unregisterTimeline(DisplayTree& tree, Timeline& t);
// A level's root timeline joins the list of timelines.
void registerLevel(DisplayTree& tree, LoadedMovie& movie);
// Removes the level's instances and clears its dictionary, export table and data.
void clearLevel(DisplayTree& tree, LoadedMovie& movie);

bool offerBackground(DisplayTree& tree, PackedRgba colour, int32_t priority);
void addDirty(DisplayTree& tree, BoundsRect rect);
void markAllDirty(DisplayTree& tree);
void update(DisplayTree& tree);
// Renders the dirty rectangles; answers the pixels changed (empty when none).
BoundsRect render(DisplayTree& tree);
// The view transform for area (twips) shown in deviceRect (pixels); everything becomes dirty.
void layout(DisplayTree& tree, const BoundsRect& area, const BoundsRect& deviceRect,
            bool highQuality, int32_t mode);
// The topmost hit button or selectable edit text at a point in pixels, or none.
DisplayNode* hitTest(DisplayTree& tree, Point pixel);
// The topmost visible instance of any kind whose outline holds a point in pixels, or none.
DisplayNode* outlineHitTest(DisplayTree& tree, Point pixel);

// Brackets a walk of the tree (a frame step, a removal, a rebuild): removals made inside run
// their unload actions and release their timelines once the outermost walk ends.
void beginWalk(DisplayTree& tree);
void endWalk(DisplayTree& tree);
// Runs what the ended walks left: unload actions, then the release of removed timelines.
void releasePending(DisplayTree& tree);
// Frees every removed node at once, without running unload actions.
void freePending(DisplayTree& tree);
