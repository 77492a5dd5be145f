// The phone's doors: FSCommand2 commands, the __FM functions, capability variables and
// "FSCommand:" URLs, answered by a headless host that records what it was asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/actions_services.h"
#include "engine/script/object.h"
#include "engine/script/path.h"
#include "engine/script/property_set.h"
#include "tests/support/action_builder.h"
#include "tests/support/player_fixture.h"

namespace {

// These tests call the script-side entry points for phone services and then look at what the host
// was asked to do. Phone wraps a player with a small movie; its host logs requests in phoneCalls
// and descriptions in phoneTrace. Results come back as values, as variables on the root clip, or
// as the last logged call. Arguments are texts owned by their values, made by this helper and
// freed by Phone's wrappers after the call. The table tests build a new Phone for each row, so
// that an earlier request can't pass for the current one.
AsValue text(const std::string& s) { return makeStringOwned(copyText(s.c_str())); }

// A movie long enough to be played: one frame that sets a variable.
fixture::Bytes smallMovie() {
    fixture::ActionBuilder frame;
    frame.pushString("a movie that asks the phone").setVariable("title");
    return fixture::movieWithActions({frame});
}

struct Phone {
    fixture::MoviePlayer player{smallMovie()};
    ActionInterpreter& context() { return player->script; }

    Phone() {
        // The weekday comes before the day of the month here: 6 is what GetDateWeekday returns and
        // 5 what GetDateDay returns. Hours, minutes and seconds follow.
        player.host.dateTime = HostDateTime{2005, 3, 6, 5, 9, 5, 7};  // Saturday 5 March 2005
    }

