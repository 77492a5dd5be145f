// The shared SDL2 audio device: opened with the first stream, closed with the last; its
// callback sums the streams' queued samples, each at its own volume.
#include "platform/audio/z_audio_normal_dev.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

// Mixes several streams into one SDL output device. Each ZAudioNormalDev owns at most one stream
// and appends samples to its queue; SDL's audio thread calls the mixer, which drains the queues,
// scales and sums them and clips the result. One mutex guards the device id, the stream list and
// what each stream holds. The first stream attached opens the device and the last one detached
// closes it, so writing needs a successful open before it.
struct AudioStream {
    std::deque<int16_t> queue;
    int volume = 10;
    bool paused = false;
    int64_t played = 0;  // frames taken by the device
};

namespace {

struct SharedDevice {
    std::mutex mutex;
    // 0 means that no device is open, the value SDL returns when opening fails.
    SDL_AudioDeviceID id = 0;
    std::vector<AudioStream*> streams;
};

SharedDevice& shared() {
    static SharedDevice* device = new SharedDevice;  // outlives static destructors and SDL's thread
    return *device;
}

void mixStreams(void*, Uint8* bytes, int length) {
    SharedDevice& d = shared();
    auto* out = reinterpret_cast<int16_t*>(bytes);
    const size_t samples = size_t(length) / sizeof(int16_t);
    // Summed in 32 bits so that loud streams do not wrap: 30000 + 30000 gives 60000, clipped to
    // 32767 at the end. Places no stream fills stay 0, which is silence.
    std::vector<int32_t> sums(samples, 0);
    {
        std::lock_guard lock(d.mutex);
        for (AudioStream* s : d.streams) {
            // A paused stream keeps its queue and its played count.
            if (s->paused) continue;
            // Rounded down to whole stereo frames, so left and right cannot change places: of 5
            // queued samples, 4 are taken.
            const size_t n = std::min(samples, s->queue.size()) & ~size_t(1);
            // Volume runs in tenths: at 5, a sample of 10000 adds 5000. At 0 the queue still
            // drains, unheard.
            for (size_t i = 0; i < n; ++i) sums[i] += int32_t(s->queue[i]) * s->volume / 10;
            s->queue.erase(s->queue.begin(), s->queue.begin() + std::ptrdiff_t(n));
            s->played += int64_t(n / 2);
        }
    }
    for (size_t i = 0; i < samples; ++i) out[i] = int16_t(std::clamp(sums[i], -32768, 32767));
}

// Adds a stream, opening the device for the first one; false when it cannot be opened.
bool attach(AudioStream* stream) {
    SharedDevice& d = shared();
    std::lock_guard lock(d.mutex);
    if (d.id == 0) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        SDL_AudioSpec want{}, have{};
        want.freq = kDeviceRate;
        want.format = AUDIO_S16SYS;
        want.channels = kDeviceChannels;
        want.samples = 1024;
        want.callback = mixStreams;
        // With no changes allowed, SDL converts for the hardware itself, so the mixer gets the
        // format asked for and have needs no check.
        d.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (d.id == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        // SDL opens a device paused. A callback that comes at once waits for the mutex held here.
        SDL_PauseAudioDevice(d.id, 0);
    }
    d.streams.push_back(stream);
    return true;
}

void detach(AudioStream* stream) {
    SharedDevice& d = shared();
    SDL_AudioDeviceID closing = 0;
    {
        std::lock_guard lock(d.mutex);
        d.streams.erase(std::remove(d.streams.begin(), d.streams.end(), stream), d.streams.end());
        // The id is taken out under the lock, so an attach that follows sees 0 and opens a new
        // device.
        if (d.streams.empty()) std::swap(closing, d.id);
    }
    // Closed outside the lock: closing waits for the callback, which takes the lock.
    if (closing) {
        SDL_CloseAudioDevice(closing);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

}  // namespace

ZAudioNormalDev::ZAudioNormalDev(int mode, int rate, int channels, int bytesPerSample)
    : mode_(mode), rate_(rate), channels_(channels), bytesPerSample_(bytesPerSample) {
    (void)mode_;
}

ZAudioNormalDev::~ZAudioNormalDev() { close(); }

bool ZAudioNormalDev::open(int rate, int channels, int bytesPerSample) {
    // The old stream goes first, even if the new format is then refused.
    close();
    if (rate != kDeviceRate || channels != kDeviceChannels || bytesPerSample != 2) return false;
    auto* stream = new AudioStream;
    // Carries over a volume set before opening, and is done before attach because the mixer may
    // read the stream from then on.
    stream->volume = volume_;
    if (!attach(stream)) {
        delete stream;
        return false;
    }
    stream_ = stream;
    rate_ = rate;
    channels_ = channels;
    bytesPerSample_ = bytesPerSample;
    return true;
}

void ZAudioNormalDev::close() {
    if (!stream_) return;
    // Must come before the delete: once the stream is off the list, the mixer can no longer reach
    // it.
    detach(stream_);
    delete stream_;
    stream_ = nullptr;
}

// count is in samples, not frames, so one stereo frame counts as 2. The queue has no upper limit
// here; callers can watch isBusy.
bool ZAudioNormalDev::write(const int16_t* samples, int32_t count) {
    if (!stream_ || !samples || count <= 0) return false;
    std::lock_guard lock(shared().mutex);
    stream_->queue.insert(stream_->queue.end(), samples, samples + count);
    return true;
}

int32_t ZAudioNormalDev::queuedBytes() const {
    if (!stream_) return 0;
    std::lock_guard lock(shared().mutex);
    return int32_t(stream_->queue.size() * sizeof(int16_t));
}

int64_t ZAudioNormalDev::playedFrames() const {
    if (!stream_) return 0;
    std::lock_guard lock(shared().mutex);
    return stream_->played;
}

// Busy above a quarter of a second of queued sound. For 16-bit stereo, rate * 2 * 2 / 4 comes to
// as many bytes as the rate.
bool ZAudioNormalDev::isBusy() const { return queuedBytes() > rate_ * channels_ * bytesPerSample_ / 4; }

// Drops what is queued but leaves the played count and the paused state alone.
void ZAudioNormalDev::reset() {
    if (!stream_) return;
    std::lock_guard lock(shared().mutex);
    stream_->queue.clear();
}

void ZAudioNormalDev::pause() {
    if (!stream_) return;
    std::lock_guard lock(shared().mutex);
    stream_->paused = true;
}

void ZAudioNormalDev::resume() {
    if (!stream_) return;
    std::lock_guard lock(shared().mutex);
    stream_->paused = false;
}

void ZAudioNormalDev::stop() {
    if (!stream_) return;
    std::lock_guard lock(shared().mutex);
    stream_->queue.clear();
    // The stream stays paused, so samples written later are heard only after resume.
    stream_->paused = true;
}

void ZAudioNormalDev::setVolume(int level) {
    // Kept even without a stream, for the next open; a level of 15 becomes 10.
    volume_ = std::clamp(level, 0, 10);
    if (!stream_) return;
    std::lock_guard lock(shared().mutex);
    stream_->volume = volume_;
}
