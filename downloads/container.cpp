// The .kwa container: header, record keys and payload held in memory.
#include "downloads/container.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <new>

#include "downloads/safe_file.h"
#include "downloads/text_codec.h"

namespace {

// Lowest byte first, whatever the machine's own order: 10 01 00 00 in hex gives 272. The bytes are
// widened before shifting so the top one cannot run into a sign bit. Four readable bytes are
// required.
uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The inverse of readU32: 272 is written as 10 01 00 00 in hex.
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

// The lengths of a header, checked in 64-bit arithmetic: the record lies within the bytes
// at hand and the declared total is exactly header + record + payload.
struct HeaderLengths {
    // The fields are 32 bits wide in the file; held in 64 bits, the sum of header, record and
    // payload cannot wrap round to a matching total.
    uint64_t total = 0;
    uint64_t record = 0;
    uint64_t payload = 0;
};

// Accepts the signature in either letter case and requires a 1 in the fourth byte. It checks that
// the lengths agree among themselves; whether that many bytes are really there is for the caller
// to compare.
bool readHeader(const uint8_t* bytes, size_t count, HeaderLengths& h) {
    if (!bytes || count < kContainerHeaderSize) return false;
    if (lower(bytes[0]) != 'c' || lower(bytes[1]) != 'm' || lower(bytes[2]) != 'p') return false;
    if (bytes[3] != 1) return false;
    h.total = readU32(bytes + 4);
    h.record = readU32(bytes + 8);
    h.payload = readU32(bytes + 16);
    if (h.total != kContainerHeaderSize + h.record + h.payload) return false;
    // Lengths are kept as int32_t in the record, so larger ones are refused here.
    return h.record <= INT32_MAX && h.payload <= INT32_MAX;
}

// The element under which setText adds new keys; null when there is no record, no document or no
// such element.
XmlNode* rootOf(const ContainerRecord* record) {
    return record && record->document ? findElement(record->document, u"animation") : nullptr;
}

}  // namespace

ContainerRecord* newRecord() { return new (std::nothrow) ContainerRecord; }

// The document is a raw pointer that delete would not free, so it is destroyed first; null is
// accepted.
void releaseRecord(ContainerRecord* record) {
    if (!record) return;
    destroyDocument(record->document);
    delete record;
}

// True for a record that declares a payload but holds none, which is how parseContainer leaves a
// partial file. Serializing and the payload functions refuse such a record with -1 until
// resetPayload clears it.
bool isInconsistent(const ContainerRecord* record) {
    return record && record->payloadLength != 0 && !record->payload;
}

ContainerRecord* parseContainer(const uint8_t* bytes, size_t count) {
    HeaderLengths h;
    if (!readHeader(bytes, count, h)) return nullptr;
    // The subtraction cannot wrap because readHeader has checked count against the header size.
    // With a record of 100 bytes and a payload of 50, anything from header + 100 to header + 150
    // bytes passes; beyond that the file is longer than it declares.
    if (h.record > count - kContainerHeaderSize || count > h.total) return nullptr;
    RecordPtr record(newRecord());
    if (!record) return nullptr;
    try {
        record->document = parseDocument(bytes + kContainerHeaderSize, size_t(h.record));
        if (!record->document) return nullptr;
        // Set from the header even if the payload bytes are not there, which marks the record as
        // inconsistent.
        record->payloadLength = int32_t(h.payload);
        // A file shorter than its total keeps the record without payload (a partial download
        // to be started again); only a complete file gives its payload bytes.
        if (count == h.total && h.payload > 0) {
            const uint8_t* start = bytes + kContainerHeaderSize + h.record;
            record->payload.emplace(start, start + h.payload);
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Until here the smart pointer frees the record on each early return; now the caller owns it.
    return record.release();
}

ContainerRecord* readContainer(const std::string& path) {
    if (path.empty()) return nullptr;
    FILE* f = openRegularFile(path);
    if (!f) return nullptr;
    struct stat st;
    uint8_t header[kContainerHeaderSize];
    HeaderLengths h;
    // The header says how long the file may be before anything else is read.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0 ||
        std::fread(header, 1, sizeof header, f) != sizeof header ||
        !readHeader(header, sizeof header, h) || uint64_t(st.st_size) > h.total) {
        std::fclose(f);
        return nullptr;
    }
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        std::fclose(f);
        return nullptr;
    }
    // The header was already consumed from the stream, so it is copied in and the next read goes
    // on behind it.
    std::copy(header, header + sizeof header, bytes.begin());
    // Counts what really arrived, so a read that comes up short is judged by parseContainer as a
    // partial file.
    size_t got = sizeof header + std::fread(bytes.data() + sizeof header, 1,
                                            bytes.size() - sizeof header, f);
    // The error flag has to be read before fclose ends the stream.
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) return nullptr;
    return parseContainer(bytes.data(), got);
}

