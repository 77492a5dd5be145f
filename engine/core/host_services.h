// The porting layer between the engine and the phone: time, timer, errors, text, sound, strings.
#pragma once

#include <cstddef>
#include <cstdint>

struct SPlayer;
struct HostFont;     // a platform font object, opaque to the engine
struct DeviceSound;  // the surface's device-sound object, opaque to the engine
class SoundOutput;   // a PCM output for the mixer (engine/sound/sound_output.h)

// Date and time of the host's local clock.
struct HostDateTime {
    int32_t year = 0;
    int32_t month = 1;      // 1 to 12
    int32_t dayOfWeek = 1;  // 1 Monday to 7 Sunday
    int32_t day = 1;        // day of month
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t zoneOffset = -1;  // -1: the time zone is not known
};

// What querySystemInfo fills: the integer items, then the text items, each in selector order
// (integers 1-9 and 14-21, texts 10-13 and 22-26). Texts are hostAlloc copies the caller frees.
constexpr int32_t kSystemInfoNumbers = 17;
constexpr int32_t kSystemInfoTexts = 9;
struct SystemInfoRecord {
    int32_t numbers[kSystemInfoNumbers] = {};
    char* texts[kSystemInfoTexts] = {};
};
// Frees the texts a host filled in (hostFree) and clears them.
void freeSystemInfoTexts(SystemInfoRecord& record);
// Where a selector's item lives (an index into numbers or texts); false for other selectors.
bool systemInfoSlot(int32_t selector, int32_t& index, bool& isText);

// What getCapabilities fills: the 16-bit capability values and the version text (a hostAlloc
// copy the caller frees). Zero means the capability is absent.
struct CapabilityRecord {
    int16_t compoundSound = 0, email = 0, mms = 0, sms = 0, streamSound = 0;
    char* version = nullptr;
    int16_t mfi = 0, midi = 0, smaf = 0, loadData = 0, fourWayKey = 0;
};

// Rectangle in frame-buffer pixels for device text.
struct HostRect {
    int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
};

// What a host provides: one object per player surface, given to createPlayer as the owner.
// The engine reaches it only through the free functions below. The Qt surface and the
// headless host of the tests implement it; the defaults answer "not available".
class HostSurface {
public:
    virtual ~HostSurface() = default;

    virtual int32_t clockMs() = 0;                      // monotonic milliseconds
    virtual int32_t startFrameTimer(int32_t periodMs) = 0;  // 1, or 0 when a timer exists
    virtual void stopFrameTimer() = 0;
    virtual void reportError(int32_t category, int32_t code) { (void)category, (void)code; }
    virtual void getDateTime(HostDateTime& record) { record = HostDateTime{}; }

    virtual HostFont* createFont(int32_t points) { (void)points; return nullptr; }
    virtual void deleteFont(HostFont* font) { (void)font; }
    virtual int32_t fontHeight(HostFont* font) { (void)font; return 0; }
    virtual int32_t textWidth(HostFont* font, const uint16_t* text, int32_t n) {
        (void)font, (void)text, (void)n;
        return 0;
    }
    // Mode 2 draws into the frame buffer, mode 1 into pixels (one 32-bit word per pixel).
    virtual int32_t drawText(HostFont* font, const HostRect& rect, const uint16_t* text, int32_t n,
                             uint32_t colour, int32_t alignment, int32_t mode, uint32_t* pixels) {
        (void)font, (void)rect, (void)text, (void)n, (void)colour, (void)alignment, (void)mode,
            (void)pixels;
        return 0;
    }

    // Device music: the object opens a whole sound file (type 1 MIDI, 4 WAV, 5 AMR, 7 MP3,
    // 255 unknown); none when it refused. The other calls answer 1, or -1 when the object failed.
    virtual DeviceSound* playDeviceSound(const uint8_t* data, int32_t length, int32_t type,
                                         bool loop, uint32_t* resumable) {
        (void)data, (void)length, (void)type, (void)loop, (void)resumable;
        return nullptr;
    }
    virtual int32_t startDeviceSound(DeviceSound* sound) { (void)sound; return 0; }
    virtual int32_t pauseDeviceSound(DeviceSound* sound) { (void)sound; return 1; }
    virtual int32_t resumeDeviceSound(DeviceSound* sound) { (void)sound; return 1; }
    virtual int32_t restartDeviceSound(DeviceSound* sound) { (void)sound; return 1; }
    virtual int32_t stopDeviceSound(DeviceSound* sound) { (void)sound; return 1; }
    virtual int32_t deviceVolumeLevel() { return 0; }  // 0 to 10
    virtual void setDeviceVolumeLevel(int32_t level) { (void)level; }

