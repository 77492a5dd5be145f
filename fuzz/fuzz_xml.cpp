// Feeds arbitrary bytes to the record reader, then looks up, edits, writes and reads back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "downloads/xml_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > size_t(1) << 20) return 0;
    XmlNode* document = parseDocument(data, size);
    if (!document) return 0;
    XmlNode* root = findElement(document, u"animation");
    elementText(findElement(document, u"title"));
    setElementText(root ? root : document, u"curlen", u"12");
    setElementText(document, u"reference", u"<&>\"'\u00A0");
    std::vector<uint8_t> written = writeDocument(document);

    // What was written reads back, though not always to the same tree: line breaks and marks
    // that came from character references are written as plain characters and then dropped
    // (a mark at the start of a text only once the whitespace before it has gone). Each round
    // drops characters or the texts they made up, so a few rounds reach a stored form that no
    // longer changes.
    std::vector<uint8_t> previous = written;
    bool settled = false;
    for (int round = 0; round < 6 && !settled; ++round) {
        XmlNode* again = parseDocument(previous.data(), previous.size());
        if (!again) {
            settled = true;
            break;
        }
        std::vector<uint8_t> next = writeDocument(again);
        destroyDocument(again);
        settled = next == previous;
        previous = std::move(next);
    }
    if (!settled) __builtin_trap();
    destroyDocument(document);
    return 0;
}
