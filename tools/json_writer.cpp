// Writing one JSON document.
#include "tools/json_writer.h"

#include <cstdio>

namespace kwatool {

// Called before each value and key to place the comma. A value right after its key gets none,
// since the key already took it; at the top level there is no open bracket and nothing to
// separate.
void JsonWriter::beforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ',';
        first_.back() = false;
    }
}

// beforeValue must run before the push: the comma belongs to the enclosing object or array, not to
// the new one.
JsonWriter& JsonWriter::open(char bracket) {
    beforeValue();
    out_ += bracket;
    first_.push_back(true);
    return *this;
}

// The bracket is not checked against the one opened, so callers must balance begin and end calls;
// pop_back needs an open level.
JsonWriter& JsonWriter::close(char bracket) {
    out_ += bracket;
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginObject() { return open('{'); }
JsonWriter& JsonWriter::endObject() { return close('}'); }
JsonWriter& JsonWriter::beginArray() { return open('['); }
JsonWriter& JsonWriter::endArray() { return close(']'); }

// Written through string(), so a name gets its comma and escaping like any other text. The flag is
// set last because string() itself calls beforeValue.
JsonWriter& JsonWriter::key(std::string_view name) {
    string(name);
    out_ += ':';
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view utf8) {
    beforeValue();
    out_ += '"';
    for (char c : utf8) {
        switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
            if (uint8_t(c) < 0x20) {
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(uint8_t(c)));
                out_ += escape;
            } else {
                out_ += c;
            }
        }
    }
    out_ += '"';
    return *this;
}

JsonWriter& JsonWriter::number(int64_t value) {
    beforeValue();
    out_ += std::to_string(value);
    return *this;
}

JsonWriter& JsonWriter::decimal(int64_t tenths) {
    beforeValue();
    // The sign is written separately because the whole part may be zero: -5 becomes "-0.5", while
    // -5 / 10 alone would lose the minus.
    if (tenths < 0) out_ += '-', tenths = -tenths;
    out_ += std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

std::string JsonWriter::take() {
    // Moving from out_ leaves its content unspecified, so it is cleared explicitly along with the
    // nesting state before the writer is used again.
    std::string document = std::move(out_) + "\n";
    out_.clear();
    first_.clear();
    afterKey_ = false;
    return document;
}

}  // namespace kwatool
