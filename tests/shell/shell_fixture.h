// The player window under test: a Qt application on the offscreen platform, a private phone
// root and runtime folder, fixture movies written to files, and a clock set by hand.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "tests/support/movie_builder.h"

class KwaPlayMainWidget;
class KwaPlayWidget;

namespace shelltest {

// The application object every test shares (made on first use).
void ensureApplication();

// A movie of the phone's size: a grey stage and a red 40x40 box that moves 10 pixels right
// every frame; optionally with tag-201 MIDI music.
fixture::Bytes movingBoxMovie(int frames, bool withMusic = false, bool loopMusic = true);
// The same kind of movie with another stage size in pixels.
fixture::Bytes stageMovie(int width, int height);
// The MIDI file the music movies carry.
fixture::Bytes midiFile();

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes bytes into the test's folder and returns the path.
    QString writeMovie(const QString& name, const fixture::Bytes& bytes);
    // The player window, made on first use, with the surface on the test's clock.
    KwaPlayMainWidget* window();
    KwaPlayWidget* surface();
    // Opens the file in the window and puts its surface on the test's clock.
    void open(const QString& path);
    // Moves the clock past the next frame time and lets the timer's slot run once.
    void tickFrame(int n = 1);
    // The frame the movie's root shows, -1 without a player.
    int currentFrame();
    // The surface as it is on the screen.
    QImage grabSurface();
    // The frame kwatool render makes of the file, as RGB32.
    QImage kwatoolFrame(const QString& path, int frame, int width = 240, int height = 320);
    // Lets posted events (sound notifications, deferred deletes) be handled.
    void settle();

    std::unique_ptr<QTemporaryDir> folder;
    int32_t now = 0;
    KwaPlayMainWidget* window_ = nullptr;
};

}  // namespace shelltest
