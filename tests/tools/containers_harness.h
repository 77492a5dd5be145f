// Runs kwatool on files in a fresh folder and collects its exit status and output.
#pragma once

#include <dirent.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/container_builder.h"

namespace containers_harness {

using fixture::Bytes;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string shellQuoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class ToolFolder {
public:
    ToolFolder() {
        std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/kwatool-XXXXXX");
        EXPECT_TRUE(mkdtemp(pattern.data()));
        path_ = pattern;
        std::system(("mkdir -p " + shellQuoted(path_ + "/.out")).c_str());
    }
    ~ToolFolder() { std::system(("rm -rf " + shellQuoted(path_)).c_str()); }

    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes a file of the folder and returns its path.
    std::string write(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        EXPECT_TRUE(out.good()) << name;
        return *this / name;
    }
    void writeText(const std::string& name, const std::string& text) const { write(name, Bytes(text.begin(), text.end())); }
    Bytes read(const std::string& name) const {
        std::string s = slurp(*this / name);
        return Bytes(s.begin(), s.end());
    }

    // kwatool with the arguments, run inside the folder; standard input from the file named
    // input (none: /dev/null), standard output to the file named output (none: captured).
    Result run(const std::vector<std::string>& args, const std::string& input = {},
               const std::string& output = {}) const {
        std::string command = "cd " + shellQuoted(path_) + " && " + shellQuoted(KWATOOL_PATH);
        for (const std::string& a : args) command += " " + shellQuoted(a);
        command += " <" + shellQuoted(input.empty() ? "/dev/null" : input);
        command += " >" + shellQuoted(output.empty() ? ".out/stdout" : output) + " 2>.out/stderr";
        int raw = std::system(command.c_str());
        Result r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = slurp(*this / ".out/stdout");
        r.err = slurp(*this / ".out/stderr");
        return r;
    }

    // The folder's files, apart from the captured output.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(path_.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != ".." && n != ".out") names.push_back(n);
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
};

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A one-line message on stderr that starts with "kwatool: ".
inline bool isOneLineError(const std::string& err) {
    return err.rfind("kwatool: ", 0) == 0 && err.find('\n') == err.size() - 1;
}

// A usage error: one line that names the command and points to its help.
inline bool isOneLineUsageError(const std::string& err, const std::string& command) {
    return err.rfind("kwatool " + command + ": ", 0) == 0 && err.find('\n') == err.size() - 1 &&
           err.find("(see \"kwatool " + command + " --help\")") != std::string::npos;
}

// A small movie with two frames.
inline Bytes smallMovie() {
    fixture::MovieBuilder movie;
    movie.tag(fixture::kSetBackgroundColor, fixture::Writer().rgb(9, 8, 7).take()).showFrame().showFrame();
    return movie.build();
}

}  // namespace containers_harness
