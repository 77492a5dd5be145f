// Stream sounds: the channel over a timeline's SoundStreamBlock tags, read ahead of the frames.
#include "engine/sound/sound_stream.h"

#include <new>

#include "engine/core/player.h"
#include "engine/core/timeline.h"
#include "engine/sound/sound_decomp.h"
#include "engine/sound/sound_mixer.h"
#include "engine/sound/sound_output.h"

namespace {

constexpr int32_t kSoundStreamBlock = 19;
constexpr int32_t kTagsPerLook = 256;  // tags passed over per refill before waiting

int32_t loadedOf(const Timeline& t) { return t.reader.loaded; }

}  // namespace

StreamFormat readStreamFormat(const uint8_t* header, int32_t length) {
    StreamFormat f;
    if (!header || length < 4) return f;
    f.playback = header[0];
    f.format = header[1];
    f.samplesPerBlock = uint16_t(header[2] | header[3] << 8);
    return f;
}

void startStreamChannel(SPlayer& player, Timeline& t) {
    if (t.seeking || t.streamChannel || !t.playing || !player.timerRunning || !t.streamHeader) return;
    const int32_t headerAt = int32_t(t.streamHeader - t.reader.data);
    if (headerAt < 0 || headerAt >= loadedOf(t)) return;
    StreamFormat format = readStreamFormat(t.streamHeader, loadedOf(t) - headerAt);
    if ((format.format >> 4) >= 4) return;
    auto* c = new (std::nothrow) SoundChannel;
    if (!c) {
        reportError(&player, kOutOfMemory, kErrorSoundChannel);
        return;
    }
    c->useCount = 2;  // the creator's and the timeline's
    c->isStream = true;
    c->timeline = &t;
    c->stream = format;
    c->format = format.format;
    // The tags of frame f run while the current frame is still f - 1.
    const int32_t frame = t.currentFrame + 1;
    c->startSample = frame > 0 ? frame * format.samplesPerBlock : 0;
    // The look-ahead starts at the header of this block, counting blocks from this frame.
    c->lookAhead = t.reader;
    c->lookAhead.pos = t.reader.tagStart;
    c->lookAhead.tagEnd = kNoTagLimit;
    c->lookAhead.bitsLeft = 0;
    t.scanPosition = t.reader.tagStart;
    t.blocksScanned = frame;
    t.streamChannel = c;
    startChannel(player, c);
    releaseChannel(c);
}

void endStreamChannel(SPlayer& player, Timeline& t) {
    SoundChannel* c = t.streamChannel;
    if (!c) return;
    t.streamChannel = nullptr;
    if (c->mixer) {
        c->done = true;
        removeDoneChannels(player.mixer);
    }
    releaseChannel(c);
}

bool nextStreamBlock(SoundChannel& c) {
    if (c.endReached || !c.timeline) return false;
    TagReader& r = c.lookAhead;
    for (int32_t n = 0; n < kTagsPerLook; ++n) {
        const int32_t code = openTag(r, c.timeline->reader.loaded);
        if (code < 0) return false;  // not loaded yet: try again on a later mix
        if (code == 0) {
            c.endReached = true;
            return false;
        }
        const uint8_t* body = r.data + r.pos;
        const int32_t length = bytesLeft(r);
        leaveTag(r);
        if (code != kSoundStreamBlock) continue;
        ++c.blocksTaken;
        int64_t frames = framesHeldBy(c.format, length);
        if ((c.format & 0xF0) == kCompressionAdpcm && c.stream.samplesPerBlock < frames)
            frames = c.stream.samplesPerBlock;
        c.decoder->start(SoundDescription{c.format, body, length});
        c.position = 0;
        c.endFrame = frames;
        c.chunkFrames = c.chunkAt = 0;
        if (frames > 0) return true;
    }
    return false;
}

int32_t streamBlocksPlayed(SPlayer& player, const Timeline& t) {
    const SoundChannel* c = t.streamChannel;
    if (!c || !c->mixer || !player.mixer.running || c->stream.samplesPerBlock == 0) return -1;
    // Frames heard: those mixed less those still queued in the device, plus the time since
    // the last mix (at most 63 ms).
    int64_t heard = c->framesMixed - player.mixer.device->framesQueued();
    if (heard < 0) heard = 0;
    int32_t since = int32_t(uint32_t(clockMs(&player)) - uint32_t(c->lastMixTime));
    if (since < 0) since = 0;
    if (since > 63) since = 63;
    const int64_t samples = c->startSample + ((heard + int64_t(since) * 44) >> c->rateShift);
    return int32_t((samples + c->stream.samplesPerBlock / 2) / c->stream.samplesPerBlock);
}
