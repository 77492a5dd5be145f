// The mixer's output: one stream of the shared audio device, kept about 100 ms ahead.
#include "platform/audio/device_sound_output.h"

#include "platform/audio/z_audio_normal_dev.h"

namespace {

constexpr int32_t kLeadFrames = kOutputRate / 10;
// Two channels of 16-bit samples.
constexpr int32_t kBytesPerFrame = 4;

}  // namespace

DeviceSoundOutput::DeviceSoundOutput(const SoundSettings& settings) : enabled_(settings.output) {}

// Defined here, where ZAudioNormalDev is complete; the header only declares it, and unique_ptr
// needs the full type to delete it.
DeviceSoundOutput::~DeviceSoundOutput() = default;

bool DeviceSoundOutput::start() {
    if (!enabled_) return false;
    // Starting twice keeps the running stream; a device that is held but no longer open is
    // replaced.
    if (device_ && device_->isOpen()) return true;
    device_ = std::make_unique<ZAudioNormalDev>(0, kOutputRate, 2, 2);
    if (!device_->open(kOutputRate, 2, 2)) {
        // The other methods take a null device_ as "not started".
        device_.reset();
        return false;
    }
    return true;
}

void DeviceSoundOutput::pause() {
    if (device_) device_->pause();
}

void DeviceSoundOutput::resume() {
    if (device_) device_->resume();
}

void DeviceSoundOutput::stop() { device_.reset(); }

int32_t DeviceSoundOutput::framesQueued() {
    return device_ ? device_->queuedBytes() / kBytesPerFrame : 0;
}

int32_t DeviceSoundOutput::framesWanted() {
    if (!device_) return 0;
    const int32_t queued = framesQueued();
    // With 1000 frames queued it asks for kLeadFrames - 1000, and for 0 once the lead is reached.
    return queued < kLeadFrames ? kLeadFrames - queued : 0;
}

void DeviceSoundOutput::write(const int16_t* frames, int32_t count) {
    // The device counts samples, not frames: 100 stereo frames are 200 samples.
    if (device_) device_->write(frames, 2 * count);
}
