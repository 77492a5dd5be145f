// The PCM output the mixer feeds: 16-bit stereo frames at 44.1 kHz, written from the tick.
#pragma once

#include <cstdint>

constexpr int32_t kOutputRate = 44100;

// A host that can play sound gives the mixer one of these (HostSurface::soundOutput). All
// calls come from the user-interface thread.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual bool start() = 0;                // opens and starts the device; false: no output
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void stop() = 0;                 // closes the device
    virtual int32_t framesWanted() = 0;      // frames to write now to keep the device fed
    virtual int32_t framesQueued() = 0;      // written but not yet heard
    virtual void write(const int16_t* frames, int32_t count) = 0;
};
