// One HTTP download of a container's payload, driven by socket events.
#include "downloads/http_session.h"

#include <cstring>
#include <new>
#include <string_view>

#include "downloads/container.h"
#include "downloads/container_play.h"
#include "downloads/digest.h"

namespace {

// A plain download goes from kCreated through header and body to kFinished, with kNotifying in
// between when the record has a report URL. Redirects and restarts pass through kRequestAgain back
// to kReadingHeader. handleEvent refuses events once the state is kClosed.
enum : int32_t {
    kCreated = 0,
    kReadingHeader = 1,
    kReadingBody = 2,
    kRequestAgain = 3,
    kNotifying = 4,
    kFinished = 5,
    kClosed = 6,
};

// Internal results of the steps; report() turns them into status codes.
enum : int {
    // kOk means the session goes on and waits for its next event. Any other result given to
    // conclude ends it, kDone included.
    kOk = 1,
    kDone = 2,
    kFail = -1,
    kBadStatus = -2,
    kNotStored = -3,
    kMissingKey = -4,
    kNotHttp = -5,
    kRefusedType = -6,
    kMissingHeader = -9,
    kNotWritten = -10,
    kNoSpace = 263,
};

// Both types are compared whole with a header already in lower case, so they must be written in
// lower case here.
constexpr std::string_view kAcceptedType = "application/dastrel-kwa";
constexpr std::string_view kRefusedTypeName = "application/dastrel-wfd";

// Record values go on the wire as 8-bit text, each character's high byte dropped.
std::string narrow(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out.push_back(char(uint8_t(c)));
    return out;
}

// An element without text counts as present with an empty value, so callers that need something in
// it test for empty themselves.
bool recordText(const ContainerRecord* record, std::u16string_view key, std::string& value) {
    const std::u16string* text;
    if (getText(record, key, text) == -1) return false;
    value = text ? narrow(*text) : std::string();
    return true;
}

// A URL that would change the request line (spaces, line ends, other control or 8-bit
// bytes) is not sent.
bool fitsRequestLine(const std::string& url) {
    for (unsigned char c : url)
        if (c <= ' ' || c >= 0x7f) return false;
    return !url.empty();
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// There is no overflow check: callers first make sure that s is all digits and at most three long
// for a host part, five for a port.
int partValue(std::string_view s) {
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

// 1 for a dotted quad, 2 for a name, 0 for neither.
int hostKindOf(std::string_view host) {
    std::string_view parts[4];
    size_t start = 0;
    int count = 0;
    // The bound includes host.size() so that the last part, which has no dot after it, is closed
    // as well.
    for (size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            if (count == 4) return 2;
            parts[count++] = host.substr(start, i - start);
            start = i + 1;
        }
    }
    if (count == 4) {
        bool quad = true;
        for (int i = 0; i < 3 && quad; ++i)
            quad = allDigits(parts[i]) && parts[i].size() <= 3 && partValue(parts[i]) <= 255;
        if (quad && allDigits(parts[3]) && parts[3].size() <= 3) {
            int last = partValue(parts[3]);
            if (last >= 1 && last <= 254) return 1;
        }
    }
    for (int i = 0; i + 1 < count; ++i)
        if (parts[i].size() > 3 || !allDigits(parts[i]) || partValue(parts[i]) > 255) return 2;
    return host.empty() ? 0 : (count < 4 ? 2 : 0);
}

// A length-checked request in the io buffer.
struct RequestWriter {
    HttpSession* session;
    bool fits = true;
    // Once one piece does not fit, later ones are dropped too, so the request cannot end up with a
    // gap. sendRequest therefore tests fits once, at the end. ioLength must be zeroed before the
    // first add.
    void add(std::string_view text) {
        if (!fits || size_t(session->ioLength) + text.size() > sizeof session->io) {
            fits = false;
            return;
        }
        std::memcpy(session->io + session->ioLength, text.data(), text.size());
        session->ioLength += int32_t(text.size());
    }
};

int report(HttpSession* session, int32_t code, int32_t first, int32_t second);

// Moves the staged bytes into the record's payload. staging is emptied even when the append fails,
// and the link is told only after a successful append, so it can save a record that already holds
// the new bytes.
int flushStaged(HttpSession* s) {
    if (s->staging.empty()) return kOk;
    int result = appendPayload(s->record, s->staging.data(), s->staging.size());
    s->staging.clear();
    if (result != 1) return kNotStored;
    s->link->payloadFlushed(s->record);
    return kOk;
}

// The starting 0 is what callers get when getNumber stores nothing.
int32_t recordNumber(const ContainerRecord* record, std::u16string_view key) {
    int32_t value = 0;
    getNumber(record, key, value);
    return value;
}

// Sets where to connect. The first call takes the URL from the record; later calls keep s->url,
// which a redirect or the report URL has replaced by then. With a gateway the connection goes
// there, while the request line still carries the full URL.
int chooseTarget(HttpSession* s) {
    std::string gateway;
    const bool viaGateway = recordText(s->record, u"wapgw", gateway) && !gateway.empty();
    if (s->state == kCreated) {
        if (!recordText(s->record, u"kwaurl", s->url)) return kMissingKey;
        if (viaGateway) {
            int32_t port;
            if (getNumber(s->record, u"wapgwport", port) != 1) return kMissingKey;
            s->host = gateway;
            s->port = port;
            s->hostKind = 1;
            return fitsRequestLine(s->url) ? kOk : kNotHttp;
        }
    } else if (viaGateway) {
        // The port is not read again; it stays as the first call set it.
        s->host = gateway;
        return fitsRequestLine(s->url) ? kOk : kNotHttp;
    }
    if (!fitsRequestLine(s->url)) return kNotHttp;
    return parseUrlTarget(s->url, s->host, s->port, s->hostKind);
}

// The old connection is closed before the link is asked for its current socket. "apn" must be
// present and not empty, though its value is not used here. The request itself goes out later, on
// kEventConnected.
int connectSession(HttpSession* s) {
    if (s->connection) s->connection->closeConnection();
    std::string apn;
    if (!recordText(s->record, u"apn", apn) || apn.empty()) return kMissingKey;
    s->connection = s->link->currentSocket();
    if (!s->connection) return kNotWritten;
    return s->connection->connectTo(s->host, s->port) == 0 ? kOk : kNotWritten;
}

// Builds the request for the current state but leaves the state alone; kEventWritten moves it on.
int sendRequest(HttpSession* s) {
    s->ioLength = 0;
    RequestWriter out{s};
    std::string body;
    if (s->state == kCreated || s->state == kRequestAgain) {
        if (!recordText(s->record, u"code", body)) return kMissingKey;
        // curlen is the resume point: with 5000 bytes held the request asks for "bytes=5000-", and
        // a fresh download asks for "bytes=0-".
        int32_t curlen;
        if (getNumber(s->record, u"curlen", curlen) != 1) return kMissingKey;
        out.add("POST " + s->url + " HTTP/1.0\r\n");
        out.add("Range: bytes=" + std::to_string(curlen) + "-\r\n");
    } else if (s->state == kNotifying) {
        std::string code;
        recordText(s->record, u"code", code);
        body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><notification><statuscode>900"
               "</statuscode><serverstring>" + code + "</serverstring></notification>";
        out.add("POST " + s->url + " HTTP/1.0\r\n");
    } else {
        return kFail;
    }
    // The length counts the body alone, and the second line end closes the header.
    out.add("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    out.add(body);
    if (!out.fits) return kNotWritten;
    return s->connection->write(s->io, s->ioLength) == 0 ? kOk : kNotWritten;
}

int readBlock(HttpSession* s) {
    // ioLength goes in as the room in io; blockArrived later reads it as the number of bytes that
    // came.
    s->ioLength = kSessionIoSize;
    return s->connection->read(s->io, &s->ioLength) == 0 ? kOk : kFail;
}

// The view points into s->header and is invalid once that buffer grows or is cleared. Changing
// letters in place is fine.
std::string_view headerText(const HttpSession* s) {
    return {reinterpret_cast<const char*>(s->header.data()), s->header.size()};
}

// The value of a header line, spaces around it removed; false when there is no such line.
bool headerValue(std::string_view header, std::string_view name, std::string_view& value) {
    // The search starts after the first line end, so the status line is never taken for a field.
    // name must be lower case, like the header passed in.
    size_t line = header.find("\r\n");
    while (line != std::string_view::npos && line + 2 < header.size()) {
        size_t start = line + 2;
        size_t end = header.find("\r\n", start);
        if (end == std::string_view::npos) end = header.size();
        std::string_view text = header.substr(start, end - start);
        // The colon must follow the name directly, so a longer field name that merely begins with
        // name does not match.
        if (text.size() > name.size() && text.substr(0, name.size()) == name &&
            text[name.size()] == ':') {
            value = text.substr(name.size() + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
                value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
                value.remove_suffix(1);
            return true;
        }
        line = end;
    }
    return false;
}

// The status after "http/": the number after the first space, spaces and tabs skipped.
int32_t statusOf(std::string_view header) {
    // "http/1.0 200 ok" gives 200; a header without a space gives 0.
    size_t space = header.find(' ');
    if (space == std::string_view::npos) return 0;
    size_t i = space;
    while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
    int32_t status = 0;
    // The limit stops after six digits at most, so status cannot overflow.
    while (i < header.size() && header[i] >= '0' && header[i] <= '9' && status < 100000)
        status = status * 10 + (header[i++] - '0');
    return status;
}

// Ten digits fit easily in int64_t, so the sum is exact before the range test: "2147483647" passes
// and "2147483648" is refused. Signs are refused as non-digits.
bool parseLength(std::string_view text, int32_t& value) {
    if (!allDigits(text) || text.size() > 10) return false;
    int64_t v = 0;
    for (char c : text) v = v * 10 + (c - '0');
    if (v > INT32_MAX) return false;
    value = int32_t(v);
    return true;
}

// A location on the same server ("/path") is taken relative to the current URL.
std::string resolveLocation(const std::string& current, std::string_view location) {
    if (location.empty() || location.front() != '/') return std::string(location);
    size_t scheme = current.find("://");
    size_t pathStart = scheme == std::string::npos ? std::string::npos : current.find('/', scheme + 3);
    return current.substr(0, pathStart) + std::string(location);
}

// resetPayload sets "curlen" to 0, which makes the next Range start at 0. Staged bytes must go
// too, or they would be put in front of the new body.
void restartFromZero(HttpSession* s) {
    s->state = kRequestAgain;
    resetPayload(s->record);
    s->staging.clear();
}

int takeBody(HttpSession* s, const uint8_t* bytes, int32_t count);

int headerComplete(HttpSession* s, const uint8_t* rest, int32_t restCount) {
    // Names are matched in lower case; the location keeps the case the server gave it,
    // since paths on most servers are case-sensitive.
    const std::string original(headerText(s));
    // Lower-casing keeps every byte in its place, so an offset found in header is also valid in
    // original. The location is cut out that way below.
    for (uint8_t& c : s->header)
        if (c >= 'A' && c <= 'Z') c = uint8_t(c + 32);
    std::string_view header = headerText(s);
    if (header.substr(0, 5) != "http/") return kNotHttp;
    s->status = statusOf(header);
    std::string_view value;
    if (s->status == 302) {
        if (!headerValue(header, "location", value)) return kMissingHeader;
        // Up to kSessionMaxRedirects redirects are followed; the next one ends the session.
        if (++s->redirects > kSessionMaxRedirects) return kBadStatus;
        size_t at = size_t(value.data() - header.data());
        s->url = resolveLocation(s->url, std::string_view(original).substr(at, value.size()));
        s->state = kRequestAgain;
        return kOk;
    }
    // A 206 answers our own range request exactly as a 200 of the remaining bytes does.
    if (s->status != 200 && s->status != 206) return kBadStatus;
    if (!headerValue(header, "content-type", value)) return kMissingHeader;
    if (value == kRefusedTypeName) {
        // The 2 stays in the record, and createSession refuses such a record before connecting.
        setNumber(s->record, u"validate", 2);
        return kRefusedType;
    }
    if (value != kAcceptedType) return kFail;
    setNumber(s->record, u"validate", 1);
    if (!headerValue(header, "content-length", value) || !parseLength(value, s->contentLength))
        return kMissingHeader;
    const int32_t curlen = recordNumber(s->record, u"curlen");
    const int32_t size = recordNumber(s->record, u"size");
    // If the record says 800 and the server 900, size becomes 900 and the request is repeated; an
    // answer of 900 then passes. The restart limit stops a server that names a new length each
    // time.
    if (curlen == 0 && s->contentLength != size) {
        // The server knows the size better than the descriptor did; the space is checked
        // again for the new size.
        if (s->contentLength > s->link->freeSpace()) return kNoSpace;
        setNumber(s->record, u"size", s->contentLength);
        if (++s->restarts > kSessionMaxRestarts) return kFail;
        restartFromZero(s);
        return kOk;
    }
    // With 300 of 1000 bytes held, the answer must be 700 long. A server that ignores the range
    // and sends 1000 gives 1300, so the download starts again from zero. The sum is 64-bit because
    // it could exceed int32_t.
    if (curlen != 0 && int64_t(curlen) + s->contentLength != size) {
        if (++s->restarts > kSessionMaxRestarts) return kFail;
        restartFromZero(s);
        return kOk;
    }
    if (curlen == 0) resetPayload(s->record);
    s->bodyReceived = 0;
    s->state = kReadingBody;
    // The block that ended the header may already hold the first body bytes; they will not be read
    // again, so they are passed on here.
    return takeBody(s, rest, restCount);
}

int stage(HttpSession* s, const uint8_t* bytes, int32_t count) {
    if (s->staging.capacity() < size_t(kSessionStagingSize)) s->staging.reserve(kSessionStagingSize);
    // Flushing before the insert keeps a block whole: it goes into the payload with one append,
    // not split over two.
    if (s->staging.size() + size_t(count) > size_t(kSessionStagingSize)) {
        int result = flushStaged(s);
        if (result != kOk) return result;
    }
    s->staging.insert(s->staging.end(), bytes, bytes + count);
    return kOk;
}

// Exactly content-length body bytes are kept, whatever they look like; bytes past them are
// not part of the file.
int takeBody(HttpSession* s, const uint8_t* bytes, int32_t count) {
    // bodyReceived counts this response only, while "curlen" counts the whole payload, including
    // what earlier downloads left.
    const int32_t wanted = s->contentLength - s->bodyReceived;
    if (count > wanted) count = wanted;
    if (count > 0) {
        int result = stage(s, bytes, count);
        if (result != kOk) return result;
        s->bodyReceived += count;
    }
    const int32_t size = recordNumber(s->record, u"size");
    if (s->bodyReceived < s->contentLength) {
        // Bytes held are those in the payload plus those still staged. blockArrived asks for the
        // next block.
        s->connection->status(kStatusProgress,
                              recordNumber(s->record, u"curlen") + int32_t(s->staging.size()), size);
        return kOk;
    }
    // "curlen" leaves out staged bytes, so the last flush must come before it is compared with
    // size.
    int result = flushStaged(s);
    if (result != kOk) return result;
    if (recordNumber(s->record, u"curlen") != size) return kFail;
    std::string reportUrl;
    if (recordText(s->record, u"reporturl", reportUrl) && !reportUrl.empty()) {
        // The session's URL is reused for the notification; blockArrived then connects to it.
        s->url = reportUrl;
        s->state = kNotifying;
    } else {
        s->state = kFinished;
    }
    return kOk;
}

// Handles one received block and starts whatever comes next: another read, a new connection or the
// end.
int blockArrived(HttpSession* s) {
    const int32_t count = s->ioLength < 0 ? 0 : (s->ioLength > kSessionIoSize ? kSessionIoSize : s->ioLength);
    if (s->state == kReadingHeader) {
        if (s->header.capacity() < size_t(kSessionHeaderSize)) s->header.reserve(kSessionHeaderSize);
        int32_t used = 0;
        bool complete = false;
        // The header is taken byte by byte so that it stops exactly at the blank line. It is kept
        // between blocks, so an end mark split over two of them is still found.
        while (used < count && s->header.size() < size_t(kSessionHeaderSize)) {
            s->header.push_back(s->io[used++]);
            const size_t n = s->header.size();
            if (n >= 4 && std::memcmp(s->header.data() + n - 4, "\r\n\r\n", 4) == 0) {
                complete = true;
                break;
            }
        }
        if (!complete) {
            // A header that fills its buffer without an end will never be complete.
            if (s->header.size() >= size_t(kSessionHeaderSize)) return kBadStatus;
            return readBlock(s);
        }
        int result = headerComplete(s, s->io + used, count - used);
        if (result != kOk) return result;
    } else if (s->state == kReadingBody) {
        int result = takeBody(s, s->io, count);
        if (result != kOk) return result;
    } else {
        // A block in another state is ignored, and no further read is started.
        return kOk;
    }
    // The payload is complete at this point, so the digest covers all of it. Credits are filled
    // only when the digest could be stored.
    if (s->state == kNotifying || s->state == kFinished) {
        if (computeReference(s->record) == 1) fillCredits(s->record);
    }
    switch (s->state) {
    case kFinished: return kDone;
    case kReadingHeader:
    case kReadingBody: return readBlock(s);
    case kRequestAgain:
    case kNotifying: {
        int result = chooseTarget(s);
        return result == kOk ? connectSession(s) : result;
    }
    default: return kFail;
    }
}

int32_t statusFor(int result, bool connected) {
    switch (result) {
    case kDone: return kStatusFinished;
    case kNoSpace: return kStatusNoSpace;
    case kBadStatus: return kStatusBadResponse;
    case kNotStored: return kStatusNotStored;
    case kMissingKey: return kStatusRecordIncomplete;
    // While connected this means the answer was not HTTP; before a connection exists it means the
    // URL could not be used.
    case kNotHttp: return connected ? kStatusNotHttp : kStatusBadResponse;
    case kRefusedType: return kStatusRefusedType;
    case -7:
    case -8:
    case kMissingHeader: return kStatusBadResponse;
    case kNotWritten: return kStatusNotWritten;
    default: return kStatusFailed;
    }
}

// Progress leaves the session running. Any other code flushes the staged bytes, so a later
// download can resume after them, and closes the session before the callback, so an event sent
// from inside it is refused.
int report(HttpSession* s, int32_t code, int32_t first, int32_t second) {
    if (code != kStatusProgress) {
        flushStaged(s);
        s->state = kClosed;
    }
    if (s->connection)
        s->connection->status(code, first, second);
    else
        s->link->sessionFinished(code);
    return code == kStatusFinished ? 0 : -1;
}

// A step's result: go on, or end the session with its status code.
int conclude(HttpSession* s, int result) {
    // A result of 0 tells the caller that the session is still alive; report returns 0 for a
    // finished one as well.
    if (result == kOk) return 0;
    return report(s, statusFor(result, s->connection != nullptr), s->status, 0);
}

}  // namespace

int parseUrlTarget(const std::string& url, std::string& host, int32_t& port, int32_t& hostKind) {
    size_t scheme = url.find("http://");
    if (scheme == std::string::npos) return kNotHttp;
    size_t start = scheme + 7;
    size_t slash = url.find('/', start);
    std::string_view authority =
        std::string_view(url).substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    size_t colon = authority.find(':');
    // port is written even when parsing fails later, while host and hostKind change only on
    // success.
    port = 80;
    if (colon != std::string_view::npos) {
        std::string_view digits = authority.substr(colon + 1);
        if (!allDigits(digits) || digits.size() > 5 || partValue(digits) > 65535) return kNotHttp;
        port = partValue(digits);
        authority = authority.substr(0, colon);
    }
    int kind = hostKindOf(authority);
    if (kind == 0) return kNotHttp;
    host = std::string(authority);
    hostKind = kind;
    return kOk;
}

// A null return means the link has already been given the final status, which may be the finished
// one when nothing is left to fetch. The record stays the caller's.
HttpSession* createSession(ContainerRecord* record, SessionLink* link) {
    auto fail = [&](int result) -> HttpSession* {
        link->sessionFinished(statusFor(result, false));
        return nullptr;
    };
    int32_t validate = 0;
    if (getNumber(record, u"validate", validate) == 1 && validate == 2) return fail(kRefusedType);
    int32_t curlen, size;
    if (getNumber(record, u"curlen", curlen) != 1 || getNumber(record, u"size", size) != 1)
        return fail(kMissingKey);
    const uint8_t* bytes;
    size_t count;
    // A "curlen" that does not match the payload cannot serve as a resume point, so the download
    // starts over. A negative one becomes a huge size_t and fails the comparison too.
    if (payloadOf(record, bytes, count) != 1 || count != size_t(curlen)) {
        resetPayload(record);
        curlen = 0;
    }
    if (size == curlen) return fail(kDone);
    // More bytes than the file should have cannot be its beginning, so they are dropped.
    if (size < curlen) {
        resetPayload(record);
        curlen = 0;
    }
    // With size 1000 and 300 bytes held, 700 must fit in the free space. A negative size ends here
    // as a failure, because curlen is 0 by then.
    const int64_t remaining = int64_t(size) - curlen;
    if (remaining <= 0 || size < remaining) return fail(kFail);
    if (link->freeSpace() < remaining) return fail(kNoSpace);
    HttpSession* session = new (std::nothrow) HttpSession;
    if (!session) return fail(kFail);
    session->record = record;
    session->link = link;
    int result = chooseTarget(session);
    if (result == kOk) result = connectSession(session);
    if (result != kOk) {
        delete session;
        return fail(result);
    }
    return session;
}

int handleEvent(HttpSession* s, int32_t event, int32_t first, int32_t second) {
    (void)first, (void)second;
    // Late events for a closed session change nothing.
    if (!s || s->state == kClosed) return -1;
    switch (event) {
    case kEventConnected:
        return conclude(s, sendRequest(s));
    case kEventWritten:
        if (s->state == kCreated || s->state == kRequestAgain) {
            s->state = kReadingHeader;
        } else if (s->state == kNotifying) {
            // The notification counts as delivered once it is written; its answer is not read.
            s->state = kFinished;
        }
        // The next response has to start with an empty header, or the previous one would still be
        // in front of it.
        s->header.clear();
        if (s->state == kReadingHeader || s->state == kReadingBody) return conclude(s, readBlock(s));
        if (s->state == kFinished) return conclude(s, kDone);
        return conclude(s, kFail);
    case kEventBlockRead:
        return conclude(s, blockArrived(s));
    case kEventClosed:
        // If the server closes in the middle of its header but the status is already readable,
        // that status is passed on as the detail. The lower-case copy leaves s->header alone.
        if (s->state == kReadingHeader && !s->header.empty()) {
            std::string lower(headerText(s));
            for (char& c : lower)
                if (c >= 'A' && c <= 'Z') c = char(c + 32);
            int32_t status = lower.substr(0, 5) == "http/" ? statusOf(lower) : 0;
            if (status > 0) return report(s, kStatusBadResponse, status, 0);
        }
        return report(s, kStatusConnectionLost, 0, 0);
    case kEventReconnect:
        s->hostKind = 1;
        // The target and the state are kept, so after the connection is made the same request is
        // sent again.
        return conclude(s, connectSession(s));
    case kEventClose:
        if (s->connection) s->connection->closeConnection();
        return 0;
    case kEventRefused: return report(s, kStatusConnectFailed, 0, 0);
    case kEventWriteTimedOut: return report(s, kStatusWriteTimedOut, 0, 0);
    case kEventHostNotFound: return report(s, kStatusHostNotFound, 0, 0);
    default: return report(s, kStatusFailed, 0, 0);
    }
}

// The staged bytes reach the record before the session goes. The flush still calls the link, so
// the link must outlive the session; the record is not freed.
void flushAndFree(HttpSession* session) {
    if (!session) return;
    flushStaged(session);
    delete session;
}
