// AMR-NB files decoded by opencore-amrnb: 20 ms frames of 160 samples at 8 kHz, widened to
// 44.1 kHz stereo by linear interpolation.
#include <opencore-amrnb/interf_dec.h>

#include <cstring>

#include "platform/audio/music_decoder.h"

namespace {

constexpr char kMagic[] = "#!AMR\n";
constexpr size_t kMagicLength = sizeof kMagic - 1;
constexpr int32_t kSourceRate = 8000;
constexpr int32_t kFrameSamples = 160;

// Bytes of a frame's speech data by its mode (the frame type in bits 3 to 6 of its header);
// 0 for modes that carry nothing, -1 for modes that cannot appear.
int32_t frameBytes(uint8_t header) {
    static const int8_t kBytes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, -1, -1, -1, -1, -1, -1, 0};
    return kBytes[(header >> 3) & 15];
}

class AmrDecoder : public MusicDecoder {
public:
    AmrDecoder(const uint8_t* data, size_t length) : file_(data, data + length), at_(kMagicLength) {
        state_ = Decoder_Interface_init();
    }
    ~AmrDecoder() override {
        if (state_) Decoder_Interface_exit(state_);
    }
    bool ready() const { return state_ != nullptr; }

    int32_t render(int16_t* out, int32_t frames) override {
        int32_t made = 0;
        while (made < frames) {
            // Output frame n sits at source position n * 8000 / 44100, between two samples.
            const int64_t scaled = outFrame_ * kSourceRate;
            const int64_t source = scaled / kMusicRate;
            while (source + 1 >= decodedUpTo_) {
                if (!decodeNext()) return made;
            }
            const int32_t weight = int32_t((scaled % kMusicRate) * 256 / kMusicRate);
            const int32_t a = sampleAt(source), b = sampleAt(source + 1);
            const int16_t s = int16_t(a + ((b - a) * weight >> 8));
            out[2 * made] = out[2 * made + 1] = s;
            ++made;
            ++outFrame_;
        }
        return made;
    }

private:
    int32_t sampleAt(int64_t i) const {
        return window_[size_t(i - (decodedUpTo_ - 2 * kFrameSamples))];
    }

    // Decodes the next whole frame, keeping the last two frames for interpolation.
    bool decodeNext() {
        while (at_ < file_.size()) {
            const uint8_t header = file_[at_];
            const int32_t bytes = frameBytes(header);
            if (bytes < 0 || size_t(bytes) + 1 > file_.size() - at_) return false;
            unsigned char frame[32] = {};
            std::memcpy(frame, file_.data() + at_, size_t(bytes) + 1);
            at_ += size_t(bytes) + 1;
            std::memmove(window_, window_ + kFrameSamples, sizeof(short) * kFrameSamples);
            Decoder_Interface_Decode(state_, frame, window_ + kFrameSamples, 0);
            decodedUpTo_ += kFrameSamples;
            return true;
        }
        return false;
    }

    std::vector<uint8_t> file_;
    size_t at_;
    void* state_ = nullptr;
    short window_[2 * kFrameSamples] = {};
    int64_t decodedUpTo_ = 0;  // the window starts as two frames of silence before the first
    int64_t outFrame_ = 0;
};

}  // namespace

bool amrFileIsSound(const uint8_t* data, size_t length) {
    if (!data || length < kMagicLength || std::memcmp(data, kMagic, kMagicLength) != 0) return false;
    if (length == kMagicLength) return false;
    const int32_t bytes = frameBytes(data[kMagicLength]);
    return bytes >= 0 && size_t(bytes) + 1 <= length - kMagicLength;
}

std::unique_ptr<MusicDecoder> openAmrDecoder(const uint8_t* data, size_t length) {
    auto decoder = std::make_unique<AmrDecoder>(data, length);
    if (!decoder->ready()) return nullptr;
    return decoder;
}
