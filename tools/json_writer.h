// A small writer of one JSON document for kwatool's --json output: commas and quoting are
// its business, the command only says what comes next.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kwatool {

class JsonWriter {
public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    JsonWriter& key(std::string_view name);  // inside an object, before each value
    JsonWriter& string(std::string_view utf8);
    JsonWriter& number(int64_t value);
    JsonWriter& decimal(int64_t tenths);      // a number with one decimal, from tenths
    JsonWriter& boolean(bool value);
    // key and value at once.
    JsonWriter& field(std::string_view name, std::string_view utf8) { return key(name).string(utf8); }
    JsonWriter& field(std::string_view name, const char* utf8) { return key(name).string(utf8); }
    JsonWriter& field(std::string_view name, int64_t value) { return key(name).number(value); }
    // The document with a line break; the writer is empty afterwards.
    std::string take();

private:
    void beforeValue();
    JsonWriter& open(char bracket);
    JsonWriter& close(char bracket);
    std::string out_;
    std::vector<bool> first_;  // one per open object or array: nothing written in it yet
    bool afterKey_ = false;
};

}  // namespace kwatool
