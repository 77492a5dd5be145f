// KwaSound: the music file, the ring-tone player, the sink and the reports to the surface.
#include "platform/audio/kwa_sound.h"

#include <algorithm>

#include "platform/audio/kwa_audio_sink.h"
#include "platform/audio/mp_ringtone.h"
#include "platform/audio/music_temp_file.h"

// The library's reports: only the end of playback matters.
class KwaSoundListener : public MP_Listener {
public:
    explicit KwaSoundListener(KwaSound& sound) : sound_(sound) {}
    int endOfPlayback() override {
        // Arrives on the player's thread, so what it reaches in KwaSound relies on atomic members.
        sound_.endOfPlayback();
        return 0;
    }

private:
    KwaSound& sound_;
};

namespace {

// The phone's audio device parameters for music: mode, rate, channels, bytes per sample.
constexpr int kDeviceMode = 49155;

bool silentAlertStyle(int style) { return style == 5 || style == 6; }

}  // namespace

// The alert style decides only the initial muting; setMuted() can change it later.
KwaSound::KwaSound(KwaSoundOwner* owner, const SoundSettings& settings)
    : owner_(owner), settings_(settings), muted_(silentAlertStyle(settings.alertStyle)) {}

KwaSound::~KwaSound() {
    stop();
    releasePlayer();
    removeMusicTempFile(filePath_);
}

// Muting leaves volume_ alone: at volume 7 the sink gets 0 while muted and 7 again afterwards.
int32_t KwaSound::sinkLevel() const { return muted_ ? 0 : volume_; }

int32_t KwaSound::deviceVolume() const { return sink_ ? sink_->volume() : -1; }

void KwaSound::releasePlayer() {
    if (player_) {
        // The player still calls the sink and the listener until its thread has ended, so both are
        // deleted after it. Also serves an open() that failed halfway, when some of the three may
        // be null.
        player_->release();  // joins the player's thread before the sink and listener go
        MP_FreeInstance(player_);
    }
    player_ = nullptr;
    delete sink_;
    sink_ = nullptr;
    delete listener_;
    listener_ = nullptr;
}

bool KwaSound::open(const uint8_t* data, int32_t length, int32_t type, bool loop, uint32_t* resumable) {
    if (type != 1 && type != 5) return false;
    if (!data || length <= 0) return false;
    // Ends the previous music first, which also removes its temporary file and frees its player.
    if (player_) stop();
    const char* extension = type == 1 ? ".mid" : ".amr";
    const std::string path = writeMusicTempFile(data, size_t(length), extension);
    if (path.empty()) return false;
    libraryLoaded_ = true;  // linked in: loading cannot fail
    MP_Config config{settings_.soundFont};
    player_ = MP_CreateInstance(&config);
    sink_ = new KwaAudioSink(*this, std::make_unique<ZAudioNormalDev>(kDeviceMode, 44100, 2, 2));
    listener_ = new KwaSoundListener(*this);
    // The sink and listener are attached before initialise(). The first failing call skips the
    // rest and leads to the shared cleanup below.
    bool ready = player_ && player_->setSink(sink_) == kMpOk && player_->setListener(listener_) == kMpOk &&
                 player_->initialise() == kMpOk;
    if (ready) {
        sink_->setVolume(sinkLevel());
        const std::string url = "file://" + path;
        // The device has to be free before the player opens the file.
        ready = sink_->makeFree() && player_->openUrl(url.c_str()) == kMpOk;
    }
    if (!ready) {
        removeMusicTempFile(path);
        releasePlayer();
        return false;
    }
    // Members change only after everything succeeded; until then the temporary file is known only
    // by path.
    filePath_ = path;
    if (resumable) *resumable = 1;
    type_ = type;
    // Only the pointer is kept, not a copy: the caller's buffer must stay valid for as long as
    // musicData() may hand it out.
    music_ = data;
    musicLength_ = length;
    loop_ = loop;
    // Set from construction until the first successful open(). After a stop() it stays clear, and
    // the null player_ is what makes the calls answer 0.
    flags_ &= ~uint32_t(kSoundNoMusic);
    flags_ |= kSoundPlaying;
    notify(kSoundOpened);
    return true;
}

int32_t KwaSound::start() {
    if (flags_ & kSoundNoMusic || !player_) return 0;
    sink_->setVolume(sinkLevel());
    // A failed play() leaves the flags as they were.
    if (player_->play() != kMpOk) return -1;
    flags_ &= ~uint32_t(kSoundStoppedOrPaused);
    flags_ |= kSoundPlayedOnce;
    return 1;
}

int32_t KwaSound::pause() {
    if (flags_ & kSoundNoMusic || !player_) return 0;
    sink_->setVolume(sinkLevel());
    if (player_->pause() != kMpOk) return -1;
    flags_ |= kSoundStoppedOrPaused | kSoundPlayedOnce;
    return 1;
}

int32_t KwaSound::restart() {
    if (flags_ & kSoundNoMusic || !player_) return 0;
    // While the owner is paused by focus loss, the call counts as done without touching the
    // player.
    if (owner_ && owner_->pausedByFocusLoss()) return 1;
    player_->stop();
    if (player_->play() != kMpOk) return -1;
    // Set after the stop() above, which may come back through the sink to sinkStopped() and clear
    // this bit.
    flags_ |= kSoundPlaying;
    flags_ &= ~uint32_t(kSoundStoppedOrPaused);
    return 1;
}

int32_t KwaSound::stop() {
    if (flags_ & kSoundNoMusic || !player_) return 0;
    // Set before the player is stopped, so that an end-of-playback report arriving meanwhile does
    // not post kSoundFinished for looping music.
    flags_ |= kSoundStoppedOrPaused;
    int32_t result = 1;
    // A failure is remembered, but the teardown goes on, so file, player and sink are gone even
    // when the answer is -1.
    if (player_->stop() != kMpOk) result = -1;
    if (player_->close() != kMpOk) result = -1;
    removeMusicTempFile(filePath_);
    filePath_.clear();
    releasePlayer();
    flags_ &= ~uint32_t(kSoundPlaying);
    return result;
}

void KwaSound::setMuted(bool muted) {
    muted_ = muted;
    // While stopped or paused only the member changes; start() and pause() pass the level on
    // later.
    if (!(flags_ & kSoundStoppedOrPaused) && sink_) sink_->setVolume(sinkLevel());
}

void KwaSound::setVolume(int32_t level) {
    // A level set while muted is dropped, not kept for later.
    if (muted_) return;
    volume_ = std::clamp(level, 0, 10);
    if (sink_) sink_->setVolume(volume_);
}

bool KwaSound::musicData(const uint8_t** data, int32_t* length, const char** extension) const {
    if ((flags_ & kSoundNoMusic) || !music_) return false;
    if (data) *data = music_;
    if (length) *length = musicLength_;
    if (extension) *extension = type_ == 1 ? ".mid" : ".amr";
    return true;
}

void KwaSound::notify(uint32_t word) {
    // The kind is in the upper half: 0x20102 >> 16 is 2, kSoundFinished. The bit is cleared before
    // the owner hears of it.
    if ((word >> 16) == 2) flags_ &= ~uint32_t(kSoundPlaying);
    if (owner_) owner_->postSoundNotification(word);
}

void KwaSound::endOfPlayback() {
    // Music that does not loop ends without a word to the owner, and so does an end reached while
    // stopped or paused.
    if (!(flags_ & kSoundStoppedOrPaused) && loop_) notify(kSoundFinished);
}

void KwaSound::sinkStopped() {
    if (!(flags_ & kSoundNoMusic)) flags_ &= ~uint32_t(kSoundPlaying);
}
