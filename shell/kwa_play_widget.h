// KwaPlayWidget: the widget one movie plays in. It owns the engine player, its frame buffer,
// the timer that drives it and the device-sound object, and turns widget events into engine
// calls.
#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/host_services.h"
#include "platform/audio/device_sound_output.h"
#include "platform/audio/kwa_sound.h"
#include "platform/widgets/direct_pixmap.h"

struct SPlayer;
class QTimer;

// The custom event (type 1001) that carries a notification word of the sound object.
class SoundEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = QEvent::Type(1001);
    SoundEvent(const KwaSound* sender, uint32_t word) : QEvent(kType), sender(sender), word(word) {}
    const KwaSound* sender;
    uint32_t word;
};

enum class LoadResult {
    kPlaying,
    kUnreadable,       // missing, not a regular file, or unreadable
    kNotMovie,         // neither a container nor a movie
    kDigestMismatch,   // a container whose payload does not match its digest, or has none
    kRefused,          // the engine refused the movie
    kNoFrameBuffer,    // the frame buffer could not be made
};
// A user-facing sentence for a result, through the translator.
QString loadResultText(LoadResult result);

class KwaPlayWidget : public QWidget, public HostSurface, public KwaSoundOwner {
    Q_OBJECT
public:
    enum PlayState { kPlaying = 0, kPaused = 1, kStopped = 2 };

    // The frame buffer has the phone's size; the widget shows it enlarged by a whole scale.
    KwaPlayWidget(QWidget* parent, int width, int height, int scale = 1);
    ~KwaPlayWidget() override;

    LoadResult loadContainer(const QString& path);
    // Stops and destroys the player, its timer and its frame buffer.
    void unload();
    void pausePlayback();
    void resumePlayback();
    void stopPlayback();
    void restartPlayback();
    void muteMusic();
    void unmuteMusic();
    // A 32-bit image of the frame buffer with an alpha channel; null when no movie runs.
    QImage snapshot() const;
    void setScale(int scale);

    // Where the surface reads the time; unset: a monotonic clock started with the widget.
    std::function<int32_t()> clockSource;
    // Sees every input event the surface posts to the engine (kind and the two arguments).
    std::function<void(int32_t, intptr_t, intptr_t)> onEngineEvent;

    int playState = kStopped;
    int soundOn = 1;
    bool pausedOnFocusLoss = false;  // losing the focus paused the movie
    bool hasFocus = true;
    bool holdFocus = false;

    SPlayer* player() const { return player_; }
    KwaSound* sound() const { return sound_.get(); }
    bool musicDisabled() const { return sound_->flags() & kSoundNoMusic; }
    bool musicPlaying() const { return sound_->flags() & kSoundPlaying; }
    const ZDirectPixmap* pixmap() const { return pixmap_.get(); }
    const QString& path() const { return path_; }
    int scale() const { return scale_; }
    bool timerRunning() const { return timer_ != nullptr; }

    // HostSurface: what the engine reaches through the surface.
    int32_t clockMs() override;
    int32_t startFrameTimer(int32_t periodMs) override;
    void stopFrameTimer() override;
    void reportError(int32_t category, int32_t code) override;
    void getDateTime(HostDateTime& record) override;
    DeviceSound* playDeviceSound(const uint8_t* data, int32_t length, int32_t type, bool loop,
                                 uint32_t* resumable) override;
    int32_t startDeviceSound(DeviceSound* sound) override;
    int32_t pauseDeviceSound(DeviceSound* sound) override;
    int32_t resumeDeviceSound(DeviceSound* sound) override;
    int32_t restartDeviceSound(DeviceSound* sound) override;
    int32_t stopDeviceSound(DeviceSound* sound) override;
    int32_t deviceVolumeLevel() override;
    void setDeviceVolumeLevel(int32_t level) override;
    void openUrlInBrowser(const char* url) override;
    int32_t querySystemInfo(int32_t selector, SystemInfoRecord& record) override;
    uint8_t* fetchUrl(const char* url, int32_t limit, int32_t* length) override;
    void storeObjectRecord(const uint8_t* record, int32_t length) override;
    uint8_t* loadObjectRecord(int32_t* length) override;
    HostFont* createFont(int32_t points) override;
    void deleteFont(HostFont* font) override;
    int32_t fontHeight(HostFont* font) override;
    int32_t textWidth(HostFont* font, const uint16_t* text, int32_t n) override;
    int32_t drawText(HostFont* font, const HostRect& rect, const uint16_t* text, int32_t n,
                     uint32_t colour, int32_t alignment, int32_t mode, uint32_t* pixels) override;
    // Event and stream sounds, on the music's audio device ([sound] output off: none heard).
    SoundOutput* soundOutput() override { return output_.get(); }

    // KwaSoundOwner: reports may come from the music player's thread.
    void postSoundNotification(uint32_t word) override;
    bool pausedByFocusLoss() override { return pausedOnFocusLoss; }

public slots:
    void slotPaintBMP();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    SPlayer* createFromFile(const QString& path, LoadResult& result);
    void destroyPlayer();
    // A fresh sound object with the old one's volume and mute: music data of the old one
    // pointed into the movie that was destroyed.
    void renewSound();
    QPoint phonePoint(const QPoint& widgetPoint) const;
    KwaSound* soundFor(DeviceSound* handle) const;
    int32_t forwardToSound(DeviceSound* handle, int32_t (KwaSound::*operation)());
    void postInput(int32_t kind, intptr_t a, intptr_t b);

    SPlayer* player_ = nullptr;
    QString path_;
    // Files the movie names are read from its own folder; its stored object record is kept
    // in the user's record folder under recordKey_ (the movie's digest).
    std::string movieFolder_;
    std::string recordKey_;
    int phoneWidth_, phoneHeight_, scale_;
    std::unique_ptr<ZDirectPixmap> pixmap_;
    QTimer* timer_ = nullptr;
    std::unique_ptr<KwaSound> sound_;
    std::unique_ptr<DeviceSoundOutput> output_;  // the player stops it; it outlives the player
    QElapsedTimer clock_;
    std::vector<HostFont*> fonts_;  // open device fonts, closed with the widget
};