    virtual void openUrlInBrowser(const char* url) { (void)url; }

    // The PCM output of event and stream sounds; none: they are not heard.
    virtual SoundOutput* soundOutput() { return nullptr; }
    // Phone facts; the default answers 1 and fills nothing.
    virtual int32_t querySystemInfo(int32_t selector, SystemInfoRecord& record) {
        (void)selector, (void)record;
        return 1;
    }

    // Phone services; the defaults are the fixed answers of a phone that does nothing.
    virtual void getCapabilities(CapabilityRecord& record) { (void)record; }
    virtual int32_t setSoftKeys(int32_t reset, const uint16_t* left, const uint16_t* right) {
        (void)reset, (void)left, (void)right;
        return 0;
    }
    virtual int32_t setFullScreen(int32_t on) { (void)on; return 0; }
    virtual int32_t quitPlayer() { return 1; }
    virtual int32_t startVibration(int32_t first, int32_t durationMs, int32_t repeat) {
        (void)first, (void)durationMs, (void)repeat;
        return 1;
    }
    virtual void stopVibration() {}
    virtual void dialNumber(const char* number) { (void)number; }
    virtual void sendMessage(const char* number, const char* message) { (void)number, (void)message; }
    virtual void rotateScreen() {}
    virtual void setDefaultInCall(int32_t on) { (void)on; }
    // The phone's own programs: 1 browser, 2 telephone, 3 camera, 4 messages, 5 contacts.
    virtual void openPhoneProgram(int32_t kind) { (void)kind; }

    // A file the movie names by a URL: the host reads it (a hostAlloc buffer of *length bytes,
    // at most limit) or refuses it (none).
    virtual uint8_t* fetchUrl(const char* url, int32_t limit, int32_t* length) {
        (void)url, (void)limit, (void)length;
        return nullptr;
    }
    // The movie's stored object record: kept by the host between runs, or discarded.
    virtual void storeObjectRecord(const uint8_t* record, int32_t length) { (void)record, (void)length; }
    virtual uint8_t* loadObjectRecord(int32_t* length) { (void)length; return nullptr; }

    // A line describing a phone-extension call and its answer, for authors' traces.
    virtual void tracePhoneCall(const char* line) { (void)line; }
};

constexpr int32_t kOutOfMemory = 0x300;
enum : int32_t {
    kErrorPlayer = 769,       // player, level and dictionary records, movie buffer
    kErrorEditText = 770,
    kErrorScript = 771,
    kErrorSoundChannel = 772,
    kErrorLyrics = 773,
    kErrorDecompress = 774,   // decompression and bitmap decoding
    kErrorDisplay = 775,      // display nodes, pools, growing buffers
    kErrorStrings = 776,
};

// Time and timer. A player without an owner reads a clock standing at 0 and gets no timer.
int32_t clockMs(SPlayer* player);
int32_t startFrameTimer(SPlayer* player, int32_t periodMs);
void stopFrameTimer(SPlayer* player);
void getDateTime(SPlayer* player, HostDateTime& record);

// Out-of-memory report (category kOutOfMemory); returns 1, the engine skips the operation.
int32_t reportError(SPlayer* player, int32_t category, int32_t code);
int32_t reportErrorTo(HostSurface* owner, int32_t category, int32_t code);

// Memory and C strings with the C library's semantics.
void* hostAlloc(size_t n);
void* hostRealloc(void* p, size_t n);
void hostFree(void* p);
void hostCopy(void* destination, const void* source, size_t n);
int hostCompareBytes(const void* a, const void* b, size_t n);
void hostZero(void* destination, size_t n);
void hostFill(void* destination, int value, size_t n);
char* hostStrCopy(char* destination, const char* source);
int hostStrCompare(const char* a, const char* b);
int hostStrCompareNoCase(const char* a, const char* b);
char* hostStrAppend(char* destination, const char* source);
const char* hostStrFind(const char* haystack, const char* needle);
const char* hostStrFindChar(const char* s, int c);
size_t hostStrLen(const char* s);
char* hostStrDup(const char* s);
long hostParseInt(const char* s);
void hostLowerAscii(char* s);

