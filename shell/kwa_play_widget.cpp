// KwaPlayWidget: loading, the engine timer, painting and the events turned into engine calls.
#include "shell/kwa_play_widget.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "downloads/container.h"
#include "downloads/container_play.h"
#include "downloads/safe_file.h"
#include "downloads/text_codec.h"
#include "engine/core/player.h"
#include "host/device_text.h"
#include "host/machine_facts.h"
#include "host/movie_folder.h"
#include "host/object_records.h"
#include "platform/launcher.h"
#include "platform/settings.h"
#include "shell/key_map.h"
#include "shell/shell_settings.h"

namespace {

// Gathered anew at each call, so a sound object made later, as in renewSound, gets the alert style
// as it stands then.
SoundSettings soundSettings() {
    const Settings& file = appSettings();
    SoundSettings s;
    s.soundFont = file.soundFont;
    s.output = file.soundOutput;
    s.alertStyle = shellSettings().alertStyle;
    return s;
}

// A bare movie image from a file: the whole file, at most the largest image the engine takes.
bool readMovieFile(const QString& path, std::vector<uint8_t>& bytes) {
    FILE* f = openRegularFile(QFile::encodeName(path).toStdString());
    if (!f) return false;
    // One byte more than the limit is asked for, so an image that is too long shows itself by
    // filling the extra byte; a read of exactly kMaxImageLength bytes is still accepted.
    bytes.resize(size_t(kMaxImageLength) + 1);
    size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    // The error flag has to be read before fclose, after which f may not be used.
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed || got > size_t(kMaxImageLength)) return false;
    bytes.resize(got);
    return true;
}

// What the first bytes say the file is: 1 a container, 2 a movie, 0 anything else, -1 unreadable.
int fileKind(const QString& path) {
    FILE* f = openRegularFile(QFile::encodeName(path).toStdString());
    if (!f) return -1;
    char head[3] = {};
    size_t got = std::fread(head, 1, 3, f);
    std::fclose(f);
    // A file shorter than three bytes, an empty one included, is readable but has no known kind,
    // so it gives 0 and not -1.
    if (got < 3) return 0;
    if (head[0] == 'C' && head[1] == 'M' && head[2] == 'P') return 1;
    if ((head[0] == 'K' && head[1] == 'W' && (head[2] == 'A' || head[2] == 'C'))) return 2;
    return 0;
}

}  // namespace

QString loadResultText(LoadResult result) {
    const char* text = "";
    switch (result) {
    case LoadResult::kPlaying: text = "Playing."; break;
    case LoadResult::kUnreadable: text = "The file cannot be read."; break;
    case LoadResult::kNotMovie: text = "The file is not a movie."; break;
    case LoadResult::kDigestMismatch: text = "The file is damaged: its movie does not match its digest."; break;
    case LoadResult::kRefused: text = "The movie cannot be played."; break;
    case LoadResult::kNoFrameBuffer: text = "There is no memory for the screen."; break;
    }
    // The English sentence is also the key of the translation, under the context KwaPlayWidget.
    // Changing a text above without the translation files makes it appear in English.
    return QCoreApplication::translate("KwaPlayWidget", text);
}

// Sizes and scale are raised to at least 1, because phonePoint and paintEvent divide by the scale
// and phonePoint clamps to 0..width()-1.
KwaPlayWidget::KwaPlayWidget(QWidget* parent, int width, int height, int scale)
    : QWidget(parent), phoneWidth_(std::max(1, width)), phoneHeight_(std::max(1, height)),
      scale_(std::max(1, scale)) {
    clock_.start();
    // Qt no longer clears the background, so paintEvent has to cover every exposed pixel itself,
    // also when no movie is loaded.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setFixedSize(phoneWidth_ * scale_, phoneHeight_ * scale_);
    sound_ = std::make_unique<KwaSound>(this, soundSettings());
    output_ = std::make_unique<DeviceSoundOutput>(soundSettings());
    // soundOn mirrors the mute state of the sound object. renewSound carries the mute over to the
    // new object, so the two stay in step when the movie changes.
    soundOn = sound_->muted() ? 0 : 1;
}

