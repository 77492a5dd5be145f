// Starting zintra: the command line, the hand-off to a running instance, and the routes.
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QLocalSocket>
#include <QSignalSpy>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/widgets/message_box.h"
#include "platform/widgets/qcop_channel.h"
#include "shell/command_line.h"
#include "shell/kwa_main_widget.h"
#include "shell/kwa_play_main_widget.h"
#include "shell/kwa_play_widget.h"
#include "shell/shell_settings.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/container_builder.h"

using namespace shelltest;

namespace {

// Exercises start-up in two ways: by running the real zintra program as a child process, judged by
// its exit code, its output and what arrives on the KwaPlayer channel, and by building a
// KwaMainWidget in this process and reading shellState(), playerWindow() and the message box
// notices. The channel name, the notices and the player window are shared beyond one test body, so
// a listener or window left behind would change what a later test sees. Tests in this process call
// settle() after a request, because part of the work is done in posted events.
class StartUp : public ShellTest {
protected:
    void TearDown() override {
        // The player window is reached through the global playerWindow() and can outlive a test
        // body, so it is deleted here; settle() then runs deferred deletes before another test
        // looks for it.
        ShellTest::TearDown();
        deletePlayerWindow();
        settle();
    }

    // Runs zintra with the arguments; its exit code, or -1 when it did not end.
    int runZintra(const QStringList& arguments, QByteArray* out = nullptr) {
        QProcess zintra;
        zintra.start(QStringLiteral(ZINTRA_PATH), arguments);
        // A program that cannot be started also fails this wait and gives -1. The wait does not
        // run this process's event loop, so use runZintra only where no channel in this process
        // has to answer the child.
        if (!zintra.waitForFinished(30000)) {
            zintra.kill();
            zintra.waitForFinished();
            return -1;
        }
        if (out) *out = zintra.readAllStandardOutput();
        // After a crash the exit code has no meaning, so it is reported as -1 and cannot pass for
        // a 0.
        return zintra.exitStatus() == QProcess::NormalExit ? zintra.exitCode() : -1;
    }

