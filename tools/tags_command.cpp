// kwatool tags: the tag records of a movie, optionally with those inside its sprites.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/tag_reader.h"
#include "tools/commands.h"
#include "tools/json_writer.h"
#include "tools/messages.h"
#include "tools/movie_header.h"
#include "tools/movie_player.h"

namespace kwatool {

// Codes without a case, such as 16, come back as "unknown", so a listing shows them with their
// number instead of stopping. The results are string literals and are not to be freed.
static const char* tagName(int32_t code) {
    switch (code) {
    case 0: return "End";
    case 1: return "ShowFrame";
    case 2: return "DefineShape";
    case 3: return "FreeCharacter";
    case 4: return "PlaceObject";
    case 5: return "RemoveObject";
    case 6: return "DefineBits";
    case 7: return "DefineButton";
    case 8: return "JPEGTables";
    case 9: return "SetBackgroundColor";
    case 10: return "DefineFont";
    case 11: return "DefineText";
    case 12: return "DoAction";
    case 13: return "DefineFontInfo";
    case 14: return "DefineSound";
    case 15: return "StartSound";
    case 17: return "DefineButtonSound";
    case 18: return "SoundStreamHead";
    case 19: return "SoundStreamBlock";
    case 20: return "DefineBitsLossless";
    case 21: return "DefineBitsJPEG2";
    case 22: return "DefineShape2";
    case 23: return "DefineButtonCxform";
    case 24: return "Protect";
    case 25: return "PathsArePostScript";
    case 26: return "PlaceObject2";
    case 28: return "RemoveObject2";
    case 32: return "DefineShape3";
    case 33: return "DefineText2";
    case 34: return "DefineButton2";
    case 35: return "DefineBitsJPEG3";
    case 36: return "DefineBitsLossless2";
    case 37: return "DefineEditText";
    case 38: return "DefineVideo";
    case 39: return "DefineSprite";
    case 40: return "NameCharacter";
    case 41: return "ProductInfo";
    case 42: return "DefineTextFormat";
    case 43: return "FrameLabel";
    case 45: return "SoundStreamHead2";
    case 46: return "DefineMorphShape";
    case 47: return "GenerateFrame";
    case 48: return "DefineFont2";
    case 49: return "GeneratorCommand";
    case 50: return "DefineCommandObject";
    case 51: return "CharacterSet";
    case 52: return "ExternalFont";
    case 56: return "ExportAssets";
    case 57: return "ImportAssets";
    case 58: return "EnableDebugger";
    case 59: return "DoInitAction";
    case 60: return "DefineVideoStream";
    case 61: return "VideoFrame";
    case 62: return "DefineFontInfo2";
    case 64: return "EnableDebugger2";
    case 65: return "ScriptLimits";
    case 66: return "SetTabIndex";
    case 69: return "FileAttributes";
    case 70: return "PlaceObject3";
    case 71: return "ImportAssets2";
    case 73: return "DefineFontAlignZones";
    case 74: return "CSMTextSettings";
    case 75: return "DefineFont3";
    case 76: return "SymbolClass";
    case 77: return "Metadata";
    case 78: return "DefineScalingGrid";
    case 82: return "DoABC";
    case 83: return "DefineShape4";
    case 84: return "DefineMorphShape2";
    case 86: return "DefineSceneAndFrameLabelData";
    case 87: return "DefineBinaryData";
    case 88: return "DefineFontName";
    case 89: return "StartSound2";
    case 90: return "DefineBitsJPEG4";
    case 91: return "DefineFont4";
    case 201: return "DeviceMusic";
    case 202: return "Lyrics";
    case 203: return "FileInfo";
    default: return "unknown";
    }
}

// This bounds the recursion of listTags: a sprite at level 63 is still opened and its tags get
// level 64, but a sprite among those only gets its own line.
constexpr int kMaxSpriteNesting = 64;  // deeper sprites are listed but not opened

// The lines form a flat list in file order, where a sprite's line is followed directly by the
// lines of its contents. Nesting is carried by level alone, and printJson rebuilds the tree from
// that order.
struct TagLine {
    int32_t offset, code, length;
    int level;  // 0 for the movie's own tags, 1 inside a sprite, ...
};

// Collects the tags from offset start up to end; false with the reason when a tag is cut off.
static bool listTags(const std::vector<uint8_t>& image, int32_t start, int32_t end, int level,
                     bool all, std::vector<TagLine>& lines, std::string& error) {
    TagReader r;
    // The reader starts from the beginning of the image even for a sprite, with only its end moved
    // in, so the offsets of nested tags are positions in the whole image too.
    initReader(r, image.data(), end);
    r.pos = start;
    while (r.pos < end) {
        // Taken before openTag moves the reader on to the tag's body, so the listed offset is that
        // of the tag's header.
        int32_t offset = r.pos;
        int32_t code = openTag(r, end);
        // The lines collected so far stay in the list, so the caller can still print what came
        // before the cut.
        if (code < 0) {
            error = "truncated tag at offset " + std::to_string(offset) +
                    (level > 0 ? " inside a sprite" : "");
            return false;
        }
        // pos now stands at the start of the body, so the length leaves out the header.
        int32_t length = r.tagEnd - r.pos;
        lines.push_back(TagLine{offset, code, length, level});
        // Code 39 is DefineSprite, whose own tags begin four bytes into its body. A shorter body
        // is listed without being opened; one of exactly 4 bytes gives an empty range, which adds
        // no lines and succeeds.
        if (all && code == 39 && level < kMaxSpriteNesting && length >= 4) {
            // The sprite's own line is already in the list, so its contents follow it. A cut
            // inside the sprite ends the whole listing, with the inner call's reason passed up
            // unchanged.
            if (!listTags(image, r.pos + 4, r.tagEnd, level + 1, all, lines, error)) return false;
        }
        // The nested call used a reader of its own, so this one still has to step over the
        // sprite's body.
        leaveTag(r);
        // An End tag closes the list even when bytes remain before end. A range that runs out
        // exactly after another tag also counts as whole.
        if (code == 0) break;
    }
    return true;
}

// The empty string padded to twice the level makes the indent, so a tag at level 2 starts after
// four spaces.
static void printText(const std::vector<TagLine>& lines) {
    for (const TagLine& t : lines)
        std::printf("%*s%d %d %s %d\n", 2 * t.level, "", t.offset, t.code, tagName(t.code), t.length);
}

// {"tags": [{"offset", "code", "name", "length", "tags": [...] for a sprite's own}]}.
static void printJson(const std::vector<TagLine>& lines) {
    JsonWriter json;
    json.beginObject().key("tags").beginArray();
    // Counts the sprites whose object and "tags" array are still open. For lines with levels 0, 1,
    // 1, 0 it rises to 1 after the first line, and the fourth line first closes one array and one
    // object.
    int level = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TagLine& t = lines[i];
        for (; level > t.level; --level) json.endArray().endObject();
        json.beginObject().field("offset", t.offset).field("code", t.code).field("name", tagName(t.code));
        json.field("length", t.length);
        // A deeper next line means that this tag is a sprite with contents, so its object stays
        // open to take them. One step is enough, as the first line inside a sprite is exactly one
        // level deeper. An opened sprite without tags gets no "tags" key.
        if (i + 1 < lines.size() && lines[i + 1].level > t.level) {
            json.key("tags").beginArray();
            ++level;
        } else {
            json.endObject();
        }
    }
    // The list may end inside sprites, as it does after a cut-off tag, and these closings keep the
    // JSON well formed.
    for (; level > 0; --level) json.endArray().endObject();
    std::fputs(json.endArray().endObject().take().c_str(), stdout);
}

