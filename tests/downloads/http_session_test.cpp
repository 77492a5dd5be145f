// Downloads against a server of the test's own: requests, answers, resumption, failures.
#include <gtest/gtest.h>

#include <string>

#include "downloads/digest.h"
#include "downloads/http_session.h"
#include "tests/downloads/download_harness.h"

namespace {

using namespace downloads_test;

// The first bytes are "KWA" and 5, and each later byte depends on its index: byte 4 is (4 * 37 +
// 11) & 0xff = 159. Since 37 is odd, the pattern repeats only after 256 bytes, so a lost, doubled
// or shifted stretch shows up when a test compares the whole payload.
std::string payloadOfSize(size_t n) {
    std::string s = "KWA";
    s.push_back(5);
    for (size_t i = s.size(); i < n; ++i) s.push_back(char((i * 37 + 11) & 0xff));
    // For n below 4 the loop adds nothing and this cuts the prefix, so the length is exactly n in
    // that case too.
    s.resize(n);
    return s;
}

// The size is only what the record claims. It need not match what the server sends, and one test
// passes 500 for a file of 777 bytes on purpose.
RecordPtr recordFor(const ScriptedServer& server, size_t size, const std::string& path = "/movie.kwa",
                    std::vector<std::pair<std::string, std::string>> more = {}) {
    // The code value is what the session sends as its request body, and a record without apn fails
    // before it connects, so a record meant to reach the server needs both.
    std::vector<std::pair<std::string, std::string>> keys = {
        {"title", "Song"}, {"kwaurl", server.url(path)}, {"size", std::to_string(size)},
        {"apn", "cmwap"}, {"code", "k3y"}};
    keys.insert(keys.end(), more.begin(), more.end());
    return descriptorRecord(keys);
}

// The remaining bytes from the range asked for, as a server that honours ranges sends them.
Reply rangeAnswer(const std::string& file, const Request& r) {
    // A negative range start counts as no range and gives the whole file. A start of 100 in a
    // 120-byte file gives the last 20 bytes, still through answer200, so a resumed download sees
    // the length of the rest and not of the file.
    long from = r.rangeStart() < 0 ? 0 : r.rangeStart();
    return {answer200(file.substr(size_t(from)))};
}

TEST(HttpSession, DownloadsThePayloadAndStoresItsDigest) {
    const std::string file = payloadOfSize(50000);
    ScriptedServer server([&](const Request& r) { return rangeAnswer(file, r); });
    RecordPtr record = recordFor(server, file.size());
    Outcome outcome = download(record.get());
    EXPECT_EQ(outcome.status, kStatusFinished);
    EXPECT_EQ(outcome.code, 0);
    ASSERT_EQ(payloadText(record.get()), file);
    EXPECT_EQ(keyText(record.get(), u"curlen"), "50000");
    // The digest stored at the end is checked against the payload here, so a session that forgot
    // to store it, or stored it before the last bytes arrived, fails on this line.
    EXPECT_EQ(verifyReference(record.get()), kReferenceMatches);
    EXPECT_EQ(keyText(record.get(), u"validate"), "1");
    // Staged bytes reach the payload in steps, each a chance to save the file.
    EXPECT_GE(outcome.flushes, 3);
    ASSERT_EQ(server.requests.size(), 1u);
    // Even a fresh download names a range, starting at 0. The request line carries the full URL
    // and not just the path, and the length 3 is that of the body k3y.
    EXPECT_EQ(server.requests[0].head, "POST " + server.url("/movie.kwa") +
                                           " HTTP/1.0\r\nRange: bytes=0-\r\nContent-Length: 3\r\n");
    EXPECT_EQ(server.requests[0].body, "k3y");
}

// The connection drops after every possible number of response bytes; a second session on
// the saved container asks for the rest and the file is whole.
TEST(HttpSession, ResumesAfterTheConnectionDropsAtEveryByte) {
    const std::string file = payloadOfSize(120);
    const std::string first = answer200(file);
    // The reply lambda captures both variables by reference, so the server created once before the
    // loop follows the values each pass sets.
    size_t dropAt = 0;
    bool dropNext = false;
    ScriptedServer server([&](const Request& r) {
        // Only the first request of a pass is cut short. Clearing the flag here lets the second
        // session get a full range answer, and a first session that quietly retried would finish
        // and trip the check on its status.
        if (dropNext) {
            dropNext = false;
            return Reply{first, dropAt};
        }
        return rangeAnswer(file, r);
    });
    // The loop stops before first.size(), because that many bytes would be a complete answer and
    // the first session would rightly finish.
    for (dropAt = 0; dropAt < first.size(); ++dropAt) {
        SCOPED_TRACE("dropped after " + std::to_string(dropAt) + " bytes");
        dropNext = true;
        RecordPtr record = recordFor(server, file.size());
        Outcome cut = download(record.get());
        ASSERT_NE(cut.status, kStatusFinished);
        // The partial download is saved and read back as the next run would.
        ASSERT_GT(serializeContainer(record.get()), 0);
        RecordPtr saved(parseContainer(record->image.data(), record->image.size()));
        ASSERT_TRUE(saved);
        const size_t headerSize = first.size() - file.size();
        // Dropping inside the header keeps nothing, and the comparison also stops the unsigned
        // subtraction from wrapping. With a header of H bytes, a drop after H + 10 must leave
        // exactly 10 payload bytes.
        const size_t kept = dropAt > headerSize ? dropAt - headerSize : 0;
        std::string held = payloadText(saved.get());
        // payloadText gives the marker text when the record has no payload at all, which here
        // counts the same as holding zero bytes.
        ASSERT_EQ(held == "<none>" ? "" : held, file.substr(0, kept));
        Outcome rest = download(saved.get());
        ASSERT_EQ(rest.status, kStatusFinished);
        ASSERT_EQ(payloadText(saved.get()), file);
        ASSERT_EQ(verifyReference(saved.get()), kReferenceMatches);
    }
}

TEST(HttpSession, AServerThatIgnoresTheRangeMakesTheDownloadStartAgainFromZero) {
    const std::string file = payloadOfSize(3000);
    // This reply comes from answer200 just like rangeAnswer's, so what sets it apart is its
    // length: 3000 bytes where the request for the range from 1000 left only 2000 to come.
    // Appending it would give a file of 4000 bytes.
    ScriptedServer server([&](const Request&) { return Reply{answer200(file)}; });
    RecordPtr record = recordFor(server, file.size());
    // Planting the first 1000 bytes makes the record look like an interrupted download, which is
    // why the first request starts at 1000.
    setPayload(record.get(), reinterpret_cast<const uint8_t*>(file.data()), 1000);
    Outcome outcome = download(record.get());
    EXPECT_EQ(outcome.status, kStatusFinished);
    EXPECT_EQ(payloadText(record.get()), file);
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[0].rangeStart(), 1000);
    EXPECT_EQ(server.requests[1].rangeStart(), 0);
}

