// The surface's device-sound object until the audio device lands: it keeps the music and
// every state the player window reads (flags, muted, volume), reports like the real object,
// and plays nothing.
#pragma once

#include <QByteArray>
#include <QEvent>
#include <QObject>
#include <cstdint>

// The custom event (type 1001) the sound object posts to its owner with a notification word.
class SoundEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(1001);
    explicit SoundEvent(uint32_t word) : QEvent(kType), word(word) {}
    uint32_t word;
};

class SilentSound : public QObject {
    Q_OBJECT
public:
    enum Flag : uint32_t {
        kPlaying = 1u << 0,
        kNoMusic = 1u << 1,
        kStoppedOrPaused = 1u << 3,
        kPlayedOnce = 1u << 4,
    };

    // Muted from the start when the phone's alert style is silent.
    explicit SilentSound(QObject* owner);

    // Takes MIDI (1) and AMR (5) music and keeps a copy of it, as the phone's object keeps a file.
    bool open(const uint8_t* data, int32_t length, int32_t type, bool loop, uint32_t* resumable);
    int start();
    int pause();
    int restart();
    int stop();
    void setMuted(bool value);
    void setVolume(int level);
    // The music and its file extension; false when no music is loaded.
    bool musicData(const uint8_t** data, int32_t* length, const char** extension) const;
    void notify(uint32_t word);

    uint32_t flags() const { return flags_; }
    bool disabled() const { return flags_ & kNoMusic; }
    bool isPlaying() const { return flags_ & kPlaying; }
    bool loops() const { return loop_; }
    bool muted() const { return muted_; }
    int volume() const { return volume_; }
    // What the audio output would be given: 0 while muted, else the volume.
    int outputVolume() const { return outputVolume_; }
    bool pausedByFocusLoss = false;  // kept by the surface; restart waits for the focus

private:
    void applyVolume() { outputVolume_ = muted_ ? 0 : volume_; }

    QObject* owner_;
    uint32_t flags_ = kPlaying | kNoMusic;
    int volume_ = 10;
    bool muted_ = false;
    int outputVolume_ = 10;
    int32_t type_ = -1;
    QByteArray music_;
    bool loop_ = false;
};