// The player goes first, since it draws into the frame buffer and calls back into this surface for
// timer, sound and fonts. The sound must end while the widget is still whole, because its thread
// posts events here. The fonts left in the list are those not returned through deleteFont.
KwaPlayWidget::~KwaPlayWidget() {
    destroyPlayer();
    stopFrameTimer();
    pixmap_.reset();
    sound_.reset();  // joins the music player's thread
    for (HostFont* font : fonts_) closeHostFont(font);
}

// Does nothing without a player, so it may be called repeatedly. The engine is stopped before it
// is destroyed, unless stopPlayback has done that already.
void KwaPlayWidget::destroyPlayer() {
    if (!player_) return;
    if (playState != kStopped) stopPlayer(player_);
    ::destroyPlayer(player_);
    player_ = nullptr;
    playState = kStopped;
    renewSound();
}

void KwaPlayWidget::renewSound() {
    bool muted = sound_->muted();
    int32_t volume = sound_->volume();
    // The new object is built while the old one still exists, so their addresses differ and
    // customEvent can tell queued reports of the old one from new ones. Volume and mute are read
    // beforehand, as the old object is gone after this line.
    sound_ = std::make_unique<KwaSound>(this, soundSettings());
    sound_->setVolume(volume);
    sound_->setMuted(muted);
}

void KwaPlayWidget::postSoundNotification(uint32_t word) {
    // May run on the music player's thread: postEvent is thread-safe, takes ownership of the event
    // and has it delivered in the widget's own thread, where the engine is called.
    QCoreApplication::postEvent(this, new SoundEvent(sound_.get(), word));
}

void KwaPlayWidget::unload() {
    destroyPlayer();
    stopFrameTimer();
    // Freed only after the player, which has this buffer attached. The widget itself stays usable
    // for another loadContainer and paints black until then.
    pixmap_.reset();
    update();
}

void KwaPlayWidget::setScale(int scale) {
    // The lower bound keeps the divisions by scale_ valid. The frame buffer keeps the phone's
    // size, so a running movie is not disturbed by a new scale.
    scale_ = std::clamp(scale, 1, 16);
    setFixedSize(phoneWidth_ * scale_, phoneHeight_ * scale_);
    update();
}

// Folder and record key are set before the player is made, so fetchUrl and loadObjectRecord
// already answer for the new movie if the engine calls them during creation.
SPlayer* KwaPlayWidget::createFromFile(const QString& path, LoadResult& result) {
    int32_t error = 0;
    int kind = fileKind(path);
    if (kind < 0) {
        result = LoadResult::kUnreadable;
        return nullptr;
    }
    const std::string file = QFile::encodeName(path).toStdString();
    const size_t slash = file.rfind('/');
    // The slash stays in the folder: "/a/b.kwa" gives "/a/". A bare file name gives the current
    // folder.
    movieFolder_ = slash == std::string::npos ? "." : file.substr(0, slash + 1);
    // With an empty key storeObjectRecord and loadObjectRecord do nothing, so a failed load cannot
    // touch the record of the movie before it.
    recordKey_.clear();
    if (kind == 2) {
        std::vector<uint8_t> image;
        if (!readMovieFile(path, image)) {
            result = LoadResult::kUnreadable;
            return nullptr;
        }
        recordKey_ = recordKeyFor("", image.data(), image.size());
        SPlayer* p = createPlayer(image.data(), int32_t(image.size()), this, &error);
        result = p ? LoadResult::kPlaying : LoadResult::kRefused;
        return p;
    }
    // A file of kind 0 is not parsed at all; it ends as kNotMovie just like a container that
    // readContainer rejects.
    RecordPtr record(kind == 1 ? readContainer(QFile::encodeName(path).toStdString()) : nullptr);
    if (!record) {
        result = LoadResult::kNotMovie;
        return nullptr;
    }
    const uint8_t* payload = nullptr;
    size_t payloadLength = 0;
    const std::u16string* reference = nullptr;
    payloadOf(record.get(), payload, payloadLength);
    getText(record.get(), u"reference", reference);
    // A container without a reference text uses an empty one, as a bare movie does above.
    recordKey_ = recordKeyFor(reference ? encodeUtf8(*reference) : std::string(), payload, payloadLength);
    SPlayer* p = openForPlay(record.get(), this, &error);
    // The error code counts only when no player came back: 2 means the digest did not match, and
    // other codes count as a refusal.
    result = p ? LoadResult::kPlaying : error == 2 ? LoadResult::kDigestMismatch : LoadResult::kRefused;
    return p;
}

