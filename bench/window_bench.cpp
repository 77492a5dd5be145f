// One frame of the player window at 240x320 on the demo movie: the engine tick through the
// surface, and the copy of the changed area to the screen; beside the headless frame step
// kwatool render makes for each picture.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <cstdlib>
#include <vector>

#include "engine/core/player.h"
#include "host/headless_host.h"
#include "shell/kwa_play_widget.h"

namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "bench_window";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// The surface on a clock of its own: every call moves it a whole frame on.
struct DemoWindow {
    int32_t now = 1000;
    KwaPlayWidget surface{nullptr, 240, 320};
    DemoWindow() {
        surface.clockSource = [this] { return now; };
        surface.loadContainer(QStringLiteral(ZINTRA_DEMO_PATH));
        now = 0;
        surface.show();
        QCoreApplication::processEvents();
    }
    void tick() {
        now += 1000;
        surface.slotPaintBMP();
    }
};

void BM_WindowTickAndCopy(benchmark::State& state) {
    application();
    DemoWindow w;
    if (!w.surface.player()) return state.SkipWithError("the demo movie did not load");
    for (auto _ : state) {
        w.tick();
        QCoreApplication::processEvents();  // the paint of the update rectangle
    }
}
BENCHMARK(BM_WindowTickAndCopy);

void BM_WindowTickOnly(benchmark::State& state) {
    application();
    DemoWindow w;
    if (!w.surface.player()) return state.SkipWithError("the demo movie did not load");
    for (auto _ : state) w.tick();
}
BENCHMARK(BM_WindowTickOnly);

void BM_WindowCopyWholeScreen(benchmark::State& state) {
    application();
    DemoWindow w;
    if (!w.surface.player()) return state.SkipWithError("the demo movie did not load");
    for (auto _ : state) w.surface.repaint();
}
BENCHMARK(BM_WindowCopyWholeScreen);

void BM_HeadlessFrame(benchmark::State& state) {
    QFile file(QStringLiteral(ZINTRA_DEMO_PATH));
    if (!file.open(QIODevice::ReadOnly)) return state.SkipWithError("no demo movie");
    QByteArray image = file.readAll();
    HeadlessHost host;
    int32_t error = 0;
    SPlayer* player = createPlayer(reinterpret_cast<const uint8_t*>(image.constData()),
                                   int32_t(image.size()), &host, &error);
    if (!player) return state.SkipWithError("the demo movie was refused");
    std::vector<uint8_t> pixels(480 * 320);
    attachFrameBuffer(player, 240, 320, 480, 16, pixels.data());
    startPlayer(player);
    for (auto _ : state) postEvent(player, kEventTick, 0, 1);
    destroyPlayer(player);
}
BENCHMARK(BM_HeadlessFrame);

}  // namespace

BENCHMARK_MAIN();