TEST(HttpSession, APartialContentAnswerToTheRangeCompletesTheFile) {
    const std::string file = payloadOfSize(3000);
    ScriptedServer server([&](const Request& r) {
        // The range start is used unchecked because the planted 1000 bytes make the session name
        // one. The 2000 bytes sent are the rest, so one request has to be enough.
        return Reply{answer200(file.substr(size_t(r.rangeStart())), "application/dastrel-kwa", 206)};
    });
    RecordPtr record = recordFor(server, file.size());
    setPayload(record.get(), reinterpret_cast<const uint8_t*>(file.data()), 1000);
    EXPECT_EQ(download(record.get()).status, kStatusFinished);
    EXPECT_EQ(payloadText(record.get()), file);
    EXPECT_EQ(server.requests.size(), 1u);
}

TEST(HttpSession, FollowsARedirectToAnotherPathKeepingItsCase) {
    const std::string file = payloadOfSize(500);
    ScriptedServer server([&](const Request& r) {
        // The search is case-sensitive: a session that lowercased the path would be redirected
        // again instead of getting the file.
        if (r.line().find("/Files/Movie.kwa") != std::string::npos) return rangeAnswer(file, r);
        return Reply{"HTTP/1.0 302 Found\r\nLocation: /Files/Movie.kwa\r\n\r\n"};
    });
    RecordPtr record = recordFor(server, file.size());
    EXPECT_EQ(download(record.get()).status, kStatusFinished);
    EXPECT_EQ(payloadText(record.get()), file);
    ASSERT_EQ(server.requests.size(), 2u);
    EXPECT_EQ(server.requests[1].line(), "POST " + server.url("/Files/Movie.kwa") + " HTTP/1.0");
    // The redirect is followed on a new connection, although the target is on the same server.
    EXPECT_EQ(server.connections, 2);
}

