// Host services reached through the player's owner surface, and the phone services' fixed answers.
#include "engine/core/host_services.h"

#include <algorithm>

#include "engine/core/player.h"

static HostSurface* hostOf(SPlayer* player) { return player ? ownerOf(player) : nullptr; }

int32_t clockMs(SPlayer* player) {
    HostSurface* host = hostOf(player);
    return host ? host->clockMs() : 0;
}

int32_t startFrameTimer(SPlayer* player, int32_t periodMs) {
    HostSurface* host = hostOf(player);
    return host ? host->startFrameTimer(periodMs) : 0;
}

void stopFrameTimer(SPlayer* player) {
    if (HostSurface* host = hostOf(player)) host->stopFrameTimer();
}

void getDateTime(SPlayer* player, HostDateTime& record) {
    if (HostSurface* host = hostOf(player))
        host->getDateTime(record);
    else
        record = HostDateTime{};
}

int32_t reportError(SPlayer* player, int32_t category, int32_t code) {
    return reportErrorTo(hostOf(player), category, code);
}

HostFont* createFont(SPlayer* player, int32_t points) {
    HostSurface* host = hostOf(player);
    if (!host) return nullptr;
    return host->createFont(points > 18 ? 18 : points);
}

void deleteFont(SPlayer* player, HostFont* font) {
    HostSurface* host = hostOf(player);
    if (host && font) host->deleteFont(font);
}

int32_t fontHeight(SPlayer* player, HostFont* font) {
    HostSurface* host = hostOf(player);
    return host && font ? host->fontHeight(font) : 0;
}

int32_t textWidth(SPlayer* player, HostFont* font, const uint16_t* text, int32_t n) {
    HostSurface* host = hostOf(player);
    if (!host || !font || !text || n <= 0) return 0;
    return host->textWidth(font, text, n);
}

int32_t drawText(SPlayer* player, HostFont* font, const HostRect& rect, const uint16_t* text,
                 int32_t n, uint32_t colour, int32_t alignment, int32_t mode, uint32_t* pixels) {
    HostSurface* host = hostOf(player);
    if (!host || !font || !text || n <= 0) return 0;
    if (mode == 1 && (rect.xmax <= rect.xmin || rect.ymax <= rect.ymin || !pixels)) return 0;
    return host->drawText(font, rect, text, n, colour, alignment, mode, pixels);
}

DeviceSound* playDeviceSound(SPlayer* player, const uint8_t* data, int32_t length, int32_t type,
                             bool loop, uint32_t* resumable) {
    HostSurface* host = hostOf(player);
    return host ? host->playDeviceSound(data, length, type, loop, resumable) : nullptr;
}

int32_t startDeviceSound(SPlayer* player, DeviceSound* sound) {
    HostSurface* host = hostOf(player);
    if (!host) return 0;
    return host->startDeviceSound(sound) == -1 ? 0 : 1;
}

// Pausing, resuming, restarting and stopping a sound go to the host when there is one and
// answer 1 whatever the host says.
static int32_t forwardSoundCommand(SPlayer* player, DeviceSound* sound,
                                   int32_t (HostSurface::*command)(DeviceSound*)) {
    if (HostSurface* host = hostOf(player)) (host->*command)(sound);
    return 1;
}

int32_t pauseDeviceSound(SPlayer* player, DeviceSound* sound) {
    return forwardSoundCommand(player, sound, &HostSurface::pauseDeviceSound);
}

int32_t resumeDeviceSound(SPlayer* player, DeviceSound* sound) {
    return forwardSoundCommand(player, sound, &HostSurface::resumeDeviceSound);
}

int32_t restartDeviceSound(SPlayer* player, DeviceSound* sound) {
    return forwardSoundCommand(player, sound, &HostSurface::restartDeviceSound);
}

int32_t stopDeviceSound(SPlayer* player, DeviceSound* sound) {
    return forwardSoundCommand(player, sound, &HostSurface::stopDeviceSound);
}

int32_t getDeviceVolume(SPlayer* player) {
    HostSurface* host = hostOf(player);
    return host ? host->deviceVolumeLevel() * 10 : 0;
}

void setDeviceVolume(SPlayer* player, int32_t volume) {
    if (HostSurface* host = hostOf(player)) host->setDeviceVolumeLevel(volume <= 100 ? volume / 10 : volume);
}