// UCS-2 text: arrays of 16-bit units ended by a 0 unit.
int32_t ucsLength(const uint16_t* s);
int32_t ucsCompareNoCase(const uint16_t* a, const uint16_t* b);  // difference of folded units
int32_t ucsCompare(const uint16_t* a, const uint16_t* b);        // -1, 0 or 1
const uint16_t* ucsFindChar(const uint16_t* s, uint16_t unit);
uint16_t* ucsDup(const uint16_t* s);                              // free with hostFree
uint16_t* ucsCopyN(uint16_t* destination, const uint16_t* source, int32_t n);

// GB2312 bytes to UCS-2; destination must hold n + 1 units. Returns the number of characters
// (also through count when given), 0 when the converter is missing.
int32_t gb2312ToUcs(const uint8_t* text, int32_t n, uint16_t* destination, int32_t* count);
// UCS-2 units to GB2312 bytes ('?' for surrogates and what GB2312 lacks), no terminator, at
// most capacity bytes (a character that does not fit whole is left out); the byte count.
int32_t ucsToGb2312(const uint16_t* text, int32_t n, uint8_t* destination, int32_t capacity);
// UCS-2 units to Latin-1 bytes ('?' for what Latin-1 lacks), no terminator; returns the byte count.
int32_t ucsToLatin1(const uint16_t* text, int32_t n, uint8_t* destination);

// Fonts and device text (family "SSong", at most 18 points).
HostFont* createFont(SPlayer* player, int32_t points);
void deleteFont(SPlayer* player, HostFont* font);
int32_t fontHeight(SPlayer* player, HostFont* font);
int32_t textWidth(SPlayer* player, HostFont* font, const uint16_t* text, int32_t n);
int32_t drawText(SPlayer* player, HostFont* font, const HostRect& rect, const uint16_t* text,
                 int32_t n, uint32_t colour, int32_t alignment, int32_t mode, uint32_t* pixels);

// Device sound player of the owner surface.
DeviceSound* playDeviceSound(SPlayer* player, const uint8_t* data, int32_t length, int32_t type,
                             bool loop, uint32_t* resumable);
int32_t startDeviceSound(SPlayer* player, DeviceSound* sound);
int32_t pauseDeviceSound(SPlayer* player, DeviceSound* sound);
int32_t resumeDeviceSound(SPlayer* player, DeviceSound* sound);
int32_t restartDeviceSound(SPlayer* player, DeviceSound* sound);
int32_t stopDeviceSound(SPlayer* player, DeviceSound* sound);
int32_t getDeviceVolume(SPlayer* player);                 // level times 10
void setDeviceVolume(SPlayer* player, int32_t volume);    // up to 100: divided by 10

// Kind 1 with a URL opens it in the phone's browser; kinds 1 to 5 without one open the
// phone's program of that kind.
void openInBrowser(SPlayer* player, int32_t kind, const char* url);

// Phone services: the owner's answers; without an owner the fixed answers noted.
// The owner's answer (a SystemInfoRecord); 1 and nothing filled without an owner or a record.
int32_t querySystemInfo(SPlayer* player, int32_t selector, void* record);
void getCapabilities(SPlayer* player, CapabilityRecord& record);          // fills nothing
int32_t setSoftKeys(SPlayer* player, int32_t reset, const uint16_t* left, const uint16_t* right);
int32_t setFullScreen(SPlayer* player, int32_t on);                        // 0
int32_t quitPlayer(SPlayer* player);                                       // 1
int32_t startVibration(SPlayer* player, int32_t first, int32_t durationMs, int32_t repeat);  // 1
void stopVibration(SPlayer* player);
void dialNumber(SPlayer* player, const char* number);
void sendMessage(SPlayer* player, const char* number, const char* message);
void rotateScreen(SPlayer* player);
void setDefaultInCall(SPlayer* player, int32_t on);
// At most 256 units of url (GB2312 on the way to the host). 1 and a hostAlloc buffer of at
// most limit bytes when the owner fetched it; 0 with data and length as none when not.
int32_t fetchUrlText(SPlayer* player, const uint16_t* url, int32_t limit, uint8_t** data,
                     int32_t* length);
void storeObjectRecord(SPlayer* player, const uint8_t* record, int32_t length);
uint8_t* loadObjectRecord(SPlayer* player, int32_t* length);  // hostAlloc'd, or none
void tracePhoneCall(SPlayer* player, const char* line);
