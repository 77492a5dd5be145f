// Feeds arbitrary bytes to the container parser, then serializes, verifies and opens the
// payload as a player for a few ticks. The container file code sees the same bytes: the
// record is written and read back, and the bytes are imported as a descriptor file, all in a
// private folder of the run's own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "downloads/container.h"
#include "downloads/container_file.h"
#include "downloads/container_play.h"
#include "downloads/digest.h"
#include "engine/core/player.h"
#include "host/headless_host.h"

namespace {

// A folder made with mkdtemp for this process; each file in it goes after use and the folder
// at exit.
const std::string& privateFolder() {
    static std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zintra-fuzz-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back(0);
        return mkdtemp(buffer.data()) ? std::string(buffer.data()) + "/" : std::string();
    }();
    static const bool cleanup = [] {
        std::atexit([] {
            if (!folder.empty()) rmdir(folder.c_str());
        });
        return true;
    }();
    (void)cleanup;
    return folder;
}

void removeFile(const std::string& path) {
    if (!path.empty()) unlink(path.c_str());
}

SaveContext savingInto(const std::string& folder) {
    SaveContext context;
    context.savePath = folder;
    context.cardDownloadFolder = folder;
    return context;
}

// Writes the record as a file and reads it back.
void writeAndRead(ContainerRecord* record) {
    const std::string& folder = privateFolder();
    if (folder.empty()) return;
    SaveContext context = savingInto(folder);
    std::string written;
    const std::string name = uniqueFileName(record, context);
    if (writeContainer(record, name.empty() ? folder + "record.kwa" : name, context, &written)) {
        RecordPtr again(readContainer(written));
        if (again) serializeContainer(again.get());
    }
    removeFile(written);
}

// Imports the raw bytes as a descriptor file.
void importAsDescriptor(const uint8_t* data, size_t size) {
    const std::string& folder = privateFolder();
    if (folder.empty()) return;
    SaveContext context = savingInto(folder);
    const std::string descriptor = folder + "descriptor.dd";
    if (FILE* f = std::fopen(descriptor.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        ImportStatus status = kImportDone;
        importStatusText(status);
        removeFile(importDescriptor(descriptor, context, &status));
        importStatusText(status);
    }
    removeFile(descriptor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(1) << 20) return 0;
    importAsDescriptor(data, size);
    RecordPtr record(parseContainer(data, size));
    if (!record) return 0;
    int32_t number;
    getNumber(record.get(), u"size", number);
    downloadState(record.get());
    serializeContainer(record.get());
    verifyReference(record.get());
    writeAndRead(record.get());

    // Opening needs a matching digest: try the record as it is, then with the digest stored,
    // so that the engine sees the payload too.
    HeadlessHost host;
    int32_t error = 0;
    SPlayer* player = openForPlay(record.get(), &host, &error);
    if (!player && computeReference(record.get()) == 1) {
        fillCredits(record.get());
        player = openForPlay(record.get(), &host, &error);
    }
    if (player) {
        // The same short runs as fuzz_player: a looping script must not eat the input's time.
        player->script.actionLimit = 20000;
        player->script.textByteLimit = uint64_t(1) << 20;
        const int32_t width = 32, height = 24, stride = width * 2;
        std::vector<uint8_t> pixels(size_t(stride * height));
        attachFrameBuffer(player, width, height, stride, 16, pixels.data());
        startPlayer(player);
        int32_t x, y, w, h;
        for (int i = 0; i < 20; ++i) {
            postEvent(player, kEventTick, 0, 1);
            takeUpdateRect(player, &x, &y, &w, &h);
        }
        destroyPlayer(player);
    }
    return 0;
}
