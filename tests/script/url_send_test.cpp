// Send methods of GetURL2: the variables of the clip go with GET as a query and with POST as
// post data, which no host here sends; variable sets too big for the request drop it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/url_fixture.h"

namespace {

using fixture::ActionBuilder;
using fixture::Bytes;
using fixture::Loading;

enum : uint8_t { kGet = 1, kPost = 2, kLoad = 0x40, kVariables = 0x80 };

Bytes sendingStage(const char* url, const char* target, uint8_t flags) {
    fixture::MovieBuilder movie;
    ActionBuilder a;
    a.pushString(url).pushString(target).getUrl2(flags);
    movie.tag(fixture::kDoAction, a.doAction());
    movie.showFrame();
    return movie.build();
}

void setText(Loading& l, const std::string& name, const char* value) {
    setVariableByPath(l.context(), l.context().root, name.c_str(), makeStringOwned(copyText(value)));
}

// The request is made by the first frame, with the variables a, b and n on _root.
struct Sent {
    Loading l;
    Sent(const char* url, const char* target, uint8_t flags, int extraVariables = 0)
        : l(sendingStage(url, target, flags), false) {
        l.folder.write("movies/vars.txt", "loaded=1");
        setText(l, "a", "1 2");
        setText(l, "b", "x&y=%");
        setVariableByPath(l.context(), l.context().root, "n", makeInteger(5));
        for (int i = 0; i < extraVariables; ++i)
            setText(l, "v" + std::to_string(i), "a value of some thirty bytes..");
        startPlayer(l.player.get());
    }
    std::vector<std::string>& browser() { return l.player.host.browserUrls; }
    bool fetched() {
        for (const std::string& call : l.player.host.phoneCalls)
            if (call.rfind("fetchUrl", 0) == 0) return true;
        return false;
    }
};

TEST(UrlSend, GetAddsTheClipsVariablesToTheUrl) {
    struct Case {
        const char* url;
        const char* expected;
    };
    for (const Case& c : {Case{"http://example.com/p", "http://example.com/p?a=1+2&b=x%26y%3D%25&n=5"},
                          Case{"http://example.com/p?k=1", "http://example.com/p?k=1&a=1+2&b=x%26y%3D%25&n=5"}}) {
        Sent s(c.url, "", kGet);
        ASSERT_EQ(s.browser().size(), 1u);
        EXPECT_EQ(s.browser()[0], c.expected);
    }
    // A load with GET asks for the URL with its query, which no file of the folder answers.
    Sent load("vars.txt", "_root", kVariables | kGet);
    EXPECT_EQ(load.l.player.host.phoneCalls.back(), "fetchUrl vars.txt?a=1+2&b=x%26y%3D%25&n=5 refused");
    EXPECT_EQ(load.l.variable("loaded"), "<unset>");
    // Phone commands take no variables.
    Sent command("FSCommand:rotate", "", kGet);
    EXPECT_EQ(command.l.player.host.phoneCalls.back(), "rotateScreen");
}

TEST(UrlSend, PostDataIsNeverSent) {
    Sent browser("http://example.com/form", "", kPost);
    ASSERT_EQ(browser.browser().size(), 1u);
    EXPECT_EQ(browser.browser()[0], "http://example.com/form");

    Sent variables("vars.txt", "_root", kVariables | kPost);
    EXPECT_FALSE(variables.fetched());
    EXPECT_EQ(variables.l.variable("loaded"), "<unset>");

    // A movie load with post data unloads its target and fetches nothing.
    Sent movie("other.kwa", "_level0", kLoad | kPost);
    EXPECT_FALSE(movie.fetched());
    EXPECT_FALSE(movie.l.player->started);
    EXPECT_EQ(movie.l.player->level0.url, "file://");
    EXPECT_FALSE(movie.l.player->level0.urlChanged);
}

TEST(UrlSend, VariablesThatDoNotFitDropTheRequest) {
    // About 3000 variables of 35 bytes: past the URL's 256 units and the 64 KB of post data.
    for (uint8_t method : {kGet, kPost}) {
        Sent s("http://example.com/p", "", method, 3000);
        EXPECT_TRUE(s.browser().empty());
    }
    std::string longUrl = "http://example.com/" + std::string(230, 'u');
    Sent s(longUrl.c_str(), "", kGet);
    EXPECT_TRUE(s.browser().empty());
    Sent fits(longUrl.c_str(), "", kPost);
    EXPECT_EQ(fits.browser().size(), 1u);
}

}  // namespace
