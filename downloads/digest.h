// The payload's integrity digest and the record's "reference" key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct ContainerRecord;

// SHA-1 with its message words, length words and result words taken least significant
// byte first.
std::array<uint8_t, 20> payloadDigest(const uint8_t* bytes, size_t count);
// The digest as 40 lower-case hex digits.
std::string payloadDigestHex(const uint8_t* bytes, size_t count);

// Stores the payload's digest as "reference": 1 on success, -1 for an inconsistent
// record, -4 when the key cannot be set.
int computeReference(ContainerRecord* record);

enum ReferenceCheck : int {
    kReferenceMatches = 0,
    kReferenceDiffers = 1,
    kReferenceMissing = 2,   // no "reference", or it has no text
    kPayloadMissing = 3,     // a digest, but the record is inconsistent (or there is no record)
};
// kReferenceMatches when "reference" equals the payload's digest, character by character.
int verifyReference(const ContainerRecord* record);
