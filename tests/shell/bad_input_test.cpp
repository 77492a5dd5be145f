// Files the player window must survive: each gives a notice, and the window stays usable.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>

#include "engine/core/player.h"
#include "platform/widgets/message_box.h"
#include "shell/kwa_play_main_widget.h"
#include "shell/kwa_play_widget.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/container_builder.h"

using namespace shelltest;
using fixture::Bytes;

namespace {

class BadInput : public ShellTest {
protected:
    // Every key and menu entry once; none may crash or leave a player behind a failed file.
    void useEveryControl() {
        for (int key : {Qt::Key_Left, Qt::Key_Return, Qt::Key_5, Qt::Key_PageUp, Qt::Key_F2}) {
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(surface(), &down);
        }
        window()->slotMidBtn();
        window()->slotMenuShow();
        for (int id = 0; id < 6; ++id) window()->slotSelectMenu(id);
        tickFrame();
        settle();
    }
};

Bytes cut(Bytes bytes, size_t keep) {
    // The bytes come in by value, so the caller's movie stays whole. The min keeps resize from
    // padding a short buffer with zeros when keep exceeds its size.
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

}  // namespace

TEST_F(BadInput, FilesThatCannotPlayGiveANoticeAndLeaveTheWindowUsable) {
    Bytes movie = movingBoxMovie(3);
    Bytes container = fixture::completeContainer(movie);
    Bytes tampered = container;
    // One flipped bit leaves the length alone, so this case gets as far as kDigestMismatch, while
    // the container cut in half ends as kNotMovie.
    tampered[tampered.size() - 3] ^= 0x40;  // a payload byte: the digest no longer matches
    Bytes notKwa = movie;
    notKwa[2] = 'X';
    Bytes version6 = movie;
    version6[3] = 6;
    struct Case {
        const char* name;
        Bytes bytes;
        LoadResult result;
    };
    const Case cases[] = {
        {"empty", {}, LoadResult::kNotMovie},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, LoadResult::kNotMovie},
        {"not-a-movie", notKwa, LoadResult::kNotMovie},
        {"truncated-container", cut(container, container.size() / 2), LoadResult::kNotMovie},
        {"tampered-container", tampered, LoadResult::kDigestMismatch},
        {"version-6", version6, LoadResult::kRefused},
        {"tiny-movie", cut(movie, 20), LoadResult::kRefused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One window takes all the files in turn, so old notices are dropped first; otherwise
        // first() below would return the notice of the case before.
        ZMessageBox::clearNotices();
        QString path = writeMovie(c.name, c.bytes);
        open(path);
        EXPECT_EQ(surface()->player(), nullptr);
        ASSERT_FALSE(ZMessageBox::notices().isEmpty());
        EXPECT_EQ(ZMessageBox::notices().first(), loadResultText(c.result));
        EXPECT_TRUE(window()->isVisible());
        useEveryControl();
        // The load notice comes first and the controls add theirs after it, so the last one shows
        // that a menu entry ran without a player and reported it.
        EXPECT_EQ(ZMessageBox::notices().last(), "Operation failed!");
    }
    // A missing path and a directory must both end as kUnreadable. value(0) gives an empty string
    // for an empty list, so a missing notice fails the comparison instead of reading out of range.
    for (const QString& path : {folder->path() + "/missing.kwa", folder->path()}) {
        ZMessageBox::clearNotices();
        open(path);
        EXPECT_EQ(surface()->player(), nullptr);
        EXPECT_EQ(ZMessageBox::notices().value(0), loadResultText(LoadResult::kUnreadable));
        useEveryControl();
    }
    // After all that the window still plays a good file.
    open(writeMovie("good.kwa", container));
    ASSERT_NE(surface()->player(), nullptr);
    tickFrame();
    EXPECT_EQ(currentFrame(), 1);
}

TEST_F(BadInput, ATruncatedMovieOpensAndShowsWhatItHas) {
    Bytes movie = movingBoxMovie(6);
    open(writeMovie("half.movie", cut(movie, movie.size() / 2)));
    ASSERT_NE(surface()->player(), nullptr);
    // Eight steps are more than the six frames of the whole movie, so playing also runs past the
    // point where the data ends.
    tickFrame(8);
    useEveryControl();
}

TEST_F(BadInput, TinyAndHugeStagesAreScaledIntoTheScreen) {
    // At 20 units to the pixel these stages are 20 and 160000 units wide, yet both must come out
    // as the same 240 by 320 pixmap.
    for (QSize stage : {QSize(1, 1), QSize(8000, 8000)}) {
        SCOPED_TRACE(stage.width());
        QString path = writeMovie(QStringLiteral("stage%1.movie").arg(stage.width()),
                                  stageMovie(stage.width(), stage.height()));
        open(path);
        ASSERT_NE(surface()->player(), nullptr);
        EXPECT_EQ(surface()->pixmap()->width(), 240);
        EXPECT_EQ(surface()->pixmap()->height(), 320);
        tickFrame(2);
        EXPECT_EQ(grabSurface(), kwatoolFrame(path, 2));
    }
}

TEST_F(BadInput, AFileThatVanishesWhilePlayingKeepsPlaying) {
    QString path = writeMovie("gone.movie", movingBoxMovie(5, true));
    open(path);
    ASSERT_TRUE(QFile::remove(path));
    tickFrame(3);
    EXPECT_EQ(currentFrame(), 3);
    // Entry 3 saves the picture and entry 4 the ring tone, which is why this movie carries music.
    // Neither may need the removed file.
    window()->slotSelectMenu(3);
    window()->slotSelectMenu(4);
    EXPECT_EQ(ZMessageBox::notices().last(), "Operation was successful!");
}

TEST_F(BadInput, AFloodOfKeysIsTakenInTurn) {
    open(writeMovie("box.movie", movingBoxMovie(4)));
    int posted = 0;
    surface()->onEngineEvent = [&](int32_t, intptr_t, intptr_t) { ++posted; };
    for (int i = 0; i < 20000; ++i) {
        // postEvent takes ownership, so each event is on the heap. The keys cycle through the ten
        // digits without releases, so 20000 presses must give exactly 20000 engine events, none
        // merged or dropped.
        QCoreApplication::postEvent(surface(), new QKeyEvent(QEvent::KeyPress, Qt::Key_0 + i % 10,
                                                             Qt::NoModifier, QString(), true));
    }
    settle();
    EXPECT_EQ(posted, 20000);
    tickFrame();
    EXPECT_EQ(currentFrame(), 1);
}
