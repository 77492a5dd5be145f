// Choosing the decoder of a music file, and decoding one whole.
#include "platform/audio/music_decoder.h"

#include <cstring>

// Recognises a music file by its first bytes, passes it to the matching decoder once its structure
// has been checked, and can drain a decoder into one buffer. The type a caller names must agree
// with the bytes, so a mislabelled file opens nothing.
int32_t musicTypeOf(const uint8_t* data, size_t length) {
    if (!data) return 0;
    if (length >= 4 && std::memcmp(data, "MThd", 4) == 0) return kMusicMidi;
    if (length >= 5 && std::memcmp(data, "#!AMR", 5) == 0) return kMusicAmr;
    return 0;
}

std::unique_ptr<MusicDecoder> openMusicDecoder(const uint8_t* data, size_t length, int32_t type,
                                               const std::string& soundFont) {
    if (!data || musicTypeOf(data, length) != type) return nullptr;
    if (type == kMusicMidi) return midiFileIsSound(data, length) ? openMidiDecoder(data, length, soundFont) : nullptr;
    if (type == kMusicAmr) return amrFileIsSound(data, length) ? openAmrDecoder(data, length) : nullptr;
    return nullptr;
}

std::vector<int16_t> decodeWholeMusic(const uint8_t* data, size_t length, int32_t type,
                                      const std::string& soundFont, int64_t maxFrames) {
    std::vector<int16_t> pcm;
    std::unique_ptr<MusicDecoder> decoder = openMusicDecoder(data, length, type, soundFont);
    if (!decoder) return pcm;
    constexpr int32_t kPiece = 4096;
    for (int64_t total = 0; total < maxFrames;) {
        const int32_t want = int32_t(std::min<int64_t>(kPiece, maxFrames - total));
        const size_t at = pcm.size();
        // The buffer grows by a whole piece and is then cut to what came: 1000 frames out of 4096
        // keep 2000 of the 8192 new samples. A short piece does not end the loop; an empty one or
        // reaching maxFrames does.
        pcm.resize(at + 2 * size_t(want));
        const int32_t got = decoder->render(pcm.data() + at, want);
        pcm.resize(at + 2 * size_t(got > 0 ? got : 0));
        if (got <= 0) break;
        total += got;
    }
    return pcm;
}
