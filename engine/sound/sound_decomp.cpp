// The decoder factory: one decoder per channel, by the sound's compression.
#include "engine/sound/sound_decomp.h"

#include <new>

#include "engine/core/host_services.h"

// Chooses the decoder class for a compression value and allocates it without throwing. The caller
// owns the result; null means an unsupported compression, which is not reported, or failed memory.
CSoundDecomp* createSoundDecomp(SPlayer* player, uint8_t compression) {
    CSoundDecomp* decoder = nullptr;
    switch (compression) {
    case kCompressionRaw:
    case kCompressionRawLittleEndian: decoder = new (std::nothrow) CPCMDecomp; break;
    case kCompressionAdpcm: decoder = new (std::nothrow) CAdpcmDecomp; break;
    default: return nullptr;
    }
    if (!decoder) reportError(player, kOutOfMemory, kErrorSoundChannel);
    return decoder;
}
