// The player window: what it shows, its soft keys and menu, mute, exports and closing.
#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "engine/core/player.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/phone_setup.h"
#include "shell/kwa_play_main_widget.h"
#include "shell/kwa_play_widget.h"
#include "shell/shell_settings.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/action_builder.h"
#include "tests/support/button_builder.h"
#include "tests/support/shape_builder.h"

using namespace shelltest;

namespace {

class PlayerWindow : public ShellTest {};

// The threads of the process by name, without the pool Qt keeps for its image conversions
// (they come and go by themselves). The music synthesiser's worker threads stay once started.
QStringList threadNames() {
    QStringList names;
    const QString tasks = QStringLiteral("/proc/self/task/");
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + task + QStringLiteral("/comm"));
        // A thread can end between the listing and this open; it is then skipped, as if it had not
        // been listed.
        if (!comm.open(QIODevice::ReadOnly)) continue;
        QString name = QString::fromUtf8(comm.readAll()).trimmed();
        if (name != QLatin1String("Thread (pooled)")) names << name;
    }
    // Sorting makes two lists comparable whatever the order of the task ids. Equal names are kept,
    // so one extra thread of a known name still shows as a difference.
    names.sort();
    return names;
}

// Threads of the music and audio libraries end a little after they are told to; wait for
// them (bounded) before comparing, so a loaded machine does not fail the test.
QStringList threadNamesOnceSettled(const QStringList& expected) {
    QStringList names = threadNames();
    // The wait is at most 500 rounds of 10 ms, about five seconds. The last list is returned even
    // if it still differs, so the caller can report the names that stayed.
    for (int i = 0; i < 500 && names != expected; ++i) {
        QThread::msleep(10);
        QCoreApplication::processEvents();
        names = threadNames();
    }
    return names;
}

void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // sendEvent delivers before it returns and does not take ownership, so the events can live on
    // the stack and the effect of the key can be checked right after the call.
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(target, &up);
}

}  // namespace

TEST_F(PlayerWindow, ShowsTheFramesKwatoolRenders) {
    QString path = writeMovie("box.movie", movingBoxMovie(4));
    open(path);
    ASSERT_NE(surface()->player(), nullptr);
    // The first frame must be on the surface as soon as the file is open, before any step. Each
    // step then moves one frame, so two steps give frame 2 in the tool's zero-based count.
    EXPECT_EQ(grabSurface(), kwatoolFrame(path, 0));
    tickFrame(2);
    EXPECT_EQ(currentFrame(), 2);
    EXPECT_EQ(grabSurface(), kwatoolFrame(path, 2));
}

