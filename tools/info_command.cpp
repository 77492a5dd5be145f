// kwatool info: the record of a .kwa container, key by key, then payload and digest.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "downloads/container.h"
#include "downloads/digest.h"
#include "downloads/text_codec.h"
#include "tools/commands.h"
#include "tools/json_writer.h"
#include "tools/messages.h"
#include "tools/movie_faults.h"
#include "tools/movie_file.h"
#include "tools/movie_text.h"
#include "tools/options.h"

namespace kwatool {

namespace {

// For the plain listing only: JSON output takes the UTF-8 text unescaped, because JsonWriter does
// its own escaping and would otherwise escape the backslashes a second time.
std::string printable(const std::u16string& text) { return escapedLine(encodeUtf8(text)); }

// Every element below the root, in document order: its name and text.
std::vector<std::pair<std::u16string, std::u16string>> keysOf(XmlNode* document) {
    std::vector<std::pair<std::u16string, std::u16string>> keys;
    XmlNode* root = findElement(document, u"animation");
    // A document without an <animation> element is walked from its own top node, so its elements
    // are still listed.
    if (!root) root = document;
    // A walk without recursion: first child, then next sibling, then the next sibling of the
    // nearest ancestor that has one. The root is only the starting point and is not listed itself.
    for (XmlNode* n = root->firstChild; n;) {
        if (n->kind == kXmlElement) {
            // An element without text is kept with an empty value, so its key still shows in the
            // output.
            const std::u16string* value = elementText(n);
            keys.emplace_back(n->name, value ? *value : std::u16string());
        }
        if (n->firstChild) {
            n = n->firstChild;
            continue;
        }
        while (n != root && !n->next) n = n->parent;
        // The climb stops at the root before looking at its siblings, so nothing beside the root
        // is visited. Reaching the root again means the whole subtree is done.
        n = n == root ? nullptr : n->next;
    }
    return keys;
}

}  // namespace

int infoCommand(int argc, char** argv) {
    static const OptionDefinition kOptions[] = {{"json"}};
    ParsedArguments args;
    if (!parseFileArguments("info", argc, argv, kOptions, args))
        return kExitUsage;
    const std::string& file = args.operands[0];
    std::string error;
    RecordPtr record = readContainerFile(file, error);
    if (!record) return fail(error);
    // A file cut short holds none of its payload; the warning says what it should have held.
    size_t payload = record->payload ? record->payload->size() : size_t(0);
    // The digest result is only reported: a mismatch or a missing digest changes the printed word,
    // not the exit status.
    int check = verifyReference(record.get());
    const char* digest = check == kReferenceMatches ? "ok" : check == kReferenceMissing ? "missing" : "mismatch";
    if (args.has("json")) {
        JsonWriter json;
        json.beginObject().key("record").beginArray();
        // The structured bindings refer into the temporary vector from keysOf, which the range-for
        // keeps alive until the loop ends.
        for (const auto& [name, value] : keysOf(record->document))
            json.beginObject().field("name", encodeUtf8(name)).field("value", encodeUtf8(value)).endObject();
        json.endArray().field("payload", int64_t(payload)).field("digest", digest);
        std::fputs(json.endObject().take().c_str(), stdout);
    } else {
        for (const auto& [name, value] : keysOf(record->document))
            std::printf("%s: %s\n", printable(name).c_str(), printable(value).c_str());
        std::printf("payload: %zu bytes\n", payload);
        std::printf("digest: %s\n", digest);
    }
    // Output is finished first, so the warning about a cut container comes after the complete
    // record. The warning is left out when finishing the output failed, and it does not change the
    // status: a cut container still returns kExitOk.
    int status = finishOutput(kExitOk);
    if (isInconsistent(record.get()) && status == kExitOk)
        warn(faultMessage(file, MovieFault::kContainerCut, record->payloadLength));
    return status;
}

}  // namespace kwatool
