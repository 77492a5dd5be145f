// String: the byte-string methods and their index rules past either end.
#include <gtest/gtest.h>

#include "tests/script/builtin_harness.h"
#include "tests/script/interpreter_harness.h"

using namespace builtintest;

namespace {

// Runs the String methods on given texts and compares the text of each result, mostly at indexes
// before the start or past the end. Table rows go through expectCases, which builds the string
// value, makes the call and frees the value again. Checks on fromCharCode call the builtin without
// a self value. Splitting and String objects are tested with bytecode, since their results are
// objects that a script has to take apart before they can be compared.
struct StringCase {
    const char* self;   // none: a string value without text
    const char* method;
    std::vector<AsValue> args;
    const char* expect; // the result's text; "<none>" for undefined or no text
};

void expectCases(std::vector<StringCase> cases) {
    Builtins b;
    for (StringCase& c : cases) {
        // The value owns a copy of the row's text, so it must be freed at the end of the round and
        // not before the call that reads it.
        AsValue self = makeStringOwned(copyText(c.self));
        std::string args;
        for (const AsValue& a : c.args) {
            // The arguments are turned into text just for the failure message; toText hands out
            // memory that is copied into args and then given back with freeText.
            char* t = toText(a, 5);
            args += std::string(t ? t : "?") + ",";
            freeText(t);
        }
        Result r = b.call(kTagStringClass, c.method, c.args, self);
        EXPECT_EQ(r.text, c.expect) << (c.self ? c.self : "(none)") << "." << c.method << "(" << args << ")";
        freeValueText(self);
    }
}

}  // namespace

TEST(BuiltinString, CharactersAndCodesAtEveryIndex) {
    // The two methods treat fractions and the end differently. An index of 1.5 reads character 2
    // in charAt but character 1 in charCodeAt. At index 3, just past "abc", charAt gives an empty
    // text while charCodeAt still reads a 0, and one further on it gives NaN.
    expectCases({
        {"abc", "charAt", {integer(1)}, "b"},
        {"abc", "charAt", {fixed(98304)}, "c"},     // 1.5 rounds to 2
        {"abc", "charAt", {integer(3)}, ""},
        {"abc", "charAt", {integer(-1)}, ""},
        {"abc", "charCodeAt", {integer(0)}, "97"},
        {"abc", "charCodeAt", {fixed(98304)}, "98"}, // truncated to 1
        {"abc", "charCodeAt", {integer(3)}, "0"},    // the terminator
        {"abc", "charCodeAt", {integer(4)}, "NaN"},
        {"abc", "charCodeAt", {integer(-1)}, "NaN"},
        {nullptr, "charAt", {integer(0)}, "<none>"},
    });
}

TEST(BuiltinString, SearchesClampTheirStart) {
    // In "abcabc" the text "bc" stands at 1 and 4. A start of 2 makes indexOf skip the first, and
    // a start of 3 makes lastIndexOf pass over the second, because a match may not begin after the
    // start. A search text longer than the string gives -1.
    expectCases({
        {"abcabc", "indexOf", {text("bc")}, "1"},
        {"abcabc", "indexOf", {text("bc"), integer(2)}, "4"},
        {"abcabc", "indexOf", {text("bc"), integer(-9)}, "1"},
        {"abcabc", "indexOf", {text("bc"), integer(99)}, "-1"},
        {"abcabc", "indexOf", {text("x")}, "-1"},
        {"abcabc", "lastIndexOf", {text("bc")}, "4"},
        {"abcabc", "lastIndexOf", {text("bc"), integer(3)}, "1"},
        {"abcabc", "lastIndexOf", {text("bc"), integer(-5)}, "-1"},
        {"abcabc", "lastIndexOf", {text("abc"), integer(99)}, "3"},
        {"ab", "lastIndexOf", {text("abc")}, "-1"},
        {"", "indexOf", {text("")}, "0"},
    });
}

