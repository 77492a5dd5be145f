// The player window: soft keys, the menu, the alert poll and the two exports.
#include "shell/kwa_play_main_widget.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include "engine/core/player.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/phone_setup.h"
#include "shell/export_file.h"
#include "shell/kwa_main_widget.h"
#include "shell/kwa_play_widget.h"
#include "shell/shell_settings.h"

// Surrounds the movie surface with three soft keys and a five-entry menu, and exports the picture
// or the music as the phone's wallpaper or ring tone. A path arrives as kOpenPlayerEvent; openFile
// then builds missing widgets, loads the file and, if there is music, starts a timer that keeps
// the mute state in line with the alert style. Buttons, function keys and menu entries share the
// same handlers, which act on surface_ and its playState. teardown removes the widgets but leaves
// the window usable, so a later openFile can rebuild them. userWantsSound is one value for the
// class and outlives each window.
bool KwaPlayMainWidget::userWantsSound = true;

namespace {

constexpr qint64 kWallPaperReserve = 15360;
constexpr const char* kMyTrove = "/nuvlocal/download/mytrove/";

}  // namespace

KwaPlayMainWidget::KwaPlayMainWidget(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Zintra"));
    scale_ = std::clamp(shellSettings().scale, 1, ShellSettings::kMaxScale);
    buildSoftKeys();
    buildMenu();
    buildSurface();
    layoutScreen();
}

KwaPlayMainWidget::~KwaPlayMainWidget() { teardown(); }

void KwaPlayMainWidget::buildSoftKeys() {
    // Like the other builders, does nothing while its widget exists, so openFile can call them for
    // each file and replace only what teardown removed.
    if (softKeyBar_) return;
    softKeyBar_ = new QWidget(this);
    auto makeKey = [this](const QString& text) {
        auto* key = new QPushButton(text, softKeyBar_);
        // Without this a click would move the keyboard focus from the surface to the button.
        key->setFocusPolicy(Qt::NoFocus);
        key->show();
        return key;
    };
    leftKey_ = makeKey(tr("Menu"));
    middleKey_ = makeKey(tr("Pause"));
    rightKey_ = makeKey(tr("Back"));
    connect(middleKey_, &QPushButton::clicked, this, &KwaPlayMainWidget::slotMidBtn);
    connect(rightKey_, &QPushButton::clicked, this, &KwaPlayMainWidget::slotRightBtn);
    softKeyBar_->show();
}

void KwaPlayMainWidget::buildMenu() {
    if (menu_) return;
    menu_ = new QMenu(this);
    // A text's position is its id in entry and slotSelectMenu, so a change of order must be made
    // in those uses too.
    const char* texts[5] = {"Pause", "Stop", "Mute:On", "Set As WallPaper", "Set As Ring Tone"};
    for (int id = 0; id < 5; ++id) {
        QAction* action = menu_->addAction(tr(texts[id]));
        action->setData(id);
    }
    connect(menu_, &QMenu::triggered, this, [this](QAction* a) { slotSelectMenu(a->data().toInt()); });
    connect(menu_, &QMenu::aboutToShow, this, &KwaPlayMainWidget::slotMenuShow);
    if (leftKey_) leftKey_->setMenu(menu_);
}

void KwaPlayMainWidget::buildSurface() {
    if (surface_) return;
    const ShellSettings& s = shellSettings();
    surface_ = new KwaPlayWidget(this, s.screenWidth, s.screenHeight, scale_);
    surface_->move(0, 0);
}

void KwaPlayMainWidget::layoutScreen() {
    const ShellSettings& s = shellSettings();
    int width = s.screenWidth * scale_, screenHeight = s.screenHeight * scale_;
    int bar = kSoftKeyBarHeight * scale_;
    if (surface_) surface_->setScale(scale_);
    if (softKeyBar_) {
        softKeyBar_->setGeometry(0, screenHeight, width, bar);
        // The right key takes what the division leaves over: a width of 320 gives 106, 106 and
        // 108.
        int third = width / 3;
        leftKey_->setGeometry(0, 0, third, bar);
        middleKey_->setGeometry(third, 0, third, bar);
        rightKey_->setGeometry(2 * third, 0, width - 2 * third, bar);
    }
    setFixedSize(width, screenHeight + bar);
}

