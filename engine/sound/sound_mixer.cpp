// The mixer's channel list. No output device exists, so started channels are removed at once.
#include "engine/sound/sound_mixer.h"

#include <new>

#include "engine/core/dictionary.h"
#include "engine/core/player.h"
#include "engine/sound/device_music.h"

void initMixer(SoundMixer& mixer) {
    mixer = SoundMixer{};
    // Opening the output device yields none in this system.
    mixer.device = nullptr;
}

static void release(SoundChannel* c) {
    if (--c->useCount <= 0) delete c;
}

// Unlinks every channel marked done, dropping the mixer's reference.
static void removeDone(SoundMixer& mixer) {
    SoundChannel** link = &mixer.channels;
    while (SoundChannel* c = *link) {
        if (!c->done) {
            link = &c->next;
            continue;
        }
        *link = c->next;
        c->next = nullptr;
        c->mixer = nullptr;
        release(c);
    }
}

void stopAll(SoundMixer& mixer) {
    for (SoundChannel* c = mixer.channels; c; c = c->next) c->done = true;
    removeDone(mixer);
}

void stopTimeline(SoundMixer& mixer, const Timeline* timeline) {
    for (SoundChannel* c = mixer.channels; c; c = c->next)
        if (c->timeline == timeline) c->done = true;
    removeDone(mixer);
}

void stopSound(SoundMixer& mixer, const CharacterDef* sound) {
    for (SoundChannel* c = mixer.channels; c; c = c->next)
        if (c->sound == sound) c->done = true;
    removeDone(mixer);
}

bool isPlaying(const SoundMixer& mixer, const CharacterDef* sound) {
    for (const SoundChannel* c = mixer.channels; c; c = c->next)
        if (c->sound == sound && !c->done) return true;
    return false;
}

void pauseOutput(SoundMixer&) {}
void resumeOutput(SoundMixer&) {}

void destroyMixer(SoundMixer& mixer) { stopAll(mixer); }

void startEventSound(SPlayer& player, Timeline* timeline, CharacterDef* sound, const SoundInfo& info) {
    if (!sound || sound->kind != kSoundKind) return;
    uint8_t format = uint8_t(sound->sound.format >> 4);
    if (format == 15) {
        playDeviceMusic(player, *sound, sound->sound.data, sound->sound.length, false);
        return;
    }
    SoundMixer& mixer = player.mixer;
    if (info.syncFlags & 2) {  // stop: only ends the channels of that sound
        stopSound(mixer, sound);
        return;
    }
    if ((info.syncFlags & 1) && isPlaying(mixer, sound)) return;
    // Only ADPCM (1) and PCM (0, 3) have a decoder; other formats make no channel.
    if (format != 0 && format != 1 && format != 3) return;
    auto* c = new (std::nothrow) SoundChannel;
    if (!c) {
        reportError(&player, kOutOfMemory, kErrorSoundChannel);
        return;
    }
    c->timeline = timeline;
    c->sound = sound;
    c->info = info;
    c->useCount = 2;  // the creator and the mixer
    c->mixer = &mixer;
    SoundChannel** link = &mixer.channels;
    while (*link) link = &(*link)->next;
    *link = c;
    // No device runs after the attempt to start one, so every channel goes again.
    if (!mixer.running) stopAll(mixer);
    release(c);
}
