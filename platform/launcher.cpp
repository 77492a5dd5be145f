// The launcher stand-in: URLs go to a desktop opener started without a shell.
#include "platform/launcher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <thread>

#include "platform/settings.h"

extern char** environ;

bool isBrowserUrl(const std::string& url) {
    std::string scheme;
    for (char c : url.substr(0, 8)) scheme += char(std::tolower(static_cast<unsigned char>(c)));
    const bool web = scheme.rfind("http://", 0) == 0 || scheme.rfind("https://", 0) == 0;
    if (!web || url.size() > 4096) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

bool AM_LauncherInterface::autoOpenWithAnotherApp(const std::string& appId, const std::string& url,
                                                  int flags, pid_t* child) {
    (void)appId, (void)flags;  // one browser on this desktop: the opener decides
    // The phone's browser re-checks for updates when this marker is gone.
    unlink((settings_.phoneRoot + "/tmp/.javacheckupdate.dat").c_str());
    if (settings_.urlOpener.empty() || !isBrowserUrl(url)) return false;
    std::string program = settings_.urlOpener;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    if (child) {
        *child = pid;
    } else {
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
    }
    return true;
}

namespace SETUP_API {
std::string getLanguage(const Settings& settings) { return settings.language; }
int getAlertStyle(const Settings& settings) { return settings.alertStyle; }
}  // namespace SETUP_API