void KwaPlayMainWidget::setScale(int scale) {
    scale_ = std::clamp(scale, 1, ShellSettings::kMaxScale);
    // Kept in the shared settings, from which the constructor of the next player window takes its
    // scale.
    shellSettings().scale = scale_;
    layoutScreen();
}

// Null without a menu or for an id out of range, so callers can ask at any stage of building or
// teardown.
QAction* KwaPlayMainWidget::entry(int id) const {
    if (!menu_) return nullptr;
    const QList<QAction*> actions = menu_->actions();
    return id >= 0 && id < actions.size() ? actions[id] : nullptr;
}

void KwaPlayMainWidget::setPlayTexts(const QString& text) {
    if (middleKey_) middleKey_->setText(text);
    if (QAction* a = entry(0)) a->setText(text);
}

void KwaPlayMainWidget::setMuteEntry() {
    QAction* mute = entry(2);
    if (!mute || !surface_) return;
    if (surface_->musicDisabled()) {
        mute->setEnabled(false);
        return;
    }
    mute->setEnabled(true);
    mute->setText(surface_->sound()->muted() ? tr("Mute:Off") : tr("Mute:On"));
}

void KwaPlayMainWidget::openFile(const QString& path) {
    path_ = path;
    if (path.isEmpty()) return;
    buildSoftKeys();
    buildMenu();
    buildSurface();
    layoutScreen();
    setWindowTitle(QStringLiteral("Zintra - ") + QFileInfo(path).fileName());
    LoadResult result = surface_->loadContainer(path);
    // A failed load is reported, but the window is still set up and shown.
    if (result != LoadResult::kPlaying) ZMessageBox::timerMessage(this, loadResultText(result), 3);
    setPlayTexts(tr("Pause"));
    if (QAction* stop = entry(1)) stop->setEnabled(true);
    if (surface_->musicDisabled()) {
        entry(2)->setEnabled(false);
    } else {
        setMuteEntry();
        if (!alertTimer_) {
            alertTimer_ = new QTimer(this);
            // Single-shot, because timeDone starts it again at its end; the next wait then counts
            // from the end of the last poll. Opening another file restarts the wait.
            alertTimer_->setSingleShot(true);
            connect(alertTimer_, &QTimer::timeout, this, &KwaPlayMainWidget::timeDone);
        }
        alertTimer_->start(kAlertPollMs);
    }
    show();
    surface_->show();
    surface_->setFocus(Qt::OtherFocusReason);
}

// Needs surface_, which both callers check. The texts name what the key will do next: Pause while
// playing, Play while paused. In any other state, such as after Stop, the movie is restarted and
// the Stop entry enabled again.
void KwaPlayMainWidget::togglePlay() {
    switch (surface_->playState) {
    case KwaPlayWidget::kPlaying:
        setPlayTexts(tr("Play"));
        surface_->pausePlayback();
        break;
    case KwaPlayWidget::kPaused:
        setPlayTexts(tr("Pause"));
        surface_->resumePlayback();
        break;
    default:
        if (QAction* stop = entry(1)) stop->setEnabled(true);
        setPlayTexts(tr("Pause"));
        surface_->restartPlayback();
        setMuteEntry();
        break;
    }
}

void KwaPlayMainWidget::slotMidBtn() {
    if (!surface_ || !surface_->player() || !middleKey_) return;
    togglePlay();
}