void openInBrowser(SPlayer* player, int32_t kind, const char* url) {
    // The phone's launcher opens the URL; the file removal that precedes it on the phone
    // belongs to the platform host, which is handed the URL alone.
    HostSurface* host = hostOf(player);
    if (!host) return;
    if (kind == 1 && url) host->openUrlInBrowser(url);
    else if (kind >= 1 && kind <= 5 && !url) host->openPhoneProgram(kind);
}

int32_t querySystemInfo(SPlayer* player, int32_t selector, void* record) {
    HostSurface* host = hostOf(player);
    if (!host || !record) return 1;
    return host->querySystemInfo(selector, *static_cast<SystemInfoRecord*>(record));
}

void freeSystemInfoTexts(SystemInfoRecord& record) {
    for (char*& text : record.texts) {
        hostFree(text);
        text = nullptr;
    }
}

bool systemInfoSlot(int32_t selector, int32_t& index, bool& isText) {
    isText = (selector >= 10 && selector <= 13) || (selector >= 22 && selector <= 26);
    if (isText) {
        index = selector <= 13 ? selector - 10 : selector - 22 + 4;
        return true;
    }
    if (selector >= 1 && selector <= 9) index = selector - 1;
    else if (selector >= 14 && selector <= 21) index = selector - 14 + 9;
    else return false;
    return true;
}
void getCapabilities(SPlayer* player, CapabilityRecord& record) {
    if (HostSurface* host = hostOf(player)) host->getCapabilities(record);
}

int32_t setSoftKeys(SPlayer* player, int32_t reset, const uint16_t* left, const uint16_t* right) {
    HostSurface* host = hostOf(player);
    return host ? host->setSoftKeys(reset, left, right) : 0;
}

int32_t setFullScreen(SPlayer* player, int32_t on) {
    HostSurface* host = hostOf(player);
    return host ? host->setFullScreen(on) : 0;
}

int32_t quitPlayer(SPlayer* player) {
    HostSurface* host = hostOf(player);
    return host ? host->quitPlayer() : 1;
}

int32_t startVibration(SPlayer* player, int32_t first, int32_t durationMs, int32_t repeat) {
    HostSurface* host = hostOf(player);
    return host ? host->startVibration(first, durationMs, repeat) : 1;
}

void stopVibration(SPlayer* player) {
    if (HostSurface* host = hostOf(player)) host->stopVibration();
}

void dialNumber(SPlayer* player, const char* number) {
    if (HostSurface* host = hostOf(player)) host->dialNumber(number ? number : "");
}

void sendMessage(SPlayer* player, const char* number, const char* message) {
    if (HostSurface* host = hostOf(player)) host->sendMessage(number ? number : "", message ? message : "");
}

void rotateScreen(SPlayer* player) {
    if (HostSurface* host = hostOf(player)) host->rotateScreen();
}

void setDefaultInCall(SPlayer* player, int32_t on) {
    if (HostSurface* host = hostOf(player)) host->setDefaultInCall(on);
}

int32_t fetchUrlText(SPlayer* player, const uint16_t* url, int32_t limit, uint8_t** data,
                     int32_t* length) {
    if (data) *data = nullptr;
    if (length) *length = 0;
    HostSurface* host = hostOf(player);
    if (!host || !url || !data || !length || limit <= 0) return 0;
    // The host is given the URL as the movie wrote it: GB2312 bytes, at most 256 units.
    uint8_t bytes[2 * 256 + 1];
    int32_t n = ucsToGb2312(url, std::min(ucsLength(url), int32_t(256)), bytes, int32_t(sizeof bytes) - 1);
    bytes[n] = 0;
    int32_t got = 0;
    uint8_t* fetched = host->fetchUrl(reinterpret_cast<const char*>(bytes), limit, &got);
    if (!fetched) return 0;
    if (got < 0 || got > limit) {
        hostFree(fetched);
        return 0;
    }
    *data = fetched;
    *length = got;
    return 1;
}

void storeObjectRecord(SPlayer* player, const uint8_t* record, int32_t length) {
    if (HostSurface* host = hostOf(player); host && record && length > 0)
        host->storeObjectRecord(record, length);
}

uint8_t* loadObjectRecord(SPlayer* player, int32_t* length) {
    if (length) *length = 0;
    HostSurface* host = hostOf(player);
    if (!host || !length) return nullptr;
    int32_t n = 0;
    uint8_t* record = host->loadObjectRecord(&n);
    if (!record) return nullptr;
    if (n <= 0) {
        hostFree(record);
        return nullptr;
    }
    *length = n;
    return record;
}

void tracePhoneCall(SPlayer* player, const char* line) {
    if (HostSurface* host = hostOf(player); host && line) host->tracePhoneCall(line);
}
