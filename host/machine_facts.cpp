// Phone facts from the machine: /sys power supplies, the local clock and the settings.
#include "host/machine_facts.h"

#include <dirent.h>
#include <sys/sysinfo.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "platform/settings.h"

namespace {

// Answers an empty string when the file is missing or empty, so callers treat an unreadable
// attribute as one that matches nothing. The cut at 64 characters bounds what is kept of a long
// line.
std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    return line.substr(0, 64);
}

// The copy includes the closing NUL and comes from hostAlloc, so it pairs with hostFree, not with
// free or delete. Null when the allocation fails.
char* hostText(const std::string& s) {
    char* copy = static_cast<char*>(hostAlloc(s.size() + 1));
    if (copy) std::memcpy(copy, s.c_str(), s.size() + 1);
    return copy;
}

}  // namespace

BatteryFacts readBattery(const std::string& folder) {
    BatteryFacts facts;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return facts;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string supply = folder + "/" + entry->d_name;
        const std::string type = firstLine(supply + "/type");
        // Only the first battery with a readable capacity counts. Once present is set, later
        // batteries fall through to the supply test, which their type fails.
        if (type == "Battery" && !facts.present) {
            const std::string capacity = firstLine(supply + "/capacity");
            char* end = nullptr;
            long v = std::strtol(capacity.c_str(), &end, 10);
            // The whole line must be a number: "87" passes, while "87%" or an empty line skips
            // this supply and leaves present false, so that a later battery can still answer.
            if (capacity.empty() || *end) continue;
            facts.present = true;
            // Clamped to the range the header promises: 104 becomes 100 and -3 becomes 0.
            facts.level = int32_t(v < 0 ? 0 : v > 100 ? 100 : v);
        } else if ((type == "Mains" || type == "USB") && firstLine(supply + "/online") == "1") {
            facts.onMains = true;
        }
    }
    closedir(dir);
    return facts;
}

void localDateTime(HostDateTime& record) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    record.year = local.tm_year + 1900;
    record.month = local.tm_mon + 1;
    // tm_wday counts from Sunday as 0; the record runs from Monday as 1 to Sunday as 7.
    record.dayOfWeek = local.tm_wday == 0 ? 7 : local.tm_wday;
    record.day = local.tm_mday;
    record.hour = local.tm_hour;
    record.minute = local.tm_min;
    record.second = local.tm_sec;
}

namespace {

int32_t memoryBytes(bool free) {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return 0;
    // sysinfo counts in units of mem_unit bytes. Widening before the multiplication keeps the
    // product from overflowing where unsigned long has 32 bits.
    unsigned long long bytes = (unsigned long long)(free ? info.freeram : info.totalram) * info.mem_unit;
    // Saturates instead of wrapping negative: 4 GiB is reported as 2147483647.
    return bytes > 0x7FFFFFFFull ? 0x7FFFFFFF : int32_t(bytes);
}

}  // namespace

int32_t machineSystemInfo(int32_t selector, SystemInfoRecord& record, const Settings& settings,
                          const BatteryFacts& battery, int32_t volumeLevel) {
    int32_t index = 0;
    bool isText = false;
    // An unknown selector also answers 1, with the record untouched.
    if (!systemInfoSlot(selector, index, isText)) return 1;
    if (isText) {
        // A text already in the record is kept; overwriting it would lose the pointer to its
        // buffer.
        if (selector == 10 && !record.texts[index]) record.texts[index] = hostText(settings.language);
        return 1;
    }
    int32_t& item = record.numbers[index];
    switch (selector) {
    case 1: item = memoryBytes(true); break;
    case 2: item = memoryBytes(false); break;
    // A negative volumeLevel means that no level was given, so the item keeps the caller's value.
    // 10 is the top of the level's range.
    case 3: if (volumeLevel >= 0) item = 10; break;
    case 4: if (volumeLevel >= 0) item = volumeLevel; break;
    case 5: if (battery.present) item = 100; break;
    case 6: if (battery.present) item = battery.level; break;
    case 7: if (battery.present) item = battery.onMains ? 1 : 0; break;
    case 14: item = settings.screenWidth; break;
    case 15: item = settings.screenHeight; break;
    default: break;
    }
    return 1;
}