    // Runs one FSCommand2 call; the arguments are freed.
    AsValue command(std::vector<AsValue> args) {
        AsValue result;
        // The command name is args[0] and is included in the count. Extension functions get their
        // name separately, so their arguments start at index 0.
        EXPECT_TRUE(runFsCommand2(context(), context().root, int(args.size()), args.data(), result));
        for (AsValue& a : args) freeValueText(a);
        return result;
    }
    // Runs an extension function; false when the name is none.
    bool function(const char* name, std::vector<AsValue> args, AsValue& result) {
        // The arguments are freed whether or not the name was found.
        bool found = callExtensionFunction(context(), context().root, name, int(args.size()), args.data(), result);
        for (AsValue& a : args) freeValueText(a);
        return found;
    }
    std::string variable(const char* name) { return fixture::rootVariableText(*player.get(), name); }
    // An empty string stands for no call at all, which matches how the tables write it.
    std::string lastCall() { return player.host.phoneCalls.empty() ? "" : player.host.phoneCalls.back(); }
};

// One row of the command table. An empty call is checked, so the command must leave the host
// alone; an empty variable simply skips that check.
struct CommandCase {
    std::vector<std::string> args;  // the command name first
    int32_t result;
    std::string call;               // the host call it makes, "" for none
    std::string variable;           // "name=text" it sets, "" for none
};

TEST(FsCommand2, EveryCommandWithItsArgumentRules) {
    // StartVibrate limits its arguments, 9000 and 9 becoming 5000 and 3, and takes 1 when the
    // second is left out. A zero or missing duration returns 1 without asking the host. FullScreen
    // wants exactly one argument that reads as true or false. SetSoftKeys with a missing or empty
    // second label still succeeds, but passes no labels on.
    const CommandCase cases[] = {
        {{"GetDateMonth"}, 3, "", ""},
        {{"getdatemonth"}, 3, "", ""},
        {{"GetDateDay"}, 5, "", ""},
        {{"GetDateWeekday"}, 6, "", ""},
        {{"GetDateYear"}, 2005, "", ""},
        {{"GetTimeHours"}, 9, "", ""},
        {{"GetTimeMinutes"}, 5, "", ""},
        {{"GetTimeSeconds"}, 7, "", ""},
        {{"GetTimeZoneOffset", "z"}, -1, "", ""},
        {{"GetLocaleLongDate", "d"}, 0, "", "d=March 5, 2005"},
        {{"GetLocaleShortDate", "d"}, 0, "", "d=3/5/2005"},
        {{"GetLocaleTime", "t"}, 0, "", "t=9:05:07"},
        {{"GetFreePlayerMemory"}, 0, "", ""},
        {{"GetTotalPlayerMemory"}, 0, "", ""},
        {{"GetMaxVolumeLevel"}, 0, "", ""},
        {{"GetBatteryLevel"}, 0, "", ""},
        {{"GetSignalLevel"}, 0, "", ""},
        {{"GetNetworkConnectStatus"}, 0, "", ""},
        {{"GetLanguage", "lang"}, -1, "", ""},
        {{"GetDeviceID", "id"}, -1, "", ""},
        {{"Quit"}, 0, "quitPlayer", ""},
        {{"StartVibrate", "500", "2"}, 7, "startVibration 0 500 2", ""},
        {{"StartVibrate", "300"}, 7, "startVibration 0 300 1", ""},
        {{"StartVibrate", "9000", "9"}, 7, "startVibration 0 5000 3", ""},
        {{"StartVibrate", "0"}, 1, "", ""},
        {{"StartVibrate"}, 1, "", ""},
        {{"StopVibrate"}, 0, "stopVibration", ""},
        {{"FullScreen", "TRUE"}, 0, "setFullScreen 1", ""},
        {{"FullScreen", "false"}, 0, "setFullScreen 0", ""},
        {{"FullScreen", "true", "1"}, -1, "", ""},
        {{"FullScreen", "maybe"}, -1, "", ""},
        {{"SetSoftKeys", "Menu", "Back"}, 0, "setSoftKeys 0 Menu Back", ""},
        {{"SetSoftKeys", "Menu"}, 0, "setSoftKeys 0 - -", ""},
        {{"SetSoftKeys", "Menu", ""}, 0, "setSoftKeys 0 - -", ""},
        {{"ResetSoftKeys"}, 0, "setSoftKeys 1 - -", ""},
        {{"HideBackgroundColor", "TRUE"}, -1, "", ""},
        {{"NoSuchCommand"}, -1, "", ""},
        {{"GetDateMonth" + std::string(300, ' ')}, -1, "", ""},  // past the 256-unit buffer
    };
    for (const CommandCase& c : cases) {
        // The last row's name is 312 characters long, so the trace shows just its start.
        SCOPED_TRACE(c.args[0].substr(0, 40));
        Phone phone;
        // The vibration rows expect this 7 back, which shows that the host's answer is passed
        // through and not replaced by a fixed success code.
        phone.player.host.vibrationAnswer = 7;
        std::vector<AsValue> args;
        for (const std::string& a : c.args) args.push_back(text(a));
        AsValue result = phone.command(args);
        EXPECT_EQ(result.tag, uint32_t(kTagInteger));
        EXPECT_EQ(result.number, c.result);
        EXPECT_EQ(phone.lastCall(), c.call);
        if (!c.variable.empty()) {
            // Splits at the first '=': "d=3/5/2005" checks that variable d holds "3/5/2005".
            size_t eq = c.variable.find('=');
            EXPECT_EQ(phone.variable(c.variable.substr(0, eq).c_str()), c.variable.substr(eq + 1));
        }
        ASSERT_FALSE(phone.player.host.phoneTrace.empty());  // every call is described
    }
}

TEST(FsCommand2, KnownTimeZoneBooleansAndManyArguments) {
    Phone phone;
    // With an offset known, the command returns 0 and sets the variable; the table above gets -1
    // without one.
    phone.player.host.dateTime.zoneOffset = 60;
    AsValue r = phone.command({text("GetTimeZoneOffset"), text("zone")});
    EXPECT_EQ(r.number, 0);
    EXPECT_EQ(phone.variable("zone"), "60");
    // A real boolean works like the text "true".
    r = phone.command({text("FullScreen"), makeBoolean(true)});
    EXPECT_EQ(r.number, 0);
    EXPECT_EQ(phone.lastCall(), "setFullScreen 1");
    std::vector<AsValue> many{text("StartVibrate"), makeInteger(400)};
    // Adds 500 texts of 1000 characters each, half a million in all, to show that the trace line
    // is bounded whatever a movie passes.
    for (int i = 0; i < 500; ++i) many.push_back(text(std::string(1000, 'x')));
    r = phone.command(many);
    EXPECT_EQ(phone.lastCall(), "startVibration 0 400 1");  // the third argument reads as 0: 1
    EXPECT_LT(phone.player.host.phoneTrace.back().size(), 2000u);  // the trace line stays short
}

TEST(FsCommand2, MachineFactsKeepTheFormats) {
    Phone phone;
    // Lets the host report figures; without it the same commands return 0 in the table above.
    phone.player.host.machineFacts = true;
    AsValue r = phone.command({text("GetMaxVolumeLevel")});
    EXPECT_EQ(r.number, 10);
    phone.player.host.volumeLevel = 4;
    r = phone.command({text("GetVolumeLevel")});
    EXPECT_EQ(r.number, 4);
    r = phone.command({text("GetFreePlayerMemory")});
    EXPECT_GT(r.number, 0);
    // Kept in a variable of its own, because r still holds the free memory it is compared with.
    // Just the relation is checked, not exact amounts.
    AsValue total = phone.command({text("GetTotalPlayerMemory")});
    EXPECT_GE(total.number, r.number);
}

TEST(PhoneFunctions, EveryExtensionFunctionWithItsArgumentRules) {
    Phone phone;
    AsValue r;
    EXPECT_TRUE(phone.function("__FMDial", {text("5551234")}, r));
    EXPECT_EQ(r.tag, uint32_t(kTagUndefined));
    EXPECT_EQ(phone.lastCall(), "dialNumber 5551234");
    // The name is matched without regard to case, and an integer is dialled as its decimal text.
    EXPECT_TRUE(phone.function("__fmdial", {makeInteger(42)}, r));
    EXPECT_EQ(phone.lastCall(), "dialNumber 42");
    EXPECT_TRUE(phone.function("__FMSendSms", {text("555"), text("hi there")}, r));
    EXPECT_EQ(phone.lastCall(), "sendMessage 555 hi there");
    // This Phone serves the whole test, so the message logged above would otherwise still be the
    // last call.
    phone.player.host.phoneCalls.clear();
    // Too few arguments: the function is recognised and returns true, but nothing is sent.
    EXPECT_TRUE(phone.function("__FMSendSms", {text("555")}, r));
    EXPECT_EQ(phone.lastCall(), "");
    // Scripts use a scale ten times the host's: 70 is stored as level 7 and read back as 70.
    EXPECT_TRUE(phone.function("__FMSetVolume", {makeInteger(70)}, r));
    EXPECT_EQ(phone.player.host.volumeLevel, 7);
    // If this text were converted, the level would drop to 2.
    EXPECT_TRUE(phone.function("__FMSetVolume", {text("20")}, r));  // not a number: ignored
    EXPECT_EQ(phone.player.host.volumeLevel, 7);
    EXPECT_TRUE(phone.function("__FMGetVolume", {}, r));
    EXPECT_EQ(r.tag, uint32_t(kTagInteger));
    EXPECT_EQ(r.number, 70);
    // Without arguments the duration is 1000 and the repeat count 1.
    EXPECT_TRUE(phone.function("__FMVibrate", {}, r));
    EXPECT_EQ(phone.lastCall(), "startVibration 0 1000 1");
    // False is kept for unknown names; wrong arguments to a known function still return true.
    EXPECT_FALSE(phone.function("__FMNoSuchThing", {}, r));
}

TEST(PhoneFunctions, SysinfoItemsAndCapabilities) {
    Phone phone;
    AsValue r;
    ASSERT_TRUE(phone.function("__FMGetSysinfo", {text("LCD_width")}, r));
    EXPECT_EQ(r.tag, uint32_t(kTagInteger));
    EXPECT_EQ(r.number, 0);
    ASSERT_TRUE(phone.function("__FMGetSysinfo", {text("profile")}, r));
    EXPECT_EQ(r.tag, uint32_t(kTagString));
    // A string value without text, which is different from undefined and leaves nothing to free.
    EXPECT_EQ(r.text, nullptr);
    ASSERT_TRUE(phone.function("__FMGetSysinfo", {text("runEnvironment")}, r));
    ASSERT_EQ(r.tag, uint32_t(kTagString));
    EXPECT_STREQ(r.text, "unknown");
    freeValueText(r);
    // This item gives undefined, yet the call itself still counts as handled.
    ASSERT_TRUE(phone.function("__FMGetSysinfo", {text("Battery")}, r));
    EXPECT_EQ(r.tag, uint32_t(kTagUndefined));
    // A second argument turns even an item that has just worked into undefined.
    ASSERT_TRUE(phone.function("__FMGetSysinfo", {text("LCD_width"), text("x")}, r));
    EXPECT_EQ(r.tag, uint32_t(kTagUndefined));

    AsValue v;
    // The name is known, so the call returns true, but the value stays undefined until the host
    // states the capability below.
    ASSERT_TRUE(readCapabilityVariable(phone.context(), "_capSMS", v));
    EXPECT_EQ(v.tag, uint32_t(kTagUndefined));
    phone.player.host.capabilities.sms = 1;
    phone.player.host.capabilityVersion = "ZX 5,0";
    ASSERT_TRUE(readCapabilityVariable(phone.context(), "_CAPSMS", v));
    EXPECT_EQ(v.tag, uint32_t(kTagInteger));
    EXPECT_EQ(v.number, 1);
    ASSERT_TRUE(readCapabilityVariable(phone.context(), "$version", v));
    ASSERT_EQ(v.tag, uint32_t(kTagString));
    EXPECT_STREQ(v.text, "ZX 5,0");
    // The version text was made for the caller, who has to free it.
    freeValueText(v);
    EXPECT_FALSE(readCapabilityVariable(phone.context(), "_capNothing", v));
}

TEST(PhoneUrls, FsCommandUrlsReachThePhoneAndLoadNothing) {
    struct Case {
        const char* url;
        const char* target;
        std::string call;
    };
    // The target carries the argument of the command. For exec it picks a program number, such as
    // "camera" for 3. An unknown command, program or switch word results in no host call.
    const Case cases[] = {
        {"FSCommand:exec", "camera", "openPhoneProgram 3"},
        {"fscommand:EXEC", "wap", "openPhoneProgram 1"},
        {"FSCommand:exec", "telephone", "openPhoneProgram 2"},
        {"FSCommand:exec", "contact", "openPhoneProgram 5"},
        {"FSCommand:exec", "games", ""},
        {"FSCommand:rotate", "", "rotateScreen"},
        {"FSCommand:defaultincall", "on", "setDefaultInCall 1"},
        {"FSCommand:defaultincall", "off", "setDefaultInCall 0"},
        {"FSCommand:defaultincall", "maybe", ""},
        {"FSCommand:launch", "x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + std::string(" ") + c.target);
        Phone phone;
        // The request owns two copied texts. Dispatching leaves them to the caller, so they are
        // freed at the end of each row.
        PendingUrlRequest request{copyText(c.url), copyText(c.target), nullptr, 0};
        dispatchUrlRequest(phone.context(), request);
        EXPECT_EQ(phone.lastCall(), c.call);
        // Holds for unrecognised commands too: they are dropped and not handed to the browser as
        // addresses.
        EXPECT_TRUE(phone.player.host.browserUrls.empty());
        freeText(request.url);
        freeText(request.target);
    }
    Phone phone;
    // The contrast to the table: an ordinary address goes to the browser.
    PendingUrlRequest browse{copyText("http://example.invalid/a"), copyText("_blank"), nullptr, 0};
    dispatchUrlRequest(phone.context(), browse);
    ASSERT_EQ(phone.player.host.browserUrls.size(), 1u);
    EXPECT_EQ(phone.player.host.browserUrls[0], "http://example.invalid/a");
    std::string tooLong = "http://example.invalid/" + std::string(300, 'a');
    PendingUrlRequest longer{copyText(tooLong.c_str()), copyText(""), nullptr, 0};
    dispatchUrlRequest(phone.context(), longer);
    // The count is still 1, so the long address was dropped and not opened in shortened form.
    EXPECT_EQ(phone.player.host.browserUrls.size(), 1u);  // past the 256-unit buffer
    for (PendingUrlRequest* r : {&browse, &longer}) {
        freeText(r->url);
        freeText(r->target);
    }
}

}  // namespace
