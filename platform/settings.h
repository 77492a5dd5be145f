// The one settings file of Zintra: an INI file read once, with a default for every key.
#pragma once

#include <string>
#include <utility>
#include <vector>

// What the program and its platform stand-ins read from the settings file. Every field
// holds its default until a file says otherwise; README.md lists the keys.
struct Settings {
    // [phone]
    std::string phoneRoot;          // stands for the phone's and the card's storage
    std::string language = "zh-en"; // what SETUP_API::getLanguage answers
    int alertStyle = 0;             // SETUP_API::getAlertStyle; 5 and 6 are silent

    // [launcher]
    std::string programId = "{6b1f2f1e-5a3c-4d7e-9c2a-0e6f1d2b7a10}";
    std::string browserId = "{2d9c0a47-8e61-4b3f-a5d2-7c1e9f04b6e3}";
    std::string urlOpener = "xdg-open";  // program handed http/https URLs; empty: none

    // [fonts]: movie font family -> fontconfig family; families not listed use `fallback`.
    std::vector<std::pair<std::string, std::string>> fontFamilies = {{"SSong", "AR PL UMing CN"}};
    std::string fontFallback = "AR PL UMing CN";

    // [sound]
    bool soundOutput = true;
    std::string soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

    // [window]
    int windowScale = 1;
    int screenWidth = 240;
    int screenHeight = 320;

    // [network]: an HTTP proxy standing for the operator's WAP gateway; empty: direct
    std::string proxyHost;
    int proxyPort = 80;

    // Every key the file held, as (section.key, value), keys in lower case, for readers of
    // keys this structure does not name.
    std::vector<std::pair<std::string, std::string>> entries;
};

// Defaults only; phoneRoot is taken from XDG_DATA_HOME (or ~/.local/share).
Settings defaultSettings();

// Reads an INI text over the defaults. A line that does not parse or a value of the wrong
// kind keeps the default and is named in `warning` (the first problem only).
Settings parseSettings(const std::string& text, std::string* warning);

// Reads a file; a missing or unreadable file gives the defaults and a warning.
Settings loadSettingsFile(const std::string& path, std::string* warning);

// $ZINTRA_SETTINGS when set, else $XDG_CONFIG_HOME/zintra/zintra.ini (or ~/.config/...).
std::string settingsFilePath();

// The settings of this process, read on first use; one warning on stderr when the file is
// missing or broken.
const Settings& appSettings();

// A raw value of a key ("section.key") the file held, or the fallback.
std::string settingValue(const Settings& settings, const std::string& key,
                         const std::string& fallback);

// The fontconfig family that stands for a movie's font family.
const std::string& fontFamilyFor(const Settings& settings, const std::string& movieFamily);
