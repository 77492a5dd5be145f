// The URL request dispatcher: "FSCommand:" requests to the phone, variables files into clips,
// movies into levels and clips, and other URLs to the phone's browser.
#include <cstring>

#include "engine/core/host_services.h"
#include "engine/core/player.h"
#include "engine/script/actions_services.h"
#include "engine/script/path.h"
#include "engine/script/url_loading.h"

namespace {

bool startsWithNoCase(const char* text, const char* prefix) {
    size_t n = std::strlen(prefix);
    for (size_t i = 0; i < n; ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

bool is(const char* a, const char* b) { return hostStrCompareNoCase(a, b) == 0; }

void phoneCommand(ActionInterpreter& context, const char* command, const char* argument) {
    SPlayer* player = context.player;
    if (is(command, "exec")) {
        static const char* const kPrograms[] = {"wap", "telephone", "camera", "message", "contact"};
        for (int32_t kind = 1; kind <= 5; ++kind)
            if (is(argument, kPrograms[kind - 1])) openInBrowser(player, kind, nullptr);
    } else if (is(command, "rotate")) {
        rotateScreen(player);
    } else if (is(command, "defaultincall")) {
        if (is(argument, "on")) setDefaultInCall(player, 1);
        else if (is(argument, "off")) setDefaultInCall(player, 0);
    }
}

}  // namespace

void dispatchUrlRequest(ActionInterpreter& context, const PendingUrlRequest& request) {
    const char* url = request.url;
    const char* target = request.target ? request.target : "";
    if (!url) return;
    if (std::strlen(url) > kMaxRequestUrl) return;  // the phone's URL buffer holds 256 units
    if (startsWithNoCase(url, "FSCommand:")) {
        phoneCommand(context, url + 10, target);
        return;
    }
    if (request.flags & 0x80) loadVariablesRequest(context, url, target);
    else if (request.flags & 0x40) loadMovieRequest(context, url, target);
    else openInBrowser(context.player, 1, url);
}
