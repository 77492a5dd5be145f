// One download of a container file from start to end, saving the file after every flush.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "downloads/kwa_socket.h"

struct ContainerRecord;
struct Settings;

// The gateway and guards from the settings file.
NetworkSettings networkSettingsFrom(const Settings& settings);

struct DownloadOutcome {
    int32_t status = 0;  // the session's last status code: 260 finished
    bool saved = true;   // every save of the container succeeded
    std::string saveError;
};

// Resumes record's payload from its "curlen" and writes the container to path (atomically)
// after each flush and at the end. Runs an event loop: a QCoreApplication must exist.
DownloadOutcome runDownload(ContainerRecord* record, const std::string& path,
                            const NetworkSettings& settings,
                            const std::function<void(long held, long total)>& progress);