uint8_t* KwaPlayWidget::fetchUrl(const char* url, int32_t limit, int32_t* length) {
    return fetchFolderUrl(movieFolder_, url, limit, length);
}

void KwaPlayWidget::storeObjectRecord(const uint8_t* record, int32_t length) {
    std::string error;
    // Without a key there is no name to store under, and a negative length would turn into a huge
    // size_t below.
    if (recordKey_.empty() || length < 0) return;
    if (!storeRecordFile(defaultRecordFolder(), recordKey_, record, size_t(length), &error))
        std::fprintf(stderr, "zintra: the stored object record was not kept: %s\n", error.c_str());
}

uint8_t* KwaPlayWidget::loadObjectRecord(int32_t* length) {
    *length = 0;
    return recordKey_.empty() ? nullptr : loadRecordFile(defaultRecordFolder(), recordKey_, length);
}

LoadResult KwaPlayWidget::loadContainer(const QString& path) {
    // The old player must be gone before pixmap_ is replaced further down, because it still has
    // the old buffer attached.
    destroyPlayer();
    path_ = path;
    playState = kPlaying;
    LoadResult result = LoadResult::kPlaying;
    player_ = createFromFile(path, result);
    if (player_) {
        pixmap_ = std::make_unique<ZDirectPixmap>(phoneWidth_, phoneHeight_, 16);
        if (!pixmap_->isValid()) {
            pixmap_.reset();
            destroyPlayer();
            result = LoadResult::kNoFrameBuffer;
        } else if (attachFrameBuffer(player_, pixmap_->width(), pixmap_->height(), pixmap_->stride(),
                                     16, pixmap_->pixels()) == 1) {
            startPlayer(player_);
            int32_t x, y, w, h;
            // The first update rectangle is fetched only to clear it, as the update() below
            // repaints the whole widget anyway.
            takeUpdateRect(player_, &x, &y, &w, &h);
        }
    }
    update();
    return result;
}

// With music playing, the engine is paused and the state becomes kPaused. With none playing, only
// the state changes, and a looping sound that is not playing leaves even that at kPlaying;
// focusInEvent has a branch for this case.
void KwaPlayWidget::pausePlayback() {
    if (!player_ || playState != kPlaying) return;
    bool playing = musicPlaying();
    if (playing) pausePlayer(player_);
    if (playing || !sound_->loops()) playState = kPaused;
}

void KwaPlayWidget::resumePlayback() {
    if (!player_ || playState != kPaused) return;
    bool playing = musicPlaying();
    if (playing) resumePlayer(player_);
    if (playing || !sound_->loops()) playState = kPlaying;
}

// The player stays loaded and the frame buffer keeps its last picture, so restartPlayback can
// start the movie again without reading the file.
void KwaPlayWidget::stopPlayback() {
    if (!player_ || playState == kStopped) return;
    playState = kStopped;
    stopPlayer(player_);
}

void KwaPlayWidget::restartPlayback() {
    // A movie that is already playing is left alone; restarting is for the paused and stopped
    // states.
    if (!player_ || (playState != kPaused && playState != kStopped)) return;
    restartPlayer(player_);
    playState = kPlaying;
}

void KwaPlayWidget::muteMusic() {
    if (!player_ || soundOn != 1) return;
    sound_->setMuted(true);
    soundOn = 0;
}

void KwaPlayWidget::unmuteMusic() {
    if (!player_ || soundOn != 0) return;
    sound_->setMuted(false);
    soundOn = 1;
}

