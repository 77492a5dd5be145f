/*
 * Formats one phone call, its arguments and its result as a single line of text and passes it to
 * the player's trace; with no player bound, nothing is formatted.
 */
#include "engine/script/phone_trace.h"

#include <string>

#include "engine/core/host_services.h"

namespace {

constexpr size_t kMaxShown = 80;   // characters of one value
constexpr int kMaxArguments = 8;   // arguments shown; more are counted

void appendValue(std::string& line, const AsValue& v, int version) {
    char* text = toText(v, version);
    std::string shown = text ? text : "";
    freeText(text);
    // The limit applies before the quotes go on, so a string of 100 bytes shows its first 80, then
    // "..." inside the quotes.
    if (shown.size() > kMaxShown) shown = shown.substr(0, kMaxShown) + "...";
    if (v.tag == kTagString) line += '"' + shown + '"';
    else if (v.tag == kTagUndefined) line += "undefined";
    else line += shown;
}

}  // namespace

void tracePhoneCallOf(ActionInterpreter& context, const char* door, int argc, const AsValue* args,
                      const AsValue& result) {
    if (!context.player) return;
    std::string line = door;
    line += '(';
    for (int i = 0; i < argc && i < kMaxArguments; ++i) {
        if (i) line += ", ";
        appendValue(line, args[i], context.version);
    }
    // The number is the total, not the remainder: ten arguments show eight values, then ", ... 10
    // arguments".
    if (argc > kMaxArguments) line += ", ... " + std::to_string(argc) + " arguments";
    line += ") = ";
    appendValue(line, result, context.version);
    tracePhoneCall(context.player, line.c_str());
}
