// The timelines' and display list's calls into the player, the interpreter and the sound code.
#include "engine/core/timeline_links.h"

#include <new>

#include "engine/core/display_tree.h"
#include "engine/core/host_services.h"
#include "engine/core/input.h"
#include "engine/core/loaded_movie.h"
#include "engine/core/lyrics.h"
#include "engine/core/player.h"
#include "engine/core/timeline.h"
#include "engine/script/action_queue.h"
#include "engine/script/clip.h"
#include "engine/script/script_context.h"
#include "engine/sound/device_music.h"
#include "engine/sound/sound_mixer.h"
#include "engine/sound/sound_stream.h"

// Hands requests from timelines and display nodes on to the player and, through it, to the script
// interpreter and the sound code. Most calls go through the timeline's player and do nothing when
// it is null, so callers need no check of their own. Actions are queued by one call and run by
// another, and a timeline's pending entries can be dropped in between. Memory is allocated for two
// things: the lyrics overlay, which the movie owns while the player may also point at it, and the
// file strings, which the player holds.
void reportOutOfMemory(SPlayer* player, int32_t code) {
    if (player) reportError(player, kOutOfMemory, code);
}

void reportOutOfMemory(Timeline& t, int32_t code) { reportOutOfMemory(t.player, code); }

void noteSoundFormat(Timeline& t, uint8_t format) {
    if (t.player) t.player->lastSoundFormat = format;
}

// Lengths of zero or less are turned away before the cast to uint32_t, which would make 4294967295
// of -1.
void queueTimelineActions(Timeline& target, const uint8_t* actions, int32_t length) {
    if (!target.player || !actions || length <= 0) return;
    queueActions(target.player->script, target, actions, uint32_t(length));
}

// With no player there is nothing to run, which counts as success; otherwise only a result of 1
// from the interpreter does.
bool runQueuedActions(SPlayer* player) {
    if (!player) return true;
    return runActions(player->script) == 1;
}

void forgetTimelineActions(Timeline& t) {
    if (t.player) forgetTimeline(t.player->script, t);
}

void forgetLeavingClipHandlers(SPlayer* player) {
    if (player) removeLeavingClipEventHandlers(player->script);
}

// The event must equal one of the five constants; with any other value no handler is added. The
// timeline is registered with the handler, so that its handlers can be dropped together later.
void addGlobalClipHandler(Timeline& t, uint16_t event, const uint8_t* actions, int32_t length) {
    if (!t.player) return;
    ClipEvent which;
    switch (event) {
    case kClipMouseMove: which = ClipEvent::mouseMove; break;
    case kClipMouseDown: which = ClipEvent::mouseDown; break;
    case kClipMouseUp: which = ClipEvent::mouseUp; break;
    case kClipKeyDown: which = ClipEvent::keyDown; break;
    case kClipKeyUp: which = ClipEvent::keyUp; break;
    default: return;
    }
    addClipEventHandler(t.player->script, which, actions, uint32_t(length), &t);
}

void createClipObject(Timeline& t, DisplayNode& node) {
    if (t.player) createTimelineClip(t.player->script, t, node);
}

void releaseClipObject(Timeline& t, DisplayNode& node) {
    if (t.player) releaseTimelineClip(t.player->script, t, node);
}

void detachLevelClip(Timeline& t, DisplayNode& node) {
    detachTimelineClip(t, node);
}

void startTimelineSound(Timeline& t, CharacterDef& sound, const SoundInfo& info) {
    if (t.player) startEventSound(*t.player, &t, &sound, info);
}

// The deviceSound fields are read only once the kind is known to match.
void playDeviceSoundCharacter(Timeline& t, CharacterDef& sound) {
    if (!t.player || sound.kind != kDeviceSoundKind) return;
    playDeviceMusic(*t.player, sound, sound.body, sound.deviceSound.length,
                    (sound.deviceSound.flags & 1) != 0);
}

