// The mixer's channel list, the rules that start a channel, and the device it feeds.
#include "engine/sound/sound_mixer.h"

#include <algorithm>
#include <new>

#include "engine/core/dictionary.h"
#include "engine/core/player.h"
#include "engine/sound/device_music.h"
#include "engine/sound/sound_decomp.h"
#include "engine/sound/sound_output.h"

// Keeps a linked list of reference-counted channels, decides whether a new one may join, and opens
// the host's device when one does. On each tick feedOutput draws mixed blocks from the list and
// writes them to that device. Stopping works in two steps: channels are marked done, then
// removeDoneChannels unlinks them and drops the mixer's reference, which frees those nobody else
// holds. The device pointer is only used while running is set.
void initMixer(SoundMixer& mixer) { mixer = SoundMixer{}; }

void releaseChannel(SoundChannel* c) {
    if (!c || --c->useCount > 0) return;
    delete c->decoder;
    delete c;
}

// Unlinks every channel marked done, dropping the mixer's reference.
void removeDoneChannels(SoundMixer& mixer) {
    // Holding the address of the link lets the first channel be removed like the others.
    SoundChannel** link = &mixer.channels;
    while (SoundChannel* c = *link) {
        if (!c->done) {
            link = &c->next;
            continue;
        }
        *link = c->next;
        // A timeline may still hold the channel, so its list fields are cleared; endStreamChannel
        // reads a null mixer as "not in the list". The release comes last because it may free the
        // channel.
        c->next = nullptr;
        c->mixer = nullptr;
        releaseChannel(c);
    }
}

void stopAll(SoundMixer& mixer) {
    for (SoundChannel* c = mixer.channels; c; c = c->next) c->done = true;
    removeDoneChannels(mixer);
}

void stopTimeline(SoundMixer& mixer, const Timeline* timeline) {
    for (SoundChannel* c = mixer.channels; c; c = c->next)
        if (c->timeline == timeline) c->done = true;
    removeDoneChannels(mixer);
}

void stopSound(SoundMixer& mixer, const CharacterDef* sound) {
    for (SoundChannel* c = mixer.channels; c; c = c->next)
        if (c->sound == sound) c->done = true;
    removeDoneChannels(mixer);
}

bool isPlaying(const SoundMixer& mixer, const CharacterDef* sound) {
    for (const SoundChannel* c = mixer.channels; c; c = c->next)
        if (c->sound == sound && !c->done) return true;
    return false;
}

void pauseOutput(SoundMixer& mixer) {
    if (mixer.running && !mixer.paused) mixer.device->pause();
    // Set even when no device runs, so that startDevice can pause one opened later.
    mixer.paused = true;
}

void resumeOutput(SoundMixer& mixer) {
    if (mixer.running && mixer.paused) mixer.device->resume();
    mixer.paused = false;
}

void destroyMixer(SoundMixer& mixer) {
    stopAll(mixer);
    if (mixer.running) mixer.device->stop();
    mixer.running = false;
    mixer.device = nullptr;
}

// Rate code 3 is 44.1 kHz and gives shift 0; code 0 gives shift 3, so each sound frame is held for
// 8 output frames.
static int32_t rateShiftOf(uint8_t format) { return 3 - ((format >> 2) & 3); }

int64_t framesHeldBy(uint8_t format, int32_t length) {
    if (length <= 0) return 0;
    const int32_t channels = (format & 1) ? 2 : 1;
    // 100 mono bytes give 800 / 2 + 1 = 401 frames. The multiplication is done in 64 bits so that
    // long data cannot overflow.
    if ((format & 0xF0) == kCompressionAdpcm) return int64_t(length) * 8 / (2 * channels) + 1;
    return length / (channels * ((format & 2) ? 2 : 1));
}

// The event channel's in and out points become sound frames; the decoder is positioned at
// the start. False when nothing lies between them.
static bool positionEventChannel(SoundChannel& c) {
    const CharacterDef& sound = *c.sound;
    int64_t end = std::min<int64_t>(sound.sound.sampleCount, framesHeldBy(c.format, sound.sound.length));
    int64_t begin = 0;
    // In and out points count output frames: 44100 with shift 2 becomes sound frame 11025.
    if (c.info.flags & kSoundHasInPoint) begin = c.info.inPoint >> c.rateShift;
    if (c.info.flags & kSoundHasOutPoint) {
        int64_t out = c.info.outPoint >> c.rateShift;
        if (out < end) end = out;
    }
    if (begin >= end) return false;
    c.beginFrame = begin;
    c.endFrame = end;
    // Counts plays, not repeats: refillChunk rewinds while more than one is left, so 3 is heard
    // three times. Counts 0 and 1 both play once.
    c.loopsLeft = (c.info.flags & kSoundHasLoops) && c.info.loopCount > 1 ? c.info.loopCount : 1;
    rewindEventChannel(c);
    return true;
}

