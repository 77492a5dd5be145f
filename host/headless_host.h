// A host without a screen: a clock set by hand, and a record of what the engine asked for.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/host_services.h"
#include "host/device_text.h"

// Tests and command-line tools drive the player with it: the clock only moves when `now`
// is set, the timer never fires by itself (the caller posts ticks), and every request is
// recorded so that it can be checked.
class HeadlessHost : public HostSurface {
public:
    int32_t now = 0;                 // the clock
    int32_t advancePerRead = 0;      // added to now after each read (a tick that takes time)
    bool timerRunning = false;
    int32_t timerPeriod = 0;         // of the last start
    int32_t timerStarts = 0;
    int32_t timerStops = 0;
    static constexpr size_t kMaxErrorReports = 4096;
    std::vector<std::pair<int32_t, int32_t>> errors;  // (category, code) reports, the first ones
    HostDateTime dateTime;           // what getDateTime answers

    // Device sound: the object accepts MIDI (1) and AMR (5) like the phone's player.
    struct Sound {
        int32_t type = 0;
        bool loop = false;
        int32_t length = 0;
        bool playing = false;
        bool paused = false;
    };
    std::vector<Sound> opened;       // every sound handed over, in order
    int32_t soundCalls[5] = {};      // start, pause, resume, restart, stop
    std::vector<uint32_t> notifications;  // words the object would post back to the surface
    // Every call on an accepted sound object with the clock at the call: what a recording of
    // the device music plays back. call: -1 open, then start, pause, resume, restart, stop.
    struct SoundEvent {
        int32_t time = 0;
        int32_t call = -1;
        DeviceSound* sound = nullptr;
        const uint8_t* data = nullptr;   // open only: the file inside the movie
        int32_t length = 0;
        int32_t type = 0;
        bool loop = false;
    };
    std::vector<SoundEvent> soundLog;
    int32_t volumeLevel = 10;
    std::vector<std::string> browserUrls;

    // Fonts are the FreeType device fonts a window uses; mode 2 draws into frame when set.
    std::vector<HostFont*> fonts;
    FrameBufferView frame;
    // System information from this machine (battery, screen, language) instead of the fixed
    // answers that fill nothing.
    bool machineFacts = false;
    int32_t textDraws = 0;           // drawText calls with something to draw

    HeadlessHost() = default;
    ~HeadlessHost() override;
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    int32_t clockMs() override {
        int32_t t = now;
        now = int32_t(uint32_t(now) + uint32_t(advancePerRead));
        return t;
    }
    int32_t startFrameTimer(int32_t periodMs) override;
    void stopFrameTimer() override;
    void reportError(int32_t category, int32_t code) override;
    void getDateTime(HostDateTime& record) override { record = dateTime; }

    HostFont* createFont(int32_t points) override;
    void deleteFont(HostFont* font) override;
    int32_t fontHeight(HostFont* font) override;
    int32_t textWidth(HostFont* font, const uint16_t* text, int32_t n) override;
    int32_t drawText(HostFont* font, const HostRect& rect, const uint16_t* text, int32_t n,
                     uint32_t colour, int32_t alignment, int32_t mode, uint32_t* pixels) override;

    DeviceSound* playDeviceSound(const uint8_t* data, int32_t length, int32_t type, bool loop,
                                 uint32_t* resumable) override;
    int32_t startDeviceSound(DeviceSound* sound) override;
    int32_t pauseDeviceSound(DeviceSound* sound) override;
    int32_t resumeDeviceSound(DeviceSound* sound) override;
    int32_t restartDeviceSound(DeviceSound* sound) override;
    int32_t stopDeviceSound(DeviceSound* sound) override;
    int32_t deviceVolumeLevel() override { return volumeLevel; }
    void setDeviceVolumeLevel(int32_t level) override;

    void openUrlInBrowser(const char* url) override { browserUrls.emplace_back(url ? url : ""); }
    int32_t querySystemInfo(int32_t selector, SystemInfoRecord& record) override;

    // Phone services: every call is recorded as one line ("startVibration 0 500 2") and
    // answered as a phone that does nothing answers, unless an answer is set here.
    std::vector<std::string> phoneCalls;
    int32_t vibrationAnswer = 1;
    CapabilityRecord capabilities;   // its version text is given as capabilityVersion
    std::string capabilityVersion;   // empty: no version text
    // Extension calls and their answers, as the engine describes them; also printed on
    // standard error when tracePhoneToStderr is set.
    std::vector<std::string> phoneTrace;
    bool tracePhoneToStderr = false;
    // URLs are files of the movie's folder (none when empty), read without leaving it.
    std::string movieFolder;
    // The stored object record: a file named recordKey in recordFolder when both are set,
    // else kept in storedRecord for this host's life.
    std::string recordFolder;
    std::string recordKey;
    std::vector<uint8_t> storedRecord;

    void getCapabilities(CapabilityRecord& record) override;
    int32_t setSoftKeys(int32_t reset, const uint16_t* left, const uint16_t* right) override;
    int32_t setFullScreen(int32_t on) override;
    int32_t quitPlayer() override;
    int32_t startVibration(int32_t first, int32_t durationMs, int32_t repeat) override;
    void stopVibration() override;
    void dialNumber(const char* number) override;
    void sendMessage(const char* number, const char* message) override;
    void rotateScreen() override;
    void setDefaultInCall(int32_t on) override;
    void openPhoneProgram(int32_t kind) override;
    uint8_t* fetchUrl(const char* url, int32_t limit, int32_t* length) override;
    void storeObjectRecord(const uint8_t* record, int32_t length) override;
    uint8_t* loadObjectRecord(int32_t* length) override;
    void tracePhoneCall(const char* line) override;

    SoundOutput* output = nullptr;   // the mixer's PCM output; none: event sounds are not heard
    SoundOutput* soundOutput() override { return output; }

    // The record of the object a handle stands for, or none.
    Sound* soundOf(DeviceSound* sound);

private:
    std::vector<Sound*> sounds_;     // owned; handles are these pointers
};