TEST(HttpSession, TakesTheServersLengthOnAFirstDownloadAndAsksAgain) {
    const std::string file = payloadOfSize(777);
    ScriptedServer server([&](const Request& r) { return rangeAnswer(file, r); });
    // The record claims 500 bytes while the server announces 777. With nothing downloaded yet the
    // server's figure wins: it replaces the size key, and a second request fetches the file under
    // the corrected size.
    RecordPtr record = recordFor(server, 500);
    EXPECT_EQ(download(record.get()).status, kStatusFinished);
    EXPECT_EQ(keyText(record.get(), u"size"), "777");
    EXPECT_EQ(payloadText(record.get()), file);
    EXPECT_EQ(server.requests.size(), 2u);
}

TEST(HttpSession, SendsTheInstallNotificationAfterTheFile) {
    const std::string file = payloadOfSize(100);
    ScriptedServer server([&](const Request& r) {
        // The report gets the same silent reply as in the timeout test, yet the outcome must stay
        // finished: a notification that goes unanswered does not undo a completed download.
        if (r.line().find("/report") != std::string::npos) return Reply{"", 0, false};
        return rangeAnswer(file, r);
    });
    RecordPtr record = recordFor(server, file.size(), "/movie.kwa", {{"reporturl", server.url("/report")}});
    Outcome outcome = download(record.get());
    EXPECT_EQ(outcome.status, kStatusFinished);
    ASSERT_EQ(server.requests.size(), 2u);
    // The serverstring element repeats the record's code, the same text that was the body of the
    // download request.
    const std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><notification><statuscode>900"
                             "</statuscode><serverstring>k3y</serverstring></notification>";
    EXPECT_EQ(server.requests[1].head, "POST " + server.url("/report") + " HTTP/1.0\r\nContent-Length: " +
                                           std::to_string(body.size()) + "\r\n");
    EXPECT_EQ(server.requests[1].body, body);
}

TEST(HttpSession, KeepsExactlyTheContentLengthWhateverTheBytesLookLike) {
    const std::string file = "HTTP/1.0 is how this payload happens to begin";
    // The payload looks like the start of a response and is followed by extra bytes, so a session
    // that searched the body for a header, or read until the connection closed, would store the
    // wrong file.
    ScriptedServer server([&](const Request&) { return Reply{answer200(file) + "trailing junk"}; });
    RecordPtr record = recordFor(server, file.size());
    EXPECT_EQ(download(record.get()).status, kStatusFinished);
    EXPECT_EQ(payloadText(record.get()), file);
}

// The name becomes part of the test's name, so it has to be unique and made of letters and digits.
struct FailureCase {
    const char* name;
    std::string reply;
    int status;
};

class HttpSessionFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(HttpSessionFailure, EndsWithItsStatusAndKeepsNoFile) {
    // The same reply answers each request, which is what turns a single redirect into a loop for
    // the case that needs one.
    ScriptedServer server([&](const Request&) { return Reply{GetParam().reply}; });
    RecordPtr record = recordFor(server, 100);
    EXPECT_EQ(download(record.get()).status, GetParam().status);
    EXPECT_NE(downloadState(record.get()), 1);
}