void rewindEventChannel(SoundChannel& c) {
    const SoundData& sound = c.sound->sound;
    // Decoders only run forward, so going back means starting again and skipping to the in-point.
    c.decoder->start(SoundDescription{sound.format, sound.data, sound.length});
    // The decoder takes frame counts as 32-bit values.
    for (int64_t left = c.beginFrame; left > 0;) {
        // 0x40000000 is a multiple of 4096, so each further piece still begins on an ADPCM packet
        // boundary and is skipped quickly.
        int32_t n = left > 0x40000000 ? 0x40000000 : int32_t(left);
        c.decoder->decompress(nullptr, n);
        left -= n;
    }
    c.position = c.beginFrame;
    // Equal values mark the chunk as used up, so mixOne refills it before reading.
    c.chunkFrames = c.chunkAt = 0;
}

static void startDevice(SPlayer& player, SoundMixer& mixer) {
    if (mixer.running) return;
    HostSurface* host = ownerOf(&player);
    SoundOutput* device = host ? host->soundOutput() : nullptr;
    if (device && device->start()) {
        mixer.device = device;
        mixer.running = true;
        if (mixer.paused) device->pause();
    }
}

void startChannel(SPlayer& player, SoundChannel* c) {
    SoundMixer& mixer = player.mixer;
    const uint8_t compression = c->format & 0xF0;
    if (compression == kCompressionDeviceFile) return;
    c->decoder = createSoundDecomp(&player, compression);
    if (!c->decoder) return;
    c->rateShift = rateShiftOf(c->format);
    if (c->isStream) {
        c->blocksTaken = 0;
        c->framesMixed = 0;
        c->startTime = clockMs(&player);
        c->lastMixTime = c->startTime;
    } else {
        if (c->info.syncFlags & 2) {  // stop: only ends the channels of that sound
            stopSound(mixer, c->sound);
            return;
        }
        // With this sync bit a sound that is already playing is not started a second time.
        if ((c->info.syncFlags & 1) && isPlaying(mixer, c->sound)) return;
        if (!positionEventChannel(*c)) return;
    }
    c->mixer = &mixer;
    // The mixer's own reference, dropped by removeDoneChannels.
    ++c->useCount;
    SoundChannel** link = &mixer.channels;
    while (*link) link = &(*link)->next;
    *link = c;
    startDevice(player, mixer);
    // This removes the new channel as well; it stays valid for the caller only through the
    // creator's reference.
    if (!mixer.running) stopAll(mixer);
}

void startEventSound(SPlayer& player, Timeline* timeline, CharacterDef* sound, const SoundInfo& info) {
    if (!sound || sound->kind != kSoundKind) return;
    if ((sound->sound.format & 0xF0) == kCompressionDeviceFile) {
        playDeviceMusic(player, *sound, sound->sound.data, sound->sound.length, false);
        return;
    }
    auto* c = new (std::nothrow) SoundChannel;
    if (!c) {
        reportError(&player, kOutOfMemory, kErrorSoundChannel);
        return;
    }
    c->useCount = 1;  // the creator's
    c->timeline = timeline;
    c->sound = sound;
    c->info = info;
    c->format = sound->sound.format;
    startChannel(player, c);
    // Frees a channel that did not join the list; one that did lives on through the mixer's
    // reference.
    releaseChannel(c);
}

void feedOutput(SPlayer& player) {
    SoundMixer& mixer = player.mixer;
    if (!mixer.running || mixer.paused) return;
    int16_t block[2 * 1024];
    // The request is read once and served in blocks: 2500 frames go out as 1024, 1024 and 452.
    for (int32_t wanted = mixer.device->framesWanted(); wanted > 0;) {
        int32_t n = wanted < 1024 ? wanted : 1024;
        mixChannels(mixer, block, n);
        mixer.device->write(block, n);
        wanted -= n;
    }
    // streamBlocksPlayed adds the time since this moment to estimate how much of a stream has been
    // heard.
    for (SoundChannel* c = mixer.channels; c; c = c->next)
        if (c->isStream) c->lastMixTime = clockMs(&player);
}