    // Waits (bounded) for a message to arrive on the channel.
    bool waitFor(QSignalSpy& spy) {
        // The list is tested before each wait because wait() returns true only for a new signal; a
        // message that came earlier must not cost a wait. The bound is 300 waits of 100 ms, about
        // 30 seconds.
        for (int i = 0; i < 300 && spy.isEmpty(); ++i) spy.wait(100);
        return !spy.isEmpty();
    }
};

// A socket file whose program is gone: bound, then closed without removing it.
bool leaveStaleSocket(const QString& path) {
    QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte must stay free for the terminating zero, which the zeroed address supplies: with
    // the 108-byte sun_path of Linux the longest name accepted is 107 bytes.
    if (size_t(name.size()) >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // bind() creates the socket file and fails if the path already exists, so callers remove the
    // path first. Without listen() and with the descriptor closed, the file stays but connections
    // to it are refused.
    bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return bound && QFileInfo::exists(path);
}

// The terminating zero is left out, so a file written from these bytes ends with the last
// character of the text.
fixture::Bytes utf8(const char* text) { return fixture::Bytes(text, text + std::strlen(text)); }

}  // namespace

TEST(CommandLine, FormsAreToldApartByTheirArguments) {
    struct Case {
        QStringList arguments;
        StartRequest::Kind kind;
        QString mode, path;
    };
    // One plain argument is a hand-off, while the same file after -d or -w is an interface start
    // that keeps both mode and path. Three arguments match no form and fall back to the interface
    // with both strings empty.
    const Case cases[] = {
        {{}, StartRequest::kInterface, "", ""},
        {{"--help"}, StartRequest::kHelp, "", ""},
        {{"--version"}, StartRequest::kVersion, "", ""},
        {{"movie.kwa"}, StartRequest::kHandOff, "", "movie.kwa"},
        {{"-d", "a.kwa"}, StartRequest::kInterface, "-d", "a.kwa"},
        {{"-w", "d.xml"}, StartRequest::kInterface, "-w", "d.xml"},
        {{"a", "b", "c"}, StartRequest::kInterface, "", ""},
    };
    for (const Case& c : cases) {
        StartRequest r = parseCommandLine(c.arguments);
        EXPECT_EQ(r.kind, c.kind) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(r.path, c.path);
    }
}

TEST_F(StartUp, HelpAndVersionPrintAndExit) {
    QByteArray out;
    EXPECT_EQ(runZintra({"--help"}, &out), 0);
    EXPECT_TRUE(out.contains("usage: zintra")) << out.toStdString();
    EXPECT_TRUE(out.contains("F1")) << out.toStdString();
    EXPECT_EQ(runZintra({"--version"}, &out), 0);
    // Only the start is compared, so the version number can change without touching the test.
    EXPECT_TRUE(out.startsWith("zintra ")) << out.toStdString();
}

TEST_F(StartUp, ASecondStartHandsItsFileToTheRunningInstanceAndExits) {
    // This process plays the running instance: while it holds the channel, a zintra started below
    // finds a listener and has to hand over its file.
    QCopChannel channel(QStringLiteral("KwaPlayer"));
    ASSERT_TRUE(channel.isListening()) << channel.errorString().toStdString();
    QSignalSpy spy(&channel, &QCopChannel::received);
    QString movie = writeMovie("handed.kwa", fixture::completeContainer(movingBoxMovie(2)));
    QString descriptor = writeMovie("offer.xml", utf8("<animation><title>T</title></animation>"));

    QProcess second;
    // The child gets a bare file name relative to this folder. The message must carry the absolute
    // path, because the receiver has a working directory of its own.
    second.setWorkingDirectory(folder->path());
    second.start(QStringLiteral(ZINTRA_PATH), {QStringLiteral("handed.kwa")});
    // The message is awaited before the exit: the spy's wait runs the event loop that the channel
    // needs to receive, whereas waitForFinished() would block it.
    ASSERT_TRUE(waitFor(spy));
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(spy[0][0].toByteArray(), "open");
    EXPECT_EQ(spy[0][1].toByteArray(), QFile::encodeName(QFileInfo(movie).absoluteFilePath()));

    // Cleared so that spy[0] below is the third program's message and not the "open" from the
    // second.
    spy.clear();
    QProcess third;
    third.start(QStringLiteral(ZINTRA_PATH), {descriptor});
    ASSERT_TRUE(waitFor(spy));
    ASSERT_TRUE(third.waitForFinished(30000));
    EXPECT_EQ(third.exitCode(), 0);
    // The command line has the same single-argument form as before, yet the message is "down": the
    // two kinds of file are told apart before sending.
    EXPECT_EQ(spy[0][0].toByteArray(), "down");
}

TEST_F(StartUp, AStaleSocketIsReplacedAndALiveOneIsLeftAlone) {
    QString path = QCopChannel::socketPath(QStringLiteral("KwaPlayer"));
    QFile::remove(path);
    ASSERT_TRUE(leaveStaleSocket(path));
    // The socket file exists here, so registration has to mean that somebody answers, not that the
    // path is there.
    EXPECT_FALSE(QCopChannel::isRegistered(QStringLiteral("KwaPlayer")));
    auto first = std::make_unique<QCopChannel>(QStringLiteral("KwaPlayer"));
    EXPECT_TRUE(first->isListening()) << first->errorString().toStdString();
    EXPECT_TRUE(QCopChannel::isRegistered(QStringLiteral("KwaPlayer")));
    // The second channel must fail without removing the file of the first; the check after it
    // would turn false if it did.
    QCopChannel second(QStringLiteral("KwaPlayer"));
    EXPECT_FALSE(second.isListening());
    EXPECT_TRUE(QCopChannel::isRegistered(QStringLiteral("KwaPlayer")));
    // Ending the owner ends the registration even though the second channel object still exists:
    // it does not take over the name later.
    first.reset();
    EXPECT_FALSE(QCopChannel::isRegistered(QStringLiteral("KwaPlayer")));
}

TEST_F(StartUp, TheProgramTakesOverAStaleSocketAndLaterStartsHandTheirFilesToIt) {
    QString path = QCopChannel::socketPath(QStringLiteral("KwaPlayer"));
    QFile::remove(path);
    ASSERT_TRUE(leaveStaleSocket(path));
    QString movie = writeMovie("first.kwa", fixture::completeContainer(movingBoxMovie(4)));
    QProcess first;
    // With no live instance to hand over to, the -d form stays running and becomes the one that
    // later starts talk to.
    first.start(QStringLiteral(ZINTRA_PATH), {QStringLiteral("-d"), movie});
    ASSERT_TRUE(first.waitForStarted(30000));
    bool up = false;
    for (int i = 0; i < 300 && !up && first.state() == QProcess::Running; ++i) {
        up = QCopChannel::isRegistered(QStringLiteral("KwaPlayer"));
        // Serves as a 100 ms pause that ends early if the program dies, and lets QProcess update
        // the state that the loop tests.
        if (!up) first.waitForFinished(100);
    }
    ASSERT_TRUE(up) << first.readAllStandardError().toStdString();
    // Blocking in runZintra is fine here, since the listener is another process. Exit code 0
    // within the limit shows that the start did not stay open as a second player.
    EXPECT_EQ(runZintra({writeMovie("second.movie", movingBoxMovie(2))}), 0);
    EXPECT_EQ(runZintra({QStringLiteral("-d"), movie}), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    // The program must be gone before the test returns, or it would keep the channel name and
    // later tests could not listen on it.
    if (!first.waitForFinished(30000)) first.kill();
    first.waitForFinished(30000);
}

TEST_F(StartUp, AChannelDropsMessagesThatAreNotWhole) {
    QCopChannel channel(QStringLiteral("KwaPlayer"));
    ASSERT_TRUE(channel.isListening());
    QSignalSpy spy(&channel, &QCopChannel::received);
    // One byte over the limit is enough for send() to refuse the message and return false.
    EXPECT_FALSE(QCopChannel::send(QStringLiteral("KwaPlayer"), "down",
                                   QByteArray(QCopChannel::kMaxMessageBytes + 1, 'x')));
    QLocalSocket junk;
    junk.connectToServer(QCopChannel::socketPath(QStringLiteral("KwaPlayer")));
    ASSERT_TRUE(junk.waitForConnected(3000));
    // The last hex escape ends only because g is not a hex digit; a word starting with a to f
    // would change the bytes sent.
    junk.write("\xff\xff\xff\xf0garbage");
    junk.flush();
    // Events are handled once while the connection is open, so the bytes can be read, and again
    // after the abort, so the lost connection is noticed too.
    settle();
    junk.abort();
    settle();
    EXPECT_TRUE(spy.isEmpty());
    // The sender must be another process, and this one must keep handling events meanwhile.
    QProcess sender;
    sender.start(QStringLiteral(ZINTRA_PATH), {QStringLiteral("-w"), QStringLiteral("/x")});
    ASSERT_TRUE(waitFor(spy));
    ASSERT_TRUE(sender.waitForFinished(30000));
    EXPECT_EQ(sender.exitCode(), 0);
    // The first message received is the proper one, so the junk neither produced a late signal nor
    // stopped the channel from listening.
    EXPECT_EQ(spy[0][0].toByteArray(), "down");
}

TEST_F(StartUp, PlayingAFileRoutesItToThePlayerWindow) {
    QString path = writeMovie("play.kwa", fixture::completeContainer(movingBoxMovie(3)));
    KwaMainWidget main(QStringLiteral("-d"), path);
    settle();
    // With false the call only looks for a window and gives null when there is none, so it is safe
    // to use for checking absence.
    KwaPlayMainWidget* w = playerWindow(false);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    ASSERT_NE(w->surface()->player(), nullptr);
    EXPECT_EQ(shellState().currentView, 3);
    // A running program asked to open another file gets a fresh player window.
    main.slotOpenFile(writeMovie("next.movie", movingBoxMovie(2)));
    settle();
    // The window is looked up again because the first one has been replaced; w must not be used
    // after slotOpenFile().
    ASSERT_NE(playerWindow(false), nullptr);
    EXPECT_TRUE(playerWindow(false)->surface()->path().endsWith("next.movie"));
}

TEST_F(StartUp, RoutesToWindowsThatDoNotExistYetSayWhy) {
    {
        // Braces are needed: with parentheses this line would declare a function taking two
        // functions instead of creating the widget.
        KwaMainWidget main{QString(), QString()};
        settle();
        ASSERT_FALSE(ZMessageBox::notices().isEmpty());
        EXPECT_TRUE(ZMessageBox::notices().last().contains("file list")) << ZMessageBox::notices().last().toStdString();
        EXPECT_EQ(shellState().currentView, 2);
    }
    {
        // Notices pile up across widgets, so the list is emptied to make index 0 the first notice
        // of this case.
        ZMessageBox::clearNotices();
        KwaMainWidget main(QStringLiteral("-d"), writeMovie("text.txt", fixture::Bytes{'h', 'i', '!', '\n'}));
        settle();
        ASSERT_GE(ZMessageBox::notices().size(), 2);
        EXPECT_EQ(ZMessageBox::notices()[0], "File can't be identified!");
        EXPECT_EQ(playerWindow(false), nullptr);
    }
    {
        ZMessageBox::clearNotices();
        QString offer = writeMovie("offer.xml", utf8("<animation><title>Offer</title><size>10</size></animation>"));
        KwaMainWidget main(QStringLiteral("-w"), offer);
        settle();
        ASSERT_FALSE(ZMessageBox::notices().isEmpty());
        EXPECT_TRUE(ZMessageBox::notices().last().contains("Downloading is not available")) << ZMessageBox::notices().last().toStdString();
        EXPECT_EQ(shellState().currentView, 1);
        // The container is created under the title from the descriptor, "Offer" giving Offer.kwa,
        // even though the download itself cannot run.
        EXPECT_TRUE(QFileInfo::exists(phonePath("/nuvlocal/download/mytrove/MyFlash/Offer.kwa")));
    }
}

TEST_F(StartUp, APartialFileAsksToKeepDownloadingAndADescriptorWhilePlayingStartsItsDownload) {
    QStringList asked;
    ZMessageBox::setAnswerer([&](const QString& text) {
        asked << text;
        return 1;  // "Cancel"
    });
    fixture::Bytes movie = movingBoxMovie(2);
    // The XML gives the full size and the shorter curlen: a 200-byte movie would be described as
    // size 200 and curlen 100, with just those 100 bytes in the container.
    fixture::Bytes half(movie.begin(), movie.begin() + long(movie.size() / 2));
    std::string xml = fixture::animationXml({{"title", "Half"}, {"size", std::to_string(movie.size())},
                                             {"curlen", std::to_string(half.size())}});
    QString partial = writeMovie("half.kwa", fixture::buildContainer(fixture::utf16(xml), half));
    {
        KwaMainWidget main(QStringLiteral("-d"), partial);
        settle();
        // Comparing the whole list also proves that the question was asked exactly once.
        EXPECT_EQ(asked, QStringList{"Keep download?"});
        EXPECT_EQ(playerWindow(false), nullptr);
        EXPECT_EQ(shellState().currentView, 2);
    }
    // The new answerer captures nothing, so the message box holds no reference to the local list
    // when the test returns.
    ZMessageBox::setAnswerer([](const QString&) { return 1; });

    KwaMainWidget main(QStringLiteral("-d"), writeMovie("play.kwa", fixture::completeContainer(movie)));
    settle();
    ASSERT_NE(playerWindow(false), nullptr);
    QString offer = writeMovie("offer.xml", utf8("<animation><title>Offer</title><size>10</size></animation>"));
    // Called directly with what a channel message would carry: the command and the path in the
    // file system's encoding.
    main.slotChannel("down", QFile::encodeName(offer));
    settle();
    // Starting the download closes the player that was showing the movie.
    EXPECT_EQ(playerWindow(false), nullptr);
    EXPECT_EQ(shellState().currentView, 1);
    EXPECT_TRUE(ZMessageBox::notices().last().contains("Downloading is not available"));
    // While a download runs, other requests are answered with a notice.
    main.slotOpenFile(writeMovie("other.movie", movie));
    // There is no settle() before this check, so the refusal has to be given during the call
    // itself.
    EXPECT_EQ(ZMessageBox::notices().last(), "Downloading data now!");
    main.slotChannel("down", QFile::encodeName(offer));
    EXPECT_EQ(ZMessageBox::notices().last(), "Downloading data now!");
    EXPECT_EQ(playerWindow(false), nullptr);
}

namespace {

using StartUpSignals = StartUp;

// SIGTERM ends the program as closing its window does: the music stops and its temporary
// file and folder are gone.
TEST_F(StartUpSignals, TerminatingThePlayerRemovesItsMusicFile) {
    // A runtime folder of its own makes sure that any music folder found below belongs to this
    // child.
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QString movie = writeMovie("song.kwa", fixture::completeContainer(movingBoxMovie(40, true)));
    QProcess zintra;
    // setProcessEnvironment() replaces the whole environment, so the copy starts from the system's
    // and changes just three entries.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    zintra.setProcessEnvironment(environment);
    zintra.start(QStringLiteral(ZINTRA_PATH), {QStringLiteral("-d"), movie});
    ASSERT_TRUE(zintra.waitForStarted(30000));
    auto musicFolders = [&] {
        return QDir(runtime.path()).entryList({QStringLiteral("zintra-sound-*")}, QDir::Dirs);
    };
    // The signal must not be sent before the music folder exists, or its absence at the end would
    // prove nothing.
    for (int i = 0; i < 300 && musicFolders().isEmpty() && zintra.state() == QProcess::Running; ++i)
        zintra.waitForFinished(100);
    ASSERT_FALSE(musicFolders().isEmpty()) << zintra.readAllStandardError().toStdString();
    zintra.terminate();
    ASSERT_TRUE(zintra.waitForFinished(30000));
    // An unhandled SIGTERM would be reported as a crash exit, so a normal exit shows that the
    // program handled the signal and shut down by itself.
    EXPECT_EQ(zintra.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(zintra.exitCode(), 0);
    EXPECT_TRUE(musicFolders().isEmpty());
}

}  // namespace
