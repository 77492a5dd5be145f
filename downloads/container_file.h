// Container files on disk: naming, writing, and importing a download descriptor.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "downloads/container.h"

// What writing and importing need from the shell: where new files go, which storage is in
// use, whether the memory card was pulled out, and the two questions they may ask.
struct SaveContext {
    std::string savePath = "/nuvlocal/download/mytrove/MyFlash/";
    std::string cardDownloadFolder = "/mmc/mmca1/Zintra/";
    int storageIsCard = 0;
    bool cardRemoved = false;
    // 0 when needed bytes may be stored, -1 otherwise; unset: everything fits.
    std::function<int(int64_t needed)> checkSpace;
    // Index of the button pressed (0 the first); unset: the second button.
    std::function<int(std::string_view text, std::string_view first, std::string_view second)> askUser;
};

// The title as one file-name component: separators and control characters become "_",
// "." and ".." become "_" and "__", and the result is cut to fit a file name.
std::string fileNameForTitle(std::u16string_view title);

// savePath + title + ".kwa", or with "(n)" before ".kwa" for the first n = 1, 2, ... that
// names no file; empty without a "title".
std::string uniqueFileName(const ContainerRecord* record, const SaveContext& context);

// Writes the container to path through a temporary file in the same folder. 1 when written
// (writtenPath, when given, receives the name used), 0 otherwise; the file already at path is
// never damaged.
int writeContainer(ContainerRecord* record, const std::string& path, const SaveContext& context,
                   std::string* writtenPath = nullptr);

enum ImportStatus : int {
    kImportDone = 0,
    kImportUnreadable,     // missing, not a regular file, or a read failed
    kImportNoSpace,        // the space check refused it
    kImportNotDescriptor,  // no "animation" element
    kImportNoTitle,        // no usable file name
    kImportWriteFailed,
};
const char* importStatusText(ImportStatus status);

// Reads a descriptor file into a new record with an empty payload and "curlen" 0; null with
// the reason in status.
ContainerRecord* readDescriptor(const std::string& path, SaveContext& context, ImportStatus* status);

// The path of the new container file made from the descriptor at path, or empty (the
// reason in status). The descriptor is left in place.
std::string importDescriptor(const std::string& path, SaveContext& context,
                             ImportStatus* status = nullptr);