void KwaPlayMainWidget::slotSelectMenu(int id) {
    if (!surface_) return;
    switch (id) {
    case 0:
        togglePlay();
        break;
    case 1:
        if (surface_->playState == KwaPlayWidget::kStopped) break;
        surface_->stopPlayback();
        if (QAction* stop = entry(1)) stop->setEnabled(false);
        setPlayTexts(tr("Play"));
        break;
    case 2:
        // soundOn at 0 means muted, so the entry switches it back on. The choice is also kept in
        // userWantsSound; without that, the next timeDone could lift a mute the user asked for.
        if (surface_->soundOn == 0) {
            surface_->unmuteMusic();
            if (QAction* a = entry(2)) a->setText(tr("Mute:On"));
            userWantsSound = true;
        } else {
            surface_->muteMusic();
            if (QAction* a = entry(2)) a->setText(tr("Mute:Off"));
            userWantsSound = false;
        }
        break;
    case 3:
        exportWallPaper();
        break;
    case 4:
        exportRingTone();
        break;
    default:
        break;
    }
}

QString KwaPlayMainWidget::exportFolder(const QString& sub) const {
    QString trove = phonePath(QString::fromLatin1(kMyTrove));
    QDir().mkpath(trove + sub);
    // If the subfolder could not be made, the export goes into its parent folder instead.
    return QFileInfo(trove + sub).isDir() ? trove + sub : trove;
}

// Returns true only if this call paused a playing movie. endExport needs that answer, so that a
// movie the user had paused or stopped is not started by an export.
bool KwaPlayMainWidget::holdForExport() {
    surface_->holdFocus = true;
    if (surface_->playState != KwaPlayWidget::kPlaying) return false;
    surface_->pausePlayback();
    return true;
}

void KwaPlayMainWidget::endExport(bool pausedHere, bool ok) {
    if (!ok) ZMessageBox::timerMessage(this, tr("Operation failed!"), 3);
    if (!surface_) return;
    if (!pausedHere) {
        surface_->holdFocus = false;
        return;
    }
    // Playback resumes only if the surface has the focus. Otherwise the movie stays paused and is
    // marked as paused by focus loss, as if the focus change and not the export had stopped it.
    if (surface_->hasFocus) {
        surface_->holdFocus = false;
        surface_->resumePlayback();
    } else {
        surface_->holdFocus = false;
        surface_->pausedOnFocusLoss = true;
    }
}

// Checks the space, writes the file and only then calls apply, because the phone's setters accept
// only a file that exists and is readable. False covers both a lack of space and a failed step;
// endExport then reports the failure.
bool KwaPlayMainWidget::saveExport(const QString& sub, const QString& extension, const QByteArray& bytes,
                                   qint64 spaceNeeded, bool (*apply)(const QString&)) {
    QString folder = exportFolder(sub);
    qint64 space = freeBytes(folder);
    // The free space must exceed the need: a wallpaper is refused at exactly 15360 free bytes. An
    // unknown amount, -1, lets the export try.
    if (space >= 0 && space <= spaceNeeded) {
        ZMessageBox::timerMessage(this, tr("Memory full!"), 2);
        return false;
    }
    QString written = writeFreeFile(folder, exportBaseName(path_), extension, bytes);
    if (written.isEmpty() || !apply(written)) return false;
    lastExport_ = written;
    ZMessageBox::timerMessage(this, tr("Operation was successful!"), 3);
    return true;
}

void KwaPlayMainWidget::exportWallPaper() {
    bool pausedHere = holdForExport();
    bool ok = false;
    // The snapshot is taken after holdForExport has paused the movie. A null picture or a failed
    // PNG encoding leaves ok false.
    QImage picture = surface_->snapshot();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.isNull() && picture.save(&buffer, "PNG"))
        ok = saveExport(QStringLiteral("MyImages/"), QStringLiteral(".png"), png, kWallPaperReserve,
                        AM_Global::setWallPaper);
    endExport(pausedHere, ok);
}

