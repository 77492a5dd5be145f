// The headless host: a hand-set clock, a recorded timer and recorded device requests.
#include "host/headless_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/machine_facts.h"
#include "host/movie_folder.h"
#include "host/object_records.h"
#include "platform/settings.h"

// Stands in for a device behind the engine's host interface: requests change plain fields or are
// appended to logs that the caller reads afterwards. Sounds and fonts are owned here.
// playDeviceSound and createFont list the pointers they hand out, and the destructor frees
// whatever is still listed. A sound handle is the address of its Sound, so the sound calls look it
// up with soundOf before using it. Phone requests become lines of text, while the object record
// goes to a file or to memory.
HeadlessHost::~HeadlessHost() {
    for (Sound* s : sounds_) delete s;
    for (HostFont* f : fonts) closeHostFont(f);
}

int32_t HeadlessHost::startFrameTimer(int32_t periodMs) {
    // A start while the timer runs is refused with 0 and leaves the old period in place, so
    // timerStarts counts accepted starts only.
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
    // Closes only fonts still in the list, so a null pointer or a font that createFont did not
    // hand out is ignored.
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
    // Counted before drawHostText makes its own checks, so a mode 2 call without a frame buffer
    // still counts although nothing is drawn.
    ++textDraws;
    return drawHostText(font, rect, text, n, colour, alignment, mode, pixels, &frame);
}

int32_t HeadlessHost::querySystemInfo(int32_t selector, SystemInfoRecord& record) {
    // Without machineFacts the record is left as the caller passed it.
    if (!machineFacts) return 1;
    return machineSystemInfo(selector, record, appSettings(), readBattery(), volumeLevel);
}

HeadlessHost::Sound* HeadlessHost::soundOf(DeviceSound* sound) {
    auto* s = reinterpret_cast<Sound*>(sound);
    // Compares addresses without reading through the pointer, so a null handle or one no longer
    // listed gives null and is not dereferenced.
    return std::find(sounds_.begin(), sounds_.end(), s) != sounds_.end() ? s : nullptr;
}

DeviceSound* HeadlessHost::playDeviceSound(const uint8_t* data, int32_t length, int32_t type,
                                           bool loop, uint32_t* resumable) {
    // Recorded before the checks, so a refused sound shows up in opened but not in soundLog.
    opened.push_back(Sound{type, loop, length, false, false});
    if (!data || length <= 0 || (type != 1 && type != 5)) return nullptr;
    Sound* s = new Sound{type, loop, length, false, false};
    sounds_.push_back(s);
    // The event keeps the data pointer and not a copy, so the bytes must outlive any reading of
    // the log.
    soundLog.push_back(SoundEvent{now, -1, reinterpret_cast<DeviceSound*>(s), data, length, type, loop});
    if (resumable) *resumable = 1;
    notifications.push_back(0x10102);  // opened
    return reinterpret_cast<DeviceSound*>(s);
}

int32_t HeadlessHost::startDeviceSound(DeviceSound* sound) {
    // Counts the call even when the handle is unknown, while soundLog takes only live handles. The
    // index here is the same number as the call field of the logged event.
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
    // playing is left alone, so a sound paused while it plays has both flags set.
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
    // Logged before the erase below, because soundOf would no longer find the handle after it.
    if (soundOf(sound)) soundLog.push_back(SoundEvent{now, 4, sound, nullptr, 0, 0, false});
    Sound* s = soundOf(sound);
    if (!s) return 1;
    // Taken off the list before the delete, so that the destructor does not free it a second time.
    sounds_.erase(std::find(sounds_.begin(), sounds_.end(), s));
    delete s;
    return 1;
}

// Levels outside 0 to 10 are pulled to the nearer end: 12 becomes 10 and -3 becomes 0.
void HeadlessHost::setDeviceVolumeLevel(int32_t level) { volumeLevel = std::clamp(level, 0, 10); }

namespace {

std::string ucsText(const uint16_t* text) {
    std::string out;
    // Stops at a zero unit or after 256 units, and a null text gives an empty string. Units from
    // 128 up become a question mark, which keeps the recorded line ASCII.
    for (int32_t i = 0; text && text[i] && i < 256; ++i) out += text[i] < 128 ? char(text[i]) : '?';
    return out;
}

}  // namespace

