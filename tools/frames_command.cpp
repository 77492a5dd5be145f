// kwatool frames: the movie's frames, each with its label.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/tag_reader.h"
#include "tools/commands.h"
#include "tools/json_writer.h"
#include "tools/messages.h"
#include "tools/movie_header.h"
#include "tools/movie_player.h"
#include "tools/movie_text.h"

namespace kwatool {

namespace {

constexpr int32_t kShowFrameTag = 1;
constexpr int32_t kFrameLabelTag = 43;

struct FrameLine {
    std::string label;  // UTF-8; empty when the frame has none
    bool labelled = false;
};

// The frames the movie's own tags show, up to its End tag or its last complete tag.
std::vector<FrameLine> framesOf(const std::vector<uint8_t>& image, int32_t start) {
    std::vector<FrameLine> frames(1);
    TagReader r;
    initReader(r, image.data(), int32_t(image.size()));
    r.pos = start;
    while (r.pos < int32_t(image.size())) {
        int32_t code = openTag(r, int32_t(image.size()));
        if (code < 0 || code == 0) break;
        if (code == kFrameLabelTag && !frames.back().labelled) {
            // The label ends at its NUL or at the end of the tag.
            const char* text = reinterpret_cast<const char*>(image.data() + r.pos);
            size_t n = 0;
            while (r.pos + int32_t(n) < r.tagEnd && text[n]) ++n;
            frames.back().label = movieTextToUtf8(std::string_view(text, n));
            frames.back().labelled = true;
        }
        if (code == kShowFrameTag) frames.emplace_back();
        leaveTag(r);
    }
    frames.pop_back();  // the tags after the last ShowFrame show no frame
    return frames;
}

}  // namespace

int framesCommand(int argc, char** argv) {
    static const OptionDefinition kOptions[] = {{"json"}, kNoVerifyOption};
    ParsedArguments args;
    MovieHeaderInfo info;
    if (int status = parseAndLoadHeader("frames", argc, argv, kOptions, args, info); status != kExitOk)
        return status;
    const std::string& file = args.operands[0];
    std::vector<FrameLine> frames = framesOf(info.image, info.firstTag);
    if (args.has("json")) {
        JsonWriter json;
        json.beginObject().key("frames").beginArray();
        for (size_t i = 0; i < frames.size(); ++i)
            json.beginObject().field("frame", int64_t(i)).field("label", frames[i].label).endObject();
        std::fputs(json.endArray().endObject().take().c_str(), stdout);
    } else {
        for (size_t i = 0; i < frames.size(); ++i)
            std::printf("%zu %s\n", i, frames[i].labelled ? escapedLine(frames[i].label).c_str() : "-");
    }
    return finishMovie(truncation(file, info), kExitOk);
}

}  // namespace kwatool
