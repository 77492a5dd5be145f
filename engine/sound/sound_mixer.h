// The mixer of event and stream sounds. The system has no PCM output, so no channel outlives
// its start: a started channel finds no running device and every channel is removed again.
#pragma once

#include <cstdint>

#include "engine/core/tag_reader.h"

struct SPlayer;
struct Timeline;
struct CharacterDef;

struct SoundChannel {
    SoundChannel* next = nullptr;
    struct SoundMixer* mixer = nullptr;  // while the channel is in the mixer's list
    int32_t useCount = 0;
    Timeline* timeline = nullptr;
    const CharacterDef* sound = nullptr;
    SoundInfo info;
    bool isStream = false;
    bool done = false;
};

struct SoundMixer {
    SoundChannel* channels = nullptr;  // in start order
    void* device = nullptr;            // the output device: none in this system
    bool running = false;              // the device was started; never set here
    int32_t useCount = 0;
    int32_t sampleFormat = 0x12;       // 16-bit stereo
};

void initMixer(SoundMixer& mixer);
void destroyMixer(SoundMixer& mixer);

// Marks channels done and removes them: all of them, those a timeline started, those of a sound.
void stopAll(SoundMixer& mixer);
void stopTimeline(SoundMixer& mixer, const Timeline* timeline);
void stopSound(SoundMixer& mixer, const CharacterDef* sound);
bool isPlaying(const SoundMixer& mixer, const CharacterDef* sound);
void pauseOutput(SoundMixer& mixer);   // no device: nothing
void resumeOutput(SoundMixer& mixer);

// StartSound and button sounds: a sound of format 15 goes to the device-music path; any
// other one would get a channel, which the absent output removes at once.
void startEventSound(SPlayer& player, Timeline* timeline, CharacterDef* sound, const SoundInfo& info);
