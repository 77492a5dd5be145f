// The silent device-sound object: the state machine of the phone's music player, no output.
#include "shell/silent_sound.h"

#include <QCoreApplication>
#include <algorithm>

#include "shell/shell_settings.h"

namespace {

// Tracks the player's state in flag bits. open() clears kNoMusic; until then start, pause, restart
// and stop return 0 and change nothing. Notifications carry their kind in the upper 16 bits and
// are posted, so the owner handles them from the event loop and not inside the call.
constexpr uint32_t kWordLow = 0x102;
// The shift binds before the OR: kind 1 gives 0x10102.
uint32_t word(uint32_t kind) { return kind << 16 | kWordLow; }

}  // namespace

SilentSound::SilentSound(QObject* owner) : QObject(owner), owner_(owner) {
    int style = shellSettings().alertStyle;
    muted_ = style == 5 || style == 6;
    applyVolume();
}

bool SilentSound::open(const uint8_t* data, int32_t length, int32_t type, bool loop,
                       uint32_t* resumable) {
    if ((type != 1 && type != 5) || !data || length <= 0) return false;
    applyVolume();
    if (resumable) *resumable = 1;
    type_ = type;
    music_ = QByteArray(reinterpret_cast<const char*>(data), length);
    loop_ = loop;
    flags_ = (flags_ & ~kNoMusic) | kPlaying;
    notify(word(1));
    return true;
}

int SilentSound::start() {
    if (flags_ & kNoMusic) return 0;
    applyVolume();
    flags_ = (flags_ & ~kStoppedOrPaused) | kPlayedOnce;
    return 1;
}

int SilentSound::pause() {
    if (flags_ & kNoMusic) return 0;
    applyVolume();
    flags_ |= kStoppedOrPaused | kPlayedOnce;
    return 1;
}

int SilentSound::restart() {
    if (flags_ & kNoMusic) return 0;
    // After a focus loss the paused bit stays set, though the call still returns 1.
    if (!pausedByFocusLoss) flags_ &= ~kStoppedOrPaused;
    flags_ |= kPlaying;
    return 1;
}

int SilentSound::stop() {
    if (flags_ & kNoMusic) return 0;
    flags_ |= kStoppedOrPaused;
    return 1;
}

void SilentSound::setMuted(bool value) {
    muted_ = value;
    // While stopped or paused, the output volume waits for a later applyVolume(), such as the one
    // in start().
    if (!(flags_ & kStoppedOrPaused)) applyVolume();
}

void SilentSound::setVolume(int level) {
    // A level set while muted is dropped, not remembered.
    if (muted_) return;
    volume_ = std::clamp(level, 0, 10);
    applyVolume();
}

bool SilentSound::musicData(const uint8_t** data, int32_t* length, const char** extension) const {
    if ((flags_ & kNoMusic) || music_.isEmpty()) return false;
    *data = reinterpret_cast<const uint8_t*>(music_.constData());
    *length = int32_t(music_.size());
    *extension = type_ == 5 ? ".amr" : ".mid";
    return true;
}

void SilentSound::notify(uint32_t w) {
    // Kind 2 ends playback; the flag drops before the event is posted.
    if (w >> 16 == 2) flags_ &= ~kPlaying;
    if (owner_) QCoreApplication::postEvent(owner_, new SoundEvent(w));
}