// The short body is cut to 120 characters including its header, so fewer than the promised 100
// body bytes arrive, and that counts as a lost connection and not as a bad response. The endless
// header must end in a failure too, instead of being collected without limit.
INSTANTIATE_TEST_SUITE_P(
    Answers, HttpSessionFailure,
    testing::Values(
        FailureCase{"WrongContentType", answer200(std::string(100, 'x'), "text/html"), kStatusFailed},
        FailureCase{"NotFound", "HTTP/1.0 404 Not Found\r\n\r\n", kStatusBadResponse},
        FailureCase{"NoContentLength", "HTTP/1.0 200 OK\r\nContent-Type: application/dastrel-kwa\r\n\r\nxx",
                    kStatusBadResponse},
        FailureCase{"NotHttp", "SMTP ready\r\n\r\n", kStatusNotHttp},
        FailureCase{"HeaderWithoutEnd", "HTTP/1.0 200 OK\r\nX: " + std::string(100 * 1024, 'a'),
                    kStatusBadResponse},
        FailureCase{"RedirectLoop", "HTTP/1.0 302 Found\r\nLocation: /again\r\n\r\n", kStatusBadResponse},
        FailureCase{"ClosedWithoutAnswer", "", kStatusConnectionLost},
        FailureCase{"ShortBody", answer200(std::string(100, 'x')).substr(0, 120), kStatusConnectionLost}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(HttpSession, RefusedContentTypeMarksTheRecordSoLaterAttemptsFailAtOnce) {
    ScriptedServer server([&](const Request&) {
        return Reply{answer200(std::string(100, 'x'), "application/dastrel-wfd")};
    });
    RecordPtr record = recordFor(server, 100);
    EXPECT_EQ(download(record.get()).status, kStatusRefusedType);
    // The refusal is stored in the record under the same key that holds 1 after a good download.
    // The second attempt reads it back and fails without a new connection, hence the count of one
    // below.
    EXPECT_EQ(keyText(record.get(), u"validate"), "2");
    EXPECT_EQ(download(record.get()).status, kStatusRefusedType);
    EXPECT_EQ(server.connections, 1);
}

TEST(HttpSession, ARecordWithoutAccessPointFailsBeforeConnecting) {
    ScriptedServer server([&](const Request&) { return Reply{""}; });
    // The record is built directly because recordFor puts in an access point.
    RecordPtr record = descriptorRecord({{"kwaurl", server.url("/m.kwa")}, {"size", "10"}, {"code", "c"}});
    EXPECT_EQ(download(record.get()).status, kStatusRecordIncomplete);
    EXPECT_EQ(server.connections, 0);
}

TEST(HttpSession, ARequestThatDoesNotFitItsBufferIsNotSent) {
    ScriptedServer server([&](const Request&) { return Reply{""}; });
    RecordPtr record = recordFor(server, 10);
    // The code is the request's body, so 2000 characters of it overflow the request buffer. The
    // download has to give up and not send a shortened request.
    setText(record.get(), u"code", std::u16string(2000, u'c'));
    EXPECT_EQ(download(record.get()).status, kStatusNotWritten);
    EXPECT_TRUE(server.requests.empty());
}

TEST(HttpSession, AServerThatNeverAnswersTimesOut) {
    ScriptedServer server([&](const Request&) { return Reply{"", 0, false}; });
    RecordPtr record = recordFor(server, 10);
    NetworkSettings quick = testSettings();
    // The short read timeout keeps the test quick. Running out of time gives the same status as a
    // dropped connection, so callers cannot tell the two apart.
    quick.readMs = 200;
    EXPECT_EQ(download(record.get(), quick).status, kStatusConnectionLost);
}

TEST(HttpSession, UrlTargets) {
    // A result of 1 means the host, port and kind were filled in, and -5 that the URL was refused.
    // Kind is 1 for the numeric hosts and 2 for the named one, and a URL without a port gets 80.
    struct Case {
        const char* url;
        int result;
        const char* host;
        int port, kind;
    } cases[] = {
        {"http://10.0.0.172/x", 1, "10.0.0.172", 80, 1},
        {"http://example.com:8080/a/b", 1, "example.com", 8080, 2},
        {"http://127.0.0.1:9", 1, "127.0.0.1", 9, 1},
        {"http://1.2.3.255/", -5, "", 0, 0},
        {"http://host:99999/", -5, "", 0, 0},
        {"ftp://example.com/", -5, "", 0, 0},
    };
    for (const Case& c : cases) {
        std::string host;
        int32_t port = 0, kind = 0;
        EXPECT_EQ(parseUrlTarget(c.url, host, port, kind), c.result) << c.url;
        // What a refused URL leaves in the outputs is not checked, so callers should not rely on
        // it.
        if (c.result != 1) continue;
        EXPECT_EQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_EQ(kind, c.kind) << c.url;
    }
}

}  // namespace