TEST_F(PlayerWindow, AScaledWindowShowsEachPhonePixelAsASharpBlock) {
    QString path = writeMovie("box.movie", movingBoxMovie(2));
    open(path);
    window()->setScale(3);
    EXPECT_EQ(surface()->size(), QSize(720, 960));
    QImage big = grabSurface();
    QImage phone = surface()->pixmap()->image().convertToFormat(QImage::Format_RGB32);
    // Fast scaling picks one pixel out of each 3 by 3 block, so this proves that the blocks have
    // the right colours but not that each block is uniform. The loop below checks whole blocks for
    // that.
    EXPECT_EQ(big.scaled(240, 320, Qt::IgnoreAspectRatio, Qt::FastTransformation), phone);
    // Rows 150 to 152 and columns 60 to 62 are the block of phone pixel (20, 50). The box is
    // placed at 400 and 1000 units, at 20 units to the pixel, so this is its top left corner,
    // where smoothing would blend box and background.
    for (int y : {0, 1, 2, 150, 151, 152})
        for (int x : {60, 61, 62})
            EXPECT_EQ(big.pixel(x, y), phone.pixel(x / 3, y / 3)) << x << "," << y;
    press(window(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(surface()->scale(), 2);
    press(window(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(surface()->scale(), 3);
}

TEST_F(PlayerWindow, KeysOfThePhoneReachTheEngineAndOthersTheWindow) {
    open(writeMovie("box.movie", movingBoxMovie(2)));
    std::vector<std::pair<int32_t, int>> posted;
    surface()->onEngineEvent = [&](int32_t kind, intptr_t a, intptr_t) { posted.emplace_back(kind, int(a)); };
    struct Case {
        int qtKey;
        int code;  // 0: not a key of the movie
    };
    const Case cases[] = {{Qt::Key_Left, 1}, {Qt::Key_Right, 2}, {Qt::Key_Up, 14}, {Qt::Key_Down, 15},
                          {Qt::Key_Return, 13}, {Qt::Key_F3, 8}, {Qt::Key_0, 48}, {Qt::Key_9, 57},
                          {Qt::Key_Asterisk, 0}, {Qt::Key_NumberSign, 0}};
    for (const Case& c : cases) {
        posted.clear();
        // The events are built here and not through press(), because the accepted flag is read
        // afterwards.
        QKeyEvent down(QEvent::KeyPress, c.qtKey, Qt::NoModifier);
        QCoreApplication::sendEvent(surface(), &down);
        QKeyEvent up(QEvent::KeyRelease, c.qtKey, Qt::NoModifier);
        QCoreApplication::sendEvent(surface(), &up);
        // A movie key gives one down and one up with the same code and is accepted. Other keys
        // must stay unaccepted, since Qt hands an ignored key on to the parent widget, which is
        // how the window gets its chance.
        if (c.code) {
            ASSERT_EQ(posted.size(), 2u) << c.qtKey;
            EXPECT_EQ(posted[0], std::make_pair(int32_t(kEventKeyDown), c.code));
            EXPECT_EQ(posted[1], std::make_pair(int32_t(kEventKeyUp), c.code));
            EXPECT_TRUE(down.isAccepted());
        } else {
            EXPECT_TRUE(posted.empty()) << c.qtKey;
            EXPECT_FALSE(down.isAccepted()) << c.qtKey;
        }
    }
    posted.clear();
    // Qt reports the keypad's Enter as a key of its own, apart from Key_Return, yet both must give
    // code 13. Only the press is sent, so one event is expected.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QCoreApplication::sendEvent(surface(), &enter);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], std::make_pair(int32_t(kEventKeyDown), 13));
}

TEST_F(PlayerWindow, AKeyPressRunsTheMoviesKeyHandler) {
    // A button whose record for the key "2" sends the movie to its fifth frame and stops it.
    fixture::ActionBuilder jump;
    // The frame number is zero-based: 4 is the fifth frame, the value currentFrame() gives below.
    jump.gotoFrame(4).op(fixture::kActStop);
    fixture::MovieBuilder m;
    fixture::ShapeBuilder square;
    square.style(square.solidFill(0, 0, 200)).rect(0, 0, 400, 400);
    // The ids tie the tags together: the shape is 9, button 10 is made of shape 9, and button 10
    // is what gets placed.
    m.tag(square.tagCode(), square.body(9, BoundsRect{0, 400, 0, 400}));
    // Digit keys carry their character codes, so with 48 for "0" the condition 50 stands for "2".
    m.tag(fixture::kDefineButton2,
          fixture::button2WithActions(10, {fixture::ButtonPart(1 | 8, 9)},
                                      {{fixture::keyCondition(50), jump.doAction()}}));
    m.tag(fixture::kPlaceObject, fixture::placeObject(10, 1));
    for (int f = 0; f < 6; ++f) m.showFrame();
    open(writeMovie("keys.movie", m.build()));
    tickFrame();
    EXPECT_EQ(currentFrame(), 1);
    // A key without a record must change nothing, which shows that the jump below comes from the
    // matching code and not from just any key.
    press(surface(), Qt::Key_3);
    EXPECT_EQ(currentFrame(), 1);
    press(surface(), Qt::Key_2);
    EXPECT_EQ(currentFrame(), 4);
    // Without the stop action these two steps would carry the movie on from frame 4.
    tickFrame(2);
    EXPECT_EQ(currentFrame(), 4);
}

TEST_F(PlayerWindow, PageKeysStepTheMusicVolumeWithinItsRange) {
    open(writeMovie("music.movie", movingBoxMovie(2, true)));
    KwaSound* sound = surface()->sound();
    // The volume is already at the top of its range, so one step up must leave it at 10.
    press(surface(), Qt::Key_PageUp);
    EXPECT_EQ(sound->volume(), 10);
    // Twelve steps down from 10 would reach -2 without a lower limit. The step up that follows
    // must then give 1, which shows that the surplus steps were not stored.
    for (int i = 0; i < 12; ++i) press(surface(), Qt::Key_PageDown);
    EXPECT_EQ(sound->volume(), 0);
    press(surface(), Qt::Key_PageUp);
    EXPECT_EQ(sound->volume(), 1);
}

TEST_F(PlayerWindow, TheMiddleKeyPausesAndPlays) {
    open(writeMovie("box.movie", movingBoxMovie(6)));
    tickFrame();
    EXPECT_EQ(currentFrame(), 1);
    window()->middleKey()->click();
    EXPECT_EQ(surface()->playState, KwaPlayWidget::kPaused);
    EXPECT_EQ(window()->middleKey()->text(), "Play");
    EXPECT_EQ(window()->entry(0)->text(), "Play");
    // tickFrame() calls the paint slot directly, so the slot itself has to ignore these steps
    // while paused; a stopped timer would not be enough.
    tickFrame(3);
    EXPECT_EQ(currentFrame(), 1);
    press(window(), Qt::Key_F2);
    EXPECT_EQ(surface()->playState, KwaPlayWidget::kPlaying);
    EXPECT_EQ(window()->middleKey()->text(), "Pause");
    // The clock moved on by three seconds during the pause, yet playing resumes with a single step
    // to frame 2: paused time is not caught up.
    tickFrame();
    EXPECT_EQ(currentFrame(), 2);
}

TEST_F(PlayerWindow, StopThenPlayStartsAgainFromTheFirstFrame) {
    QString path = writeMovie("box.movie", movingBoxMovie(6));
    open(path);
    tickFrame(3);
    EXPECT_EQ(currentFrame(), 3);
    window()->slotSelectMenu(1);
    EXPECT_EQ(surface()->playState, KwaPlayWidget::kStopped);
    EXPECT_FALSE(window()->entry(1)->isEnabled());
    EXPECT_EQ(window()->middleKey()->text(), "Play");
    // Stopping keeps the last frame, here 3, and ignores steps. The return to frame 0 happens when
    // play is pressed, before any further step.
    tickFrame(2);
    EXPECT_EQ(currentFrame(), 3);
    window()->slotMidBtn();
    EXPECT_EQ(surface()->playState, KwaPlayWidget::kPlaying);
    EXPECT_TRUE(window()->entry(1)->isEnabled());
    EXPECT_EQ(currentFrame(), 0);
    tickFrame();
    EXPECT_EQ(currentFrame(), 1);
    EXPECT_EQ(grabSurface(), kwatoolFrame(path, 1));
}

TEST_F(PlayerWindow, MuteSilencesTheDeviceMusicAndRemembersTheChoice) {
    open(writeMovie("music.movie", movingBoxMovie(3, true)));
    KwaSound* sound = surface()->sound();
    ASSERT_FALSE(surface()->musicDisabled());
    EXPECT_TRUE(window()->entry(2)->isEnabled());
    // The label reads "Mute:On" while the music sounds and "Mute:Off" once it is muted, so it must
    // not be read as the present state.
    EXPECT_EQ(window()->entry(2)->text(), "Mute:On");
    EXPECT_EQ(sound->deviceVolume(), 10);
    window()->slotSelectMenu(2);
    EXPECT_TRUE(sound->muted());
    EXPECT_EQ(sound->deviceVolume(), 0);
    EXPECT_EQ(surface()->soundOn, 0);
    EXPECT_EQ(window()->entry(2)->text(), "Mute:Off");
    // This choice is a static member and outlives the window, so SetUp() has to put it back before
    // each test.
    EXPECT_FALSE(KwaPlayMainWidget::userWantsSound);
    window()->slotSelectMenu(2);
    EXPECT_FALSE(sound->muted());
    EXPECT_EQ(sound->deviceVolume(), 10);
    EXPECT_TRUE(KwaPlayMainWidget::userWantsSound);
}

TEST_F(PlayerWindow, ASilentAlertStyleMutesUntilTheStyleRings) {
    open(writeMovie("music.movie", movingBoxMovie(3, true)));
    ASSERT_NE(window()->alertTimer(), nullptr);
    EXPECT_TRUE(window()->alertTimer()->isActive());
    KwaSound* sound = surface()->sound();
    shellSettings().alertStyle = 5;
    // Calling the timer's slot by hand applies the new style at once, without waiting for the
    // poll. In this test styles 5 and 6 silence the music, and 0 and 1 let it sound.
    window()->timeDone();
    EXPECT_TRUE(sound->muted());
    EXPECT_FALSE(window()->entry(2)->isEnabled());
    // The poll has to go on while the music is silenced, or a later change back to a ringing style
    // would go unnoticed.
    EXPECT_TRUE(window()->alertTimer()->isActive());
    shellSettings().alertStyle = 1;
    window()->timeDone();
    EXPECT_FALSE(sound->muted());
    EXPECT_TRUE(window()->entry(2)->isEnabled());
    // A user who muted the music keeps it muted when the style rings again.
    window()->slotSelectMenu(2);
    shellSettings().alertStyle = 6;
    window()->timeDone();
    shellSettings().alertStyle = 0;
    window()->timeDone();
    EXPECT_TRUE(sound->muted());
}

TEST_F(PlayerWindow, AMovieWithoutMusicHasNoMuteEntryRingToneOrPoll) {
    open(writeMovie("box.movie", movingBoxMovie(2)));
    EXPECT_TRUE(surface()->musicDisabled());
    EXPECT_FALSE(window()->entry(2)->isEnabled());
    EXPECT_EQ(window()->alertTimer(), nullptr);
    window()->slotMenuShow();
    EXPECT_TRUE(window()->entry(3)->isEnabled());
    EXPECT_FALSE(window()->entry(4)->isEnabled());
    // The slot is called although the entry is disabled, so it has to refuse by itself and give a
    // notice.
    window()->slotSelectMenu(4);
    EXPECT_EQ(ZMessageBox::notices().last(), "Operation failed!");
}

TEST_F(PlayerWindow, TheWallPaperIsAPngOfTheFrameBufferUnderAFreeName) {
    QString path = writeMovie("garden.kwa.movie", movingBoxMovie(4));
    open(path);
    tickFrame();
    window()->slotSelectMenu(3);
    QString first = window()->lastExport();
    // Only the last suffix is replaced: "garden.kwa.movie" becomes "garden.kwa.png".
    EXPECT_TRUE(first.endsWith("/nuvlocal/download/mytrove/MyImages/garden.kwa.png")) << first.toStdString();
    EXPECT_EQ(ZMessageBox::notices().last(), "Operation was successful!");
    EXPECT_EQ(AM_Global::wallPaper(), first);
    QImage saved(first);
    ASSERT_FALSE(saved.isNull());
    EXPECT_TRUE(saved.hasAlphaChannel());
    // The saved file has an alpha channel, so both images are brought to RGB32 before their pixels
    // are compared.
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              surface()->pixmap()->image().convertToFormat(QImage::Format_RGB32));
    // Playing goes on after the export, and the next export takes the next free name.
    EXPECT_EQ(surface()->playState, KwaPlayWidget::kPlaying);
    EXPECT_FALSE(surface()->holdFocus);
    window()->slotSelectMenu(3);
    EXPECT_TRUE(window()->lastExport().endsWith("/MyImages/garden.kwa(1).png"));
    EXPECT_TRUE(QFile::exists(first));
    // Hidden files are listed too, so a temporary file left behind by an export would raise the
    // count above the two pictures.
    QStringList left = QDir(QFileInfo(first).path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.size(), 2) << left.join(' ').toStdString();
}

TEST_F(PlayerWindow, TheRingToneIsTheMusicAndNeverReplacesAFile) {
    // This local name hides the fixture's temporary folder for the rest of the test. The directory
    // has to be made here, since opening a file for writing does not create its parents.
    QString folder = phonePath(QStringLiteral("/nuvlocal/download/mytrove/MyRingTone/"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile mine(folder + "song.mid");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("the user's own ring tone");
    // The close writes the text out before the player looks for a free name, and lets the same
    // object be opened again for reading below.
    mine.close();
    open(writeMovie("song.kwa", movingBoxMovie(3, true)));
    window()->slotSelectMenu(4);
    EXPECT_EQ(ZMessageBox::notices().last(), "Operation was successful!");
    EXPECT_EQ(window()->lastExport(), folder + "song(1).mid");
    EXPECT_EQ(SETUP_THEME_Dialog::ringTone(), folder + "song(1).mid");
    QFile saved(window()->lastExport());
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    fixture::Bytes midi = midiFile();
    // The movie stores a loop flag byte in front of the music, so equality with midiFile() also
    // shows that the flag is left out of the ring tone.
    EXPECT_EQ(saved.readAll(), QByteArray(reinterpret_cast<const char*>(midi.data()), qsizetype(midi.size())));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "the user's own ring tone");
    window()->slotSelectMenu(4);
    EXPECT_EQ(window()->lastExport(), folder + "song(2).mid");
}

TEST_F(PlayerWindow, ClosingWhilePlayingLeavesNoTimerThreadOrFile) {
    // Qt starts its helper threads on first use; a first round lets it.
    auto playAndClose = [&](const char* name) {
        // Each round plays music, exports a picture and closes with Escape; settle() then delivers
        // the deferred deletions, so nothing of the round is still pending when the lambda
        // returns.
        open(writeMovie(name, movingBoxMovie(8, true)));
        tickFrame(2);
        ASSERT_TRUE(surface()->timerRunning());
        window()->slotSelectMenu(3);
        press(window(), Qt::Key_Escape);
        settle();
    };
    playAndClose("warm-up.movie");
    // The warm-up's audio thread may still be ending on a loaded machine: the baseline is taken
    // once it is gone, or it would be missed after the second round.
    auto hasAudioThread = [](const QStringList& names) {
        return std::any_of(names.begin(), names.end(),
                           [](const QString& n) { return n.startsWith(QLatin1String("SDLAudio")); });
    };
    QStringList threads = threadNames();
    for (int i = 0; i < 500 && hasAudioThread(threads); ++i) {
        QThread::msleep(10);
        QCoreApplication::processEvents();
        threads = threadNames();
    }
    EXPECT_FALSE(hasAudioThread(threads)) << threads.join(',').toStdString();
    // The warm-up round exported a picture too. It is removed so that the listing at the end can
    // expect "music.png" alone.
    QFile::remove(phonePath("/nuvlocal/download/mytrove/MyImages/warm-up.png"));
    std::string musicFile;
    // The path is copied while the sound exists, because closing destroys the surface and the file
    // can then be looked up only by name.
    auto keepMusicFile = [&] { musicFile = surface()->sound()->filePath(); };
    open(writeMovie("music.movie", movingBoxMovie(8, true)));
    keepMusicFile();
    ASSERT_FALSE(musicFile.empty());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(musicFile)));
    tickFrame(2);
    window()->slotSelectMenu(3);
    press(window(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(musicFile)));
    EXPECT_EQ(window()->surface(), nullptr);
    EXPECT_EQ(window()->alertTimer(), nullptr);
    EXPECT_FALSE(window()->isVisible());
    // The accessors could be null while an old object still hangs on the window as a child, so the
    // children are searched as well.
    EXPECT_TRUE(window()->findChildren<KwaPlayWidget*>().isEmpty());
    EXPECT_TRUE(window()->findChildren<QTimer*>().isEmpty());
    EXPECT_EQ(window()->middleKey(), nullptr);
    EXPECT_EQ(window()->menu(), nullptr);
    QStringList settled = threadNamesOnceSettled(threads);
    EXPECT_EQ(settled, threads) << settled.join(',').toStdString();
    QStringList left = QDir(phonePath("/nuvlocal/download/mytrove/MyImages/")).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{"music.png"});
    // The window is built again for the next file.
    open(writeMovie("again.movie", movingBoxMovie(2)));
    ASSERT_NE(surface(), nullptr);
    EXPECT_NE(surface()->player(), nullptr);
    EXPECT_NE(window()->middleKey(), nullptr);
}

TEST_F(PlayerWindow, FocusLossPausesUnlessAPopupOrAnExportHoldsIt) {
    open(writeMovie("box.movie", movingBoxMovie(4)));
    KwaPlayWidget* s = surface();
    QFocusEvent popupOut(QEvent::FocusOut, Qt::PopupFocusReason);
    QCoreApplication::sendEvent(s, &popupOut);
    EXPECT_EQ(s->playState, KwaPlayWidget::kPlaying);
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    // An ordinary loss of focus pauses and sets pausedOnFocusLoss; the focus-in that follows
    // resumes playing. The popup reason above does neither, so opening the menu does not stop the
    // movie.
    QCoreApplication::sendEvent(s, &out);
    EXPECT_EQ(s->playState, KwaPlayWidget::kPaused);
    EXPECT_TRUE(s->pausedOnFocusLoss);
    QFocusEvent in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(s, &in);
    EXPECT_EQ(s->playState, KwaPlayWidget::kPlaying);
    s->holdFocus = true;
    // The same events are sent again, now with holdFocus set: the loss is ignored, and the next
    // focus-in clears the flag, so one hold covers one loss.
    QCoreApplication::sendEvent(s, &out);
    EXPECT_EQ(s->playState, KwaPlayWidget::kPlaying);
    QCoreApplication::sendEvent(s, &in);
    EXPECT_FALSE(s->holdFocus);
    EXPECT_EQ(s->playState, KwaPlayWidget::kPlaying);
}

TEST_F(PlayerWindow, PointerEventsReachTheEngineInPhonePixelsExceptWhilePaused) {
    open(writeMovie("box.movie", movingBoxMovie(4)));
    window()->setScale(2);
    std::vector<std::pair<int32_t, int>> posted;
    surface()->onEngineEvent = [&](int32_t kind, intptr_t x, intptr_t) { posted.emplace_back(kind, int(x)); };
    auto click = [&] {
        // At scale 2 the point (101, 51) is 50.5 and 25.5 in phone pixels, which must be cut to 50
        // and 25, not rounded up.
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(101, 51), QPointF(101, 51), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(101, 51), QPointF(101, 51), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(surface(), &up);
    };
    click();
    // A press gives two events, a move to the point and then the button down; the release gives
    // only the up. The callback keeps x alone, so y is read from the player.
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0], std::make_pair(int32_t(kEventMouseMove), 50));
    EXPECT_EQ(posted[1], std::make_pair(int32_t(kEventMouseDown), 50));
    EXPECT_EQ(posted[2], std::make_pair(int32_t(kEventMouseUp), 50));
    EXPECT_EQ(surface()->player()->mouse.y, 25);
    posted.clear();
    window()->slotMidBtn();
    click();
    EXPECT_TRUE(posted.empty());
}
