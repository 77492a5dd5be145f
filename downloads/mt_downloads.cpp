// Link sequence of a download: profile, link request, link-up message, bound socket, session.
#include "downloads/mt_downloads.h"

#include <QSocketNotifier>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/network_service.h"

namespace {

// Bytes kept free on the storage, and the slack a file may use beyond the rest.
constexpr int64_t kStorageReserve = 307200;
// Together with the reserve this makes freeSpace report 30720 bytes less than the storage has:
// 1000000 available bytes come out as 969280.
constexpr int64_t kStorageSlack = 276480;

}  // namespace

MTDownloads::MTDownloads(const NetworkSettings& settings, std::string storageFolder, QObject* parent)
    : QObject(parent), settings_(settings), storageFolder_(std::move(storageFolder)) {
    linkTimer_.setSingleShot(true);
    connect(&linkTimer_, &QTimer::timeout, this, &MTDownloads::timeDone);
}

MTDownloads::~MTDownloads() {
    // Flushing writes staged bytes into the caller's record, so while a session exists the record
    // must outlive this object.
    flushAndFree(session_);
    session_ = nullptr;
    closeLink();
    delete socket_;
}

// Takes the first profile whose access point is exactly "cmwap". If none matches or listing fails,
// profileName_ stays empty and startLink opens the link with that empty name.
void MTDownloads::chooseProfile() {
    using Name = char[kNapiProfileNameSize];
    int room = 10, count = 0;
    std::vector<char> names(size_t(room) * kNapiProfileNameSize);
    if (NAPI_ListAllProfile(reinterpret_cast<Name*>(names.data()), room, &count) != 0) return;
    // The first call also tells how many profiles exist. With 25, the buffer grows to 25 names and
    // the list is read again; above 4096 only the first ten are examined.
    if (count > room && count <= 4096) {
        room = count;
        names.assign(size_t(room) * kNapiProfileNameSize, 0);
        if (NAPI_ListAllProfile(reinterpret_cast<Name*>(names.data()), room, &count) != 0) return;
    }
    for (int i = 0; i < count && i < room; ++i) {
        char* name = names.data() + size_t(i) * kNapiProfileNameSize;
        name[kNapiProfileNameSize - 1] = 0;
        NapiProfile profile;
        if (NAPI_ReadProfile(name, &profile) != 0) continue;
        profile.accessPoint[kNapiProfileNameSize - 1] = 0;
        if (std::strcmp(profile.accessPoint, "cmwap") == 0) {
            profileName_ = name;
            return;
        }
    }
}

int MTDownloads::startLink(ContainerRecord* record) {
    // finish returns at once while finished_ is set, so a new download must clear it along with
    // the previous outcome.
    finished_ = false;
    timedOut_ = false;
    lastStatus_ = 0;
    emit progress(0, 1);
    if (profileName_.empty()) chooseProfile();
    messages_ = NAPI_Init(2);
    if (messages_ < 0) return -1;
    record_ = record;
    delete notifier_;
    notifier_ = new QSocketNotifier(messages_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &MTDownloads::recvAnswer);
    linkTimer_.start(settings_.linkMs);
    int link = NAPI_OpenLink(profileName_.c_str());
    if (link < 1 || link > 15) return -1;
    linkOpen_ = true;
    return 0;
}

void MTDownloads::recvAnswer() {
    uint8_t message[kNapiMessageSize];
    size_t got = 0;
    // A read may return only part of a message, so bytes are collected until it is whole. End of
    // stream or an error ends the download.
    while (got < sizeof message) {
        ssize_t n = ::read(messages_, message + got, sizeof message - got);
        if (n <= 0) {
            finish(-1);
            return;
        }
        got += size_t(n);
    }
    linkTimer_.stop();
    // The type is 16 bits, low byte first: bytes 0x34 0x12 give 0x1234. On link-up, the third byte
    // is the link's number.
    const int type = message[0] | message[1] << 8;
    if (type == kNapiLinkUp)
        linkUp(message[2]);
    else if (type == kNapiLinkDown)
        finish(-1);
}

