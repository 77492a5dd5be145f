// Movie text to UTF-8 for kwatool's output.
#include "tools/movie_text.h"

#include <cstdio>
#include <vector>

#include "downloads/text_codec.h"
#include "engine/core/host_services.h"

namespace kwatool {

// Turns a movie's 8-bit text into UTF-8 by way of 16-bit units, with plain ASCII passed through
// untouched. The one-line form decodes first and escapes afterwards, so the escaping sees UTF-8,
// where the bytes of multibyte characters are all 0x80 or above and are copied as they are.
std::string movieTextToUtf8(std::string_view bytes) {
    bool ascii = true;
    for (char c : bytes) ascii = ascii && uint8_t(c) < 0x80;
    if (ascii || bytes.size() > 0x7FFFFFF0) return std::string(bytes);
    // A character takes at least one byte and gives one unit, so this is room enough.
    std::vector<uint16_t> units(bytes.size() + 1);
    int32_t n = gb2312ToUcs(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()),
                            units.data(), nullptr);
    if (n == 0) return std::string(bytes);  // no converter: the bytes as they are
    return encodeUtf8(std::u16string(units.begin(), units.begin() + n));
}

std::string escapedLine(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        default:
            // The cast matters where char is signed: without it, bytes from 0x80 up would be
            // negative and be escaped as control characters.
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

std::string movieTextOnOneLine(std::string_view bytes) { return escapedLine(movieTextToUtf8(bytes)); }

}  // namespace kwatool
