// KwaSound: the player surface's device-music object. It writes the movie's music file to a
// temporary file, plays it with the ring-tone player into the audio device, and posts its
// reports (notification words) to its owner, which hands them to the engine (postEvent 2560).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/sound_settings.h"

class MP_Player;
class KwaAudioSink;
class KwaSoundListener;

// The surface that owns a KwaSound. postSoundNotification is called from any thread (the
// ring-tone player reports from its own): the owner queues the word for its UI thread (for
// Qt: QCoreApplication::postEvent of a custom event 1001 carrying the word).
class KwaSoundOwner {
public:
    virtual ~KwaSoundOwner() = default;
    virtual void postSoundNotification(uint32_t word) = 0;
    virtual bool pausedByFocusLoss() { return false; }
};

// Notification words: the kind in the upper 16 bits, 0x102 in the lower.
enum : uint32_t {
    kSoundOpened = 0x10102,
    kSoundFinished = 0x20102,     // looping music only
    kSoundRestartLyrics = 0x30102,
    kSoundResumed = 0x40102,
    kSoundStop = 0x50102,
};

// Bits of KwaSound::flags().
enum : uint32_t {
    kSoundPlaying = 1,
    kSoundNoMusic = 2,
    kSoundStoppedOrPaused = 8,
    kSoundPlayedOnce = 16,
};

class KwaSound {
public:
    KwaSound(KwaSoundOwner* owner, const SoundSettings& settings = currentSoundSettings());
    ~KwaSound();
    KwaSound(const KwaSound&) = delete;
    KwaSound& operator=(const KwaSound&) = delete;

    // Opens a music file image of type 1 (MIDI) or 5 (AMR); other types fail. On success the
    // resumable word is 1 and "opened" is posted.
    bool open(const uint8_t* data, int32_t length, int32_t type, bool loop, uint32_t* resumable);
    // Each answers 0 while no music is loaded, -1 when the player failed, else 1.
    int32_t start();
    int32_t pause();
    int32_t restart();
    int32_t stop();
    void setMuted(bool muted);
    void setVolume(int32_t level);
    // The music loaded: data, length and ".mid" or ".amr"; false when none is.
    bool musicData(const uint8_t** data, int32_t* length, const char** extension) const;
    void notify(uint32_t word);

    uint32_t flags() const { return flags_.load(); }
    int32_t volume() const { return volume_; }
    bool muted() const { return muted_; }
    int32_t type() const { return type_; }
    bool loops() const { return loop_; }
    const std::string& filePath() const { return filePath_; }
    int32_t deviceVolume() const;  // what the sink gives the device; -1 without a sink

    // Called by the listener on the player's thread.
    void endOfPlayback();
    // Called by the sink on the player's thread.
    void sinkStopped();

private:
    int32_t sinkLevel() const;
    void releasePlayer();

    KwaSoundOwner* owner_;
    SoundSettings settings_;
    std::atomic<uint32_t> flags_{kSoundPlaying | kSoundNoMusic};
    int32_t volume_ = 10;
    bool muted_ = false;
    int32_t type_ = -1;
    const uint8_t* music_ = nullptr;
    int32_t musicLength_ = 0;
    std::atomic<bool> loop_{false};
    std::string filePath_;
    bool libraryLoaded_ = false;
    MP_Player* player_ = nullptr;
    KwaAudioSink* sink_ = nullptr;
    KwaSoundListener* listener_ = nullptr;
};
