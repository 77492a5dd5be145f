// The ring-tone player: one thread per instance renders the music a little ahead of the wall
// clock and hands it to the sink; the end of the music is reported once it has been heard.
#include "platform/audio/mp_ringtone.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/music_decoder.h"

namespace {

using Clock = std::chrono::steady_clock;

// Plays a tune through a state machine that the public methods and one worker thread share under a
// mutex. Opening reads the file, tries a decoder on it and keeps the bytes, so that a later play
// can start afresh. The worker sleeps until play, then renders pieces, holding them to the time
// since play began, and writes them to the sink outside the lock. A sink and a running thread must
// be in place before openUrl succeeds. A short piece leads to finishing, then to finished and the
// listener's report.
constexpr int32_t kPieceFrames = kMusicRate / 50;   // 20 ms
constexpr int32_t kLeadMs = 120;                    // written ahead of the clock
constexpr size_t kMaxFileBytes = 16 << 20;

// In opened, a file is loaded but not playing, which is also where stop leads. In finishing, all
// is rendered but its playing time has not yet passed.
enum class State { idle, opened, playing, paused, finishing, finished };

bool readWholeFile(const char* path, std::vector<uint8_t>& out) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    uint8_t buffer[65536];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        // Checked before the piece is added, so out never grows past 16777216 bytes. On failure it
        // may hold part of the file.
        if (out.size() + n > kMaxFileBytes) {
            ok = false;
            break;
        }
        out.insert(out.end(), buffer, buffer + n);
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    ok = ok && !std::ferror(f);
    std::fclose(f);
    return ok;
}

class RingtonePlayer : public MP_Player {
public:
    explicit RingtonePlayer(const MP_Config& config) : config_(config) {}
    ~RingtonePlayer() override { release(); }

    int setSink(MP_AudioSink* sink) override {
        std::lock_guard lock(mutex_);
        sink_ = sink;
        return kMpOk;
    }
    int setListener(MP_Listener* listener) override {
        std::lock_guard lock(mutex_);
        listener_ = listener;
        return kMpOk;
    }

    int initialise() override {
        std::lock_guard lock(mutex_);
        if (released_) return kMpFailed;
        // A second call keeps the running thread, and after release no new one can start.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
        return kMpOk;
    }

    int openUrl(const char* url) override {
        constexpr char kScheme[] = "file://";
        if (!url || std::strncmp(url, kScheme, sizeof kScheme - 1) != 0) return kMpFailed;
        std::vector<uint8_t> file;
        // Reading and decoding happen before the lock is taken, so the worker is not held up by
        // the disk. A failure here leaves the tune opened before untouched.
        if (!readWholeFile(url + sizeof kScheme - 1, file)) return kMpFailed;
        const int32_t type = musicTypeOf(file.data(), file.size());
        auto decoder = openMusicDecoder(file.data(), file.size(), type, config_.soundFont);
        if (!decoder) return kMpFailed;
        MP_Listener* listener;
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable() || !sink_) return kMpFailed;
            file_ = std::move(file);
            type_ = type;
            decoder_ = std::move(decoder);
            state_ = State::opened;
            ++generation_;
            listener = listener_;
        }
        // Called on the thread of openUrl's caller and outside the lock, since the mutex is not
        // recursive and the listener may call the player back.
        if (listener) listener->opened();
        return kMpOk;
    }

    int play() override {
        std::unique_lock lock(mutex_);
        if (state_ == State::idle || !sink_) return kMpFailed;
        // After stop the decoder is gone and after the end it is used up, so a new one is made
        // from the kept bytes. After a pause the old one goes on from where it was.
        if (state_ == State::finishing || state_ == State::finished || !decoder_) {
            decoder_ = openMusicDecoder(file_.data(), file_.size(), type_, config_.soundFont);
            if (!decoder_) return kMpFailed;
        }
        // The sink stays open through a pause and past the end of the tune, so a replay does not
        // open it twice.
        if (!sinkOpen_) {
            if (sink_->checkFormat(kMusicRate, 2, 16) != 0 || sink_->open(kMusicRate, 2, 16) != 0)
                return kMpFailed;
            sinkOpen_ = true;
        }
        state_ = State::playing;
        // The pace starts afresh on each play, also after a pause. Otherwise the paused time would
        // count as lag and the worker would write without waiting until it caught up.
        paceStart_ = Clock::now();
        paceFrames_ = 0;
        ++generation_;
        cv_.notify_all();
        return kMpOk;
    }

    int pause() override {
        std::lock_guard lock(mutex_);
        // Pausing twice is accepted, but a tune already in finishing or finished cannot be paused.
        if (state_ != State::playing && state_ != State::paused) return kMpFailed;
        state_ = State::paused;
        ++generation_;
        return kMpOk;
    }

    int stop() override {
        MP_AudioSink* sink;
        {
            std::lock_guard lock(mutex_);
            if (state_ == State::idle) return kMpFailed;
            state_ = State::opened;
            decoder_.reset();  // the next play starts from the beginning
            ++generation_;
            // The flag is cleared under the lock, so a second stop finds no sink to close. The
            // sink's own calls come after the lock is released, so they cannot block the worker on
            // it.
            sink = sinkOpen_ ? sink_ : nullptr;
            sinkOpen_ = false;
        }
        if (sink) {
            sink->stop();
            sink->close();
        }
        return kMpOk;
    }

    int close() override {
        // Closing with no file open succeeds, although stop alone would fail in that state.
        if (stopIfOpen() != kMpOk) return kMpFailed;
        std::lock_guard lock(mutex_);
        file_.clear();
        state_ = State::idle;
        return kMpOk;
    }

    int release() override {
        stopIfOpen();
        {
            std::lock_guard lock(mutex_);
            released_ = true;
            cv_.notify_all();
        }
        // A thread cannot join itself, so a release from the end-of-playback callback only sets
        // the flag, and the loop ends when the callback returns.
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
        return kMpOk;
    }

