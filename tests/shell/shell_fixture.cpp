// The player-window fixture: application, folders, movies and a clock.
#include "tests/shell/shell_fixture.h"

#include <QApplication>
#include <QFile>
#include <QProcess>

#include "engine/core/player.h"
#include "platform/widgets/message_box.h"
#include "platform/widgets/phone_setup.h"
#include "shell/kwa_main_widget.h"
#include "shell/kwa_play_main_widget.h"
#include "shell/kwa_play_widget.h"
#include "shell/shell_settings.h"
#include "tests/support/place_builder.h"
#include "tests/support/shape_builder.h"

using namespace fixture;

namespace shelltest {

void ensureApplication() {
    // QApplication keeps references to argc and argv, so these have to live as long as it does.
    // The application is made once per process, and later calls return without doing anything.
    static int argc = 1;
    static char name[] = "test_shell";
    static char* argv[] = {name, nullptr};
    static QApplication* app = nullptr;
    if (!app) {
        // Channels of this test run live in a folder of their own.
        static QTemporaryDir runtime;
        // The folder is closed to other users, as a runtime directory has to be, and the variable
        // is set before the application exists, so that code started by it already sees the new
        // place.
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        app = new QApplication(argc, argv);
        // Tests close their windows and carry on; without this, closing the last one would ask the
        // application to quit.
        QApplication::setQuitOnLastWindowClosed(false);
        // Questions are answered by the tests, never shown.
        ZMessageBox::setAnswerer([](const QString&) { return 1; });
    }
}

Bytes midiFile() {
    Writer w;
    w.text("MThd").bytes({0, 0, 0, 6, 0, 0, 0, 1, 0, 96});
    w.text("MTrk").bytes({0, 0, 0, 4, 0, 0xFF, 0x2F, 0});
    return w.take();
}

namespace {

Bytes boxMovie(int width, int height, int frames, bool withMusic, bool loopMusic) {
    MovieHeader h;
    // The header counts in units of a twentieth of a pixel: 240 by 320 pixels become 4800 by 6400.
    h.frame = BoundsRect{0, width * 20, 0, height * 20};
    MovieBuilder m(h);
    m.tag(kSetBackgroundColor, Writer().rgb(200, 200, 200).take());
    if (withMusic) {
        Writer music;
        // The tag's body is one loop flag byte followed by the whole MIDI file.
        music.u8(loopMusic ? 1 : 0).bytes(midiFile());
        m.tag(kDeviceMusic, music.take());
    }
    ShapeBuilder box;
    box.style(box.solidFill(220, 30, 30)).rect(0, 0, 800, 800);
    m.tag(box.tagCode(), box.body(1, BoundsRect{0, 800, 0, 800}));
    for (int f = 0; f < frames; ++f) {
        FixedMatrix at;
        // The box is 40 pixels square and starts 20 pixels from the left. Each frame moves it 200
        // units, or 10 pixels, so neighbouring frames differ and a wrong frame shows up in a
        // comparison.
        at.tx = 400 + 200 * f;
        at.ty = 1000;
        Place place(1);
        // The first frame puts character 1 on the stage; later frames only move what is already at
        // that depth.
        if (f == 0) place.id(1);
        else place.move();
        m.tag(kPlaceObject2, placeObject2(place.matrix(at)));
        m.showFrame();
    }
    return m.build();
}

}  // namespace

Bytes movingBoxMovie(int frames, bool withMusic, bool loopMusic) {
    return boxMovie(240, 320, frames, withMusic, loopMusic);
}

Bytes stageMovie(int width, int height) { return boxMovie(width, height, 3, false, false); }

void ShellTest::SetUp() {
    ensureApplication();
    folder = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(folder->isValid());
    // Settings and static members outlive a test, so each one is set again here. The phone's root
    // lies inside the temporary folder, which keeps exports away from real directories and from
    // other tests.
    shellSettings().phoneRoot = folder->path() + QStringLiteral("/phone");
    shellSettings().scale = 1;
    shellSettings().alertStyle = 0;
    KwaPlayMainWidget::userWantsSound = true;
    ZMessageBox::clearNotices();
    shellState() = ShellState{};
}

void ShellTest::TearDown() {
    // The window goes first, then settle() runs the deletions it left behind, all while the
    // temporary folder still exists.
    delete window_;
    window_ = nullptr;
    settle();
}

QString ShellTest::writeMovie(const QString& name, const Bytes& bytes) {
    QString path = folder->path() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    return path;
}

KwaPlayMainWidget* ShellTest::window() {
    if (!window_) window_ = new KwaPlayMainWidget(nullptr);
    return window_;
}

// This creates the window if there is none, but the result can still be null, as it is after the
// window has been closed.
KwaPlayWidget* ShellTest::surface() { return window()->surface(); }

void ShellTest::open(const QString& path) {
    // The player starts with its first frame step due at the clock it reads; setting the clock
    // back afterwards keeps the window's own timer from stepping before the test does.
    now = 1000;
    if (KwaPlayWidget* s = surface()) s->clockSource = [this] { return now; };
    window()->openFile(path);
    // The surface is fetched again because opening a file can create it: before the first file
    // there may be none to give the clock to.
    if (KwaPlayWidget* s = surface()) s->clockSource = [this] { return now; };
    now = 0;
    settle();
}

void ShellTest::tickFrame(int n) {
    for (int i = 0; i < n; ++i) {
        // A whole second per step makes the next frame due each time, and each call of the slot
        // moves at most one frame, so n steps give n frames while playing.
        now += 1000;
        surface()->slotPaintBMP();
    }
}

int ShellTest::currentFrame() {
    SPlayer* p = surface() ? surface()->player() : nullptr;
    // -1 stands for no surface or no player, so it cannot be mistaken for the first frame, which
    // is 0.
    return p ? p->level0.root.currentFrame : -1;
}

QImage ShellTest::grabSurface() {
    return surface()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage ShellTest::kwatoolFrame(const QString& path, int frame, int width, int height) {
    // The name depends on the frame number alone, so a second render of that frame overwrites the
    // first. That does no harm, as the image is loaded before the call returns.
    QString out = folder->path() + QStringLiteral("/kwatool-%1.png").arg(frame);
    QProcess tool;
    tool.start(QStringLiteral(KWATOOL_PATH),
               {QStringLiteral("render"), path, QStringLiteral("-o"), out, QStringLiteral("--frame"),
                QString::number(frame), QStringLiteral("--size"),
                QStringLiteral("%1x%2").arg(width).arg(height), QStringLiteral("--depth"),
                QStringLiteral("16")});
    EXPECT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

void ShellTest::settle() {
    for (int i = 0; i < 3; ++i) {
        // processEvents() alone does not run deferred deletions outside a running event loop, so
        // they are sent by hand. Three rounds let events that are posted by earlier ones be
        // handled too.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

}  // namespace shelltest

// Qt's font database keeps fontconfig's pattern caches until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
