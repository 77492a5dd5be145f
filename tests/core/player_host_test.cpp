// Host services: strings, character sets, fonts, device volume and the browser, as the engine
// reaches them through a player's owner.
#include <gtest/gtest.h>

#include "engine/core/host_services.h"
#include "engine/core/player.h"
#include "host/headless_host.h"
#include "tests/support/movie_builder.h"

namespace {

// Binds a player to a host that lives in the same object. The destructor body runs before the
// members go, so destroyPlayer still finds the host alive.
struct Hosted {
    HeadlessHost host;
    SPlayer* player = nullptr;
    Hosted() {
        fixture::MovieBuilder movie;
        // The padding makes the image 36 bytes: a 20-byte header, 12 for Protect, 2 for ShowFrame
        // and 2 for End. createPlayer refuses images of 28 bytes or less.
        movie.tag(fixture::kProtect, fixture::Bytes(10, 0)).showFrame();
        fixture::Bytes image = movie.build();
        player = createPlayer(image.data(), int32_t(image.size()), &host, nullptr);
        // A constructor cannot use ASSERT_NE, so a failed creation is reported here but the test
        // body still runs.
        EXPECT_NE(player, nullptr);
    }
    ~Hosted() { destroyPlayer(player); }
};

TEST(HostServices, FontsAreCappedAt18Points) {
    Hosted h;
    HostFont* big = createFont(h.player, 24);
    HostFont* small = createFont(h.player, 15);
    EXPECT_EQ(fontHeight(h.player, big), 18);
    EXPECT_EQ(fontHeight(h.player, small), 15);
    const uint16_t text[] = {'a', 0};
    // The text holds an 'a', but the length passed is 0: the length decides, not the terminator.
    EXPECT_EQ(textWidth(h.player, small, text, 0), 0) << "an empty text has no width";
    EXPECT_EQ(fontHeight(h.player, nullptr), 0);
    deleteFont(h.player, big);
    deleteFont(h.player, small);
    EXPECT_TRUE(h.host.fonts.empty());
}

TEST(HostServices, UcsComparisonsFoldOnlyAsciiLetters) {
    const uint16_t upper[] = {'A', 'B', 'C', 0};
    const uint16_t lower[] = {'a', 'b', 'd', 0};
    const uint16_t same[] = {'a', 'b', 'c', 0};
    // With case folded this is "abc" against "abd", decided by the third letter. The exact
    // comparison below already differs at 'A' (0x41) against 'a' (0x61).
    EXPECT_LT(ucsCompareNoCase(upper, lower), 0);
    EXPECT_EQ(ucsCompareNoCase(upper, same), 0);
    EXPECT_EQ(ucsCompare(upper, same), -1);
    EXPECT_EQ(ucsCompare(same, same), 0);
    EXPECT_EQ(ucsLength(upper), 3);
    EXPECT_EQ(ucsFindChar(same, 'c'), same + 2);
    EXPECT_EQ(ucsFindChar(same, 'z'), nullptr);
    uint16_t* copy = ucsDup(same);
    EXPECT_EQ(ucsCompare(copy, same), 0);
    // The duplicate belongs to the caller and goes back through hostFree.
    hostFree(copy);
    // Two units are copied into room for two, so no terminator can follow them.
    uint16_t out[2] = {9, 9};
    ucsCopyN(out, same, 2);
    EXPECT_EQ(out[1], 'b');
}

TEST(HostServices, Gb2312CharacterBecomesOneUnit) {
    // Two bytes form one character, so both the result and the count are 1. The array starts as
    // ones, which shows that the terminator in out[1] was really written.
    const uint8_t zhong[] = {0xD6, 0xD0};  // U+4E2D
    uint16_t out[3] = {1, 1, 1};
    int32_t count = -1;
    EXPECT_EQ(gb2312ToUcs(zhong, 2, out, &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(out[0], 0x4E2D);
    EXPECT_EQ(out[1], 0);
    // The bad byte takes up one unit of its own, so 'B' stays at index 2. The count pointer may be
    // null.
    const uint8_t mixed[] = {'A', 0xFF, 'B'};
    uint16_t more[4];
    EXPECT_EQ(gb2312ToUcs(mixed, 3, more, nullptr), 3) << "a byte that is no character is replaced";
    EXPECT_EQ(more[2], 'B');
}

TEST(HostServices, Latin1KeepsWhatItCanHold) {
    // 0xE9 fits in one byte and is kept; 0x4E2D does not and becomes a question mark. Each unit
    // gives one byte.
    const uint16_t text[] = {'a', 0xE9, 0x4E2D};
    uint8_t out[3];
    EXPECT_EQ(ucsToLatin1(text, 3, out), 3);
    EXPECT_EQ(out[1], 0xE9);
    EXPECT_EQ(out[2], '?');
}

TEST(HostServices, DeviceVolumeIsALevelOfTen) {
    Hosted h;
    // The host works in levels of 0 to 10: 70 becomes level 7 and reads back as 7 * 10. A volume
    // of 300 is held at level 10.
    setDeviceVolume(h.player, 70);
    EXPECT_EQ(h.host.volumeLevel, 7);
    EXPECT_EQ(getDeviceVolume(h.player), 70);
    setDeviceVolume(h.player, 300);
    EXPECT_EQ(h.host.volumeLevel, 10);
    EXPECT_EQ(getDeviceVolume(nullptr), 0);
}

TEST(HostServices, OnlyKindOneOpensTheBrowser) {
    Hosted h;
    openInBrowser(h.player, 2, "http://example.invalid/");
    EXPECT_TRUE(h.host.browserUrls.empty());
    openInBrowser(h.player, 1, "http://example.invalid/");
    ASSERT_EQ(h.host.browserUrls.size(), 1u);
}

TEST(HostServices, ErrorsAndTheClockReachTheOwner) {
    Hosted h;
    h.host.now = 4242;
    EXPECT_EQ(clockMs(h.player), 4242);
    EXPECT_EQ(clockMs(nullptr), 0);
    EXPECT_EQ(reportError(h.player, kOutOfMemory, kErrorScript), 1);
    ASSERT_FALSE(h.host.errors.empty());
    // The cast gives both pairs the same type, so that they can be compared.
    EXPECT_EQ(h.host.errors.back(), std::make_pair(kOutOfMemory, int32_t(kErrorScript)));
}

TEST(HostServices, PhoneServicesGiveTheirFixedAnswers) {
    Hosted h;
    EXPECT_EQ(querySystemInfo(h.player, 1, nullptr), 1);
    EXPECT_EQ(setSoftKeys(h.player, 0, nullptr, nullptr), 0);
    EXPECT_EQ(setFullScreen(h.player, 1), 0);
    EXPECT_EQ(quitPlayer(h.player), 1);
    EXPECT_EQ(startVibration(h.player, 1, 100, 2), 1);
    // A pointer that is neither null nor usable shows that the failed fetch clears it. It is never
    // dereferenced.
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    int32_t length = 5;
    EXPECT_EQ(fetchUrlText(h.player, nullptr, 1024, &data, &length), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(loadObjectRecord(h.player, &length), nullptr);
}

TEST(DeviceMusic, FileTypesFromTheFirstBytes) {
    struct Case {
        fixture::Bytes bytes;
        int32_t type;
    };
    // The MP3 case has its mark at offset 2, behind two zero bytes, so looking at the first byte
    // alone is not enough. The last case is shorter than the four-letter marks.
    const Case cases[] = {{{'M', 'T', 'h', 'd', 0}, kSoundMidi},
                          {{'R', 'I', 'F', 'F', 0}, kSoundWav},
                          {{'#', '!', 'A', 'M', 'R'}, kSoundAmr},
                          {{0, 0, 0xFF, 0xFB, 0}, kSoundMp3},
                          {{1, 2, 3}, kSoundUnknown}};
    for (const Case& c : cases)
        EXPECT_EQ(soundFileType(c.bytes.data(), int32_t(c.bytes.size())), c.type);
}

}  // namespace
