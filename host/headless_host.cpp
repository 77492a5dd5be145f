// The headless host: a hand-set clock, a recorded timer and recorded device requests.
#include "host/headless_host.h"

#include <algorithm>

#include "host/machine_facts.h"
#include "platform/settings.h"

HeadlessHost::~HeadlessHost() {
    for (Sound* s : sounds_) delete s;
    for (HostFont* f : fonts) closeHostFont(f);
}

int32_t HeadlessHost::startFrameTimer(int32_t periodMs) {
    if (timerRunning) return 0;
    timerRunning = true;
    timerPeriod = periodMs;
    ++timerStarts;
    return 1;
}

void HeadlessHost::stopFrameTimer() {
    if (!timerRunning) return;
    timerRunning = false;
    ++timerStops;
}

// The reports kept are capped, and one that cannot be kept is dropped: reporting must work
// when memory has run out.
void HeadlessHost::reportError(int32_t category, int32_t code) {
    if (errors.size() >= kMaxErrorReports) return;
    try {
        errors.emplace_back(category, code);
    } catch (...) {
    }
}

HostFont* HeadlessHost::createFont(int32_t points) {
    HostFont* f = openHostFont(points);
    if (f) fonts.push_back(f);
    return f;
}

void HeadlessHost::deleteFont(HostFont* font) {
    auto it = std::find(fonts.begin(), fonts.end(), font);
    if (it == fonts.end()) return;
    closeHostFont(*it);
    fonts.erase(it);
}

int32_t HeadlessHost::fontHeight(HostFont* font) { return font ? hostFontHeight(font) : 0; }

int32_t HeadlessHost::textWidth(HostFont* font, const uint16_t* text, int32_t n) {
    return hostTextWidth(font, text, n);
}

int32_t HeadlessHost::drawText(HostFont* font, const HostRect& rect, const uint16_t* text,
                               int32_t n, uint32_t colour, int32_t alignment, int32_t mode,
                               uint32_t* pixels) {
    if (!font || !text || n <= 0 || rect.xmax <= rect.xmin || rect.ymax <= rect.ymin) return 0;
    ++textDraws;
    return drawHostText(font, rect, text, n, colour, alignment, mode, pixels, &frame);
}

int32_t HeadlessHost::querySystemInfo(int32_t selector, SystemInfoRecord& record) {
    if (!machineFacts) return 1;
    return machineSystemInfo(selector, record, appSettings(), readBattery());
}

HeadlessHost::Sound* HeadlessHost::soundOf(DeviceSound* sound) {
    auto* s = reinterpret_cast<Sound*>(sound);
    return std::find(sounds_.begin(), sounds_.end(), s) != sounds_.end() ? s : nullptr;
}

DeviceSound* HeadlessHost::playDeviceSound(const uint8_t* data, int32_t length, int32_t type,
                                           bool loop, uint32_t* resumable) {
    opened.push_back(Sound{type, loop, length, false, false});
    if (!data || length <= 0 || (type != 1 && type != 5)) return nullptr;
    Sound* s = new Sound{type, loop, length, false, false};
    sounds_.push_back(s);
    soundLog.push_back(SoundEvent{now, -1, reinterpret_cast<DeviceSound*>(s), data, length, type, loop});
    if (resumable) *resumable = 1;
    notifications.push_back(0x10102);  // opened
    return reinterpret_cast<DeviceSound*>(s);
}

int32_t HeadlessHost::startDeviceSound(DeviceSound* sound) {
    ++soundCalls[0];
    if (soundOf(sound)) soundLog.push_back(SoundEvent{now, 0, sound, nullptr, 0, 0, false});
    Sound* s = soundOf(sound);
    if (!s) return 0;
    s->playing = true;
    s->paused = false;
    return 1;
}

int32_t HeadlessHost::pauseDeviceSound(DeviceSound* sound) {
    ++soundCalls[1];
    if (soundOf(sound)) soundLog.push_back(SoundEvent{now, 1, sound, nullptr, 0, 0, false});
    if (Sound* s = soundOf(sound)) s->paused = true;
    return 1;
}

int32_t HeadlessHost::resumeDeviceSound(DeviceSound* sound) {
    ++soundCalls[2];
    if (soundOf(sound)) soundLog.push_back(SoundEvent{now, 2, sound, nullptr, 0, 0, false});
    if (Sound* s = soundOf(sound)) {
        s->paused = false;
        s->playing = true;
    }
    notifications.push_back(0x40102);  // resumed
    return 1;
}

int32_t HeadlessHost::restartDeviceSound(DeviceSound* sound) {
    ++soundCalls[3];
    if (soundOf(sound)) soundLog.push_back(SoundEvent{now, 3, sound, nullptr, 0, 0, false});
    if (Sound* s = soundOf(sound)) s->playing = true;
    return 1;
}

int32_t HeadlessHost::stopDeviceSound(DeviceSound* sound) {
    ++soundCalls[4];
    if (soundOf(sound)) soundLog.push_back(SoundEvent{now, 4, sound, nullptr, 0, 0, false});
    Sound* s = soundOf(sound);
    if (!s) return 1;
    sounds_.erase(std::find(sounds_.begin(), sounds_.end(), s));
    delete s;
    return 1;
}

void HeadlessHost::setDeviceVolumeLevel(int32_t level) { volumeLevel = std::clamp(level, 0, 10); }
