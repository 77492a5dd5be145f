// The settings file: defaults, keys read over them, and broken files.
#include "platform/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Checks how settings are built: parseSettings starts from the defaults, lays the keys of the text
// over them and reports trouble through an optional warning string. The tests read single fields,
// font families with their fallback, and keys without a field of their own. Two tests change
// environment variables to see which paths result, so they affect state shared by the whole
// process.
TEST(Settings, AnEmptyTextGivesEveryDefaultAndNoWarning) {
    std::string warning;
    Settings s = parseSettings("", &warning);
    EXPECT_TRUE(warning.empty());
    EXPECT_EQ(s.language, "zh-en");
    EXPECT_EQ(s.alertStyle, 0);
    EXPECT_EQ(s.urlOpener, "xdg-open");
    EXPECT_EQ(fontFamilyFor(s, "SSong"), "AR PL UMing CN");
    EXPECT_EQ(fontFamilyFor(s, "Anything"), "AR PL UMing CN");
    EXPECT_TRUE(s.soundOutput);
    EXPECT_EQ(s.proxyPort, 80);
    EXPECT_NE(s.phoneRoot.find("/zintra/phone"), std::string::npos);
}

TEST(Settings, PhoneRootDefaultsUnderXdgDataHome) {
    const char* old = std::getenv("XDG_DATA_HOME");
    // The value is copied before setenv runs, because the pointer from getenv may not stay valid
    // once the variable is changed.
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", "/data/here", 1);
    EXPECT_EQ(defaultSettings().phoneRoot, "/data/here/zintra/phone");
    // A variable that was not set before is removed again, since setting it to an empty text would
    // be a different state.
    if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

TEST(Settings, KeysAreReadOverTheDefaultsInAnyCase) {
    std::string warning;
    Settings s = parseSettings(
        "# comment\n[Phone]\nroot = /srv/phone\nLanguage = zh-hk\nalert_style = 5\n"
        "[launcher]\nurl_opener =\nbrowser_id = {b}\n"
        "[fonts]\nSSong = Noto Serif CJK SC\nHei = WenQuanYi\nfallback = DejaVu Sans\n"
        "[sound]\noutput = off\nsoundfont = /x.sf2\n"
        "[window]\nscale = 2\nwidth = 176\nheight = 220\n"
        "[network]\nproxy_host = 127.0.0.1\nproxy_port = 8080\n"
        "[downloads]\nretries = 3\n",
        &warning);
    EXPECT_TRUE(warning.empty()) << warning;
    EXPECT_EQ(s.phoneRoot, "/srv/phone");
    EXPECT_EQ(s.language, "zh-hk");
    EXPECT_EQ(s.alertStyle, 5);
    // A key with nothing after the equals sign replaces the default xdg-open with an empty text;
    // it does not count as missing.
    EXPECT_EQ(s.urlOpener, "");
    EXPECT_EQ(s.browserId, "{b}");
    EXPECT_EQ(fontFamilyFor(s, "ssong"), "Noto Serif CJK SC");
    // Font names are matched without regard to case, so HEI finds the entry written as Hei, while
    // a name without an entry gets the fallback family.
    EXPECT_EQ(fontFamilyFor(s, "HEI"), "WenQuanYi");
    EXPECT_EQ(fontFamilyFor(s, "Other"), "DejaVu Sans");
    EXPECT_FALSE(s.soundOutput);
    EXPECT_EQ(s.soundFont, "/x.sf2");
    EXPECT_EQ(s.windowScale, 2);
    EXPECT_EQ(s.screenWidth, 176);
    EXPECT_EQ(s.screenHeight, 220);
    EXPECT_EQ(s.proxyHost, "127.0.0.1");
    EXPECT_EQ(s.proxyPort, 8080);
    // A key that the parser has no field for is still kept under "section.key" without a warning;
    // the last argument is returned only when the key is absent.
    EXPECT_EQ(settingValue(s, "downloads.retries", "1"), "3");
    EXPECT_EQ(settingValue(s, "downloads.missing", "1"), "1");
}

TEST(Settings, BrokenLinesKeepTheDefaultsAndWarnOnce) {
    struct Case {
        const char* text;
        const char* where;
    } cases[] = {
        {"[phone\nlanguage = x\n", "line 1"},
        {"language = x\n", "line 1"},
        {"[window]\nscale = many\n", "line 2"},
        {"[window]\nscale = 99999999999999999999\n", "line 2"},
        {"[network]\nproxy_port = 0\n", "line 2"},
        {"[sound]\noutput = maybe\n", "line 2"},
        {"[phone]\n= value\nnothing here\n", "line 2"},
        {"\x01\xff\xfe garbage\n[", "line 1"},
    };
    for (const Case& c : cases) {
        std::string warning;
        Settings s = parseSettings(c.text, &warning);
        EXPECT_EQ(warning.rfind(c.where, 0), 0u) << c.text << " -> " << warning;
        EXPECT_EQ(s.language, "zh-en") << c.text;
        // A number too large for the field is treated like a word: the default stays, rather than
        // a clamped or wrapped value.
        EXPECT_EQ(s.windowScale, 1) << c.text;
        EXPECT_EQ(s.proxyPort, 80) << c.text;
        EXPECT_TRUE(s.soundOutput) << c.text;
    }
}

TEST(Settings, AMissingFileGivesTheDefaultsAndAWarning) {
    std::string warning;
    Settings s = loadSettingsFile("/nonexistent/zintra.ini", &warning);
    // The warning has to contain the path, so that a reader can tell which file was looked for.
    EXPECT_NE(warning.find("/nonexistent/zintra.ini"), std::string::npos);
    EXPECT_EQ(s.language, "zh-en");
}

TEST(Settings, TheFilePathFollowsTheEnvironment) {
    const char* old = std::getenv("ZINTRA_SETTINGS");
    std::string saved = old ? old : "";
    unsetenv("ZINTRA_SETTINGS");
    setenv("XDG_CONFIG_HOME", "/conf", 1);
    EXPECT_EQ(settingsFilePath(), "/conf/zintra/zintra.ini");
    setenv("ZINTRA_SETTINGS", "/x.ini", 1);
    // XDG_CONFIG_HOME is still set here, so this shows that ZINTRA_SETTINGS wins and gives the
    // complete file path, with nothing appended.
    EXPECT_EQ(settingsFilePath(), "/x.ini");
    if (old) setenv("ZINTRA_SETTINGS", saved.c_str(), 1); else unsetenv("ZINTRA_SETTINGS");
}
