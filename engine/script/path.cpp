// Paths: resolving clip and variable paths, and the target paths of clips.
#include "engine/script/path.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/display_tree.h"
#include "engine/core/timeline.h"

namespace {

// Size of the chain arrays in both target path functions and of the reversed array in
// instanceChain. They must agree, as instanceChain fills up to this many entries without knowing
// the caller's size.
constexpr int kMaxTargetSteps = 256;

// The clip object of a node that shows its own timeline (a sprite, a level root, an attached
// shape), or none.
AsObject* nodeClip(const DisplayNode* n) {
    // A node may point to a timeline that names another node as its own; such a node does not
    // count as a clip.
    if (!n || !n->timeline || n->timeline->node != n) return nullptr;
    return n->timeline->scriptObject;
}

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Reads the next name of a path into name; false at the end. A name longer than the buffer
// sets tooLong and is skipped whole.
bool nextName(const char*& p, char (&name)[kMaxPathName + 1], bool& tooLong) {
    while (*p == '/' || (*p == '.' && p[1] != '.')) ++p;
    // Separators were skipped in a run, so "a//b" gives the same names as "a/b", and a trailing
    // "/" adds no empty name.
    if (!*p) return false;
    int n = 0;
    tooLong = false;
    while (*p && *p != '/') {
        if (*p == '.') {
            // A single dot ends the name. p stays on it, and the next call skips it as a leading
            // separator.
            if (p[1] != '.') break;
            // ".." belongs to the name.
            if (n + 2 <= kMaxPathName) {
                name[n++] = '.';
                name[n++] = '.';
            } else {
                tooLong = true;
            }
            p += 2;
            continue;
        }
        // Characters that don't fit are still consumed, so p ends at the separator after the long
        // name and not in its middle.
        if (n < kMaxPathName) name[n++] = *p;
        else tooLong = true;
        ++p;
    }
    name[n] = 0;
    return true;
}

// Applies the prefix rules; answers where the rest of the path starts.
const char* skipPrefix(AsObject* root, AsObject* start, const char* path, AsObject*& current) {
    // For "_root.a.b" current becomes root and the answer points at "a.b". For "/" alone the rest
    // is empty, which leaves the root itself as the result.
    current = start;
    const char* p = path;
    if (*p == '/') {
        current = root;
        return p + 1;
    }
    if (startsWith(p, "_root")) {
        current = root;
        p += 5;
    } else if (startsWith(p, "_level0")) {
        current = root;
        p += 7;
    } else if (startsWith(p, "this")) {
        p += 4;
    } else {
        return p;
    }
    if (*p == '/' || *p == '.') ++p;
    return p;
}

// Moves current one name along the path. After a failed ".." current is null, after a failed child
// lookup it is unchanged.
bool step(AsObject*& current, const char* name) {
    if (std::strcmp(name, "..") == 0) {
        current = parentClip(current);
        return current != nullptr;
    }
    PropertyNode* n = findChild(current, name);
    if (!n || !isObjectTag(n->value.tag) || !n->value.object) return false;
    current = n->value.object;
    return true;
}

// A growing malloc'd text for the target paths.
struct TextOut {
    char* data = nullptr;
    size_t length = 0;
    size_t capacity = 0;
    // Once set, further appends do nothing, so a caller can build the whole text and learn of a
    // failure from take() alone.
    bool failed = false;

    void append(const char* s, size_t n) {
        if (failed) return;
        // The extra byte is for the NUL, which is rewritten after each append.
        if (length + n + 1 > capacity) {
            size_t want = capacity ? capacity * 2 : 32;
            while (want < length + n + 1) want *= 2;
            // The result goes to a separate pointer because a failed realloc leaves the old block
            // alive, and take() must still free it.
            char* grown = static_cast<char*>(std::realloc(data, want));
            if (!grown) {
                failed = true;
                return;
            }
            data = grown;
            capacity = want;
        }
        std::memcpy(data + length, s, n);
        length += n;
        data[length] = 0;
    }
    void append(const char* s) { append(s, std::strlen(s)); }
    void appendNumber(int32_t v) {
        char digits[16];
        int n = 0;
        // Negating as unsigned is defined even for the smallest int32_t, which gives 2147483648.
        uint32_t u = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
        do {
            // Digits come out lowest first: 305 is stored as 5, 0, 3 and appended from the back.
            digits[n++] = char('0' + u % 10);
            u /= 10;
        } while (u);
        if (v < 0) append("-", 1);
        while (n) append(&digits[--n], 1);
    }
    char* take() {
        if (failed) {
            std::free(data);
            return nullptr;
        }
        // A text with nothing appended becomes an allocated "", so a null answer means failure
        // only. The buffer passes to the caller.
        if (!data) append("", 0);
        return failed ? nullptr : data;
    }
};

// The instances from below the level root down to the clip, outermost first, and the level
// root itself; false when the clip is not on stage.
bool instanceChain(const AsObject* clip, const DisplayNode** chain, int& count,
                   const DisplayNode*& levelRoot) {
    const DisplayNode* n = clipNode(clip);
    if (!n) return false;
    count = 0;
    const DisplayNode* reversed[kMaxTargetSteps];
    // Stops at the node whose parent has no parent: that is the level root, which is not part of
    // the chain. With top, level root, a and b nested in this order, the clip of b gives a, b.
    while (n && n->parent && n->parent->parent && count < kMaxTargetSteps) {
        reversed[count++] = n;
        n = n->parent;
    }
    levelRoot = n;
    for (int i = 0; i < count; ++i) chain[i] = reversed[count - 1 - i];
    return true;
}

int32_t levelNumber(const DisplayNode* levelRoot) { return levelRoot ? levelRoot->depth : 0; }

}  // namespace

