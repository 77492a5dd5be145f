// kwatool pack: wraps a movie image in a complete .kwa container.
#include <string>

#include "downloads/container_file.h"
#include "downloads/container_play.h"
#include "downloads/digest.h"
#include "downloads/text_codec.h"
#include "tools/commands.h"
#include "tools/messages.h"
#include "tools/movie_faults.h"
#include "tools/movie_file.h"
#include "tools/options.h"

namespace kwatool {

namespace {

// Builds a container record from a movie file and the given credits, then writes it out. Options
// are checked first, then the movie is read and its header and size tested, then the record is
// filled in a fixed order: title, category, size and payload, credits, and last the digest. The
// output is written only after all of that has succeeded, so an earlier failure leaves an existing
// output file alone.
struct PackArguments {
    std::string movie, output;
    std::string title, category, author, company;
    bool hasTitle = false, hasCategory = false, hasAuthor = false, hasCompany = false;
};

// The default title: "name" for "/x/name.movie".
std::string stemOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.rfind('.');
    // Only the last dot counts, so "a.b.kwa" gives "a.b". A name whose only dot comes first, such
    // as ".movie", is kept whole rather than becoming empty.
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// The record's text is UTF-16, so the command-line value is decoded first and refused if it is not
// valid UTF-8. On false, error holds the whole message for the caller to print.
bool setUtf8(ContainerRecord* record, std::u16string_view key, const std::string& value, std::string& error) {
    std::u16string text;
    if (!decodeUtf8(value, text)) {
        error = "pack: the value for " + encodeUtf8(key) + " is not UTF-8 text";
        return false;
    }
    if (setText(record, key, text) != 1) {
        error = "pack: out of memory";
        return false;
    }
    return true;
}

}  // namespace

int packCommand(int argc, char** argv) {
    static const OptionDefinition kOptions[] = {{"output", 'o', "FILE"}, {"title", 0, "T"}, {"category", 0, "C"},
                                          {"author", 0, "A"},       {"company", 0, "C"}};
    ParsedArguments args;
    if (!parseArguments("pack", argc, argv, kOptions, args) || !operandCount("pack", args, 1, 1, "MOVIE"))
        return kExitUsage;
    PackArguments a;
    a.movie = args.operands[0];
    // Sets the flag only when the option was present, so an empty value that was given stays
    // distinct from an option left out.
    auto take = [&](std::string_view name, std::string& value, bool& given) {
        if (const std::string* v = args.value(name)) value = *v, given = true;
    };
    bool hasOutput = false;
    take("output", a.output, hasOutput);
    take("title", a.title, a.hasTitle);
    take("category", a.category, a.hasCategory);
    take("author", a.author, a.hasAuthor);
    take("company", a.company, a.hasCompany);
    if (!hasOutput) return usageError("pack", "no output given (-o OUT.kwa)");
    // Tested before the movie is read, so that a run cannot replace its own input.
    if (!outputIsNotInput("pack", a.movie, a.output)) return kExitUsage;
    if (a.hasCategory) {
        // At most two digits keeps stoi from throwing on long or empty text; 11 to 99 are left for
        // the range test. The text is stored as typed, so "07" stays "07".
        bool digits = !a.category.empty() && a.category.size() <= 2 &&
                      a.category.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoi(a.category) > 10) return usageError("pack", "--category wants a number from 0 to 10");
    }

    std::vector<uint8_t> movie;
    std::string error;
    if (!readWholeFile(a.movie, movie, error)) return fail(error);
    // The length test must come first, as the bytes after it are indexed. A movie starts with KWA
    // or KWC.
    if (movie.size() < 8 || !(movie[0] == 'K' && movie[1] == 'W' && (movie[2] == 'A' || movie[2] == 'C')))
        return fail(faultMessage(a.movie, MovieFault::kNotAMovie));
    // The size field is a signed 32-bit number, so a larger file would not survive the cast below.
    if (movie.size() > size_t(INT32_MAX)) return fail(a.movie + ": too large for a container");

    // RecordPtr owns the record, so the early returns below release it.
    RecordPtr record(newRecord());
    if (record) record->document = parseDocument(nullptr, 0);
    if (!record || !record->document || !appendElement(record->document, u"animation"))
        return fail("pack: out of memory");
    // Without --title the file's own name is used, and it too must be UTF-8.
    if (!setUtf8(record.get(), u"title", a.hasTitle ? a.title : stemOf(a.movie), error)) return fail(error);
    if (a.hasCategory && !setUtf8(record.get(), u"category", a.category, error)) return fail(error);
    if (setNumber(record.get(), u"size", int32_t(movie.size())) != 1 ||
        setPayload(record.get(), movie.data(), movie.size()) != 1)
        return fail("pack: out of memory");
    // Company and author given on the command line are set after this call, so that they are the
    // last values written.
    fillCredits(record.get());
    if (a.hasCompany && !setUtf8(record.get(), u"company", a.company, error)) return fail(error);
    if (a.hasAuthor && !setUtf8(record.get(), u"author", a.author, error)) return fail(error);
    // The digest comes after the payload and the fields, so it is computed on the finished record.
    if (computeReference(record.get()) != 1) return fail("pack: the digest could not be stored");

    if (!writeContainerFile(record.get(), a.output, error)) return fail(error);
    return finishOutput(kExitOk);
}

}  // namespace kwatool
