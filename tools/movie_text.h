// Movie text as kwatool prints it: the player reads a movie's 8-bit strings as GB2312 (ASCII
// is the same in it), so the tool decodes them that way and writes UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace kwatool {

// The movie's bytes as UTF-8; a byte that is no GB2312 character becomes U+FFFD.
std::string movieTextToUtf8(std::string_view bytes);

// The same on one line: line breaks, tabs, backslashes and other control characters escaped
// (\n, \t, \\, \xNN), for fields of line-based output.
std::string movieTextOnOneLine(std::string_view bytes);

// UTF-8 text with the control characters escaped as movieTextOnOneLine does.
std::string escapedLine(const std::string& utf8);

}  // namespace kwatool
