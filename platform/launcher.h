// Stand-ins for the phone's launcher and set-up services, answered from the settings file.
#pragma once

#include <string>
#include <sys/types.h>

struct Settings;

class AM_LauncherInterface {
public:
    explicit AM_LauncherInterface(const Settings& settings) : settings_(settings) {}

    // Hands an http: or https: URL to the settings' URL opener (no shell; the URL is one
    // argument). Any other URL, an empty opener or a failed start answer false. The phone's
    // update marker under the phone root is removed first. child, when given, receives the
    // opener's process id for the caller to reap; otherwise it is reaped in the background.
    bool autoOpenWithAnotherApp(const std::string& appId, const std::string& url, int flags,
                                pid_t* child = nullptr);

private:
    const Settings& settings_;
};

// True for http:// and https:// URLs (any letter case) without spaces or control bytes.
bool isBrowserUrl(const std::string& url);

namespace SETUP_API {
std::string getLanguage(const Settings& settings);
int getAlertStyle(const Settings& settings);
}  // namespace SETUP_API
