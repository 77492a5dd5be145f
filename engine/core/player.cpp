// The player's life: construction, creation from a movie image, levels, reset and destruction.
#include "engine/core/player.h"
#include "engine/core/timeline_links.h"

#include "engine/core/input.h"

#include <cstdlib>
#include <cstring>
#include <new>


// Builds a player from a complete movie image, keeps its list of levels and takes everything down
// again. createPlayer checks or inflates the image, wires the parts together, resets the new
// player and pushes the image into level 0 as a single chunk. Level 0 is embedded in the player
// and heads the list; the other levels are heap nodes that resetPlayer frees. The destructor and
// the replacing of level 0 share resetPlayer, and the destroying flag tells it not to prepare the
// player for another movie.
SPlayer::SPlayer() = default;

// Sets up the parts that need the player's address and its owner (for error reports).
static void constructParts(SPlayer& p) {
    bool ok = initInterpreter(p.script, &p);
    p.level0.root.player = &p;
    // The call stands left of && so that the display tree is set up even when the interpreter
    // failed; ok still ends up false if either did.
    ok = initDisplayTree(p.display, &p, rasterEdgeRecordSize(), rasterFillRecordSize()) && ok;
    initRasterTarget(p.raster, &p);
    connectDisplayTree(p.raster, p.display);
    connectEditText(p);
    initMixer(p.mixer);
    bindInterpreter(p.script, &p.started, &p.scriptRunning, &p.level0.root);
    registerLevel(p.display, p.level0);
    if (!ok) reportError(&p, kOutOfMemory, kErrorPlayer);
}

static void freeFileInfo(SPlayer& p) {
    for (uint16_t*& s : p.fileInfo) {
        hostFree(s);
        s = nullptr;
    }
}

SPlayer::~SPlayer() {
    if (timerRunning) stopFrameTimer(this);
    timerRunning = false;
    // Makes resetPlayer skip registering level 0 and laying out the view. The reset has to come
    // before the display tree is torn down, because clearing the levels works on that tree.
    destroying = true;
    resetPlayer(*this);
    baseUrl.clear();
    freeFileInfo(*this);
    stopDeviceMusic(*this);
    destroyMixer(mixer);
    resetDisplayTree(display);
    destroyRasterTarget(raster);
    clearMovieData(level0);
    destroyInterpreter(script);
}

HostSurface* ownerOf(SPlayer* player) { return player ? player->owner : nullptr; }

void layoutView(SPlayer& p) {
    // With anti-aliasing off the low mode is used while p.quality keeps the chosen setting, so
    // turning it on again brings that setting back.
    uint8_t mode = p.highQuality ? p.quality : uint8_t(kQualityLow);
    p.display.qualityMode = mode;
    setRasterQuality(p.raster, mode);
    BoundsRect area = p.zoom.xmin == kEmptyMarker ? p.level0.frameRect : p.zoom;
    // Before a frame buffer is attached the view is a 2000-pixel square.
    BoundsRect device = p.frameBufferRect.xmin == kEmptyMarker ? BoundsRect{0, 2000, 0, 2000}
                                                               : p.frameBufferRect;
    layout(p.display, area, device, p.highQuality, 0);
}

void resetPlayer(SPlayer& p) {
    // Stream channels are held by their timelines, which outlive the timer.
    for (Timeline* t = p.display.timelines; t; t = t->next) stopStreamSound(*t);
    if (p.timerRunning) {
        if (!p.destroying) stopFrameTimer(&p);
        p.timerRunning = false;
        for (Timeline* t = p.display.timelines; t; t = t->next) stopTimeline(p.mixer, t);
    }
    // The list is cut off level 0 before its nodes are cleared, so a walk from level 0 cannot
    // reach one that is being deleted.
    LoadedMovie* m = p.level0.nextLevel;
    p.level0.nextLevel = nullptr;
    while (m) {
        LoadedMovie* next = m->nextLevel;
        clearLevel(p.display, *m);
        unregisterTimeline(p.display, m->root);
        delete m;
        m = next;
    }
    clearLevel(p.display, p.level0);
    // The tree is emptied with its levels: the next movie's first SetBackgroundColor counts
    // again, and no edit text of the old one asks for device fonts.
    p.display.background = 0xFFFFFFFF;
    p.display.backgroundPriority = 0;
    p.display.deviceText = false;
    p.zoom = BoundsRect{};
    p.focusedText = nullptr;
    p.textInput = TextInputState{};
    p.drag = DragState{};
    resetInput(p);
    p.started = false;
    if (!p.destroying) {
        registerLevel(p.display, p.level0);
        layoutView(p);
    }
}

