// Container files on disk: naming, writing through a temporary file, importing descriptors.
#include "downloads/container_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>

#include "downloads/safe_file.h"
#include "downloads/text_codec.h"

namespace {

// Room left in a 255-byte file name for "(n)" and ".kwa".
constexpr size_t kMaxTitleBytes = 240;
// The longest name stays inside 255 bytes: 240 for the title, 8 for "(100000)" and 4 for ".kwa"
// make 252.
constexpr int kMaxNumberedNames = 100000;

// bytes is sized from fstat and then shrunk to what fread delivered, so a file that got shorter in
// between gives fewer bytes, not zero padding. size keeps the fstat figure and may differ from
// bytes.size().
bool readFile(const std::string& path, std::vector<uint8_t>& bytes, int64_t& size) {
    FILE* f = openRegularFile(path);
    if (!f) return false;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
        return false;
    }
    size = st.st_size;
    try {
        bytes.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        return false;
    }
    size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
    // The error flag belongs to the stream, so it has to be read before fclose.
    bool failed = std::ferror(f);
    std::fclose(f);
    bytes.resize(got);
    return !failed;
}

// An empty folder stays empty, which makes names relative to the current directory. writeContainer
// also uses this to compare two folders whether or not they end in a slash.
std::string folderPrefix(const std::string& folder) {
    if (folder.empty() || folder.back() == '/') return folder;
    return folder + "/";
}

}  // namespace

// An empty title gives an empty name, which uniqueFileName treats as a failure. The title "a/b"
// becomes "a_b".
std::string fileNameForTitle(std::u16string_view title) {
    std::u16string safe(title);
    for (char16_t& c : safe)
        if (c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F) c = u'_';
    if (safe == u".") safe = u"_";
    if (safe == u"..") safe = u"__";
    std::string name = encodeUtf8(safe);
    // name[cut] is the first byte dropped. If a three-byte character fills bytes 239 to 241,
    // name[240] is a continuation byte, so cut moves back to 239 and the whole character goes.
    if (name.size() > kMaxTitleBytes) {
        size_t cut = kMaxTitleBytes;
        while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        name.resize(cut);
    }
    return name;
}

std::string uniqueFileName(const ContainerRecord* record, const SaveContext& context) {
    const std::u16string* title;
    if (getText(record, u"title", title) != 1) return {};
    std::string component = fileNameForTitle(*title);
    if (component.empty()) return {};
    std::string stem = folderPrefix(context.savePath) + component;
    std::string name = stem + ".kwa";
    // For the title "Game" the names tried are Game.kwa, Game(1).kwa, Game(2).kwa and so on. The
    // limit ends the search with an empty name.
    for (int n = 1; pathExists(name); ++n) {
        if (n > kMaxNumberedNames) return {};
        name = stem + "(" + std::to_string(n) + ").kwa";
    }
    return name;
}

int writeContainer(ContainerRecord* record, const std::string& path, const SaveContext& context,
                   std::string* writtenPath) {
    // This has to come first: it fills record->image, the bytes written below. Both -1 and 0 count
    // as failure.
    if (serializeContainer(record) <= 0) return 0;
    std::string target = path;
    // With the card out, an existing file is not replaced. The container gets a fresh name under
    // savePath, so callers that need the real location must take it from writtenPath.
    if (context.cardRemoved && pathExists(target)) {
        target = uniqueFileName(record, context);
        if (target.empty()) return 0;
    }
    // A retry writes the same image to the same target. The loop goes round again only when the
    // user picks the first button, and an unset askUser means one attempt.
    for (;;) {
        if (writeFileSafely(target, record->image.data(), record->image.size())) {
            if (writtenPath) *writtenPath = target;
            return 1;
        }
        bool onCard = folderPrefix(context.savePath) == folderPrefix(context.cardDownloadFolder);
        if (onCard && context.cardRemoved && context.askUser &&
            context.askUser("SD is pulled out, please cut in it again!", "Try Again", "Cancel") == 0)
            continue;
        return 0;
    }
}

const char* importStatusText(ImportStatus status) {
    switch (status) {
    case kImportDone: return "imported";
    case kImportUnreadable: return "cannot be read";
    case kImportNoSpace: return "not enough free space";
    case kImportNotDescriptor: return "not a download descriptor (no animation element)";
    case kImportNoTitle: return "the descriptor has no title to name the file";
    case kImportWriteFailed: return "the container could not be written";
    }
    return "failed";
}

ContainerRecord* readDescriptor(const std::string& path, SaveContext& context, ImportStatus* status) {
    ImportStatus ignored;
    if (!status) status = &ignored;
    std::vector<uint8_t> bytes;
    int64_t size = 0;
    // This first open learns the type and size, so the space check can refuse the file before its
    // contents are loaded. readFile opens it again.
    FILE* probe = path.empty() ? nullptr : openRegularFile(path);
    if (!probe) {
        *status = kImportUnreadable;
        return nullptr;
    }
    struct stat st;
    bool regular = fstat(fileno(probe), &st) == 0 && S_ISREG(st.st_mode);
    std::fclose(probe);
    if (!regular) {
        *status = kImportUnreadable;
        return nullptr;
    }
    context.storageIsCard = 0;
    // Only -1 refuses; other answers let the import go on.
    if (context.checkSpace && context.checkSpace(st.st_size) == -1) {
        *status = kImportNoSpace;
        return nullptr;
    }
    if (!readFile(path, bytes, size)) {
        *status = kImportUnreadable;
        return nullptr;
    }
    RecordPtr record(newRecord());
    if (!record || loadDescriptorText(record.get(), bytes.data(), bytes.size()) != 1) {
        *status = kImportNotDescriptor;
        return nullptr;
    }
    *status = kImportDone;
    // Ownership passes to the caller here. On the earlier returns RecordPtr releases the record.
    return record.release();
}

std::string importDescriptor(const std::string& path, SaveContext& context, ImportStatus* status) {
    ImportStatus ignored;
    if (!status) status = &ignored;
    RecordPtr record(readDescriptor(path, context, status));
    if (!record) return {};
    std::string name = uniqueFileName(record.get(), context);
    if (name.empty()) {
        *status = kImportNoTitle;
        return {};
    }
    // The write goes through a temporary file, so a failure leaves no file of that name behind.
    std::string written;
    // written receives the name really used, which can differ from name when the card is out.
    if (writeContainer(record.get(), name, context, &written) != 1) {
        *status = kImportWriteFailed;
        return {};
    }
    *status = kImportDone;
    return written;
}
