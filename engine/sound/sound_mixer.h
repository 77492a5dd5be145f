// The mixer of event and stream sounds: channels with their decoders, mixed into the host's
// PCM output. Without an output no channel outlives its start: the device does not run, and
// every channel is removed again.
#pragma once

#include <cstdint>

#include "engine/core/tag_reader.h"

struct SPlayer;
struct Timeline;
struct CharacterDef;
class CSoundDecomp;
class SoundOutput;

// A stream's format: the sound stream head of its timeline.
struct StreamFormat {
    uint8_t playback = 0;
    uint8_t format = 0;
    uint16_t samplesPerBlock = 0;
};

struct SoundChannel {
    SoundChannel* next = nullptr;
    struct SoundMixer* mixer = nullptr;  // while the channel is in the mixer's list
    int32_t useCount = 0;                // the creator, the mixer and a timeline each hold one
    Timeline* timeline = nullptr;
    const CharacterDef* sound = nullptr; // none for a stream
    SoundInfo info;
    bool isStream = false;
    bool done = false;
    int32_t startTime = 0;               // clock at start (streams)
    int32_t startSample = 0;             // a stream started in frame f: f x samples per block
    CSoundDecomp* decoder = nullptr;

    uint8_t format = 0;                  // the format byte being decoded
    int32_t rateShift = 0;               // output frames per sound frame: 1 << rateShift
    int64_t beginFrame = 0;              // in and out points in sound frames
    int64_t endFrame = 0;
    int64_t position = 0;                // sound frames taken from the decoder
    int32_t loopsLeft = 1;
    int32_t repeatLeft = 0;              // output frames the held sound frame still gives
    int16_t held[2] = {};                // the current sound frame, left and right
    int16_t chunk[512] = {};             // decoded frames not yet mixed
    int32_t chunkFrames = 0;
    int32_t chunkAt = 0;

    // Streams: the look-ahead over the timeline's tags for the next SoundStreamBlock.
    StreamFormat stream;
    TagReader lookAhead;
    int32_t blocksTaken = 0;
    int64_t framesMixed = 0;             // output frames mixed since the stream started
    int32_t lastMixTime = 0;
    bool endReached = false;
};

struct SoundMixer {
    SoundChannel* channels = nullptr;  // in start order
    SoundOutput* device = nullptr;     // the host's output while it runs
    bool running = false;              // the device was started
    bool paused = false;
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
void pauseOutput(SoundMixer& mixer);
void resumeOutput(SoundMixer& mixer);

// Starts a channel made by its creator; it joins the list unless its rules say otherwise.
// Without a running device afterwards every channel is removed.
void startChannel(SPlayer& player, SoundChannel* channel);
void releaseChannel(SoundChannel* channel);
// An upper bound of the sound frames data of that length can hold (2-bit codes for ADPCM).
int64_t framesHeldBy(uint8_t format, int32_t length);
// Unlinks the channels marked done.
void removeDoneChannels(SoundMixer& mixer);
// Back to the event channel's in-point, for its next loop.
void rewindEventChannel(SoundChannel& channel);

// StartSound and button sounds: a sound of format 15 goes to the device-music path; any
// other one gets a channel.
void startEventSound(SPlayer& player, Timeline* timeline, CharacterDef* sound, const SoundInfo& info);

// Mixes count output frames of every channel into out (16-bit stereo, cleared first); channels
// that end are removed.
void mixChannels(SoundMixer& mixer, int16_t* out, int32_t count);
// Each tick: gives the running device what it asks for.
void feedOutput(SPlayer& player);
