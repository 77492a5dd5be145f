// The capture output: the mixer's frames kept in memory, as many as the clock asks for.
#include "host/capture_output.h"

#include "engine/core/host_services.h"

// Paces the mixer by the host clock: framesWanted turns the time since start, less finished
// pauses, into a frame total and subtracts what write has stored.
bool CaptureOutput::start() {
    if (!started) startClock = clock_.clockMs();
    started = true;
    ++starts;
    return true;
}

void CaptureOutput::pause() {
    if (paused) return;
    paused = true;
    pausedAt_ = clock_.clockMs();
}

void CaptureOutput::resume() {
    if (!paused) return;
    paused = false;
    // Unsigned subtraction keeps the span right when the 32-bit clock wraps.
    pausedMs_ += int32_t(uint32_t(clock_.clockMs()) - uint32_t(pausedAt_));
}

int32_t CaptureOutput::framesWanted() {
    if (!started || paused) return 0;
    const int64_t ms = int64_t(int32_t(uint32_t(clock_.clockMs()) - uint32_t(startClock))) - pausedMs_;
    // At 44100 frames a second, 1000 ms with 44000 frames stored leaves 100 wanted.
    const int64_t wanted = ms * kOutputRate / 1000 - frameCount();
    return wanted <= 0 ? 0 : wanted > (1 << 24) ? (1 << 24) : int32_t(wanted);
}

void CaptureOutput::write(const int16_t* samples, int32_t count) {
    if (count > 0) frames.insert(frames.end(), samples, samples + 2 * size_t(count));
}