void loadLyricsTag(Timeline& t, const uint8_t* body, int32_t length) {
    if (!t.player || !t.movie) return;
    LoadedMovie& movie = *t.movie;
    // The overlay is made by the movie's first lyrics tag and reused by later ones.
    if (!movie.lyrics) {
        movie.lyrics = new (std::nothrow) LyricsOverlay();
        if (!movie.lyrics) {
            reportOutOfMemory(t, kOutOfMemoryLyrics);
            return;
        }
    }
    // A failed load frees the whole overlay, including what an earlier tag put there; the next tag
    // starts with a new one.
    if (!loadLyrics(*movie.lyrics, *t.player, body, length)) releaseLyrics(movie, t.player);
}

void releaseLyrics(LoadedMovie& movie, SPlayer* player) {
    if (!movie.lyrics) return;
    if (player) {
        // The overlay must still exist while it is cleared, so this comes before the delete. The
        // player's pointer is reset only if it shows this overlay, since it may show another
        // movie's.
        clearLyrics(*movie.lyrics, *player);
        if (player->lyrics == movie.lyrics) player->lyrics = nullptr;
    }
    delete movie.lyrics;
    movie.lyrics = nullptr;
}

void storeFileInformation(Timeline& t, const uint8_t* body, int32_t length) {
    if (!t.player || !body) return;
    SPlayer& p = *t.player;
    for (uint16_t* s : p.fileInfo)
        if (s) return;  // the first tag 203 wins
    // Splits the body into 16-bit little-endian strings, one per slot. With the 6 bytes 41 00 0A
    // 00 42 00, the first slot gets "A" and at moves to 4, the second gets "B", and further slots
    // get empty strings.
    int32_t at = 0;
    for (uint16_t*& out : p.fileInfo) {
        // Each string runs to a line feed or a NUL, and never past the tag.
        int32_t units = 0;
        while (at + 2 * (units + 1) <= length) {
            const uint16_t u = uint16_t(body[at + 2 * units] | body[at + 2 * units + 1] << 8);
            if (u == 10 || u == 0) break;
            ++units;
        }
        // Even an empty string takes one unit for its NUL, so a filled slot is never null and the
        // test at the top can rely on that.
        out = static_cast<uint16_t*>(hostAlloc(size_t(units + 1) * sizeof(uint16_t)));
        if (!out) {
            reportOutOfMemory(&p, kOutOfMemoryPlayer);
            return;
        }
        for (int32_t i = 0; i < units; ++i)
            out[i] = uint16_t(body[at + 2 * i] | body[at + 2 * i + 1] << 8);
        out[units] = 0;
        at += 2 * units;
        if (at + 2 <= length) at += 2;  // the terminator
    }
}

// Without a player no channel can be ended, so only the timeline's pointer to it is cleared.
void stopStreamSound(Timeline& t) {
    if (t.player)
        endStreamChannel(*t.player, t);
    else
        t.streamChannel = nullptr;
}

void startStreamSound(Timeline& t) {
    if (t.player) startStreamChannel(*t.player, t);
}

// Call this while the node still exists: the hook and the input code receive it by reference.
void forgetPlayerNode(DisplayTree& tree, DisplayNode& node) {
    // Tracking ends, but its identity stays so that a button placed again at the same place
    // (a rebuild) is tracked again; an identity under the removed node is void.
    if (tree.tracked.node == &node) tree.tracked.node = nullptr;
    if (tree.tracked.parent == &node) tree.tracked = TrackedButton{};
    if (tree.hooks.forgetNode) tree.hooks.forgetNode(tree.hooks.context, node);
    // These pointers would dangle once the node is gone. Each is tested by itself, because one
    // text field can hold both the focus and the caret.
    if (SPlayer* p = tree.player) {
        if (p->drag.node == &node) p->drag = DragState{};
        if (p->focusedText == &node) p->focusedText = nullptr;
        if (p->textInput.field == &node) p->textInput = TextInputState{};
        forgetInputNode(*p, node);
    }
}
