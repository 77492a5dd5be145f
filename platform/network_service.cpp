// The network service stand-in: link-state messages travel through a socket pair, so the
// link owner reads them exactly as it would read the phone's.
#include "platform/network_service.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// Creates a local socket pair and writes a fixed-size link-up message into it whenever the one
// known profile is opened. NAPI_Init has to come before NAPI_OpenLink, which fails while there is
// no pair; NAPI_Fini closes both ends, after which NAPI_Init can make a new pair. The pair is a
// single static shared by all callers, without a lock.
constexpr const char* kProfileName = "cmwap";
constexpr int kLinkId = 1;

struct NetworkService {
    int messages[2] = {-1, -1};  // [0] read by the link owner, [1] written here
};

NetworkService& service() {
    static NetworkService s;
    return s;
}

void postMessage(int16_t type, int linkId) {
    // The type goes out low byte first and the rest stays zero: link-up on link 1 starts with the
    // bytes 16, 0, 1.
    uint8_t message[kNapiMessageSize] = {};
    message[0] = uint8_t(type);
    message[1] = uint8_t(type >> 8);
    message[2] = uint8_t(linkId);
    if (service().messages[1] >= 0) (void)!::write(service().messages[1], message, sizeof message);
}

}  // namespace

int NAPI_ListAllProfile(char (*names)[kNapiProfileNameSize], int room, int* count) {
    if (count) *count = 1;
    if (names && room > 0) std::strncpy(names[0], kProfileName, kNapiProfileNameSize - 1);
    return 0;
}

int NAPI_ReadProfile(const char* name, NapiProfile* profile) {
    if (!name || !profile || std::strcmp(name, kProfileName) != 0) return -1;
    std::strncpy(profile->name, kProfileName, kNapiProfileNameSize - 1);
    std::strncpy(profile->accessPoint, "cmwap", kNapiProfileNameSize - 1);
    return 0;
}

int NAPI_Init(int mode) {
    (void)mode;
    NetworkService& s = service();
    // A repeated call keeps the open pair and returns the same descriptor.
    if (s.messages[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s.messages) != 0)
        return -1;
    return s.messages[0];
}

int NAPI_OpenLink(const char* profileNameUtf8) {
    if (!profileNameUtf8 || std::strcmp(profileNameUtf8, kProfileName) != 0) return -1;
    if (service().messages[1] < 0) return -1;
    postMessage(kNapiLinkUp, kLinkId);
    return kLinkId;
}

int NAPI_BindSocket2Link(int socket, int linkId) {
    (void)socket;
    return linkId == kLinkId ? 0 : -1;
}

int NAPI_CloseLink(int linkId) { return linkId == kLinkId ? 0 : -1; }

void NAPI_Fini() {
    NetworkService& s = service();
    // The reader's descriptor is closed here as well, so its owner must not use it afterwards.
    // Resetting to -1 makes a second call do nothing.
    for (int& fd : s.messages) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}
