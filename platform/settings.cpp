// Reading the settings file: INI sections and keys over a full set of defaults.
#include "platform/settings.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Builds a Settings value in layers: built-in defaults, then a storage path from the environment,
// then the keys of the file. parseSettings tracks the current section and hands each pair to
// applyKey, which sets the matching field or refuses the value; accepted pairs also go to entries,
// where settingValue finds them. A bad line is skipped and reading goes on. appSettings runs the
// whole chain on first use and hands out the same constant object from then on.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return v && *v ? std::string(v) : fallback;
}

std::string homeFolder() { return envOr("HOME", "/tmp"); }

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool parseInt(const std::string& text, int low, int high, int* out) {
    // strtol would read an empty text as 0 without reporting an error.
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // errno catches numbers too large for a long, and *end catches trailing text such as "80x". On
    // failure out is untouched, which is how the default survives.
    if (errno || *end || v < low || v > high) return false;
    *out = int(v);
    return true;
}

bool parseBool(const std::string& text, bool* out) {
    std::string t = lower(text);
    // The comma stores the parsed value first and then returns true, meaning that the word was
    // recognized; the "off" line below works the same way.
    if (t == "on" || t == "true" || t == "yes" || t == "1") return *out = true, true;
    if (t == "off" || t == "false" || t == "no" || t == "0") return *out = false, true;
    return false;
}

void note(std::string* warning, int line, const std::string& what) {
    // Text already in the warning blocks a new note, so callers pass an empty string to learn of
    // the first problem.
    if (warning && warning->empty()) *warning = "line " + std::to_string(line) + ": " + what;
}

// Applies one key; false when the value does not fit the key.
bool applyKey(Settings& s, const std::string& section, const std::string& key,
              const std::string& value) {
    const std::string name = section + "." + key;
    if (section == "fonts") {
        if (value.empty()) return false;
        if (key == "fallback") {
            s.fontFallback = value;
            return true;
        }
        // The key arrives in lower case, so the listed name is lowered to compare. "ssong = X"
        // thus replaces the target of the default SSong entry instead of adding a second one
        // behind it.
        for (auto& [family, target] : s.fontFamilies)
            if (lower(family) == key) return target = value, true;
        s.fontFamilies.emplace_back(key, value);
        return true;
    }
    // The assignment runs only when the value is not empty; an empty one gives false and leaves
    // the default.
    if (name == "phone.root") return !value.empty() && (s.phoneRoot = value, true);
    if (name == "phone.language") return !value.empty() && (s.language = value, true);
    if (name == "phone.alert_style") return parseInt(value, 0, 1000, &s.alertStyle);
    // The launcher keys accept an empty value, unlike the root and the language above.
    if (name == "launcher.program_id") return (s.programId = value, true);
    if (name == "launcher.browser_id") return (s.browserId = value, true);
    if (name == "launcher.url_opener") return (s.urlOpener = value, true);
    if (name == "sound.output") return parseBool(value, &s.soundOutput);
    if (name == "sound.soundfont") return (s.soundFont = value, true);
    if (name == "window.scale") return parseInt(value, 1, 8, &s.windowScale);
    if (name == "window.width") return parseInt(value, 16, 4096, &s.screenWidth);
    if (name == "window.height") return parseInt(value, 16, 4096, &s.screenHeight);
    if (name == "network.proxy_host") return (s.proxyHost = value, true);
    if (name == "network.proxy_port") return parseInt(value, 1, 65535, &s.proxyPort);
    return true;  // a key for another reader: kept in entries
}

}  // namespace

Settings defaultSettings() {
    Settings s;
    // With XDG_DATA_HOME=/data this is /data/zintra/phone; with neither that nor HOME set it is
    // /tmp/.local/share/zintra/phone.
    s.phoneRoot = envOr("XDG_DATA_HOME", homeFolder() + "/.local/share") + "/zintra/phone";
    return s;
}

Settings parseSettings(const std::string& text, std::string* warning) {
    Settings s = defaultSettings();
    std::istringstream in(text);
    std::string raw, section;
    int lineNumber = 0;
    while (std::getline(in, raw)) {
        ++lineNumber;
        // Trimming also removes the carriage return of files with Windows line ends.
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') {
                note(warning, lineNumber, "a section name without ']'");
                // Without this, the keys below the broken header would be applied to the section
                // before it.
                section.clear();
                continue;
            }
            section = lower(trim(line.substr(1, line.size() - 2)));
            continue;
        }
        // Only the first '=' splits the line, so a value may contain more of them. A '#' or ';'
        // after the start of a line is part of the value too.
        size_t eq = line.find('=');
        if (eq == std::string::npos || section.empty()) {
            note(warning, lineNumber, "not a 'key = value' line inside a section");
            continue;
        }
        std::string key = lower(trim(line.substr(0, eq)));
        std::string value = trim(line.substr(eq + 1));
        if (key.empty()) {
            note(warning, lineNumber, "a value without a key");
            continue;
        }
        if (!applyKey(s, section, key, value)) {
            note(warning, lineNumber, "bad value for " + section + "." + key + ", default kept");
            continue;
        }
        // Reached only by accepted pairs. A repeated key is appended again, and the order of the
        // file is kept.
        s.entries.emplace_back(section + "." + key, value);
    }
    return s;
}

Settings loadSettingsFile(const std::string& path, std::string* warning) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (warning) *warning = "no settings file " + path + ", defaults used";
        return defaultSettings();
    }
    std::ostringstream text;
    text << file.rdbuf();
    // A fresh string, so that text already in the caller's warning cannot hide a problem found
    // here.
    std::string problem;
    Settings s = parseSettings(text.str(), &problem);
    if (warning && !problem.empty()) *warning = path + ": " + problem;
    return s;
}

std::string settingsFilePath() {
    const char* explicitPath = std::getenv("ZINTRA_SETTINGS");
    if (explicitPath && *explicitPath) return explicitPath;
    return envOr("XDG_CONFIG_HOME", homeFolder() + "/.config") + "/zintra/zintra.ini";
}

const Settings& appSettings() {
    // The initializer of a local static runs once, even when threads make the first call together;
    // later changes to the file or the environment have no effect.
    static const Settings settings = [] {
        std::string warning;
        Settings s = loadSettingsFile(settingsFilePath(), &warning);
        if (!warning.empty()) std::fprintf(stderr, "zintra: settings: %s\n", warning.c_str());
        return s;
    }();
    return settings;
}

std::string settingValue(const Settings& settings, const std::string& key,
                         const std::string& fallback) {
    const std::string wanted = lower(key);
    // Searched from the end so that the last of several equal keys wins, as it does for the
    // fields, which each later line overwrites.
    for (auto it = settings.entries.rbegin(); it != settings.entries.rend(); ++it)
        if (it->first == wanted) return it->second;
    return fallback;
}

// The result refers into settings, so it is valid only while that object lives and its font fields
// are unchanged.
const std::string& fontFamilyFor(const Settings& settings, const std::string& movieFamily) {
    const std::string wanted = lower(movieFamily);
    for (const auto& [family, target] : settings.fontFamilies)
        if (lower(family) == wanted) return target;
    return settings.fontFallback;
}
