// The audio sink over the audio device: format checks, the busy wait, the volume.
#include "platform/audio/kwa_audio_sink.h"

#include <chrono>
#include <thread>

#include "platform/audio/kwa_sound.h"

KwaAudioSink::KwaAudioSink(KwaSound& sound, std::unique_ptr<ZAudioNormalDev> device)
    : sound_(sound), device_(std::move(device)) {}

int KwaAudioSink::checkFormat(int rate, int channels, int bits) {
    if (bits != 16 || channels != 2) return kSinkNotReady;
    for (int accepted : {48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000})
        if (rate == accepted) return kSinkOk;
    return kSinkNotReady;
}

int KwaAudioSink::open(int rate, int channels, int bits) {
    std::lock_guard lock(mutex_);
    const long long perSecond = (long long)rate * channels * bits;
    // Below 8 bits per second bytesPerSecond_ would round down to 0, the value that stands for a
    // closed sink.
    if (rate <= 0 || channels <= 0 || bits <= 0 || perSecond < 8) return kSinkBadFormat;
    ZAudioVirtualCodec::setCodecType(2);
    if (!device_->open(rate, channels, bits / 8)) return kSinkBadFormat;
    // An open that succeeds with other parameters is refused too, since the samples are written
    // without conversion.
    if (device_->rate() != rate || device_->channels() != channels || device_->bytesPerSample() != bits / 8) {
        device_->close();
        return kSinkBadFormat;
    }
    // The level may have been set before the device was opened, so it is applied again.
    device_->setVolume(volume_);
    // 44100 Hz, 2 channels and 16 bits give 1411200 bits, or 176400 bytes, per second.
    bytesPerSecond_ = int(perSecond / 8);
    open_ = true;
    return kSinkOk;
}

int KwaAudioSink::write(const int16_t* samples, int bytes, int durationMs) {
    std::unique_lock lock(mutex_);
    if (!samples || bytes <= 0 || !open_) return kSinkNotReady;
    if (device_->isBusy()) {
        // The mutex is released for the wait, or stop(), close() and setVolume() would block for
        // the whole second. close() may run meanwhile, hence the second look at open_.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        lock.lock();
        if (!open_) return kSinkNotReady;
    }
    // Still busy after one wait: the block is given up but reported as written, and lastDuration_
    // keeps its old value.
    if (device_->isBusy()) return kSinkOk;  // dropped
    device_->write(samples, bytes / 2);
    lastDuration_ = durationMs;
    return kSinkOk;
}

void KwaAudioSink::stop() {
    std::lock_guard lock(mutex_);
    // Called with the mutex held, so sinkStopped() must not call back into the sink: std::mutex is
    // not recursive. It only changes atomic flags.
    sound_.sinkStopped();
    device_->stop();
}

int KwaAudioSink::remainingTime() {
    std::lock_guard lock(mutex_);
    if (!open_ || bytesPerSecond_ == 0) return 0;
    // Bytes to milliseconds: 17640 bytes at 176400 per second are 100 ms. The product is taken in
    // long long because an int would overflow beyond about 2 MB queued.
    const int queued = int((long long)device_->queuedBytes() * 1000 / bytesPerSecond_);
    return lastDuration_ > queued ? lastDuration_ - queued : 0;
}

void KwaAudioSink::close() {
    std::lock_guard lock(mutex_);
    device_->stop();
    device_->close();
    open_ = false;
    bytesPerSecond_ = 0;
}

void KwaAudioSink::setVolume(int level) {
    std::lock_guard lock(mutex_);
    volume_ = level;
    device_->setVolume(level);
}

int KwaAudioSink::volume() {
    std::lock_guard lock(mutex_);
    return volume_;
}

bool KwaAudioSink::makeFree() {
    std::lock_guard lock(mutex_);
    // The reset is tried once; the answer tells whether it helped, and KwaSound::open() fails when
    // it did not.
    if (device_->isBusy()) device_->reset();
    return !device_->isBusy();
}
