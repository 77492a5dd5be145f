// The mixer's PCM output on the shared audio device: what a surface returns from
// HostSurface::soundOutput() so that event and stream sounds are heard.
#pragma once

#include <memory>

#include "engine/sound/sound_output.h"
#include "platform/audio/sound_settings.h"

class ZAudioNormalDev;

class DeviceSoundOutput : public SoundOutput {
public:
    // With the setting's output off, start() fails and the sounds stay silent.
    explicit DeviceSoundOutput(const SoundSettings& settings = currentSoundSettings());
    ~DeviceSoundOutput() override;

    bool start() override;
    void pause() override;
    void resume() override;
    void stop() override;
    // Enough to keep about 100 ms queued ahead of the device.
    int32_t framesWanted() override;
    int32_t framesQueued() override;
    void write(const int16_t* frames, int32_t count) override;

private:
    bool enabled_;
    std::unique_ptr<ZAudioNormalDev> device_;
};
