// The phone's audio output. Every ZAudioNormalDev is one stream onto a single SDL2 audio device
// (44.1 kHz, 16-bit stereo) that the streams share: the device's thread sums what they queue.
#pragma once

#include <cstdint>

// The codec selector of the phone's audio path; only type 2 (PCM) is known here.
class ZAudioVirtualCodec {
public:
    static void setCodecType(int type) { codecType_ = type; }
    static int codecType() { return codecType_; }

private:
    static inline int codecType_ = 2;
};

constexpr int kDeviceRate = 44100;
constexpr int kDeviceChannels = 2;

struct AudioStream;

// One output stream. Its calls may come from any thread.
class ZAudioNormalDev {
public:
    // The phone's parameters (mode, rate, channels, bytes per sample) are kept for open().
    ZAudioNormalDev(int mode, int rate, int channels, int bytesPerSample);
    ~ZAudioNormalDev();
    ZAudioNormalDev(const ZAudioNormalDev&) = delete;
    ZAudioNormalDev& operator=(const ZAudioNormalDev&) = delete;

    // Opens the stream; false when the device cannot be opened or the format is not the
    // device's (44.1 kHz, 2 channels, 2 bytes per sample).
    bool open(int rate, int channels, int bytesPerSample);
    bool isOpen() const { return stream_ != nullptr; }
    int rate() const { return rate_; }
    int channels() const { return channels_; }
    int bytesPerSample() const { return bytesPerSample_; }

    // Queues 16-bit samples (count samples, the channels interleaved).
    bool write(const int16_t* samples, int32_t count);
    // Busy while more than a quarter second waits to be played.
    bool isBusy() const;
    // Drops what waits to be played.
    void reset();
    int32_t queuedBytes() const;
    int64_t playedFrames() const;  // frames the device has taken from this stream
    void pause();
    void resume();
    void stop();   // pauses and drops what waits
    void close();
    void setVolume(int level);     // 0 to 10, applied as the device takes the samples
    int volume() const { return volume_; }

private:
    int mode_;
    int rate_, channels_, bytesPerSample_;
    AudioStream* stream_ = nullptr;
    int volume_ = 10;
};