TEST(BuiltinString, CutsNeverGoPastTheText) {
    expectCases({
        {"hello", "slice", {integer(1), integer(3)}, "el"},
        {"hello", "slice", {integer(-3)}, "llo"},
        {"hello", "slice", {integer(-99), integer(99)}, "hello"},
        {"hello", "slice", {integer(3), integer(1)}, "<none>"},
        {"hello", "slice", {integer(9)}, "<none>"},
        {"hello", "substr", {integer(1), integer(3)}, "ell"},
        {"hello", "substr", {integer(-2)}, "lo"},
        {"hello", "substr", {integer(-99), integer(2)}, "he"},
        {"hello", "substr", {integer(99), integer(2)}, ""},
        {"hello", "substr", {integer(1), integer(0)}, ""},
        {"hello", "substr", {integer(1), integer(999)}, "ello"},
        {"hello", "substr", {}, "<none>"},
        {nullptr, "substr", {integer(1)}, ""},
        {"hello", "substring", {integer(1), integer(3)}, "el"},
        {"hello", "substring", {integer(3), integer(1)}, "el"},
        {"hello", "substring", {integer(-4), integer(2)}, "he"},
        {"hello", "substring", {integer(2), integer(-4)}, "he"},
        {"hello", "substring", {integer(2), integer(99)}, "llo"},
        {"hello", "substring", {integer(99)}, ""},
        {"hello", "substring", {integer(-1)}, "hello"},
        {"hello", "substring", {text("x"), text("y")}, " "},
        {nullptr, "substring", {integer(1)}, " "},
    });
}

TEST(BuiltinString, CaseConcatAndCharacterCodes) {
    expectCases({
        {"aBc-1", "toUpperCase", {}, "ABC-1"},
        {"aBc-1", "toLowerCase", {}, "abc-1"},
        {nullptr, "toLowerCase", {}, " "},
        {"ab", "concat", {integer(1), makeUndefined(), text("c")}, "ab1c"},
    });
    Builtins b;
    // 6881280 is 105 in 16.16, the code of "i", and 256 + 33 keeps its low byte, 33, which is "!".
    EXPECT_EQ(b.call(kTagStringClass, "fromCharCode", {integer(72), fixed(6881280), integer(256 + 33)}).text,
              "Hi!");
    // A NaN argument ends the text, so the 66 after it adds no "B".
    EXPECT_EQ(b.call(kTagStringClass, "fromCharCode", {integer(65), nan(), integer(66)}).text, "A");
    EXPECT_EQ(b.call(kTagStringClass, "fromCharCode", {}).text, "<none>");
    // A long argument list checks that the result grows with the number of arguments and is not
    // cut short.
    std::vector<AsValue> many(5000, integer(120));
    Result r = b.call(kTagStringClass, "fromCharCode", many);
    EXPECT_EQ(r.text, std::string(5000, 'x'));
}

TEST(BuiltinString, SplitAtOneByteSeparators) {
    using namespace fixture;
    // Each split is joined back with "|" to show its pieces.
    auto split = [](ActionBuilder& a, const char* s, std::initializer_list<const char*> args) {
        std::vector<const char*> v(args);
        // The argument and count for join go on the stack first, beneath those for split: split
        // consumes its own and leaves the array on top, where join finds it as its object with "|"
        // below.
        a.pushString("|").pushInteger(1);
        for (auto it = v.rbegin(); it != v.rend(); ++it) a.pushString(*it);
        a.pushInteger(int32_t(v.size())).pushString(s).pushString("split").op(kActCallMethod);
        a.pushString("join").op(kActCallMethod).trace();
    };
    ActionBuilder a;
    // A separator at the end leaves an empty last piece, hence "a|b|". The two-byte ",," does not
    // cut at all, a limit of "2" works although it is a text, and a limit of 0 leaves no pieces.
    split(a, "a,b,", {","});
    split(a, "a,b,", {",,"});
    split(a, "a,b,c", {",", "2"});
    split(a, "a,b,c", {",", "0"});
    split(a, "a,b,c", {});
    // Counts the pieces directly: "a,b," has 3, the last of them empty.
    a.pushString(",").pushInteger(1).pushString("a,b,").pushString("split").op(kActCallMethod)
        .pushString("length").op(kActGetMember).trace();
    EXPECT_EQ(scripttest::traceOf(a), (scripttest::Lines{"a|b|", "a,b,", "a|b", "", "a,b,c", "3"}));
}

TEST(BuiltinString, StringObjectsKeepTheirTextAndLength) {
    using namespace fixture;
    ActionBuilder a;
    // The variable's name goes below the constructor's arguments so that kActSetVariable finds it
    // under the new object.
    a.pushString("s").pushString("hello").pushInteger(1).pushString("String").op(kActNewObject)
        .op(kActSetVariable);
    a.getVariable("s").pushString("length").op(kActGetMember).trace();
    // The 2 is the argument and the 1 the count, so this is substr(2), which gives "llo".
    a.pushInteger(2).pushInteger(1).getVariable("s").pushString("substr").op(kActCallMethod).trace();
    a.pushInteger(0).getVariable("s").pushString("toString").op(kActCallMethod).trace();
    a.pushInteger(0).pushString("String").op(kActNewObject).pushString("length").op(kActGetMember).trace();
    EXPECT_EQ(scripttest::traceOf(a), (scripttest::Lines{"5", "llo", "hello", "0"}));
}
