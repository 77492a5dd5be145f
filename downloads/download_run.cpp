// Running a download to its end with the container file kept up to date on disk.
#include "downloads/download_run.h"

#include <QEventLoop>

#include "downloads/container.h"
#include "downloads/container_file.h"
#include "downloads/mt_downloads.h"
#include "platform/settings.h"

NetworkSettings networkSettingsFrom(const Settings& settings) {
    NetworkSettings n;
    n.proxyHost = settings.proxyHost;
    n.proxyPort = settings.proxyPort;
    return n;
}

namespace {

// The slash is kept: "a/b.kwa" gives "a/", while a bare file name gives ".".
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

}  // namespace

DownloadOutcome runDownload(ContainerRecord* record, const std::string& path,
                            const NetworkSettings& settings,
                            const std::function<void(long held, long total)>& progress) {
    DownloadOutcome outcome;
    SaveContext context;
    // Only the first failed save is recorded, and a later success does not set saved back to true.
    // A failed save does not stop the download.
    auto save = [&] {
        if (writeContainer(record, path, context) != 1 && outcome.saved) {
            outcome.saved = false;
            outcome.saveError = path + ": the container could not be written";
        }
    };
    MTDownloads link(settings, folderOf(path));
    QEventLoop loop;
    bool ended = false;
    // back may arrive while startLink is still running. quit() does nothing to a loop that has not
    // started, so ended is what keeps exec() from waiting for a signal already gone.
    QObject::connect(&link, &MTDownloads::back, [&](int, int status) {
        outcome.status = status;
        ended = true;
        loop.quit();
    });
    QObject::connect(&link, &MTDownloads::flushed, save);
    if (progress) QObject::connect(&link, &MTDownloads::progress, progress);
    // The handlers are connected before this call so that no early signal is missed. A refused
    // start returns without saving the file.
    if (link.startLink(record) != 0) {
        outcome.status = kStatusFailed;
        return outcome;
    }
    if (!ended) loop.exec();
    // Whatever arrived is kept, so the next download resumes after it.
    save();
    return outcome;
}
