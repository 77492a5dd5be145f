// Uncompressed sound: frames are copied as they are stored.
#include <algorithm>
#include <cstring>

#include "engine/sound/sound_decomp.h"

void CPCMDecomp::start(const SoundDescription& sound) {
    sixteenBit = (sound.format & 2) != 0;
    bytesPerFrame = ((sound.format & 1) ? 2 : 1) * (sixteenBit ? 2 : 1);
    data = sound.data;
    length = sound.data ? std::max(sound.length, 0) : 0;
    position = 0;
}

void CPCMDecomp::decompress(void* out, int32_t frames) {
    if (frames <= 0) return;
    if (out) {
        int64_t at = position * bytesPerFrame;
        int64_t wanted = int64_t(frames) * bytesPerFrame;
        int64_t present = std::clamp<int64_t>(length - at, 0, wanted);
        auto* bytes = static_cast<uint8_t*>(out);
        if (present > 0) std::memcpy(bytes, data + at, size_t(present));
        // Past the data's end: silence (the middle value for unsigned 8-bit samples).
        std::memset(bytes + present, sixteenBit ? 0 : 0x80, size_t(wanted - present));
    }
    position += frames;
}
