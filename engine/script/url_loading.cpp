// Variables texts and movies fetched for URL requests.
#include "engine/script/url_loading.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/dictionary.h"
#include "engine/core/display_tree.h"
#include "engine/core/host_services.h"
#include "engine/core/movie_loading.h"
#include "engine/core/player.h"
#include "engine/script/object.h"
#include "engine/script/path.h"

namespace {

// "+" is a space; no other decoding ("%" sequences stay as they are).
char* decodedPart(const char* from, size_t n) {
    char* part = copyTextRange(from, n);
    if (!part) return nullptr;
    for (char* p = part; *p; ++p)
        if (*p == '+') *p = ' ';
    return part;
}

// The URL as UCS-2, at most 256 units; none when it cannot be made.
uint16_t* urlUnits(const char* url) {
    auto* units = static_cast<uint16_t*>(hostAlloc(sizeof(uint16_t) * (kMaxRequestUrl + 1)));
    if (!units) return nullptr;
    size_t n = std::min(std::strlen(url), kMaxRequestUrl);
    int32_t count = gb2312ToUcs(reinterpret_cast<const uint8_t*>(url), int32_t(n), units, nullptr);
    units[count > int32_t(kMaxRequestUrl) ? int32_t(kMaxRequestUrl) : count] = 0;
    return units;
}

// What the host fetched for a URL (a hostAlloc buffer), or none.
uint8_t* fetch(ActionInterpreter& context, const char* url, int32_t limit, int32_t* length) {
    *length = 0;
    uint16_t* units = urlUnits(url);
    if (!units) return nullptr;
    uint8_t* data = nullptr;
    if (!fetchUrlText(context.player, units, limit, &data, length)) data = nullptr;
    hostFree(units);
    return data;
}

constexpr uint16_t kEmptyClipId = 0xFFFC;

// The sprite with no frames that stands for an unloaded clip, made once per movie.
CharacterDef* emptyClipCharacter(LoadedMovie& movie) {
    CharacterDef* def = findCharacter(movie, kEmptyClipId);
    if (def) return def->kind == kSpriteKind ? def : nullptr;
    def = defineCharacter(movie, kEmptyClipId);
    if (!def) return nullptr;
    def->kind = kSpriteKind;
    def->sprite.frameCount = 0;
    def->sprite.blockLength = 0;
    return def;
}

// Replaces a clip by an empty clip with its name, depth, transforms and ratio; the empty
// clip's instance, or none.
DisplayNode* unloadClip(ActionInterpreter& context, AsObject* clip) {
    DisplayNode* node = clipNode(clip);
    if (!node || node->removed || !node->parent || !node->character || !node->character->owner)
        return nullptr;
    CharacterDef* empty = emptyClipCharacter(*node->character->owner);
    if (!empty) {
        reportOutOfMemory(context.objects, 776);
        return nullptr;
    }
    DisplayNode& parent = *node->parent;
    std::string name = node->name ? node->name : "";
    PlaceInfo info;
    info.flags = kPlaceCharacter | kPlaceMatrix | kPlaceCxform | kPlaceRatio |
                 (node->name ? kPlaceName : 0);
    info.character = empty;
    info.depth = node->depth;
    info.matrix = node->matrix;
    info.cxform = node->cxform;
    info.ratio = node->ratio;
    info.name = node->name ? name.c_str() : nullptr;
    removeNode(*node);
    return placeNode(parent, info);
}

}  // namespace

void setVariablesText(ActionInterpreter& context, AsObject* clip, const char* text, int32_t length) {
    if (!clip || !text || length <= 0) return;
    const char* end = text + length;
    if (const void* nul = std::memchr(text, 0, size_t(length))) end = static_cast<const char*>(nul);
    for (const char* pair = text; pair < end;) {
        const char* amp = static_cast<const char*>(std::memchr(pair, '&', size_t(end - pair)));
        const char* pairEnd = amp ? amp : end;
        const char* eq = static_cast<const char*>(std::memchr(pair, '=', size_t(pairEnd - pair)));
        const char* nameEnd = eq ? eq : pairEnd;
        if (nameEnd > pair) {
            char* name = decodedPart(pair, size_t(nameEnd - pair));
            char* value = eq ? decodedPart(eq + 1, size_t(pairEnd - eq - 1)) : copyText("");
            if (name && value) setVariableByPath(context, clip, name, makeStringOwned(value));
            else freeText(value);
            if (!name || !value) reportOutOfMemory(context.objects, 776);
            freeText(name);
        }
        pair = pairEnd + 1;
    }
}

void loadVariablesRequest(ActionInterpreter& context, const char* url, const char* target,
                          const char* postData) {
    AsObject* clip = resolvePath(context.root, context.root, target);
    if (!clip || clip->kind != kTagClip || (postData && *postData)) return;
    int32_t length = 0;
    uint8_t* text = fetch(context, url, kMaxVariablesText, &length);
    if (!text) return;
    setVariablesText(context, clip, reinterpret_cast<const char*>(text), length);
    hostFree(text);
}

namespace {

int32_t levelOfTarget(const char* target) {
    if (!target) return -1;
    auto prefixed = [target](const char* p) {
        for (int i = 0; i < 6; ++i) {
            char a = target[i];
            if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
            if (a != p[i]) return false;
        }
        return true;
    };
    if (!prefixed("_level") && !prefixed("_flash")) return -1;
    int32_t n = 0;
    for (const char* d = target + 6; *d >= '0' && *d <= '9' && n < 100000; ++d) n = n * 10 + (*d - '0');
    return n;
}

}  // namespace

namespace {

// The level a clip target stands for when it is the root of one (a path such as "_root"), or -1.
int32_t levelOfClip(AsObject* clip) {
    DisplayNode* node = clipNode(clip);
    if (!node || !node->parent || node->parent->parent) return -1;
    const Timeline* t = node->timeline;
    return t && t->movie && &t->movie->root == t ? t->depth : -1;
}

void loadInto(ActionInterpreter& context, const char* url, int32_t level, AsObject* clip,
              bool fetchIt) {
    SPlayer& player = *context.player;
    int32_t length = 0;
    uint8_t* image = fetchIt ? fetch(context, url, kMaxImageLength, &length) : nullptr;
    if (fetchIt) {
        player.level0.url = url;
        player.level0.urlChanged = true;
    }
    if (level > 0) {
        loadLevelImage(player, level, image, length, url);
    } else if (level == 0) {
        replaceLevel0(player, image, length, url);
    } else if (DisplayNode* empty = unloadClip(context, clip)) {
        if (image) loadClipImage(player, *empty, image, length, url);
    }
    hostFree(image);
}

}  // namespace

void loadMovieRequest(ActionInterpreter& context, const char* url, const char* target,
                      const char* postData) {
    SPlayer* player = context.player;
    if (!player || !url || !target || !*target) return;
    int32_t level = levelOfTarget(target);
    AsObject* clip = level < 0 ? resolvePath(context.root, context.root, target) : nullptr;
    if (level < 0 && (!clip || clip->kind != kTagClip)) return;
    if (clip && levelOfClip(clip) >= 0) level = levelOfClip(clip);
    // Unloading a target runs its unload actions, which may ask for loads of their own: those
    // nested past a few are dropped, so that two movies loading each other cannot recurse.
    if (player->loadNesting >= kMaxLoadNesting) return;
    ++player->loadNesting;
    // A form body cannot be sent by any host here: the target is unloaded and nothing fetched.
    loadInto(context, url, level, clip, !postData || !*postData);
    --player->loadNesting;
}
