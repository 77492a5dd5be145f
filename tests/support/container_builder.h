// Writes .kwa containers and their records in code, independently of the reader under test.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/movie_builder.h"

namespace fixture {

// UTF-16LE units of UTF-8 text, optionally after the mark FF FE.
Bytes utf16(std::string_view utf8, bool withMark = true);

// "<animation>" CR LF, one "<key>value</key>" CR LF per pair, "</animation>" CR LF; the
// values are put in as they are (escape them yourself).
std::string animationXml(const std::vector<std::pair<std::string, std::string>>& keys);

// Header fields; -1 means the correct value for the record and payload given.
struct ContainerHeader {
    std::string signature = "CMP";
    uint8_t version = 1;
    int64_t total = -1;
    int64_t recordLength = -1;
    int64_t recordOffset = -1;
    int64_t payloadLength = -1;
    int64_t payloadOffset = -1;
};

Bytes buildContainer(const Bytes& record, const Bytes& payload, const ContainerHeader& header = {});

// The payload digest written out by hand for the fixtures' own containers: SHA-1 with words
// read and written least significant byte first, as 40 lower-case hex digits.
std::string referenceDigest(const Bytes& payload);

// A complete container around payload: title, size, curlen and reference.
Bytes completeContainer(const Bytes& payload, std::string_view title = "Test");

// A small movie with a file-information tag (company, author) first, then one frame.
Bytes movieWithFileInfo(std::u16string_view company, std::u16string_view author);

}  // namespace fixture
