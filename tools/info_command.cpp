// kwatool info: the record of a .kwa container, key by key, then payload and digest.
#include <cstdio>
#include <string>

#include "downloads/container.h"
#include "downloads/digest.h"
#include "downloads/text_codec.h"
#include "tools/commands.h"
#include "tools/messages.h"
#include "tools/movie_faults.h"
#include "tools/movie_file.h"
#include "tools/options.h"

namespace kwatool {

namespace {

// One line per value: line breaks and other control characters are written as escapes.
std::string printable(const std::u16string& text) {
    std::string out;
    for (char c : encodeUtf8(text)) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (uint8_t(c) < 0x20 || c == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", uint8_t(c));
                out += hex;
            } else {
                out.push_back(c);
            }
        }
    }
    return out;
}

// Every element below the root, in document order.
void printKeys(XmlNode* document) {
    XmlNode* root = findElement(document, u"animation");
    if (!root) root = document;
    for (XmlNode* n = root->firstChild; n;) {
        if (n->kind == kXmlElement) {
            const std::u16string* value = elementText(n);
            std::printf("%s: %s\n", printable(n->name).c_str(), value ? printable(*value).c_str() : "");
        }
        if (n->firstChild) {
            n = n->firstChild;
            continue;
        }
        while (n != root && !n->next) n = n->parent;
        n = n == root ? nullptr : n->next;
    }
}

}  // namespace

int infoCommand(int argc, char** argv) {
    ParsedArguments args;
    if (!parseArguments("info", argc, argv, {}, args) || !operandCount("info", args, 1, 1, "FILE"))
        return kExitUsage;
    const std::string& file = args.operands[0];
    std::string error;
    RecordPtr record = readContainerFile(file, error);
    if (!record) return fail(error);
    printKeys(record->document);
    // A file cut short holds none of its payload; the note says what it should have held.
    std::printf("payload: %zu bytes\n", record->payload ? record->payload->size() : size_t(0));
    int check = verifyReference(record.get());
    std::printf("digest: %s\n", check == kReferenceMatches   ? "ok"
                                : check == kReferenceMissing ? "missing"
                                                             : "mismatch");
    int status = finishOutput(kExitOk);
    if (isInconsistent(record.get()) && status == kExitOk)
        warn(faultMessage(file, MovieFault::kContainerCut, record->payloadLength));
    return status;
}

}  // namespace kwatool