QImage KwaPlayWidget::snapshot() const {
    if (!pixmap_ || !pixmap_->pixels() || !player_) return QImage();
    return pixmap_->convertToImage();
}

void KwaPlayWidget::slotPaintBMP() {
    if (!player_ || !pixmap_) return;
    // Each timer tick drives the engine one step; a result of 0 ends the slot without a repaint.
    if (postEvent(player_, kEventTick, 0, 0) == 0) return;
    int32_t x = 0, y = 0, w = 0, h = 0;
    // The engine reports phone pixels, the widget repaints its own: at scale 3 the rectangle 10,
    // 20, 30 by 5 becomes 30, 60, 90 by 15.
    if (takeUpdateRect(player_, &x, &y, &w, &h) && w > 0 && h > 0)
        update(x * scale_, y * scale_, w * scale_, h * scale_);
}

void KwaPlayWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QRect exposed = event->rect();
    if (!player_ || !pixmap_) {
        painter.fillRect(exposed, Qt::black);
        return;
    }
    if (scale_ == 1) {
        painter.drawImage(exposed.topLeft(), pixmap_->image(), exposed);
        return;
    }
    // Whole phone pixels covering the exposed area, each drawn as a scale-by-scale block.
    int s = scale_;
    int x0 = exposed.left() / s, y0 = exposed.top() / s;
    // right() and bottom() are inclusive, so this rounds up to the first phone pixel past the
    // area. At scale 3 an exposed span of 4 to 10 gives x0 = 1 and x1 = 4: phone columns 1 to 3,
    // drawn over widget columns 3 to 11. Painting is clipped to the exposed area, so the surplus
    // does no harm.
    int x1 = (exposed.right() + s) / s, y1 = (exposed.bottom() + s) / s;
    QRect source(x0, y0, x1 - x0, y1 - y0);
    painter.drawImage(QRect(x0 * s, y0 * s, source.width() * s, source.height() * s),
                      pixmap_->image(), source);
}

void KwaPlayWidget::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    // Key_Enter is the keypad's key; the main Return key is a different Qt code and goes through
    // engineKeyCode.
    if (key == Qt::Key_Enter) {
        postInput(kEventKeyDown, 13, 0);
    } else if (key == Qt::Key_PageUp) {
        // The page keys change the volume in steps of one, up to 10, and their press is not passed
        // to the engine.
        if (sound_->volume() < 10) sound_->setVolume(sound_->volume() + 1);
    } else if (key == Qt::Key_PageDown) {
        sound_->setVolume(sound_->volume() - 1);
    } else if (int32_t code = engineKeyCode(key)) {
        postInput(kEventKeyDown, code, 0);
    } else {
        // An ignored key event travels on to the parent widget, which can then use keys the engine
        // has no code for.
        event->ignore();
    }
}

void KwaPlayWidget::keyReleaseEvent(QKeyEvent* event) {
    if (int32_t code = engineKeyCode(event->key())) {
        postInput(kEventKeyUp, code, 0);
    } else {
        event->ignore();
    }
}

QPoint KwaPlayWidget::phonePoint(const QPoint& p) const {
    // While a button is held Qt also reports positions outside the widget, so they are pulled to
    // the edge first. With 240 phone pixels at scale 2, x = 500 becomes 479 and then 239, and x =
    // -5 becomes 0.
    return QPoint(std::clamp(p.x(), 0, width() - 1) / scale_, std::clamp(p.y(), 0, height() - 1) / scale_);
}

void KwaPlayWidget::mousePressEvent(QMouseEvent* event) {
    if (playState == kPaused) return;
    QPoint p = phonePoint(event->position().toPoint());
    // By default Qt sends moves only while a button is held, so the engine is told the position
    // before the press; otherwise it would still have the pointer at its last known place.
    postInput(kEventMouseMove, p.x(), p.y());
    postInput(kEventMouseDown, p.x(), p.y());
}

void KwaPlayWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (playState == kPaused) return;
    QPoint p = phonePoint(event->position().toPoint());
    postInput(kEventMouseUp, p.x(), p.y());
}

