// Parsing the options of a kwatool command against its table.
#include "tools/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "tools/messages.h"

namespace kwatool {

namespace {

// Matches a command's arguments against its table of definitions and collects options and operands
// in the order given. Values may be joined to an option or follow as the next argument, and both
// forms go through one store step that refuses a second value unless the option is repeatable.
// Number ranges, exclusive pairs and operand counts are checked on the collected result, so those
// helpers belong after a successful parse. Unknown names are compared with the table by edit
// distance to suggest a likely one.
const OptionDefinition* findLong(std::span<const OptionDefinition> definitions, std::string_view name) {
    for (const OptionDefinition& s : definitions)
        if (s.name == name) return &s;
    return nullptr;
}

const OptionDefinition* findShort(std::span<const OptionDefinition> definitions, char name) {
    // A short name of 0 means the option has none, so it is ruled out before the comparison.
    for (const OptionDefinition& s : definitions)
        if (s.shortName && s.shortName == name) return &s;
    return nullptr;
}

// Edit distance of two short words (insertions, deletions, substitutions, swaps of neighbours).
size_t editDistance(std::string_view a, std::string_view b) {
    // Three rows replace the full table: before is two rows up, previous one row up, row the one
    // being filled. The swap of neighbours is what needs the row two up.
    std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
    // Turning an empty word into the first j letters of b takes j insertions.
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
            // Swapped neighbours cost one edit instead of two substitutions, so "fraem" is at
            // distance 1 from "frame".
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        // Moves the rows up by one; row receives the oldest, which the next pass overwrites.
        before.swap(previous);
        previous.swap(row);
    }
    // The last filled row was swapped into previous. For an empty a this is still the first row,
    // giving b's length.
    return previous[b.size()];
}

int unknownOption(std::string_view command, std::string_view shown, std::string_view name,
                  std::span<const OptionDefinition> definitions) {
    std::vector<std::string_view> names;
    for (const OptionDefinition& s : definitions) names.push_back(s.name);
    // Help is not looked up in the table, yet a mistyped "--hepl" should still lead to it.
    names.push_back("help");
    return usageError(command, unknownNameMessage("option", shown, name, names, "--"));
}

std::string shownName(const OptionDefinition& s) {
    std::string name = "--" + std::string(s.name);
    return s.shortName ? std::string("-") + s.shortName + "/" + name : name;
}

bool store(std::string_view command, const OptionDefinition& definition, std::string value, ParsedArguments& out) {
    // Giving a flag twice is harmless and allowed; only options with a value are held to one use.
    if (!definition.valueName.empty() && !(definition.flags & kRepeatable) && out.has(definition.name)) {
        usageError(command, shownName(definition) + " is given more than once");
        return false;
    }
    // Stored under the long name even when the short one was typed, so lookups need only the long
    // name and -o counts as a repeat of --output.
    out.options.emplace_back(std::string(definition.name), std::move(value));
    return true;
}

bool missingValue(std::string_view command, const OptionDefinition& definition) {
    usageError(command, shownName(definition) + " needs a value (" + std::string(definition.valueName) + ")");
    return false;
}

}  // namespace

bool ParsedArguments::has(std::string_view name) const {
    return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
}

const std::string* ParsedArguments::value(std::string_view name) const {
    // Read from the back so that the last value wins. The pointer leads into options and holds
    // only while that vector is unchanged.
    for (auto o = options.rbegin(); o != options.rend(); ++o)
        if (o->first == name) return &o->second;
    return nullptr;
}

std::vector<std::string> ParsedArguments::values(std::string_view name) const {
    std::vector<std::string> found;
    for (const auto& o : options)
        if (o.first == name) found.push_back(o.second);
    return found;
}

std::string_view closestName(std::string_view word, std::span<const std::string_view> candidates) {
    std::string_view best;
    // With no candidates the distance stays at its maximum, above either limit below, and the
    // result is empty.
    size_t bestDistance = SIZE_MAX;
    for (std::string_view c : candidates) {
        size_t d = editDistance(word, c);
        // A word that starts a candidate ("--fram" for "--frame") counts as close too.
        if (word.size() >= 2 && c.substr(0, word.size()) == word) d = std::min<size_t>(d, 1);
        // On a tie the earlier candidate stays.
        if (d < bestDistance) bestDistance = d, best = c;
    }
    // Words of up to three letters may differ by one edit, longer ones by two; with two edits a
    // short word would match almost anything of its length.
    size_t allowed = word.size() <= 3 ? 1 : 2;
    return bestDistance <= allowed ? best : std::string_view();
}

