// The URL request dispatcher: "FSCommand:" requests to the phone, variables files into clips,
// movies into levels and clips, and other URLs to the phone's browser.
#include <cstring>
#include <string>

#include "engine/core/host_services.h"
#include "engine/core/player.h"
#include "engine/script/actions_services.h"
#include "engine/script/path.h"
#include "engine/script/property_set.h"
#include "engine/script/scope.h"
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

// Form encoding: letters, digits and "-_.*" stay, a space is "+", any other byte "%XX".
void appendEncoded(std::string& out, const char* text) {
    static const char kHex[] = "0123456789ABCDEF";
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                           (*c >= '0' && *c <= '9') || std::strchr("-_.*", *c);
        if (plain) {
            out += char(*c);
        } else if (*c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[*c >> 4];
            out += kHex[*c & 15];
        }
    }
}

// The clip's own variables with a text value ("name=value&..."), in the order of its set;
// false when they run past limit bytes or memory ran out.
bool encodeVariables(ActionInterpreter& context, const AsObject& clip, size_t limit,
                     std::string& out) {
    const PropertySet& set = clip.properties;
    for (uint32_t i = 0; i < set.count; ++i) {
        const PropertyNode* node = set.nodes[i];
        if (!node || !node->name || !*node->name || node->value.tag < kTagString) continue;
        char* value = toText(node->value, context.version);
        if (!out.empty()) out += '&';
        appendEncoded(out, node->name);
        out += '=';
        if (value) appendEncoded(out, value);
        freeText(value);
        if (out.size() > limit) return false;
    }
    return true;
}

}  // namespace

void addRequestVariables(ActionInterpreter& context, PendingUrlRequest& request) {
    const int method = request.flags & 3;
    // Phone commands take no variables.
    if ((method != 1 && method != 2) || !request.url || startsWithNoCase(request.url, "FSCommand:"))
        return;
    CallFrame* frame = currentFrame(context);
    AsObject* clip = frame ? actionClip(*frame) : nullptr;
    if (!clip || clip->kind != kTagClip) return;
    const size_t urlLength = std::strlen(request.url);
    // Sent with GET, the variables join the URL, which must still fit the 256-unit buffer.
    const size_t limit = method == 1 ? (urlLength < kMaxRequestUrl ? kMaxRequestUrl - urlLength - 1 : 0)
                                     : size_t(kMaxPostData);
    std::string variables;
    bool ok = encodeVariables(context, *clip, limit, variables);
    char* made = nullptr;
    if (ok && !variables.empty()) {
        if (method == 1) {
            std::string url = request.url;
            url += std::strchr(request.url, '?') ? '&' : '?';
            url += variables;
            made = copyText(url.c_str());
        } else {
            made = copyText(variables.c_str());
        }
        ok = made != nullptr;
        if (!ok) reportOutOfMemory(context.objects, 776);
    }
    if (!ok) {
        // A request whose variables cannot go with it is not made at all.
        freeText(request.url);
        request.url = nullptr;
        return;
    }
    if (!made) return;
    if (method == 1) {
        freeText(request.url);
        request.url = made;
    } else {
        freeText(request.postData);
        request.postData = made;
    }
}

void dispatchUrlRequest(ActionInterpreter& context, const PendingUrlRequest& request) {
    const char* url = request.url;
    const char* target = request.target ? request.target : "";
    if (!url) return;
    if (std::strlen(url) > kMaxRequestUrl) return;  // the phone's URL buffer holds 256 units
    if (startsWithNoCase(url, "FSCommand:")) {
        phoneCommand(context, url + 10, target);
        return;
    }
    // A browser is handed the URL only: a form body has no way there.
    if (request.flags & 0x80) loadVariablesRequest(context, url, target, request.postData);
    else if (request.flags & 0x40) loadMovieRequest(context, url, target, request.postData);
    else openInBrowser(context.player, 1, url);
}
