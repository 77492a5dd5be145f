// kwatool import: descriptors to containers, and the round trip through info.
#include "tests/tools/containers_harness.h"

namespace {

using namespace containers_harness;

// Turns small XML descriptors into containers with kwatool import and checks them through what
// info prints, so a fault in either command can show up here. Each test makes its own folder,
// which is removed when the test ends. This descriptor starts with a UTF-8 byte order mark and
// holds an escaped ampersand and a non-ASCII title, none of which may upset the values read back.
const char* kDescriptor =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<animation>\n"
    "  <title>\xE6\x98\xA5 Spring</title>\n"
    "  <size>4096</size>\n"
    "  <kwaurl>http://h/s.kwa?a=1&amp;b=2</kwaurl>\n"
    "  <apn>cmwap</apn>\n"
    "  <category>3</category>\n"
    "  <forwardurl>http://h/f</forwardurl>\n"
    "</animation>\n";

TEST(KwatoolImport, MakesAContainerWithAnEmptyPayload) {
    ToolFolder dir;
    dir.writeText("d.xml", kDescriptor);
    Result r = dir.run({"import", "d.xml", "-o", "s.kwa"});
    ASSERT_EQ(r.status, 0) << r.err;
    Result info = dir.run({"info", "s.kwa"});
    EXPECT_EQ(info.status, 0);
    // The descriptor's indentation is text of its own between the elements: spaces are kept
    // by the reader, so it shows on no key line.
    std::vector<std::string> expected = {"title: \xE6\x98\xA5 Spring", "size: 4096",
                                         "kwaurl: http://h/s.kwa?a=1&b=2", "apn: cmwap",
                                         "category: 3", "forwardurl: http://h/f", "curlen: 0",
                                         "payload: 0 bytes", "digest: missing"};
    EXPECT_EQ(lines(info.out), expected);
    // Importing must leave the descriptor as it was, byte for byte.
    EXPECT_EQ(dir.read("d.xml"), Bytes(kDescriptor, kDescriptor + std::strlen(kDescriptor)));
}

TEST(KwatoolImport, BytesThatAreNotUtf8StandForThemselves) {
    ToolFolder dir;
    dir.writeText("gb.xml", "<animation><title>\xC4\xE3\xBA\xC3</title></animation>");
    ASSERT_EQ(dir.run({"import", "gb.xml", "-o", "gb.kwa"}).status, 0);
    Result info = dir.run({"info", "gb.kwa"});
    EXPECT_EQ(info.status, 0);
    // Each byte that is not valid UTF-8 becomes the character with that number: C4 turns into
    // U+00C4, written as C3 84.
    EXPECT_EQ(lines(info.out).front(), "title: \xC3\x84\xC3\xA3\xC2\xBA\xC3\x83");
}

TEST(KwatoolImport, RefusesBadDescriptorsAndLeavesTheTargetAlone) {
    ToolFolder dir;
    dir.writeText("html.xml", "<html><title>x</title></html>");
    dir.writeText("untitled.xml", "<animation><size>3</size><title></title></animation>");
    // An existing target of one known byte shows whether a failed import touched it.
    dir.write("keep.kwa", {'k'});
    for (const char* descriptor : {"html.xml", "untitled.xml", "missing.xml"}) {
        Result r = dir.run({"import", descriptor, "-o", "keep.kwa"});
        EXPECT_EQ(r.status, 1) << descriptor;
        EXPECT_TRUE(isOneLineError(r.err)) << r.err;
    }
    EXPECT_EQ(dir.read("keep.kwa"), Bytes{'k'});
    // The exact listing also catches a temporary file left behind by a failed import.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"html.xml", "keep.kwa", "untitled.xml"}));
}

}  // namespace