// Asking for level 0 without keep, once it has received a header byte, resets the whole player and
// so deletes the other levels too. A missing level is linked in right after level 0, so the list
// is not sorted: making 2 and then 5 gives 0, 5, 2. Null means out of memory.
LoadedMovie* getLevel(SPlayer& p, int32_t n, bool keep) {
    bool level0HasData = p.level0.headerCount > 0;
    if (n == 0 && level0HasData && !keep) {
        resetPlayer(p);
        level0HasData = false;
    }
    LoadedMovie* m = &p.level0;
    while (m && m->root.depth != n) m = m->nextLevel;
    if (!m) {
        m = new (std::nothrow) LoadedMovie;
        if (!m) {
            reportError(&p, kOutOfMemory, kErrorDisplay);
            return nullptr;
        }
        m->root.player = &p;
        m->nextLevel = p.level0.nextLevel;
        p.level0.nextLevel = m;
        registerLevel(p.display, *m);
        m->root.depth = n;
        return m;
    }
    if ((m != &p.level0 || level0HasData) && !keep) clearLevel(p.display, *m);
    return m;
}

SPlayer* createPlayer(const uint8_t* image, int32_t length, HostSurface* owner, int32_t* error) {
    if (error) *error = 0;
    if (!image || length <= 0) return nullptr;
    uint8_t* inflated = nullptr;
    const uint8_t* data = image;
    int32_t n = length;
    // Only version 5 is inflated; a KWC image of another version falls through to the signature
    // check and is refused with error 3.
    if (n >= 4 && std::memcmp(image, "KWC", 3) == 0 && image[3] == 5) {
        if (!inflateImage(image, length, owner, &inflated, &n)) return nullptr;
        data = inflated;
    }
    if (n < 4 || std::memcmp(data, "KWA", 3) != 0 || data[3] >= 6) {
        if (error) *error = 3;
        std::free(inflated);
        return nullptr;
    }
    if (n <= 28) {
        std::free(inflated);
        return nullptr;
    }
    SPlayer* p = new (std::nothrow) SPlayer;
    if (!p) {
        reportErrorTo(owner, kOutOfMemory, kErrorPlayer);
        std::free(inflated);
        return nullptr;
    }
    p->owner = owner;
    constructParts(*p);

    resetPlayer(*p);
    p->loadToLevel0 = true;
    if (LoadedMovie* level = getLevel(*p, 0, false)) {
        level->url = "file://";
        p->baseUrl = "file://";
        // The stream lives on this stack frame, so level->stream is cleared before it goes.
        // pushData copies the bytes into the movie's own buffer, which is why the inflated image
        // can be freed below.
        MovieStream stream{data, n, level, false};
        level->stream = &stream;
        pushData(*p, stream);
        level->stream = nullptr;
    }
    p->loadToLevel0 = false;
    std::free(inflated);
    return p;
}

int32_t destroyPlayer(SPlayer* player) {
    delete player;
    return 0;
}

// Out-of-range values are clamped, not refused. While highQuality is off the new value is stored
// but the view stays in low mode.
int32_t setQuality(SPlayer* player, int32_t quality) {
    if (!player) return 0;
    if (quality < kQualityLow) quality = kQualityLow;
    if (quality > kQualityHigh) quality = kQualityHigh;
    if (player->quality != quality) {
        player->quality = uint8_t(quality);
        layoutView(*player);
    }
    return 1;
}
