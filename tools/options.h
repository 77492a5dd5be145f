// The options of kwatool's commands.
//
// How a command declares and reads its options:
//
//     static const OptionDefinition kOptions[] = {
//         {"output", 'o', "FILE"},                 // a value: -o F, -oF, --output F, --output=F
//         {"all"},                                 // a flag: --all
//         {"input", 0, "EVENTS", kRepeatable},     // a value that may be given more than once
//     };
//     ParsedArguments args;
//     if (!parseArguments("render", argc, argv, kOptions, args)) return kExitUsage;
//     bool all = args.has("all");
//     const std::string* out = args.value("output");       // null when not given
//     long n = 0;
//     if (!numberOption("render", args, "quality", 0, 2, n)) return kExitUsage;  // keeps n if absent
//     args.operands                                        // the files, in order
//
// Every parse failure prints one line to standard error and the caller returns kExitUsage
// (status 2): an unknown option (with "did you mean" when one is close), a missing value, a
// value option given twice, a flag given a value. "--" ends the options; a lone "-" is an
// operand (standard input or output). "--help" and "-h" are answered before a command runs.
// Add the option to the command's help text in kwatool.cpp as well.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kwatool {

enum OptionFlags : unsigned {
    kRepeatable = 1,  // a value option that may be given several times (all values are kept)
};

struct OptionDefinition {
    std::string_view name;         // the long name without "--"
    char shortName = 0;            // 'o' for -o; 0 for none
    std::string_view valueName{};  // empty: a flag; else the value's name in messages ("FILE")
    unsigned flags = 0;
};

struct ParsedArguments {
    std::vector<std::pair<std::string, std::string>> options;  // long name, value ("" for flags), in order
    std::vector<std::string> operands;

    bool has(std::string_view name) const;
    // The value of an option given once (the last one for repeatable options); null if absent.
    const std::string* value(std::string_view name) const;
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> values(std::string_view name) const;
};

// Parses the arguments after the command's name. False after printing the usage error.
bool parseArguments(std::string_view command, int argc, char** argv, std::span<const OptionDefinition> definitions,
                    ParsedArguments& out);

// parseArguments for a command that takes exactly one FILE: args.operands[0].
bool parseFileArguments(std::string_view command, int argc, char** argv, std::span<const OptionDefinition> definitions,
                        ParsedArguments& out);

// "unknown WHAT "SHOWN"", with "; did you mean "PREFIX NEAR"?" when a candidate is close to name.
std::string unknownNameMessage(std::string_view what, std::string_view shown, std::string_view name,
                               std::span<const std::string_view> candidates, std::string_view prefix);

// The candidate closest to word when it is close enough to be a likely typo, else empty.
std::string_view closestName(std::string_view word, std::span<const std::string_view> candidates);

// The value of option name as an integer from low to high, into value when given. False after
// printing the usage error.
bool numberOption(std::string_view command, const ParsedArguments& args, std::string_view name, long low,
                  long high, long& value);

// An integer from low to high, the whole text: true with the value.
bool parseInteger(std::string_view text, long low, long high, long& value);

// Usage error when both options were given ("--frame and --frames cannot be used together").
bool exclusiveOptions(std::string_view command, const ParsedArguments& args, std::string_view a,
                      std::string_view b);

// Usage error unless there are between least and most operands (named operandName in messages).
bool operandCount(std::string_view command, const ParsedArguments& args, size_t least, size_t most,
                  std::string_view operandName);

}  // namespace kwatool
