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
    // that came from character references are written as plain characters and then dropped.
    // Written a second time, the stored form no longer changes.
    XmlNode* again = parseDocument(written.data(), written.size());
    if (again) {
        std::vector<uint8_t> second = writeDocument(again);
        XmlNode* third = parseDocument(second.data(), second.size());
        if (third) {
            if (writeDocument(third) != second) __builtin_trap();
            destroyDocument(third);
        }
        destroyDocument(again);
    }
    destroyDocument(document);
    return 0;
}
