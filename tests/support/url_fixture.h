// A player whose movie lives in a folder of its own, for URL requests that load from there.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/player.h"
#include "engine/script/actions_services.h"
#include "engine/script/path.h"
#include "tests/support/action_builder.h"
#include "tests/support/place_builder.h"
#include "tests/support/player_fixture.h"

namespace fixture {

struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/zintra-urls-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    void write(const std::string& name, const std::string& bytes) {
        FILE* f = std::fopen((path + "/" + name).c_str(), "wb");
        if (!f) return;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    void write(const std::string& name, const Bytes& bytes) {
        write(name, std::string(bytes.begin(), bytes.end()));
    }
};

// A stage with a named sprite instance "box" at depth 3, and one frame of actions.
inline Bytes urlStage() {
    MovieBuilder movie;
    MovieBuilder inner;
    inner.showFrame();
    movie.tag(kDefineSprite, spriteBody(1, inner));
    movie.tag(kPlaceObject2, placeObject2(Place(3).id(1).name("box")));
    ActionBuilder a;
    a.pushString("the stage of the URL tests").setVariable("title");
    movie.tag(kDoAction, a.doAction());
    movie.showFrame();
    return movie.build();
}

// The movie's folder is folder/movies; requests are dispatched as the interpreter hands them
// over at the end of a run.
struct Loading {
    TempFolder folder;
    MoviePlayer player;
    ActionInterpreter& context() { return player->script; }

    explicit Loading(const Bytes& movie = urlStage(), bool start = true) : player(movie, start) {
        player.host.movieFolder = folder.path + "/movies";
        mkdir(player.host.movieFolder.c_str(), 0700);
    }
    void request(const char* url, const char* target, uint8_t flags, const char* postData = nullptr) {
        PendingUrlRequest r{copyText(url), copyText(target), copyText(postData), flags};
        dispatchUrlRequest(context(), r);
        freeText(r.url);
        freeText(r.target);
        freeText(r.postData);
    }
    std::string variable(const char* name) { return fixture::rootVariableText(*player.get(), name); }
    LoadedMovie* level(int32_t n) {
        for (LoadedMovie* m = player->level0.nextLevel; m; m = m->nextLevel)
            if (m->root.depth == n) return m;
        return nullptr;
    }
};

}  // namespace fixture
