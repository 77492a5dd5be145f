// Conversions between UTF-8 and the record's 16-bit characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Decodes well-formed UTF-8 (characters above U+FFFF become surrogate pairs). False, with out
// unspecified, for a malformed sequence: a stray continuation byte, a sequence cut short, an
// overlong form, an encoded surrogate or a value above U+10FFFF.
bool decodeUtf8(const uint8_t* bytes, size_t count, std::u16string& out);
inline bool decodeUtf8(std::string_view s, std::u16string& out) {
    return decodeUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size(), out);
}

// Descriptor text as browsers deliver it: well-formed sequences decode as usual and any byte
// that does not start one stands for itself, so a descriptor in another charset still imports.
std::u16string decodeDescriptorText(const uint8_t* bytes, size_t count);

// Encodes 16-bit text as UTF-8; surrogate pairs are joined, a lone surrogate becomes U+FFFD.
std::string encodeUtf8(std::u16string_view text);
