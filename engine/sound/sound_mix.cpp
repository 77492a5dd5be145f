// Mixing: each channel's sound frames, held for its rate, shaped by its envelope and summed.
#include <algorithm>

#include "engine/sound/sound_decomp.h"
#include "engine/sound/sound_mixer.h"
#include "engine/sound/sound_stream.h"

namespace {

int16_t readS16(const uint8_t* p) { return int16_t(p[0] | p[1] << 8); }

// Decoded frames in the channel's layout become 16-bit stereo frames in place of the chunk.
void widenChunk(SoundChannel& c, const uint8_t* raw, int32_t frames) {
    const bool stereo = c.format & 1;
    const bool adpcm = (c.format & 0xF0) == kCompressionAdpcm;
    const bool sixteen = adpcm || (c.format & 2);
    const int32_t channels = stereo ? 2 : 1;
    for (int32_t i = frames - 1; i >= 0; --i) {
        int16_t s[2];
        for (int32_t k = 0; k < channels; ++k) {
            int32_t n = i * channels + k;
            if (adpcm)
                s[k] = reinterpret_cast<const int16_t*>(raw)[n];
            else if (sixteen)
                s[k] = readS16(raw + 2 * n);
            else
                s[k] = int16_t((int32_t(raw[n]) - 128) << 8);
        }
        c.chunk[2 * i] = s[0];
        c.chunk[2 * i + 1] = stereo ? s[1] : s[0];
    }
}

// Decodes the next frames into the chunk; false when the sound has none left.
bool refillChunk(SoundChannel& c) {
    int64_t left = c.endFrame - c.position;
    if (left <= 0) {
        if (c.isStream) {
            if (!nextStreamBlock(c)) return false;
            left = c.endFrame - c.position;
        } else if (c.loopsLeft > 1) {
            --c.loopsLeft;
            rewindEventChannel(c);
            left = c.endFrame - c.position;
        } else {
            return false;
        }
        if (left <= 0) return false;
    }
    const int32_t n = int32_t(std::min<int64_t>(left, 256));
    // Raw frames take at most four bytes each, as many as the widened chunk holds.
    uint8_t raw[sizeof c.chunk];
    c.decoder->decompress(raw, n);
    widenChunk(c, raw, n);
    c.position += n;
    c.chunkFrames = n;
    c.chunkAt = 0;
    return true;
}

// The envelope's levels (0 to 32768) at an output position: linear between its points, the
// first point's before it and the last point's after it.
void envelopeAt(const SoundChannel& c, int64_t at, int32_t& left, int32_t& right) {
    const SoundInfo& info = c.info;
    left = right = 32768;
    if (!(info.flags & kSoundHasEnvelope) || info.envelopeCount == 0 || !info.envelope) return;
    auto point = [&](int32_t i, int64_t& pos, int32_t& l, int32_t& r) {
        const uint8_t* p = info.envelope + 8 * i;
        pos = int64_t(uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24));
        l = p[4] | p[5] << 8;
        r = p[6] | p[7] << 8;
    };
    int64_t p0, p1;
    int32_t l0, r0, l1, r1;
    point(0, p0, l0, r0);
    if (at <= p0) {
        left = l0, right = r0;
        return;
    }
    for (int32_t i = 1; i < info.envelopeCount; ++i) {
        point(i, p1, l1, r1);
        if (at < p1) {
            const int64_t span = p1 - p0, done = at - p0;
            left = int32_t(l0 + (int64_t(l1) - l0) * done / span);
            right = int32_t(r0 + (int64_t(r1) - r0) * done / span);
            return;
        }
        p0 = p1, l0 = l1, r0 = r1;
    }
    left = l0, right = r0;
}

// Adds count output frames of one channel to the sums; false when the channel has ended.
bool mixOne(SoundChannel& c, int32_t* sums, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (c.repeatLeft == 0) {
            if (c.chunkAt == c.chunkFrames && !refillChunk(c)) return false;
            c.held[0] = c.chunk[2 * c.chunkAt];
            c.held[1] = c.chunk[2 * c.chunkAt + 1];
            ++c.chunkAt;
            c.repeatLeft = 1 << c.rateShift;
        }
        --c.repeatLeft;
        int32_t l = c.held[0], r = c.held[1];
        if (!c.isStream && (c.info.flags & kSoundHasEnvelope)) {
            int32_t el, er;
            const int64_t at = ((c.position - c.chunkFrames + c.chunkAt) << c.rateShift) -
                               c.repeatLeft - 1;
            envelopeAt(c, at, el, er);
            l = int32_t(int64_t(l) * el >> 15);
            r = int32_t(int64_t(r) * er >> 15);
        }
        sums[2 * i] += l;
        sums[2 * i + 1] += r;
        ++c.framesMixed;
    }
    return true;
}

}  // namespace

void mixChannels(SoundMixer& mixer, int16_t* out, int32_t count) {
    int32_t sums[2 * 1024];
    for (int32_t at = 0; at < count;) {
        const int32_t n = std::min(count - at, 1024);
        std::fill(sums, sums + 2 * n, 0);
        for (SoundChannel* c = mixer.channels; c; c = c->next)
            if (!c->done && !mixOne(*c, sums, n)) c->done = !c->isStream || c->endReached;
        for (int32_t i = 0; i < 2 * n; ++i) out[2 * at + i] = int16_t(std::clamp(sums[i], -32768, 32767));
        at += n;
    }
    removeDoneChannels(mixer);
}
