// How kwatool reports: exit statuses and the one line on standard error for each fault.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kwatool {

enum ExitStatus : int {
    kExitOk = 0,
    kExitUnusable = 1,  // a file or movie that cannot be used, or cannot be written
    kExitUsage = 2,     // unknown option or command, missing value, conflicting options
};

// "kwatool: MESSAGE" on standard error; returns kExitUnusable.
int fail(std::string_view message);

// "kwatool: MESSAGE" on standard error, for a fault that does not stop the command.
void warn(std::string_view message);

// "kwatool COMMAND: MESSAGE (see "kwatool COMMAND --help")" on standard error; returns kExitUsage.
int usageError(std::string_view command, std::string_view message);

// Flushes standard output and reports a write error there (a full disk, a closed pipe) as
// "kwatool: standard output: REASON". Returns status unless the write failed, else kExitUnusable.
int finishOutput(int status);

// True when two paths name the same file (the same device and inode, or the same text).
bool sameFile(const std::string& a, const std::string& b);

// Usage check: false after "OUTPUT is also an input; choose another output" when output
// names input. A command never overwrites what it reads.
bool outputIsNotInput(std::string_view command, const std::string& input, const std::string& output);

}  // namespace kwatool
