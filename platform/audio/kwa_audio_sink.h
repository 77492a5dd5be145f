// The sink through which the ring-tone player writes into the audio device. The player calls
// it from its own thread, so every call holds the sink's mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/audio/mp_ringtone.h"
#include "platform/audio/z_audio_normal_dev.h"

class KwaSound;

// Answers of the sink's calls.
enum : int {
    kSinkOk = 0,
    kSinkBadFormat = 7,
    kSinkNotReady = 12,
};

class KwaAudioSink : public MP_AudioSink {
public:
    KwaAudioSink(KwaSound& sound, std::unique_ptr<ZAudioNormalDev> device);

    int open(int rate, int channels, int bits) override;
    int write(const int16_t* samples, int bytes, int durationMs) override;
    void stop() override;
    int checkFormat(int rate, int channels, int bits) override;
    int remainingTime() override;
    void close() override;

    void setVolume(int level);
    int volume();
    // Free, or made free by dropping what it holds.
    bool makeFree();

private:
    KwaSound& sound_;
    std::mutex mutex_;
    std::unique_ptr<ZAudioNormalDev> device_;
    bool open_ = false;
    int bytesPerSecond_ = 0;
    int lastDuration_ = 0;
    int volume_ = 10;
};