void KwaPlayWidget::mouseMoveEvent(QMouseEvent* event) {
    if (playState == kPaused) return;
    QPoint p = phonePoint(event->position().toPoint());
    postInput(kEventMouseMove, p.x(), p.y());
}

void KwaPlayWidget::focusOutEvent(QFocusEvent* event) {
    hasFocus = false;
    // Opening a menu or a focus change announced through holdFocus does not pause the movie,
    // though hasFocus still drops.
    if (event->reason() == Qt::PopupFocusReason || holdFocus) return;
    // A movie the user paused or stopped does not get the flag below, so the return of the focus
    // does not start it.
    if (playState != kPlaying) return;
    // Set before pausing, so that pausedByFocusLoss already answers true to the sound object while
    // the pause is carried out.
    pausedOnFocusLoss = true;
        pausePlayback();
}

void KwaPlayWidget::focusInEvent(QFocusEvent* event) {
    hasFocus = true;
    if (holdFocus) {
        // The hold lasts for one focus-in only and resumes nothing; the next loss of focus pauses
        // again as usual.
        holdFocus = false;
        return;
    }
    if (event->reason() == Qt::PopupFocusReason || !pausedOnFocusLoss) return;
    pausedOnFocusLoss = false;
        // The state is still kPlaying when pausePlayback met a looping sound that was not playing.
        // resumePlayback would return at once then, so the sound is started directly.
        if (playState != kPlaying) resumePlayback();
    else sound_->start();
}

void KwaPlayWidget::customEvent(QEvent* event) {
    if (event->type() != SoundEvent::kType) return;
    auto* e = static_cast<SoundEvent*>(event);
    if (e->sender != sound_.get()) return;  // a report of a sound object since replaced
    ::postEvent(player_, kEventDeviceSound, reinterpret_cast<intptr_t>(sound_.get()), intptr_t(e->word));
}

void KwaPlayWidget::postInput(int32_t kind, intptr_t a, intptr_t b) {
    if (onEngineEvent) onEngineEvent(kind, a, b);
    ::postEvent(player_, kind, a, b);
}

int32_t KwaPlayWidget::clockMs() { return clockSource ? clockSource() : int32_t(clock_.elapsed()); }

int32_t KwaPlayWidget::startFrameTimer(int32_t periodMs) {
    // A running timer keeps its period; the caller learns from the 0 that nothing was started and
    // has to stop it first to change the rate.
    if (timer_) return 0;
    timer_ = new QTimer(this);
    // Qt's default coarse timer may be off by about five percent, which would make the frame rate
    // uneven.
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, &KwaPlayWidget::slotPaintBMP);
    // A period of 0 would fire on every pass of the event loop, so 1 ms is the shortest.
    timer_->start(std::max(1, periodMs));
    return 1;
}

void KwaPlayWidget::stopFrameTimer() {
    if (!timer_) return;
    timer_->stop();
    delete timer_;
    // The null pointer is what startFrameTimer and timerRunning take as "not running".
    timer_ = nullptr;
}

void KwaPlayWidget::reportError(int32_t category, int32_t code) {
    std::fprintf(stderr, "zintra: the player ran out of memory (%d, %d)\n", int(category), int(code));
}

void KwaPlayWidget::getDateTime(HostDateTime& record) {
    // Read once, so all fields belong to the same moment even across midnight. Qt counts months
    // from 1 and weekdays from 1 for Monday to 7 for Sunday.
    QDateTime now = QDateTime::currentDateTime();
    record.year = now.date().year();
    record.month = now.date().month();
    record.dayOfWeek = now.date().dayOfWeek();
    record.day = now.date().day();
    record.hour = now.time().hour();
    record.minute = now.time().minute();
    record.second = now.time().second();
}

KwaSound* KwaPlayWidget::soundFor(DeviceSound* handle) const {
    // A handle is the address of the sound object, compared but not followed. One that outlived
    // renewSound therefore matches nothing, and forwardToSound answers 0 for it.
    return handle && reinterpret_cast<KwaSound*>(handle) == sound_.get() ? sound_.get() : nullptr;
}