// Builds the file image in record->image and returns its length; -1 means an inconsistent record,
// 0 any other failure.
int64_t serializeContainer(ContainerRecord* record) {
    if (!record) return 0;
    if (isInconsistent(record)) return -1;
    if (!record->document) return 0;
    try {
        std::vector<uint8_t> text = writeDocument(record->document);
        if (text.empty()) return 0;
        uint64_t payload = record->payload ? record->payload->size() : 0;
        uint64_t total = kContainerHeaderSize + text.size() + payload;
        if (total > UINT32_MAX) return 0;
        std::vector<uint8_t> image;
        image.reserve(size_t(total));
        image.insert(image.end(), {'C', 'M', 'P', 1});
        putU32(image, uint32_t(total));
        putU32(image, uint32_t(text.size()));
        // This field and the last one are the offsets of record and payload; readHeader does not
        // look at them.
        putU32(image, uint32_t(kContainerHeaderSize));
        putU32(image, uint32_t(payload));
        putU32(image, uint32_t(kContainerHeaderSize + text.size()));
        image.insert(image.end(), text.begin(), text.end());
        if (record->payload) image.insert(image.end(), record->payload->begin(), record->payload->end());
        // Moved in only when complete, so a failure before this leaves the earlier image as it
        // was.
        record->image = std::move(image);
        return int64_t(record->image.size());
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

// Drops the bytes and the length together, which also ends the inconsistent state, and sets the
// stored count back to 0.
void resetPayload(ContainerRecord* record) {
    if (!record) return;
    record->payload.reset();
    record->payloadLength = 0;
    setNumber(record, u"curlen", 0);
}

// Tells three cases apart: -1 when the record, document or element is missing, 0 when the element
// has no text, 1 when text is set.
int getText(const ContainerRecord* record, std::u16string_view key, const std::u16string*& text) {
    text = nullptr;
    if (!record || !record->document) return -1;
    XmlNode* element = findElement(record->document, key);
    if (!element) return -1;
    text = elementText(element);
    return text ? 1 : 0;
}

// Reads leading digits and stops at the first other character: "120kb" gives 120, while "-5" gives
// 0, still with a return of 1.
int getNumber(const ContainerRecord* record, std::u16string_view key, int32_t& value) {
    value = 0;
    const std::u16string* text;
    int found = getText(record, key, text);
    if (found != 1) return found;
    int64_t n = 0;
    for (char16_t c : *text) {
        if (c < u'0' || c > u'9') break;
        n = n * 10 + (c - u'0');
        // Clamping at each digit keeps the next multiplication by ten well inside 64 bits, however
        // long the text is.
        if (n > INT32_MAX) n = INT32_MAX;
    }
    value = int32_t(n);
    return 1;
}

int setText(ContainerRecord* record, std::u16string_view key, std::u16string_view text) {
    if (!record || !record->document) return 0;
    XmlNode* element = findElement(record->document, key);
    if (element) return setElementText(element, key, text);
    XmlNode* root = rootOf(record);
    if (!root) return 0;
    XmlNode* added = appendElement(root, key);
    if (!added) return 0;
    if (!appendText(added, text)) {
        // The element just added is taken back when its text cannot be stored.
        destroyNode(added);
        return 0;
    }
    return 1;
}

int setNumber(ContainerRecord* record, std::u16string_view key, int32_t value) {
    std::string digits = std::to_string(value);
    return setText(record, key, std::u16string(digits.begin(), digits.end()));
}

// Replaces the whole payload; null or zero bytes empty it. Returns -1 for a missing or
// inconsistent record, 0 when the data is too large or memory runs out, 1 when done.
int setPayload(ContainerRecord* record, const uint8_t* bytes, size_t count) {
    if (!record || isInconsistent(record)) return -1;
    if (!bytes) count = 0;
    if (count > INT32_MAX) return 0;
    try {
        if (count == 0)
            record->payload.reset();
        else
            record->payload.emplace(bytes, bytes + count);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    record->payloadLength = int32_t(count);
    setNumber(record, u"curlen", record->payloadLength);
    return 1;
}

int appendPayload(ContainerRecord* record, const uint8_t* bytes, size_t count) {
    if (!record || isInconsistent(record)) return -1;
    if (!bytes || count == 0) return 1;
    size_t held = record->payload ? record->payload->size() : 0;
    // Compared by subtraction so that the sum cannot overflow: with 2147483000 bytes held, at most
    // 647 more are taken.
    if (count > size_t(INT32_MAX) - held) return 0;
    try {
        if (!record->payload) record->payload.emplace();
        record->payload->insert(record->payload->end(), bytes, bytes + count);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The length field and the curlen element follow the bytes after each append, since
    // downloadState judges progress by curlen.
    record->payloadLength = int32_t(record->payload->size());
    setNumber(record, u"curlen", record->payloadLength);
    return 1;
}

// The bytes stay the record's own, and a later change to the payload can make the pointer invalid.
// A record without payload gives 1 with null and 0.
int payloadOf(const ContainerRecord* record, const uint8_t*& bytes, size_t& count) {
    bytes = nullptr;
    count = 0;
    if (!record || isInconsistent(record)) return -1;
    if (record->payload) {
        bytes = record->payload->data();
        count = record->payload->size();
    }
    return 1;
}

// With a size of 1000, a curlen of 1000 gives 1 (complete), 300 gives 2 (partial) and 1200 gives
// 0, as does a missing number.
int downloadState(const ContainerRecord* record) {
    int32_t present, size;
    if (getNumber(record, u"curlen", present) != 1 || getNumber(record, u"size", size) != 1) return 0;
    if (present == size) return 1;
    return present < size ? 2 : 0;
}

int loadDescriptorText(ContainerRecord* record, const uint8_t* bytes, size_t count) {
    if (!record) return 0;
    std::u16string text;
    std::vector<uint8_t> units;
    try {
        text = decodeDescriptorText(bytes, bytes ? count : 0);
        units.reserve(text.size() * 2);
        // parseDocument takes bytes, so each UTF-16 unit is split low byte first: 4E2D in hex
        // becomes 2D 4E.
        for (char16_t c : text) {
            units.push_back(uint8_t(c & 0xFF));
            units.push_back(uint8_t(c >> 8));
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    XmlNode* parsed = parseDocument(units.data(), units.size());
    if (!parsed) return 0;
    // The new document is put in place before it is checked, because rootOf and setNumber work
    // through the record. The old one is kept until then, so a text without the root element
    // leaves the record with its former document.
    XmlNode* previous = record->document;
    record->document = parsed;
    if (!rootOf(record) || setNumber(record, u"curlen", 0) != 1) {
        record->document = previous;
        destroyDocument(parsed);
        return 0;
    }
    destroyDocument(previous);
    return 1;
}
