// kwatool's reports on standard error and its exit statuses.
#include "tools/messages.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kwatool {

namespace {

// Writes kwatool's one-line reports to standard error and gives commands their exit statuses. The
// reporting functions share one printer, which bounds its text by length because a string_view
// need not end in a null. finishOutput belongs after a command's last write, since buffered output
// can still fail when it is flushed.
void printLine(std::string_view prefix, std::string_view message) {
    std::fprintf(stderr, "%.*s: %.*s\n", int(prefix.size()), prefix.data(), int(message.size()),
                 message.data());
}

}  // namespace

int fail(std::string_view message) {
    printLine("kwatool", message);
    return kExitUnusable;
}

void warn(std::string_view message) { printLine("kwatool", message); }

int usageError(std::string_view command, std::string_view message) {
    std::string text(message);
    std::string prefix = "kwatool";
    if (!command.empty()) prefix += " " + std::string(command);
    text += " (see \"" + prefix + " --help\")";
    printLine(prefix, text);
    return kExitUsage;
}

int finishOutput(int status) {
    // An earlier failed write may leave only the stream's error flag set; fflush can then succeed
    // with errno still 0, and the report says "write error".
    errno = 0;
    bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
    if (!failed) return status;
    int reason = errno;
    fail(std::string("standard output: ") + (reason ? std::strerror(reason) : "write error"));
    return kExitUnusable;
}

bool sameFile(const std::string& a, const std::string& b) {
    // "-" for both means standard input and standard output, which do not clash.
    if (a == b) return a != "-";
    struct stat sa, sb;
    // A path that stat cannot examine, such as an output not created yet, counts as a different
    // file.
    if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool outputIsNotInput(std::string_view command, const std::string& input, const std::string& output) {
    if (!sameFile(input, output)) return true;
    usageError(command, output + " is also the input; choose another output");
    return false;
}

}  // namespace kwatool
