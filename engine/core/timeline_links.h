// What timelines and the display list ask of the player, the interpreter and the sound code.
#pragma once

#include <cstdint>

#include "engine/core/tag_reader.h"

struct SPlayer;
struct Timeline;
struct DisplayTree;
struct DisplayNode;
struct CharacterDef;
struct LoadedMovie;

enum : int32_t {
    kOutOfMemoryPlayer = 769,
    kOutOfMemoryEditText = 770,
    kOutOfMemoryLyrics = 773,
    kOutOfMemoryNode = 775,
};

void reportOutOfMemory(SPlayer* player, int32_t code);
void reportOutOfMemory(Timeline& t, int32_t code);

// DefineSound and sound stream heads leave their format byte with the player.
void noteSoundFormat(Timeline& t, uint8_t format);

// Queues an action block to run for target once the frame is done.
void queueTimelineActions(Timeline& target, const uint8_t* actions, int32_t length);
// Runs the queued actions now; false when the interpreter could not run them (it is busy).
bool runQueuedActions(SPlayer* player);
// Drops every pending queue entry and global clip-event handler of the timeline.
void forgetTimelineActions(Timeline& t);
// Drops the global handlers of every timeline marked leaving, in one pass.
void forgetLeavingClipHandlers(SPlayer* player);
// Joins the player's list of handlers for one global clip event (mouse and key events).
void addGlobalClipHandler(Timeline& t, uint16_t event, const uint8_t* actions, int32_t length);

// Script objects of clips and levels.
void createClipObject(Timeline& t, DisplayNode& node);
void releaseClipObject(Timeline& t, DisplayNode& node);
// A level's root instance is gone while its object stays: the object shows no instance.
void detachLevelClip(Timeline& t, DisplayNode& node);

// Sounds and the system's own tags.
void startTimelineSound(Timeline& t, CharacterDef& sound, const SoundInfo& info);
void playDeviceSoundCharacter(Timeline& t, CharacterDef& sound);
void loadLyricsTag(Timeline& t, const uint8_t* body, int32_t length);
void releaseLyrics(LoadedMovie& movie, SPlayer* player);
void storeFileInformation(Timeline& t, const uint8_t* body, int32_t length);
void stopStreamSound(Timeline& t);
// A SoundStreamBlock: the timeline's stream channel starts unless it has one.
void startStreamSound(Timeline& t);

// A removed node may be what the player tracks: the dragged clip, the caret field, the focus.
void forgetPlayerNode(DisplayTree& tree, DisplayNode& node);
