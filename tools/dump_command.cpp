// kwatool dump: the display tree after a number of frames, one line per instance.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/display_tree.h"
#include "engine/core/player.h"
#include "engine/graphics/edit_text.h"
#include "engine/core/timeline.h"
#include "tools/commands.h"
#include "tools/json_writer.h"
#include "tools/messages.h"
#include "tools/movie_player.h"
#include "tools/movie_text.h"

namespace kwatool {

namespace {

// Plays a movie up to a chosen frame and prints the instances then on display, as indented text or
// as JSON. Both forms walk the same tree depth first, from the levels below the display root
// through each node's children, and share the small helpers that name a kind, a button state or a
// field's text. The movie has to be opened, started and played before the walk, which reads the
// player's live nodes and changes nothing in them. Notes about the frame count and unused input
// follow after the dump.
const char* kindName(uint8_t kind) {
    switch (kind) {
    case kShapeKind: return "shape";
    case kSpriteKind: return "sprite";
    case kButtonKind: return "button";
    case kTextKind: return "text";
    case kEditTextKind: return "edittext";
    case kMorphKind: return "morph";
    case kBitmapKind: return "bitmap";
    case kFontKind: return "font";
    case kSoundKind: return "sound";
    case kDeviceSoundKind: return "sound";
    case kLevelRootKind: return "level";
    default: return "unknown";
    }
}

// A missing and an empty name both become "-", so the name column of the text form is never blank.
std::string nameOf(const DisplayNode& node) {
    return node.name && *node.name ? movieTextOnOneLine(node.name) : std::string("-");
}

// Both output forms rely on this test before they read the timeline's current frame, so it must
// keep checking the pointer as well as the kind.
bool hasOwnFrames(const DisplayNode& node) {
    const CharacterDef* def = node.character;
    return def && (def->kind == kSpriteKind || def->kind == kLevelRootKind) && node.timeline;
}

// The state of a button instance, none for other kinds.
const char* buttonStateName(const DisplayNode& node) {
    // The null result tells the callers to leave the state out altogether, whereas a button in a
    // state not listed here counts as "idle".
    if (!node.character || node.character->kind != kButtonKind) return nullptr;
    switch (node.buttonState) {
    case kButtonOver: return "over";
    case kButtonDown: return "down";
    case kButtonOutDown: return "outdown";
    default: return "idle";
    }
}

// The depths from the level down to the instance with the keyboard focus, joined by "/";
// empty when nothing has the focus.
std::string focusPath(const SPlayer& player) {
    std::string path;
    // The walk goes upward, so each depth is put in front of the path. A focused field at depth 3
    // in a sprite at depth 5 on level 0 builds "3", "5/3" and then "0/5/3". The display root has
    // no parent, which ends the walk and keeps it out of the path.
    for (const DisplayNode* n = player.input.focus.node; n && n->parent; n = n->parent)
        path = std::to_string(n->depth) + (path.empty() ? "" : "/") + path;
    return path;
}

// The bound variable and the text of an edit text instance, the text in UTF-8 with quotes,
// backslashes and line ends escaped; empty for other kinds.
std::string editTextVariable(const DisplayNode& node) {
    const EditTextField* f = node.editText;
    return f && f->variableName ? f->variableName : "";
}

std::string editTextUtf8(const DisplayNode& node) {
    const EditTextField* f = node.editText;
    std::string out;
    // The field's length bounds the loop, not a terminator, and a node without a field gives an
    // empty string.
    for (int32_t i = 0; f && i < f->length; ++i) {
        uint32_t c = f->text[i];
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // a lone surrogate half
        if (c == 13) c = 10;                         // a field's line end
        // The lead byte carries the high bits and each following byte six more. U+00E9 takes two
        // bytes, C3 A9, and U+4E2D takes three, E4 B8 AD.
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The text on one line between quotes: control characters as escapedLine writes them, and
// quotes escaped.
std::string quotedEditText(const DisplayNode& node) {
    std::string out;
    // Quotes are handled on text that has already been through escapedLine, so the backslash added
    // here is not itself escaped again.
    for (char c : escapedLine(editTextUtf8(node))) {
        if (c == '"') out += '\\';
        out += c;
    }
    return out;
}

// Writes one line for the node and then calls itself for the children, two spaces further in. A
// node without a character still gets its line, with id 0 and kind "unknown".
void printNode(const DisplayNode& node, int indent) {
    const CharacterDef* def = node.character;
    const FixedMatrix& m = node.matrix;
    const ColorXform& cx = node.cxform;
    // The "%*s" with an empty string pads to the given width, which writes exactly indent spaces.
    std::printf("%*s%u %u %s %s matrix=%d,%d,%d,%d,%d,%d cx=%d,%d,%d,%d,%d,%d,%d,%d ratio=%u clip=%u",
                indent, "", unsigned(node.depth), def ? unsigned(def->id) : 0u,
                def ? kindName(def->kind) : "unknown", nameOf(node).c_str(), m.a, m.b, m.c, m.d, m.tx, m.ty,
                cx.rMul, cx.gMul, cx.bMul, cx.aMul, cx.rAdd, cx.gAdd, cx.bAdd, cx.aAdd, unsigned(node.ratio),
                unsigned(node.clipDepth));
    if (hasOwnFrames(node)) std::printf(" frame=%d", node.timeline->currentFrame);
    if (const char* state = buttonStateName(node)) std::printf(" state=%s", state);
    if (node.editText)
        std::printf(" var=%s text=\"%s\"", editTextVariable(node).c_str(), quotedEditText(node).c_str());
    std::printf("\n");
    for (const DisplayNode* c = node.firstChild; c; c = c->next) printNode(*c, indent + 2);
}

// The fields of the text form, with "children" for the instances inside.
void writeNode(JsonWriter& json, const DisplayNode& node) {
    // The same conditions as in printNode decide which optional fields appear, so a change to one
    // form needs its match in the other. The field's text goes in without quotedEditText, whose
    // escapes belong to the text form.
    const CharacterDef* def = node.character;
    const FixedMatrix& m = node.matrix;
    const ColorXform& cx = node.cxform;
    json.beginObject().field("depth", node.depth).field("id", def ? def->id : 0);
    json.field("kind", def ? kindName(def->kind) : "unknown").field("name", nameOf(node));
    json.key("matrix").beginArray();
    for (int32_t v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) json.number(v);
    json.endArray().key("cx").beginArray();
    for (int32_t v : {cx.rMul, cx.gMul, cx.bMul, cx.aMul, cx.rAdd, cx.gAdd, cx.bAdd, cx.aAdd}) json.number(v);
    json.endArray().field("ratio", node.ratio).field("clip", node.clipDepth);
    if (hasOwnFrames(node)) json.field("frame", node.timeline->currentFrame);
    if (const char* state = buttonStateName(node)) json.field("state", state);
    if (node.editText) json.field("var", editTextVariable(node)).field("text", editTextUtf8(node));
    // The array is written for a node without children too, so a reader always finds the key.
    json.key("children").beginArray();
    for (const DisplayNode* c = node.firstChild; c; c = c->next) writeNode(json, *c);
    json.endArray().endObject();
}

}  // namespace

// Input is loaded before the movie is opened, and the frame buffer is attached before the start.
// Any step that fails returns before a line of the dump is written.
int dumpCommand(int argc, char** argv) {
    static const OptionDefinition kOptions[] = {{"frame", 0, "N"}, {"json"}, kNoVerifyOption, kInputOption};
    ParsedArguments args;
    // Without the option the dump shows the movie as it stands for frame 0, just after the start.
    long frame = 0;
    if (!parseFileArguments("dump", argc, argv, kOptions, args) ||
        !numberOption("dump", args, "frame", 0, 1000000, frame))
        return kExitUsage;
    OpenedMovie movie;
    std::string error;
    if (!loadInputOption(args, args.operands[0], movie.input, error)) return fail(error);
    if (!openMovie(args.operands[0], movieFileOptions(args), movie, error)) return fail(error);
    attachInputFrameBuffer(movie);
    startMovie(movie);
    if (!playToFrame(movie, frame, error)) return fail(error);

    SPlayer* player = movie.player;
    if (args.has("json")) {
        JsonWriter json;
        json.beginObject().field("frame", player->level0.root.currentFrame);
        if (std::string focus = focusPath(*player); !focus.empty()) json.field("focus", focus);
        json.key("instances").beginArray();
        // The walk begins at the root's children, so the root itself is not listed and each level
        // is an entry of its own.
        for (const DisplayNode* level = player->display.root.firstChild; level; level = level->next)
            writeNode(json, *level);
        std::fputs(json.endArray().endObject().take().c_str(), stdout);
    } else {
        std::printf("frame: %d", player->level0.root.currentFrame);
        if (std::string focus = focusPath(*player); !focus.empty()) std::printf(" focus=%s", focus.c_str());
        std::printf("\n");
        for (const DisplayNode* level = player->display.root.firstChild; level; level = level->next)
            printNode(*level, 0);
    }
    // These notes come after the dump and leave the status handed to finishMovie at kExitOk.
    if (std::string note = pastEndNote(movie, frame); !note.empty()) warn(note);
    if (std::string note = unpostedNote(movie.input, frame); !note.empty()) warn(note);
    return finishMovie(movie.truncated, kExitOk);
}

}  // namespace kwatool
