// kwatool download and import --download against a server of the test's own on 127.0.0.1.
#include <QEventLoop>
#include <QProcess>

#include <gtest/gtest.h>

#include "downloads/digest.h"
#include "tests/downloads/download_harness.h"
#include "tests/tools/containers_harness.h"

namespace {

using namespace downloads_test;
using containers_harness::ToolFolder;

// The status starts at -1, which differs from the 0, 1 and 2 that the tests expect.
struct ToolRun {
    int status = -1;
    std::string out, err;
};

// kwatool runs while this process's event loop keeps the server answering.
ToolRun kwatool(const QStringList& arguments) {
    // Comes first because the process and the event loop below need an application object.
    application();
    QProcess process;
    QEventLoop loop;
    // Connected before the start, so the end of even a very short run still stops the loop.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // The user's own settings (a proxy, say) must not reach the test's server.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ZINTRA_SETTINGS", "/dev/null");
    process.setProcessEnvironment(environment);
    process.start(KWATOOL_PATH, arguments);
    // A program that could not be started never emits finished, and waiting for it would hang the
    // test.
    if (process.state() != QProcess::NotRunning) loop.exec();
    // QProcess collects both streams while the loop runs, so they can be read whole after the
    // program has ended.
    ToolRun run{process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
    return run;
}

std::string descriptor(const ScriptedServer& server, size_t size) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><animation><title>Song</title><kwaurl>" +
           server.url("/song.kwa") + "</kwaurl><size>" + std::to_string(size) +
           "</size><apn>cmwap</apn><code>c0de</code></animation>";
}

TEST(DownloadCommand, AnInterruptedDownloadLeavesAPartialFileThatTheNextCallCompletes) {
    std::string file = "KWA";
    file.push_back(5);
    // The low byte of i * 7 repeats only after 256 steps, so a resumed body joined at a wrong
    // offset would nearly always differ from the file. In total the file has 4 + 30000 = 30004
    // bytes.
    for (int i = 0; i < 30000; ++i) file.push_back(char(i * 7));
    long dropAt = 26000;  // past one flush of the body
    // Answers with the file from the requested start onwards. The first reply is cut by dropAt,
    // which is then set to 0, so later replies are sent in full.
    ScriptedServer server([&](const Request& r) {
        Reply reply{answer200(file.substr(size_t(r.rangeStart())))};
        if (dropAt > 0) reply.sendAtMost = size_t(dropAt), dropAt = 0;
        return reply;
    });
    ToolFolder folder;
    folder.writeText("song.xml", descriptor(server, file.size()));
    const QString kwa = QString::fromStdString(folder / "song.kwa");
    ToolRun first = kwatool({"import", QString::fromStdString(folder / "song.xml"), "-o", kwa, "--download"});
    EXPECT_EQ(first.status, 1);
    EXPECT_NE(first.err.find("run again to resume"), std::string::npos) << first.err;
    RecordPtr partial(readContainer(kwa.toStdString()));
    ASSERT_TRUE(partial);
    EXPECT_EQ(downloadState(partial.get()), 2);
    // Compares as many bytes of the file as the partial payload holds: what was saved must be a
    // true beginning of it.
    EXPECT_EQ(file.compare(0, payloadText(partial.get()).size(), payloadText(partial.get())), 0);

    ToolRun second = kwatool({"download", kwa});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, kwa.toStdString() + ": complete\n");
    RecordPtr complete(readContainer(kwa.toStdString()));
    ASSERT_TRUE(complete);
    EXPECT_EQ(payloadText(complete.get()), file);
    EXPECT_EQ(verifyReference(complete.get()), kReferenceMatches);
    // Downloading everything again would satisfy the payload check too; a start above 0 in the
    // last request proves that the download was resumed.
    EXPECT_GT(server.requests.back().rangeStart(), 0);

    ToolRun again = kwatool({"download", kwa});
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.err.find("already complete"), std::string::npos);
}

TEST(DownloadCommand, RefusesBadOptionsAndFilesThatAreNotContainers) {
    ToolFolder folder;
    folder.writeText("junk.kwa", "not a container");
    EXPECT_EQ(kwatool({"download", QString::fromStdString(folder / "junk.kwa")}).status, 1);
    // x.kwa does not exist in this test, yet the status is 2 and not 1: bad options are refused
    // before the container matters.
    EXPECT_EQ(kwatool({"download", "x.kwa", "--proxy", ":80"}).status, 2);
    EXPECT_EQ(kwatool({"download", "x.kwa", "--timeout", "0"}).status, 2);
    EXPECT_EQ(kwatool({"download"}).status, 2);
}

}  // namespace
