// Instruction counts of named pieces of work, taken by running this same program again under
// callgrind: the child zeroes the counters before each piece and dumps them after it, and the
// parent reads each dump's total. Counts do not change with the machine's other load, so two
// sides can be compared on a busy machine where wall times wander.
#pragma once

#include <valgrind/callgrind.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <map>
#include <string>
#include <unistd.h>

namespace bench {

// The flag that makes the program the counted child.
inline constexpr const char* kCountFlag = "--count-instructions";

inline bool isCountingChild(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], kCountFlag) == 0) return true;
    return false;
}

// In the child: counts one piece of work under its name. Outside callgrind the requests do
// nothing.
template <typename Work>
void countPiece(const std::string& name, Work&& work) {
    work();  // once first: pools, caches and lazy set-up are not the piece's cost
    CALLGRIND_ZERO_STATS;
    work();
    CALLGRIND_DUMP_STATS_AT(name.c_str());
}

// In the parent: runs this program as the counted child and returns the instructions of each
// piece by name; empty when valgrind is missing or the child failed.
inline std::map<std::string, uint64_t> countInstructions() {
    std::map<std::string, uint64_t> counts;
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return counts;
    self[n] = 0;
    char dir[] = "/tmp/zintra-counts-XXXXXX";
    if (!mkdtemp(dir)) return counts;
    std::string command = std::string("valgrind --tool=callgrind --dump-instr=no --callgrind-out-file=") +
                          dir + "/out '" + self + "' " + kCountFlag + " >" + dir + "/log 2>&1";
    std::fprintf(stderr, "counting instructions under callgrind (slow)...\n");
    int status = std::system(command.c_str());
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d)) {
            std::string path = std::string(dir) + "/" + e->d_name;
            if (e->d_name[0] == '.') continue;
            FILE* f = std::fopen(path.c_str(), "r");
            if (f) {
                char line[1024];
                std::string name;
                // "summary" is every instruction between the zeroing and the dump, on every
                // thread; "totals" sums the cost lines written, which leaves out work that other
                // threads (Qt's painter hands fills to a thread pool) did meanwhile.
                uint64_t summary = 0, totals = 0;
                bool haveSummary = false, haveTotals = false;
                const char* trigger = "desc: Trigger: Client Request: ";
                while (std::fgets(line, sizeof line, f)) {
                    if (std::strncmp(line, trigger, std::strlen(trigger)) == 0) {
                        name = line + std::strlen(trigger);
                        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
                    } else if (std::strncmp(line, "summary:", 8) == 0) {
                        summary = std::strtoull(line + 8, nullptr, 10);
                        haveSummary = true;
                    } else if (std::strncmp(line, "totals:", 7) == 0) {
                        totals = std::strtoull(line + 7, nullptr, 10);
                        haveTotals = true;
                    }
                }
                std::fclose(f);
                if (!name.empty() && (haveSummary || haveTotals)) counts[name] = haveSummary ? summary : totals;
            }
            std::remove(path.c_str());
        }
        closedir(d);
    }
    rmdir(dir);
    if (status != 0 && counts.empty()) std::fprintf(stderr, "callgrind did not run (is valgrind installed?)\n");
    return counts;
}

}  // namespace bench