int tagsCommand(int argc, char** argv) {
    static const OptionDefinition kOptions[] = {{"all"}, {"json"}, kNoVerifyOption};
    ParsedArguments args;
    MovieHeaderInfo info;
    if (int status = parseAndLoadHeader("tags", argc, argv, kOptions, args, info); status != kExitOk)
        return status;
    const std::string& file = args.operands[0];
    std::string truncated = truncation(file, info);
    std::vector<TagLine> lines;
    std::string error;
    // The result is kept instead of acted on at once, so that the tags found before a cut are
    // printed ahead of the error.
    bool whole = listTags(info.image, info.firstTag, int32_t(info.image.size()), 0, args.has("all"), lines, error);
    if (args.has("json"))
        printJson(lines);
    else
        printText(lines);
    if (!whole) {
        // A tag cut off by the end of a truncated file is the truncation, said as everywhere.
        if (!truncated.empty()) return finishMovie(truncated, kExitUnusable);
        // The listing is finished before the error is reported; if that already fails, its status
        // is returned and the tag error is not printed.
        if (finishOutput(kExitOk) != kExitOk) return kExitUnusable;
        return fail(file + ": " + error);
    }
    // Every tag there is was listed, but the file ends before its declared length.
    return finishMovie(truncated, kExitOk);
}

}  // namespace kwatool