AsObject* parentClip(const AsObject* clip) {
    const DisplayNode* n = clipNode(clip);
    if (!n) return nullptr;
    // Nodes in between that are not clips themselves are passed over, so the answer may be several
    // nodes up.
    for (const DisplayNode* p = n->parent; p; p = p->parent)
        if (AsObject* o = nodeClip(p)) return o;
    return nullptr;
}

AsObject* resolvePath(AsObject* root, AsObject* start, const char* path) {
    if (!path) return nullptr;
    AsObject* current;
    const char* p = skipPrefix(root, start, path, current);
    char name[kMaxPathName + 1];
    bool tooLong = false;
    // An empty path makes no step and answers start. "../box" goes to the parent clip and then to
    // its child "box".
    while (current && nextName(p, name, tooLong)) {
        if (tooLong || !step(current, name)) return nullptr;
    }
    return current;
}

bool resolvePathToVariable(AsObject* root, AsObject* start, const char* path, VariableRef& out) {
    // Cleared first, so a failed call leaves no owner, node or object from an earlier use.
    out = VariableRef{};
    if (!path) return false;
    AsObject* current;
    const char* p = skipPrefix(root, start, path, current);
    char name[kMaxPathName + 1];
    bool tooLong = false;
    while (current && nextName(p, name, tooLong)) {
        if (tooLong) return false;
        // Handled before the look ahead, because ".." can't be a variable name. A path that ends
        // in it leaves the loop and is answered through out.object.
        if (std::strcmp(name, "..") == 0) {
            current = parentClip(current);
            if (!current) return false;
            continue;
        }
        PropertyNode* n = findChild(current, name);
        // The look ahead moves this copy, so p still stands right after the current name when the
        // loop goes on.
        const char* after = p;
        char rest[kMaxPathName + 1];
        bool restTooLong = false;
        if (!nextName(after, rest, restTooLong)) {
            // In "a.b.x" the names a and b are stepped through and x is answered with b as owner.
            // node is null when b has no x yet, which lets a caller create it.
            out.owner = current;
            out.node = n;
            std::memcpy(out.name, name, std::strlen(name) + 1);
            return true;
        }
        // Only the last name may be missing or hold a plain value: "nope.x = 1" must not
        // become "nope = 1".
        if (!n || !isObjectTag(n->value.tag) || !n->value.object) return false;
        current = n->value.object;
    }
    if (!current) return false;
    out.object = current;
    return true;
}

int32_t findColon(const char* name) {
    if (!name) return -1;
    const char* c = std::strchr(name, ':');
    return c ? int32_t(c - name) : -1;
}

bool isPathName(const char* name) {
    return name && (std::strchr(name, '.') || std::strchr(name, '/'));
}

// Gives the dot form, such as "_level0.menu.item", with "?" for an instance without a name. The
// caller owns the text.
char* targetPath(const AsObject* clip) {
    const DisplayNode* chain[kMaxTargetSteps];
    int count = 0;
    const DisplayNode* levelRoot = nullptr;
    if (!instanceChain(clip, chain, count, levelRoot)) return nullptr;
    TextOut out;
    out.append("_level");
    out.appendNumber(levelNumber(levelRoot));
    for (int i = 0; i < count; ++i) {
        out.append(".");
        out.append(chain[i]->name ? chain[i]->name : "?");
    }
    return out.take();
}

char* slashTargetPath(const AsObject* clip) {
    const DisplayNode* chain[kMaxTargetSteps];
    int count = 0;
    const DisplayNode* levelRoot = nullptr;
    if (!instanceChain(clip, chain, count, levelRoot)) return nullptr;
    TextOut out;
    int32_t level = levelNumber(levelRoot);
    // Level 0 is left implicit: "/menu/item" there, but "_level2/menu/item" on level 2.
    if (level != 0) {
        out.append("_level");
        out.appendNumber(level);
    }
    for (int i = 0; i < count; ++i) {
        out.append("/");
        out.append(chain[i]->name ? chain[i]->name : "?");
    }
    // The root of level 0 has added nothing so far and would otherwise give an empty text.
    if (count == 0 && level == 0) out.append("/");
    return out.take();
}
