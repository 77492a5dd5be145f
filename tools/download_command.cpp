// kwatool download: fills a .kwa container's payload over HTTP, resuming at its "curlen".
#include <QCoreApplication>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "downloads/container.h"
#include "downloads/digest.h"
#include "downloads/download_run.h"
#include "downloads/http_session.h"
#include "platform/settings.h"
#include "tools/commands.h"
#include "tools/messages.h"
#include "tools/options.h"

namespace kwatool {

namespace {

// Fills a container's payload over the network and turns the outcome into messages and an exit
// status. Settings start from the saved ones, are overlaid by the command line, and go with the
// container's record into one download run. The record is checked against its reference digest
// both before the run, to skip finished work, and after it, to accept the result. A run that stops
// early reports its reason and how much is held, and a later run can resume from there.
const char* statusText(int32_t status) {
    switch (status) {
    case kStatusRefusedType: return "the server refuses this file (content type application/dastrel-wfd)";
    case kStatusNotStored: return "the received data could not be stored";
    case kStatusBadResponse: return "the server's answer cannot be used";
    case kStatusNotWritten: return "the request could not be sent";
    case kStatusNoSpace: return "not enough free space for the rest of the file";
    case kStatusConnectFailed: return "the connection was refused or timed out";
    case kStatusWriteTimedOut: return "sending the request timed out";
    case kStatusConnectionLost: return "the connection closed or timed out before the file was complete";
    case kStatusHostNotFound: return "the server's host was not found";
    case kStatusRecordIncomplete: return "the record lacks kwaurl, size, curlen, apn or code";
    case kStatusNotHttp: return "the URL or the answer is not HTTP";
    default: return "the download failed";
    }
}

// The text is split at its last colon; without one, the whole text is the host and the port is 80.
// "proxy:8080" gives host "proxy" and port 8080, while ":8080" fails for want of a host. The
// settings are touched only when both parts are good.
bool parseProxy(const std::string& text, NetworkSettings& settings) {
    size_t colon = text.rfind(':');
    long port = 80;
    if (colon != std::string::npos && !parseInteger(text.substr(colon + 1), 1, 65535, port)) return false;
    std::string host = text.substr(0, colon);
    if (host.empty()) return false;
    settings.proxyHost = host;
    settings.proxyPort = int32_t(port);
    return true;
}

}  // namespace

int downloadContainer(const std::string& path, const NetworkSettings& settings) {
    RecordPtr record(readContainer(path));
    if (!record) return fail(path + ": not a .kwa container (or it cannot be read)");
    // Both tests must hold to skip the download: a record marked complete whose digest does not
    // match goes on to the run below.
    if (downloadState(record.get()) == 1 && verifyReference(record.get()) == kReferenceMatches) {
        std::fprintf(stderr, "%s: already complete\n", path.c_str());
        return kExitOk;
    }
    // QCoreApplication keeps references to argc and argv, so these locals must outlive it and are
    // declared first. Only one such object may exist at a time, so a caller must not hold its own.
    int argc = 1;
    char name[] = "kwatool";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const bool terminal = isatty(STDERR_FILENO);
    auto progress = [&](long held, long total) {
        // The carriage return redraws a single line, which suits only a terminal. A total of 0 is
        // skipped, as it would be a division by zero; 1500000 of 6000000 bytes shows 25%.
        if (terminal && total > 0)
            std::fprintf(stderr, "\r%s: %ld of %ld bytes (%ld%%)", path.c_str(), held, total,
                         long(held * 100LL / total));
    };
    DownloadOutcome outcome = runDownload(record.get(), path, settings, progress);
    // Ends the redrawn progress line, so that the next message starts on a line of its own.
    if (terminal) std::fprintf(stderr, "\n");
    // A failed save comes before the status, so it is reported even when the transfer itself
    // finished.
    if (!outcome.saved) return fail(outcome.saveError);
    if (outcome.status != kStatusFinished) {
        int32_t curlen = 0, size = 0;
        getNumber(record.get(), u"curlen", curlen);
        getNumber(record.get(), u"size", size);
        return fail(path + ": " + statusText(outcome.status) + " (status " + std::to_string(outcome.status) +
                    "; " + std::to_string(curlen) + " of " + std::to_string(size) +
                    " bytes kept, run again to resume)");
    }
    // A finished transfer alone is not success: the payload must also match the reference.
    if (verifyReference(record.get()) != kReferenceMatches) return fail(path + ": the digest does not match");
    std::printf("%s: complete\n", path.c_str());
    return finishOutput(kExitOk);
}

// Whatever settings held is replaced by the saved values first, and the options then override
// single fields. After a false return it may be partly changed, for instance with the proxy set
// but the timeout refused.
bool networkOptions(std::string_view command, const ParsedArguments& args, NetworkSettings& settings) {
    settings = networkSettingsFrom(appSettings());
    if (const std::string* proxy = args.value("proxy"); proxy && !parseProxy(*proxy, settings)) {
        usageError(command, "--proxy wants HOST:PORT, not \"" + *proxy + "\"");
        return false;
    }
    // 0 stands for no option, since the accepted range starts at 1. A value of 30 sets connecting,
    // reading and writing to 30000 ms each.
    long seconds = 0;
    if (!numberOption(command, args, "timeout", 1, 3600, seconds)) return false;
    if (seconds > 0) settings.connectMs = settings.readMs = settings.writeMs = int32_t(seconds * 1000);
    return true;
}

int downloadCommand(int argc, char** argv) {
    static const OptionDefinition kOptions[] = {{"proxy", 0, "HOST:PORT"}, {"timeout", 0, "SECONDS"}};
    ParsedArguments args;
    if (!parseArguments("download", argc, argv, kOptions, args) ||
        !operandCount("download", args, 1, 1, "FILE.kwa"))
        return kExitUsage;
    NetworkSettings settings;
    if (!networkOptions("download", args, settings)) return kExitUsage;
    return downloadContainer(args.operands[0], settings);
}

}  // namespace kwatool
