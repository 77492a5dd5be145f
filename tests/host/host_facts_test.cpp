// Phone facts from the machine, and URLs handed to the desktop's opener.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "host/headless_host.h"
#include "host/machine_facts.h"
#include "platform/launcher.h"
#include "platform/settings.h"

namespace {

// Checks that battery and system facts come from files and settings, that the headless host gives
// them only when machineFacts is set, and that the launcher passes acceptable URLs to an opener
// program. TempFolder supplies a throwaway directory that plays the power supply tree in one test
// and holds the opener script and its output in another. System information takes two steps: a
// query fills a record, then systemInfoSlot tells where in the record a selector's answer lies.
struct TempFolder {
    std::string path;
    TempFolder() {
        // mkdtemp replaces the X characters in place, so the name must be a writable array. On
        // failure the path is left empty.
        char name[] = "/tmp/zintra-test-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    void write(const std::string& file, const std::string& text) const {
        std::string full = path + "/" + file;
        mkdir(full.substr(0, full.rfind('/')).c_str(), 0700);
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before the next call reads it.
        std::ofstream(full) << text;
    }
    std::string read(const std::string& file) const {
        std::ifstream in(path + "/" + file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST(MachineFacts, BatteryComesFromThePowerSupplies) {
    TempFolder sys;
    ASSERT_FALSE(sys.path.empty());
    EXPECT_FALSE(readBattery(sys.path + "/none").present);
    sys.write("AC/type", "Mains\n");
    sys.write("AC/online", "1\n");
    sys.write("BAT0/type", "Battery\n");
    sys.write("BAT0/capacity", "57\n");
    BatteryFacts b = readBattery(sys.path);
    EXPECT_TRUE(b.present);
    EXPECT_EQ(b.level, 57);
    EXPECT_TRUE(b.onMains);
    // Only the capacity changes; the type file still says Battery, so the unreadable number alone
    // must make the battery absent.
    sys.write("BAT0/capacity", "lots\n");
    EXPECT_FALSE(readBattery(sys.path).present) << "an unreadable capacity is no battery";
}

TEST(MachineFacts, SelectorsAnswerFromTheMachineOrStayEmpty) {
    Settings settings = defaultSettings();
    settings.language = "zh-hk";
    BatteryFacts battery{true, 80, false};
    SystemInfoRecord record;
    int32_t index = 0;
    bool text = false;
    for (int32_t selector : {5, 6, 7, 14, 15, 9, 10, 11})
        EXPECT_EQ(machineSystemInfo(selector, record, settings, battery), 1);
    // A selector is not an index: selector 14, for example, is found in numbers[9]. The same call
    // also reports whether the slot belongs to the texts.
    auto number = [&](int32_t selector) {
        systemInfoSlot(selector, index, text);
        return record.numbers[index];
    };
    EXPECT_EQ(number(5), 100);
    EXPECT_EQ(number(6), 80);
    EXPECT_EQ(number(7), 0);
    EXPECT_EQ(number(14), 240);
    EXPECT_EQ(number(15), 320);
    EXPECT_EQ(number(9), 0) << "no signal level on a desktop";
    ASSERT_TRUE(systemInfoSlot(10, index, text) && text);
    ASSERT_NE(record.texts[index], nullptr);
    EXPECT_STREQ(record.texts[index], "zh-hk");
    systemInfoSlot(11, index, text);
    EXPECT_EQ(record.texts[index], nullptr);
    // The texts in the record are the caller's to free, and the entry for selector 11 is null at
    // this point.
    for (char* t : record.texts) hostFree(t);
    EXPECT_FALSE(systemInfoSlot(27, index, text));
    EXPECT_FALSE(systemInfoSlot(0, index, text));
}

TEST(MachineFacts, TheHeadlessHostAnswersFixedValuesUnlessAsked) {
    HeadlessHost host;
    SystemInfoRecord record;
    EXPECT_EQ(host.querySystemInfo(14, record), 1);
    EXPECT_EQ(record.numbers[9], 0);
    host.machineFacts = true;
    host.querySystemInfo(14, record);
    EXPECT_EQ(record.numbers[9], 240);
    HostDateTime now;
    localDateTime(now);
    EXPECT_GE(now.year, 2000);
    EXPECT_TRUE(now.dayOfWeek >= 1 && now.dayOfWeek <= 7);
}

TEST(Launcher, OnlyWebUrlsReachTheOpenerAsOneArgument) {
    TempFolder folder;
    // The script writes its first argument and its argument count beside itself, so a URL split at
    // a space would show up as a count above 1.
    folder.write("opener", "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" > \"$(dirname \"$0\")/out\"\n");
    chmod((folder.path + "/opener").c_str(), 0700);
    folder.write("phone/tmp/.javacheckupdate.dat", "x");
    Settings settings = defaultSettings();
    settings.phoneRoot = folder.path + "/phone";
    settings.urlOpener = folder.path + "/opener";
    AM_LauncherInterface launcher(settings);

    // The list covers foreign schemes, a leading dash that a program could take for an option, a
    // space, a newline and empty text.
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "-x http://a",
                                "http://a b", "http://a\n;rm -rf ~", "", "ftp://host/"}) {
        pid_t child = 0;
        EXPECT_FALSE(launcher.autoOpenWithAnotherApp(settings.browserId, refused, 60, &child)) << refused;
    }
    EXPECT_EQ(access((folder.path + "/phone/tmp/.javacheckupdate.dat").c_str(), F_OK), -1)
        << "the update marker is removed";

    // The upper-case scheme must be accepted, and the shell characters must arrive unchanged,
    // which fails if a shell expands the command line.
    const std::string url = "HTTPS://example.invalid/a?b=$(touch%20x)&c='d'";
    pid_t child = 0;
    ASSERT_TRUE(launcher.autoOpenWithAnotherApp(settings.browserId, url, 60, &child));
    int status = 0;
    // Waiting for the child comes first, because the output file is complete only once the script
    // has ended.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(folder.read("out"), url + "|1");

    // The launcher was built before this change, so the refusal below requires it to read the
    // caller's Settings object, which therefore has to outlive it.
    settings.urlOpener.clear();
    EXPECT_FALSE(launcher.autoOpenWithAnotherApp(settings.browserId, url, 60, &child));
}

TEST(Launcher, SetupAnswersFromTheSettings) {
    Settings s = parseSettings("[phone]\nlanguage = auto-lang\nalert_style = 6\n", nullptr);
    EXPECT_EQ(SETUP_API::getLanguage(s), "auto-lang");
    EXPECT_EQ(SETUP_API::getAlertStyle(s), 6);
}

}  // namespace
