// One HTTP download of a container's payload: request, response checks, staging, digest.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ContainerRecord;

// Events that drive a session, as the socket and the download window send them.
enum SessionEvent : int32_t {
    kEventSocketError = 513,
    kEventConnected = 514,
    kEventRefused = 515,
    kEventWritten = 516,
    kEventWriteTimedOut = 517,
    kEventBlockRead = 518,
    kEventClosed = 519,
    kEventReconnect = 520,
    kEventHostNotFound = 521,
    kEventClose = 528,
};

// Status codes a session reports to the download window.
enum SessionStatus : int32_t {
    kStatusFailed = 257,
    kStatusRefusedType = 258,
    kStatusNotStored = 259,
    kStatusFinished = 260,
    kStatusBadResponse = 261,
    kStatusNotWritten = 262,
    kStatusNoSpace = 263,
    kStatusConnectFailed = 264,
    kStatusWriteTimedOut = 265,
    kStatusConnectionLost = 272,
    kStatusHostNotFound = 273,
    kStatusRecordIncomplete = 274,
    kStatusNotHttp = 275,
    kStatusProgress = 276,
};

// The connection a session talks through. Results of connectTo, write and read arrive later
// as events; the calls themselves answer 0, or -1 when they could not be started.
class SessionSocket {
public:
    virtual ~SessionSocket() = default;
    virtual int connectTo(const std::string& host, int32_t port) = 0;
    virtual int write(const uint8_t* bytes, int32_t count) = 0;
    // count: in, the buffer's size; when the block arrives (event 518), the bytes read.
    virtual int read(uint8_t* buffer, int32_t* count) = 0;
    virtual void closeConnection() = 0;
    // Carries a status code to the download window.
    virtual void status(int32_t code, int32_t first, int32_t second) = 0;
};

// What a session needs from the owner of the network link.
class SessionLink {
public:
    virtual ~SessionLink() = default;
    virtual SessionSocket* currentSocket() = 0;
    // Free bytes where the container is stored.
    virtual int64_t freeSpace() = 0;
    // The status code of a session that ended without a connection to report it through.
    virtual void sessionFinished(int32_t status) = 0;
    // Staged bytes reached the payload; the owner may write the container now.
    virtual void payloadFlushed(ContainerRecord* record) { (void)record; }
};

constexpr int32_t kSessionIoSize = 1024;
constexpr int32_t kSessionHeaderSize = 1024;
constexpr int32_t kSessionStagingSize = 20480;
// A server cannot keep a session going round in circles.
constexpr int kSessionMaxRedirects = 5;
constexpr int kSessionMaxRestarts = 5;

struct HttpSession {
    SessionSocket* connection = nullptr;
    SessionLink* link = nullptr;
    ContainerRecord* record = nullptr;
    uint8_t io[kSessionIoSize] = {};
    int32_t ioLength = 0;
    int32_t state = 0;
    int32_t bodyReceived = 0;
    std::string url;
    std::string host;
    int32_t hostKind = 0;
    int32_t port = 0;
    std::vector<uint8_t> header;  // reserved to kSessionHeaderSize on first use
    int32_t status = 0;
    int32_t contentLength = 0;
    std::vector<uint8_t> staging;  // reserved to kSessionStagingSize on first use
    int redirects = 0;
    int restarts = 0;
};

// A connected session for the record, or null after the failure has been reported.
HttpSession* createSession(ContainerRecord* record, SessionLink* link);
// The state machine; a closed session (state 6) ignores everything and answers -1.
int handleEvent(HttpSession* session, int32_t event, int32_t first, int32_t second);
// Appends any staged bytes to the payload and frees the session.
void flushAndFree(HttpSession* session);

// Host, port and host kind (1 numeric, 2 name) of an "http://" URL; a negative result when
// the URL cannot be used.
int parseUrlTarget(const std::string& url, std::string& host, int32_t& port, int32_t& hostKind);
