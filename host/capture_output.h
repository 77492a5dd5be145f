// A PCM output that keeps what the mixer writes, paced by the host's clock: tools record the
// movie's sounds with it, tests check them.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/sound/sound_output.h"

class HostSurface;

class CaptureOutput : public SoundOutput {
public:
    explicit CaptureOutput(HostSurface& clock) : clock_(clock) {}

    std::vector<int16_t> frames;     // 16-bit stereo at 44.1 kHz, left first
    bool started = false;
    bool paused = false;
    int32_t starts = 0;
    int32_t startClock = 0;          // clock when the device was started

    bool start() override;
    void pause() override;
    void resume() override;
    void stop() override { started = false; }
    // As many frames as the clock has moved on since the start, less the paused time.
    int32_t framesWanted() override;
    int32_t framesQueued() override { return 0; }
    void write(const int16_t* samples, int32_t count) override;

    int64_t frameCount() const { return int64_t(frames.size() / 2); }

private:
    HostSurface& clock_;
    int32_t pausedAt_ = 0;
    int64_t pausedMs_ = 0;
};