void MTDownloads::linkUp(int linkId) {
    auto* socket = new KwaSocket(settings_, this);
    if (NAPI_BindSocket2Link(socket->socketHandle(), linkId) != 0) {
        delete socket;
        finish(-1);
        return;
    }
    linkId_ = linkId;
    delete socket_;
    socket_ = socket;
    // scnotify carries socket events into the session; senotify brings the session's status codes
    // back out.
    connect(socket_, &KwaSocket::scnotify, this, &MTDownloads::recvNotify);
    connect(socket_, &KwaSocket::senotify, this, &MTDownloads::evnhdl);
    connect(socket_, &KwaSocket::timeout, this, &MTDownloads::socketTimedOut);
    if (notifier_) notifier_->setEnabled(false);
    // The session connects while it is created; the socket's 514 starts the request.
    session_ = createSession(record_, this);
}

SessionSocket* MTDownloads::currentSocket() { return socket_; }

int64_t MTDownloads::freeSpace() {
    struct statfs fs;
    if (::statfs(storageFolder_.empty() ? "." : storageFolder_.c_str(), &fs) != 0) return 0;
    // The result can be negative when the storage is nearly full.
    return int64_t(fs.f_bavail) * int64_t(fs.f_bsize) - kStorageReserve + kStorageSlack;
}

void MTDownloads::payloadFlushed(ContainerRecord* record) {
    (void)record;
    emit flushed();
}

void MTDownloads::recvNotify(long event, long first, long second) {
    // Events still queued after evnhdl has freed the session are dropped here.
    if (session_) handleEvent(session_, int32_t(event), int32_t(first), int32_t(second));
}

void MTDownloads::evnhdl(long code, long first, long second) {
    if (code == kStatusProgress) {
        emit progress(first, second);
        return;
    }
    // Set before finish, which fills in a status only when this is 0. After a time-out the code is
    // -2 whatever status the session reported.
    lastStatus_ = int32_t(code);
    flushAndFree(session_);
    session_ = nullptr;
    if (timedOut_)
        finish(-2);
    else if (code == kStatusFinished)
        finish(0);
    else if (code == kStatusNoSpace)
        finish(-3);
    else
        finish(-1);
}

// The phase numbers match KwaSocket's Phase. A connect time-out reaches the session as a refusal,
// and a read time-out as a close.
void MTDownloads::socketTimedOut(int phase) {
    if (session_) {
        const int32_t event = phase == 1 ? kEventRefused
                              : phase == 2 ? kEventWriteTimedOut
                              : phase == 3 ? kEventClosed
                                           : kEventSocketError;
        // The session reports the time-out, which ends the download through evnhdl.
        timedOut_ = true;
        handleEvent(session_, event, 0, 0);
        return;
    }
    finish(-2);
}

// recvAnswer stops this timer, so it fires only when no complete link message came in time.
void MTDownloads::timeDone() { finish(-2); }

void MTDownloads::closeLink() {
    // Lets both finish and the destructor call this without closing the link twice.
    if (!linkOpen_) return;
    NAPI_CloseLink(linkId_);
    NAPI_Fini();
    delete notifier_;
    notifier_ = nullptr;
    messages_ = -1;
    linkId_ = -1;
    // Makes the next startLink choose a profile afresh.
    profileName_.clear();
    linkOpen_ = false;
}

// Here the status arrives directly instead of through evnhdl: 263 leads to back(-3, 263).
void MTDownloads::sessionFinished(int32_t status) {
    lastStatus_ = status;
    finish(status == kStatusNoSpace ? -3 : -1);
}

// Only the first call after startLink counts, so back is emitted at most once per download. If the
// link timer expires before any session status, the result is back(-2, -2).
void MTDownloads::finish(int32_t code) {
    if (finished_) return;
    finished_ = true;
    closeLink();
    if (lastStatus_ == 0) lastStatus_ = code == 0 ? kStatusFinished : int32_t(code);
    emit back(code, lastStatus_);
}