void KwaPlayMainWidget::exportRingTone() {
    bool pausedHere = holdForExport();
    bool ok = false;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    const char* extension = "";
    // Without music data ok stays false and the export ends with the failure message. The music is
    // saved byte for byte, with the extension that musicData reports.
    if (surface_->sound()->musicData(&data, &length, &extension) && length > 0)
        ok = saveExport(QStringLiteral("MyRingTone/"), QString::fromLatin1(extension),
                        QByteArray(reinterpret_cast<const char*>(data), length), length,
                        SETUP_THEME_Dialog::setAsRingTone);
    endExport(pausedHere, ok);
}

void KwaPlayMainWidget::slotMenuShow() {
    if (QAction* a = entry(3)) a->setEnabled(true);
    // Decided each time the menu opens, since the same menu serves files with and without music.
    if (QAction* a = entry(4)) a->setEnabled(surface_ && !surface_->musicDisabled());
}

// Applies the current alert style. Styles 5 and 6 mute the music and lock the mute entry but leave
// userWantsSound alone, so the user's choice counts again once the style changes. For other styles
// the music is unmuted only if the user wants sound and the volume is not 0.
void KwaPlayMainWidget::timeDone() {
    if (!surface_) return;
    int style = shellSettings().alertStyle;
    if (style == 5 || style == 6) {
        if (QAction* a = entry(2)) a->setEnabled(false);
        surface_->sound()->setMuted(true);
    } else {
        if (QAction* a = entry(2)) a->setEnabled(true);
        if (userWantsSound && surface_->sound()->volume() != 0) surface_->sound()->setMuted(false);
    }
    if (alertTimer_) alertTimer_->start(kAlertPollMs);
}

void KwaPlayMainWidget::teardown() {
    // The player stops now; the widgets go once the event that got here has been handled,
    // since the key that asked for it may be one of them.
    if (surface_) {
        surface_->hide();
        surface_->unload();
        surface_->deleteLater();
        // Cleared at once although the object is deleted later, so a repeated teardown skips it
        // and the next openFile builds a new surface.
        surface_ = nullptr;
    }
    if (alertTimer_) {
        alertTimer_->stop();
        delete alertTimer_;
        alertTimer_ = nullptr;
    }
    if (menu_) {
        // The key outlives this step, so it must let go of the menu first.
        if (leftKey_) leftKey_->setMenu(nullptr);
        menu_->deleteLater();
        menu_ = nullptr;
    }
    if (softKeyBar_) {
        softKeyBar_->hide();
        softKeyBar_->deleteLater();
        softKeyBar_ = nullptr;
        // The keys are children of the bar and go with it; their pointers must not outlast it.
        leftKey_ = middleKey_ = rightKey_ = nullptr;
    }
}

void KwaPlayMainWidget::release() {
    teardown();
    hide();
}

void KwaPlayMainWidget::slotRightBtn() {
    release();
    showList();
}

void KwaPlayMainWidget::slotLabelBtn() {}

void KwaPlayMainWidget::customEvent(QEvent* event) {
    if (int(event->type()) == kOpenPlayerEvent) openFile(static_cast<RouteEvent*>(event)->path);
}

void KwaPlayMainWidget::keyPressEvent(QKeyEvent* event) {
    bool control = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_F1:
        // Above the soft-key bar, where the menu key opens it.
        if (menu_ && leftKey_) menu_->popup(leftKey_->mapToGlobal(QPoint(0, -menu_->sizeHint().height())));
        break;
    case Qt::Key_F2:
        slotMidBtn();
        break;
    case Qt::Key_Escape:
        slotRightBtn();
        break;
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so Ctrl with the bare key enlarges too.
    case Qt::Key_Equal:
        if (!control) return QWidget::keyPressEvent(event);
        setScale(scale_ + 1);
        break;
    case Qt::Key_Minus:
        if (!control) return QWidget::keyPressEvent(event);
        setScale(scale_ - 1);
        break;
    default:
        QWidget::keyPressEvent(event);
        break;
    }
}

void KwaPlayMainWidget::closeEvent(QCloseEvent* event) {
    // The desktop's close button ends playing; the window itself stays for the next file.
    teardown();
    event->accept();
}
