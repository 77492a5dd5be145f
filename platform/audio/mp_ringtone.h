// The phone's ring-tone player library: plays a MIDI or AMR file on a thread of its own into
// an audio sink its user supplies, and reports to a listener from that thread.
#pragma once

#include <cstdint>
#include <string>

// Where the library writes samples. Called from the library's thread.
class MP_AudioSink {
public:
    virtual ~MP_AudioSink() = default;
    virtual int open(int rate, int channels, int bits) = 0;            // 0, or an error code
    virtual int write(const int16_t* samples, int bytes, int durationMs) = 0;
    virtual void stop() = 0;
    virtual int checkFormat(int rate, int channels, int bits) = 0;     // 0: accepted
    virtual int remainingTime() = 0;                                   // ms
    virtual void close() = 0;
};

// What the library reports. Called from the library's thread; every entry answers 0.
class MP_Listener {
public:
    virtual ~MP_Listener() = default;
    virtual int opened() { return 0; }
    virtual int started() { return 0; }
    virtual int paused() { return 0; }
    virtual int stopped() { return 0; }
    virtual int failed(int code) { (void)code; return 0; }
    virtual int endOfPlayback() = 0;
};

// Results of the player's operations.
enum : int {
    kMpOk = 0,
    kMpFailed = -1,
};

class MP_Player {
public:
    virtual ~MP_Player() = default;
    virtual int setSink(MP_AudioSink* sink) = 0;
    virtual int setListener(MP_Listener* listener) = 0;
    virtual int initialise() = 0;
    // "file://" and a path; the file must be a MIDI (type 0 or 1) or AMR-NB file that holds up.
    virtual int openUrl(const char* url) = 0;
    virtual int play() = 0;   // after the end, or after stop, plays from the beginning
    virtual int pause() = 0;
    virtual int stop() = 0;
    virtual int close() = 0;
    virtual int release() = 0;  // ends the thread; nothing plays afterwards
};

struct MP_Config {
    std::string soundFont;   // General MIDI font file
};

extern "C" MP_Player* MP_CreateInstance(const MP_Config* config);
extern "C" void MP_FreeInstance(MP_Player* player);