bool parseArguments(std::string_view command, int argc, char** argv, std::span<const OptionDefinition> definitions,
                    ParsedArguments& out) {
    // Cleared first, or values left from an earlier parse would count as repeats.
    out = ParsedArguments();
    bool optionsEnded = false;
    for (int i = 0; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A lone "-" is too short to be an option, and after "--" even words with a dash are
        // operands.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            out.operands.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg[1] == '-') {
            std::string_view body = arg.substr(2);
            size_t equals = body.find('=');
            // Without "=" the position is npos and the name is the whole body. Only the first "="
            // splits: "--output=a=b" gives the value "a=b".
            std::string_view name = body.substr(0, equals);
            const OptionDefinition* definition = findLong(definitions, name);
            // The message shows the argument without its "=value" part. The comma drops the
            // returned status and yields false.
            if (!definition) return unknownOption(command, arg.substr(0, 2 + name.size()), name, definitions), false;
            if (definition->valueName.empty()) {
                if (equals != std::string_view::npos) {
                    usageError(command, shownName(*definition) + " takes no value");
                    return false;
                }
                if (!store(command, *definition, "", out)) return false;
            } else if (equals != std::string_view::npos) {
                if (!store(command, *definition, std::string(body.substr(equals + 1)), out)) return false;
            } else {
                if (i + 1 >= argc) return missingValue(command, *definition);
                // The next argument is the value whatever it looks like, so "-" or a word with a
                // dash is accepted. Stepping i keeps it from being read again as an option.
                if (!store(command, *definition, argv[++i], out)) return false;
            }
            continue;
        }
        const OptionDefinition* definition = findShort(definitions, arg[1]);
        if (!definition) return unknownOption(command, arg, arg.substr(1), definitions), false;
        if (definition->valueName.empty()) {
            // Short flags cannot be run together: "-ab" is one unknown option, even when -a
            // exists.
            if (arg.size() > 2) return unknownOption(command, arg, arg.substr(1), definitions), false;
            if (!store(command, *definition, "", out)) return false;
        } else if (arg.size() > 2) {
            // The rest of the word is the value as it stands, so "-oF" gives "F" and "-o=F" gives
            // "=F".
            if (!store(command, *definition, std::string(arg.substr(2)), out)) return false;
        } else {
            if (i + 1 >= argc) return missingValue(command, *definition);
            if (!store(command, *definition, argv[++i], out)) return false;
        }
    }
    return true;
}

std::string unknownNameMessage(std::string_view what, std::string_view shown, std::string_view name,
                               std::span<const std::string_view> candidates, std::string_view prefix) {
    std::string message = "unknown " + std::string(what) + " \"" + std::string(shown) + "\"";
    std::string_view near = closestName(name, candidates);
    if (!near.empty()) message += "; did you mean \"" + std::string(prefix) + std::string(near) + "\"?";
    return message;
}

bool parseFileArguments(std::string_view command, int argc, char** argv, std::span<const OptionDefinition> definitions,
                        ParsedArguments& out) {
    // The count is checked only after a good parse, so a failure prints one message and not two.
    return parseArguments(command, argc, argv, definitions, out) && operandCount(command, out, 1, 1, "FILE");
}

bool parseInteger(std::string_view text, long low, long high, long& value) {
    // Twenty characters hold the longest 64-bit value with its sign.
    if (text.empty() || text.size() > 20) return false;
    // The view need not end in a null character, which strtol requires.
    std::string copy(text);
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(copy.c_str(), &end, 10);
    // A nonzero errno catches overflow, and a character left at end catches "12x" and a lone "-".
    // The value is written only on success, so callers keep their default otherwise.
    if (errno || *end || copy[0] == ' ' || copy[0] == '+' || v < low || v > high) return false;
    value = v;
    return true;
}

bool numberOption(std::string_view command, const ParsedArguments& args, std::string_view name, long low,
                  long high, long& value) {
    const std::string* text = args.value(name);
    if (!text) return true;
    if (parseInteger(*text, low, high, value)) return true;
    usageError(command, "--" + std::string(name) + " wants a whole number from " + std::to_string(low) +
                            " to " + std::to_string(high) + ", not \"" + *text + "\"");
    return false;
}

bool exclusiveOptions(std::string_view command, const ParsedArguments& args, std::string_view a,
                      std::string_view b) {
    if (!args.has(a) || !args.has(b)) return true;
    usageError(command, "--" + std::string(a) + " and --" + std::string(b) + " cannot be used together");
    return false;
}

bool operandCount(std::string_view command, const ParsedArguments& args, size_t least, size_t most,
                  std::string_view operandName) {
    size_t n = args.operands.size();
    if (n < least) {
        usageError(command, "no " + std::string(operandName) + " given");
        return false;
    }
    if (n > most) {
        // Indexing by most names the first operand beyond the limit.
        usageError(command, "unexpected argument \"" + args.operands[most] + "\"");
        return false;
    }
    return true;
}

}  // namespace kwatool