DeviceSound* KwaPlayWidget::playDeviceSound(const uint8_t* data, int32_t length, int32_t type,
                                            bool loop, uint32_t* resumable) {
    // There is one sound object for the surface, so successive successful calls return the same
    // handle until renewSound replaces it.
    return sound_->open(data, length, type, loop, resumable) ? reinterpret_cast<DeviceSound*>(sound_.get())
                                                             : nullptr;
}

int32_t KwaPlayWidget::forwardToSound(DeviceSound* handle, int32_t (KwaSound::*operation)()) {
    KwaSound* s = soundFor(handle);
    return s ? (s->*operation)() : 0;
}

int32_t KwaPlayWidget::startDeviceSound(DeviceSound* handle) { return forwardToSound(handle, &KwaSound::start); }
int32_t KwaPlayWidget::pauseDeviceSound(DeviceSound* handle) { return forwardToSound(handle, &KwaSound::pause); }
int32_t KwaPlayWidget::restartDeviceSound(DeviceSound* handle) { return forwardToSound(handle, &KwaSound::restart); }
int32_t KwaPlayWidget::stopDeviceSound(DeviceSound* handle) { return forwardToSound(handle, &KwaSound::stop); }

int32_t KwaPlayWidget::resumeDeviceSound(DeviceSound* handle) {
    int32_t result = forwardToSound(handle, &KwaSound::start);
    if (soundFor(handle)) sound_->notify(kSoundResumed);  // the lyrics clock leaves its pause
    return result;
}

// sound_ is null while the constructor is still making it and after the destructor has dropped it,
// hence the check here and in the setter.
int32_t KwaPlayWidget::deviceVolumeLevel() { return sound_ ? sound_->volume() : 0; }

void KwaPlayWidget::setDeviceVolumeLevel(int32_t level) {
    if (sound_) sound_->setVolume(level);
}

void KwaPlayWidget::openUrlInBrowser(const char* url) {
    const Settings& settings = appSettings();
    AM_LauncherInterface(settings).autoOpenWithAnotherApp(settings.browserId, url ? url : "", 0);
}

int32_t KwaPlayWidget::querySystemInfo(int32_t selector, SystemInfoRecord& record) {
    return machineSystemInfo(selector, record, appSettings(), readBattery(), deviceVolumeLevel());
}

HostFont* KwaPlayWidget::createFont(int32_t points) {
    HostFont* font = openHostFont(points);
    // The list lets the destructor close what the engine leaves open; a font that failed to open
    // is not entered.
    if (font) fonts_.push_back(font);
    return font;
}

void KwaPlayWidget::deleteFont(HostFont* font) {
    auto it = std::find(fonts_.begin(), fonts_.end(), font);
    // A null, unknown or already deleted font is not in the list and is ignored, so no font is
    // closed twice.
    if (it == fonts_.end()) return;
    closeHostFont(font);
    fonts_.erase(it);
}

int32_t KwaPlayWidget::fontHeight(HostFont* font) { return font ? hostFontHeight(font) : 0; }

int32_t KwaPlayWidget::textWidth(HostFont* font, const uint16_t* text, int32_t n) {
    return font ? hostTextWidth(font, text, n) : 0;
}

int32_t KwaPlayWidget::drawText(HostFont* font, const HostRect& rect, const uint16_t* text, int32_t n,
                                uint32_t colour, int32_t alignment, int32_t mode, uint32_t* pixels) {
    // Empty text and empty or inverted rectangles draw nothing and report 0.
    if (!font || !text || n <= 0 || rect.xmax <= rect.xmin || rect.ymax <= rect.ymin) return 0;
    FrameBufferView frame;
    if (pixmap_) frame = {pixmap_->pixels(), pixmap_->width(), pixmap_->height(), pixmap_->stride(), 16};
    // Before a frame buffer exists the view is passed as null rather than as an empty one. It
    // lives on this stack frame, so it is valid for the call only.
    return drawHostText(font, rect, text, n, colour, alignment, mode, pixels, pixmap_ ? &frame : nullptr);
}
