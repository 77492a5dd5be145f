// The .kwa container: a 24-byte "CMP" header, the animation record and the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "downloads/xml_document.h"

constexpr size_t kContainerHeaderSize = 24;

// One opened container's record, owned by whoever read or created it (releaseRecord).
// A record whose payloadLength is not 0 but which holds no payload is inconsistent: it
// was read from a file shorter than its header's total.
struct ContainerRecord {
    int32_t payloadLength = 0;
    XmlNode* document = nullptr;
    std::optional<std::vector<uint8_t>> payload;
    std::vector<uint8_t> image;  // the last serialized container
};

// A record, or null when the bytes are not a container.
ContainerRecord* parseContainer(const uint8_t* bytes, size_t count);
// Reads the whole file and parses it; null for an empty path, an unreadable file or a file
// that is not a container.
ContainerRecord* readContainer(const std::string& path);
// The same from the bytes of a whole container file.
ContainerRecord* parseContainer(const uint8_t* bytes, size_t count);
// The container bytes (kept as record.image) and their count; -1 for an inconsistent
// record, 0 when the document cannot be written.
int64_t serializeContainer(ContainerRecord* record);
void releaseRecord(ContainerRecord* record);
// An empty record: no document, no payload.
ContainerRecord* newRecord();

struct RecordRelease {
    void operator()(ContainerRecord* r) const { releaseRecord(r); }
};
using RecordPtr = std::unique_ptr<ContainerRecord, RecordRelease>;

bool isInconsistent(const ContainerRecord* record);

// Record keys. getNumber/getText: 1 with the value, 0 when the element has no text, -1 when
// there is no such element (or no record). Numbers are base-10 digits; reading stops at the
// first other character. getText's string belongs to the record.
int getNumber(const ContainerRecord* record, std::u16string_view key, int32_t& value);
int getText(const ContainerRecord* record, std::u16string_view key, const std::u16string*& text);
// Replace the text of the element named key, or append a new one to "animation"; 0 when
// neither exists.
int setNumber(ContainerRecord* record, std::u16string_view key, int32_t value);
int setText(ContainerRecord* record, std::u16string_view key, std::u16string_view text);

// Payload operations keep "curlen" equal to the payload length; -1 for an inconsistent record.
int setPayload(ContainerRecord* record, const uint8_t* bytes, size_t count);
int appendPayload(ContainerRecord* record, const uint8_t* bytes, size_t count);
// Drops the payload, even of an inconsistent record, and sets "curlen" to 0.
void resetPayload(ContainerRecord* record);
int payloadOf(const ContainerRecord* record, const uint8_t*& bytes, size_t& count);

// 1 complete ("curlen" equals "size"), 2 partial, 0 otherwise.
int downloadState(const ContainerRecord* record);

// Replaces the document with one parsed from UTF-8 text and sets "curlen" to 0. 1 on
// success; 0 when the text is not well-formed UTF-8 or the document has no "animation"
// (the record is then unchanged).
int loadDescriptorText(ContainerRecord* record, const uint8_t* bytes, size_t count);