void HeadlessHost::getCapabilities(CapabilityRecord& record) {
    record = capabilities;
    // Set after the whole-record copy, which would otherwise leave the pointer from capabilities
    // in place.
    record.version = capabilityVersion.empty() ? nullptr : hostStrDup(capabilityVersion.c_str());
}

int32_t HeadlessHost::setSoftKeys(int32_t reset, const uint16_t* left, const uint16_t* right) {
    // A null label is written as a dash to tell it from an empty one: reset 1, left "OK" and no
    // right label give "setSoftKeys 1 OK -".
    phoneCalls.push_back("setSoftKeys " + std::to_string(reset) + " " +
                         (left ? ucsText(left) : "-") + " " + (right ? ucsText(right) : "-"));
    return 0;
}

int32_t HeadlessHost::setFullScreen(int32_t on) {
    phoneCalls.push_back("setFullScreen " + std::to_string(on));
    return 0;
}

int32_t HeadlessHost::quitPlayer() {
    phoneCalls.push_back("quitPlayer");
    return 1;
}

int32_t HeadlessHost::startVibration(int32_t first, int32_t durationMs, int32_t repeat) {
    phoneCalls.push_back("startVibration " + std::to_string(first) + " " + std::to_string(durationMs) +
                         " " + std::to_string(repeat));
    return vibrationAnswer;
}

void HeadlessHost::stopVibration() { phoneCalls.push_back("stopVibration"); }
void HeadlessHost::dialNumber(const char* number) { phoneCalls.push_back(std::string("dialNumber ") + number); }

void HeadlessHost::sendMessage(const char* number, const char* message) {
    phoneCalls.push_back(std::string("sendMessage ") + number + " " + message);
}

void HeadlessHost::rotateScreen() { phoneCalls.push_back("rotateScreen"); }
void HeadlessHost::setDefaultInCall(int32_t on) { phoneCalls.push_back("setDefaultInCall " + std::to_string(on)); }
void HeadlessHost::openPhoneProgram(int32_t kind) { phoneCalls.push_back("openPhoneProgram " + std::to_string(kind)); }

uint8_t* HeadlessHost::fetchUrl(const char* url, int32_t limit, int32_t* length) {
    // Fetched before the line is recorded, because the line ends in "refused" when no data came
    // back.
    uint8_t* data = fetchFolderUrl(movieFolder, url, limit, length);
    phoneCalls.push_back(std::string("fetchUrl ") + url + (data ? "" : " refused"));
    return data;
}

void HeadlessHost::storeObjectRecord(const uint8_t* record, int32_t length) {
    phoneCalls.push_back("storeObjectRecord " + std::to_string(length));
    if (!recordFolder.empty() && !recordKey.empty()) {
        std::string error;
        if (!storeRecordFile(recordFolder, recordKey, record, size_t(length), &error))
            std::fprintf(stderr, "kwatool: the stored object record was not kept: %s\n", error.c_str());
        // Returns even when the write failed: loadObjectRecord uses the same folder and key test,
        // so it would not look at a copy in memory.
        return;
    }
    // Copies the bytes and replaces the earlier record, so the caller's buffer is not needed
    // afterwards.
    storedRecord.assign(record, record + length);
}

uint8_t* HeadlessHost::loadObjectRecord(int32_t* length) {
    *length = 0;
    if (!recordFolder.empty() && !recordKey.empty()) return loadRecordFile(recordFolder, recordKey, length);
    if (storedRecord.empty()) return nullptr;
    // The caller gets its own block from hostAlloc and storedRecord stays as it is, so the record
    // can be loaded again.
    auto* copy = static_cast<uint8_t*>(hostAlloc(storedRecord.size()));
    if (!copy) return nullptr;
    std::memcpy(copy, storedRecord.data(), storedRecord.size());
    *length = int32_t(storedRecord.size());
    return copy;
}

void HeadlessHost::tracePhoneCall(const char* line) {
    phoneTrace.emplace_back(line);
    if (tracePhoneToStderr) std::fprintf(stderr, "%s\n", line);
}
