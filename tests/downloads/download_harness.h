// A scripted HTTP server on 127.0.0.1 and a runner that downloads a record against it.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "downloads/container.h"
#include "downloads/mt_downloads.h"
#include "downloads/text_codec.h"

namespace downloads_test {

// Sockets and event loops need one application object per process, created at the first call. It
// keeps references to argc and argv, so these are static too, and it is never deleted.
inline QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "test_downloads";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

struct Request {
    std::string head;  // request line and headers, up to the blank line
    std::string body;
    std::string line() const { return head.substr(0, head.find("\r\n")); }
    // The first byte asked for by "Range: bytes=N-", or -1.
    long rangeStart() const {
        size_t at = head.find("Range: bytes=");
        // 13 is the length of "Range: bytes=". stol stops at the dash, so "Range: bytes=400-"
        // gives 400.
        return at == std::string::npos ? -1 : std::stol(head.substr(at + 13));
    }
};

// What the server sends back. A sendAtMost below the size of bytes breaks the transfer off midway,
// after a header that may have promised more.
struct Reply {
    std::string bytes;
    size_t sendAtMost = std::string::npos;  // then the connection is closed
    bool answer = true;                      // false: read the request, never answer
};

// Answers each complete request with what the handler returns; keeps every request.
class ScriptedServer {
public:
    explicit ScriptedServer(std::function<Reply(const Request&)> handler) : handler_(std::move(handler)) {
        application();
        // Port 0 lets the system choose a free port, which port() and url() then report.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    }
    int port() const { return server_.serverPort(); }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port()) + path;
    }
    std::vector<Request> requests;
    // Counts connections as they are accepted, so it can exceed the number of requests when a
    // client connects without completing one.
    int connections = 0;

private:
    void accept() {
        while (QTcpSocket* peer = server_.nextPendingConnection()) {
            ++connections;
            // One buffer per connection, on the heap because it must outlive this function. The
            // disconnected handler frees it; the socket goes through deleteLater because it is
            // still emitting that signal.
            auto* received = new std::string;
            QObject::connect(peer, &QTcpSocket::disconnected, peer, [peer, received] {
                delete received;
                peer->deleteLater();
            });
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [this, peer, received] {
                // A request may arrive in several pieces, so bytes are gathered until the blank
                // line and then the whole declared body are there.
                received->append(peer->readAll().toStdString());
                size_t end = received->find("\r\n\r\n");
                if (end == std::string::npos) return;
                // The +2 keeps the line end of the last header, so that each header line ends in
                // CR LF; the body starts after all four bytes.
                Request request{received->substr(0, end + 2), received->substr(end + 4)};
                size_t at = request.head.find("Content-Length: ");
                size_t length = at == std::string::npos ? 0 : std::stoul(request.head.substr(at + 16));
                if (request.body.size() < length) return;
                // Emptied before answering, so that bytes arriving later are not read as part of
                // this request.
                received->clear();
                // Stored before the handler runs, so a handler that looks at requests finds the
                // current one last.
                requests.push_back(request);
                Reply reply = handler_(request);
                // The connection stays open and silent, which leaves it to the client's read
                // timeout to end the wait.
                if (!reply.answer) return;
                peer->write(reply.bytes.data(), qint64(std::min(reply.sendAtMost, reply.bytes.size())));
                // Closes only after the pending bytes are written, so the client receives the
                // reply, or its cut part, before the end.
                peer->disconnectFromHost();
            });
        }
    }
    QTcpServer server_;
    std::function<Reply(const Request&)> handler_;
};

inline std::string answer200(const std::string& body, const std::string& type = "application/dastrel-kwa",
                             int status = 200) {
    return "HTTP/1.0 " + std::to_string(status) + " OK\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A record as a descriptor gives it: keys as (name, value), "curlen" 0.
inline RecordPtr descriptorRecord(const std::vector<std::pair<std::string, std::string>>& keys) {
    // Names and values go in as they are, so a caller must escape characters such as & itself.
    std::string xml = "<animation>";
    for (const auto& [name, value] : keys) xml += "<" + name + ">" + value + "</" + name + ">";
    xml += "</animation>";
    RecordPtr record(newRecord());
    loadDescriptorText(record.get(), reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
    return record;
}

// A code still at 99 means that back never came: the start failed or the guard ran out.
struct Outcome {
    int code = 99;    // finish's code
    int status = 0;   // the status code that ended the session
    int flushes = 0;
};

// Connects without a proxy, since the server is local. Each limit is three seconds, below the
// ten-second guard in download(), so a single timeout can be reported before the guard ends the
// run.
inline NetworkSettings testSettings() {
    NetworkSettings s;
    s.proxyHost.clear();
    s.connectMs = 3000;
    s.readMs = 3000;
    s.writeMs = 3000;
    s.linkMs = 3000;
    return s;
}

// Runs one download of the record to its end (or a ten-second guard).
inline Outcome download(ContainerRecord* record, NetworkSettings settings = testSettings()) {
    application();
    Outcome outcome;
    MTDownloads link(settings, ".");
    QEventLoop loop;
    QObject::connect(&link, &MTDownloads::back, [&](int code, int status) {
        outcome.code = code;
        outcome.status = status;
        loop.quit();
    });
    QObject::connect(&link, &MTDownloads::flushed, [&] { ++outcome.flushes; });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (link.startLink(record) != 0) return outcome;
    // back may already have fired inside startLink. Its quit would then have had no effect on a
    // loop not yet running, and exec would wait for the guard.
    if (outcome.code == 99) loop.exec();
    return outcome;
}

inline std::string payloadText(const ContainerRecord* record) {
    const uint8_t* bytes;
    size_t count;
    if (payloadOf(record, bytes, count) != 1) return "<none>";
    // Built with an explicit count, so zero bytes inside a payload do not cut the text short.
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

inline std::string keyText(const ContainerRecord* record, std::u16string_view key) {
    const std::u16string* text;
    return getText(record, key, text) == 1 ? encodeUtf8(*text) : "<none>";
}

}  // namespace downloads_test