private:
    int stopIfOpen() {
        {
            std::lock_guard lock(mutex_);
            if (state_ == State::idle) return kMpOk;
        }
        // stop takes the mutex itself, so the lock above must be gone by now.
        return stop();
    }

    void run() {
        std::vector<int16_t> piece(2 * size_t(kPieceFrames));
        std::unique_lock lock(mutex_);
        // The lock is held for the whole loop except while waiting, writing to the sink or calling
        // the listener.
        while (!released_) {
            if (state_ == State::finishing) {
                // The end is reported once what was written has been heard.
                if (Clock::now() < paceStart_ + std::chrono::milliseconds(paceFrames_ * 1000 / kMusicRate)) {
                    // The wait gives up the lock. A play or release wakes it at once; a stop or
                    // pause, which do not notify, are noticed within about 10 ms.
                    cv_.wait_for(lock, std::chrono::milliseconds(10));
                    continue;
                }
                // Set before unlocking, so the end is reported once and a play started from the
                // callback is not overwritten.
                state_ = State::finished;
                MP_Listener* listener = listener_;
                lock.unlock();
                if (listener) listener->endOfPlayback();
                lock.lock();
                continue;
            }
            if (state_ != State::playing || !decoder_) {
                cv_.wait(lock);
                continue;
            }
            const auto heard = std::chrono::milliseconds(paceFrames_ * 1000 / kMusicRate);
            // At the start pieces go out at 0, 20, up to 120 ms of written sound, about seven in a
            // row. Beyond that, a piece waits until the clock has moved on.
            if (Clock::now() + std::chrono::milliseconds(kLeadMs) < paceStart_ + heard) {
                cv_.wait_for(lock, std::chrono::milliseconds(10));
                continue;
            }
            const int32_t got = decoder_->render(piece.data(), kPieceFrames);
            const uint64_t generation = generation_;
            MP_AudioSink* sink = sink_;
            // Counted under the lock before the write, so a play that resets the count during the
            // write is not disturbed afterwards.
            paceFrames_ += got > 0 ? got : 0;
            // A last piece of 500 frames is still written below before the finishing branch takes
            // over; an empty one goes there directly.
            if (got < kPieceFrames) state_ = State::finishing;
            if (got <= 0) continue;
            lock.unlock();
            // A full piece is 882 frames, that is 3528 bytes and 20 ms. The lock is free
            // meanwhile, so a slow sink does not hold up callers.
            sink->write(piece.data(), int(got * 2 * sizeof(int16_t)), int(got * 1000 / kMusicRate));
            lock.lock();
            (void)generation;
        }
    }

    MP_Config config_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::thread thread_;
    bool released_ = false;
    State state_ = State::idle;
    uint64_t generation_ = 0;
    MP_AudioSink* sink_ = nullptr;
    MP_Listener* listener_ = nullptr;
    bool sinkOpen_ = false;
    // Kept after opening because play rebuilds the decoder from it.
    std::vector<uint8_t> file_;
    int32_t type_ = 0;
    std::unique_ptr<MusicDecoder> decoder_;
    Clock::time_point paceStart_;
    // Frames rendered since paceStart_, the measure of how far ahead of the clock the sound is.
    int64_t paceFrames_ = 0;
};

}  // namespace

extern "C" MP_Player* MP_CreateInstance(const MP_Config* config) {
    return new RingtonePlayer(config ? *config : MP_Config{});
}

// The virtual destructor goes through release, so playing stops first; a null player is harmless.
extern "C" void MP_FreeInstance(MP_Player* player) { delete player; }
