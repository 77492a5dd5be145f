// Interned texts: one atom per text, its folded atom, the name facts, the table's bounds, and
// string values that borrow an atom's text behaving as owned ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/script/atoms.h"
#include "engine/script/values.h"
#include "tests/script/interpreter_harness.h"

namespace {

const Atom* intern(AtomTable& table, const char* text) {
    return internText(table, text, std::strlen(text));
}

struct TableTest : ::testing::Test {
    AtomTable table;
    ~TableTest() override { clearAtomTable(table); }
};

TEST_F(TableTest, OneAtomPerTextAndOneFoldedAtomPerName) {
    const Atom* score = intern(table, "Score");
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(intern(table, "Score"), score);
    EXPECT_STREQ(score->text, "Score");
    EXPECT_EQ(score->length, 5u);
    const Atom* lower = intern(table, "score");
    ASSERT_NE(lower, nullptr);
    EXPECT_NE(lower, score);
    EXPECT_EQ(lower->folded, score->folded);
    EXPECT_STREQ(score->folded->text, "SCORE");
    EXPECT_EQ(score->folded->folded, score->folded);
    EXPECT_NE(intern(table, "scores")->folded, score->folded);
    EXPECT_EQ(findAtom(table, "score", 5), lower);
    EXPECT_EQ(findAtom(table, "sCore", 5), nullptr);  // finding never adds
    // Bytes above 'z' and below 'a' are their own folded form.
    const Atom* odd = intern(table, "_x{\xE9}");
    EXPECT_EQ(odd->folded, odd->folded->folded);
    EXPECT_STREQ(odd->folded->text, "_X{\xE9}");
}

TEST_F(TableTest, NameFactsComeFromOnePass) {
    struct Case {
        const char* text;
        int32_t colon;
        bool path;
        bool notANumber;
    };
    const Case cases[] = {
        {"s", -1, false, false},       {"nan", -1, false, true},    {"NaN", -1, false, true},
        {"NaNa", -1, false, false},    {"_root:x", 5, false, false}, {"a.b", -1, true, false},
        {"../x", -1, true, false},     {"/a:b:c", 2, true, false},   {":x", 0, false, false},
        {"", -1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Atom* atom = intern(table, c.text);
        ASSERT_NE(atom, nullptr);
        for (NameFacts f : {atom->facts, scanName(c.text)}) {
            EXPECT_EQ(f.colon, c.colon);
            EXPECT_EQ(f.path, c.path);
            EXPECT_EQ(f.notANumber, c.notANumber);
        }
    }
}

TEST_F(TableTest, TheTableIsBounded) {
    std::string longText(kMaxAtomLength + 1, 'a');
    EXPECT_EQ(internText(table, longText.data(), longText.size()), nullptr);
    EXPECT_NE(internText(table, longText.data(), kMaxAtomLength), nullptr);
    const Atom* early = intern(table, "early");
    uint32_t made = 0;
    for (uint32_t i = 0; i < kMaxAtoms + 10; ++i)
        if (intern(table, ("N" + std::to_string(i)).c_str())) ++made;
    EXPECT_LT(made, kMaxAtoms);
    EXPECT_LE(table.count, kMaxAtoms);
    EXPECT_LE(table.bytes, kMaxAtomBytes);
    EXPECT_EQ(intern(table, "fresh"), nullptr);  // full: a new text stays uninterned
    EXPECT_EQ(intern(table, "early"), early);    // ...and old ones are still found
}

// A value borrowing an atom's text gives every result an owned copy of that text would.
TEST_F(TableTest, BorrowedTextsActAsOwnedTexts) {
    AsValue atom = makeAtomString(intern(table, "ab"));
    AsValue owned = makeStringOwned(copyText("ab"));
    AsValue other = makeStringOwned(copyText("b"));
    EXPECT_EQ(atomOf(atom), intern(table, "ab"));
    EXPECT_EQ(atomOf(owned), nullptr);
    using Rule = AsValue (*)(const AsValue&, const AsValue&, int);
    for (Rule rule : {Rule(add2), Rule(less2), Rule(equals2), Rule(stringEquals), Rule(stringLess),
                      Rule(addNumeric)}) {
        for (bool left : {true, false}) {
            AsValue fromAtom = left ? rule(other, atom, 5) : rule(atom, other, 5);
            AsValue fromOwned = left ? rule(other, owned, 5) : rule(owned, other, 5);
            EXPECT_EQ(fromAtom.tag, fromOwned.tag);
            if (fromAtom.tag == kTagString) EXPECT_STREQ(fromAtom.text, fromOwned.text);
            else EXPECT_EQ(fromAtom.number, fromOwned.number);
            freeValueText(fromAtom);
            freeValueText(fromOwned);
        }
    }
    EXPECT_EQ(strictEquals(atom, owned).number, 1);
    EXPECT_STREQ(typeOf(atom), "string");
    // Copies for outside holders own their text; shared copies and freeing leave the atom be.
    AsValue copy = copyValue(atom);
    EXPECT_EQ(copy.form, kOwnedText);
    EXPECT_NE(copy.text, atom.text);
    AsValue shared = shareValue(atom);
    EXPECT_EQ(shared.text, atom.text);
    freeValueText(shared);
    char* taken = takeText(copy);
    EXPECT_STREQ(taken, "ab");
    freeText(taken);
    AsValue again = atom;
    char* copied = takeText(again);
    EXPECT_NE(copied, atom.text);
    freeText(copied);
    freeValueText(atom);
    EXPECT_STREQ(intern(table, "ab")->text, "ab");
    freeValueText(owned);
    freeValueText(other);
}

// Thousands of names made while running are all found, whatever their case, and the table
// stays within its bounds.
TEST(AtomsInScripts, ManyMadeNamesStayBoundedAndFound) {
    using fixture::ActionBuilder;
    constexpr int kNames = 3000;
    ActionBuilder a;
    a.pushString("i").pushInteger(0).op(fixture::kActSetVariable);
    a.label("top");
    a.pushString("v").getVariable("i").op(fixture::kActAdd2).getVariable("i")
        .op(fixture::kActSetVariable);
    a.pushString("i").getVariable("i").op(fixture::kActIncrement).op(fixture::kActSetVariable);
    a.getVariable("i").pushInteger(kNames).op(fixture::kActLess2).ifTrue("top");
    a.getVariable("v7").trace();
    a.getVariable("V2999").trace();
    a.pushString("v").pushInteger(123).op(fixture::kActAdd2).op(fixture::kActGetVariable).trace();
    scripttest::TracedPlayer p(fixture::movieWithActions({a}));
    ASSERT_NE(p.player, nullptr);
    EXPECT_EQ(p.lines, (scripttest::Lines{"7", "2999", "123"}));
    EXPECT_LE(p.player->script.objects.atoms.count, kMaxAtoms);
    EXPECT_LE(p.player->script.objects.atoms.bytes, kMaxAtomBytes);
}

// Remembered lookups follow every change of scope and of the sets: a local or a parameter
// hides the timeline's variable of that name, a deleted variable is gone (read as no text), a
// fresh object with the same property is a different one, and two objects read in turn keep
// their own values.
TEST(AtomsInScripts, RememberedLookupsFollowScopeAndChanges) {
    using fixture::ActionBuilder;
    ActionBuilder byParameter;
    byParameter.getVariable("x").trace();
    ActionBuilder byLocal;
    byLocal.pushString("x").pushInteger(7).op(fixture::kActDefineLocal);
    byLocal.getVariable("x").trace();
    ActionBuilder a;
    a.defineFunction("withParameter", {"x"}, byParameter);
    a.defineFunction("withLocal", {}, byLocal);
    a.pushString("x").pushInteger(1).op(fixture::kActSetVariable);
    a.getVariable("x").trace();
    a.pushInteger(5).pushInteger(1).pushString("withParameter").op(fixture::kActCallFunction)
        .op(fixture::kActPop);
    a.getVariable("X").trace();
    a.pushInteger(0).pushString("withLocal").op(fixture::kActCallFunction).op(fixture::kActPop);
    a.getVariable("x").trace();
    a.pushString("x").op(fixture::kActDelete2);
    a.getVariable("x").trace();
    a.pushString("x").pushInteger(2).op(fixture::kActSetVariable);
    a.getVariable("x").trace();
    // o.v read, o replaced by a new object, its v read and written
    for (int round : {10, 20}) {
        a.pushString("o").pushInteger(0).op(fixture::kActInitObject).op(fixture::kActSetVariable);
        a.getVariable("o").pushString("v").op(fixture::kActGetMember).trace();
        a.getVariable("o").pushString("v").pushInteger(round).op(fixture::kActSetMember);
        a.getVariable("o").pushString("V").op(fixture::kActGetMember).trace();
    }
    a.pushString("p").pushInteger(0).op(fixture::kActInitObject).op(fixture::kActSetVariable);
    a.getVariable("p").pushString("v").pushInteger(30).op(fixture::kActSetMember);
    for (const char* name : {"o", "p", "o"}) a.getVariable(name).pushString("v").op(fixture::kActGetMember).trace();
    // A variable named nan is stored, but the name NaN always reads as NaN.
    for (int round = 0; round < 2; ++round) {
        a.pushString("nan").pushInteger(4).op(fixture::kActSetVariable);
        a.getVariable("NaN").trace();
    }
    EXPECT_EQ(scripttest::traceOf(a), (scripttest::Lines{"1", "5", "1", "7", "1", "", "2",
                                                         "", "10", "", "20", "20",
                                                         "30", "20", "NaN", "NaN"}));
}

// Objects read and stored through remembered lookups keep their counts: rounds that make an
// object, pass it through variables and members and let it go leave as many objects as one.
TEST(AtomsInScripts, ObjectsPassedThroughRememberedLookupsAreCounted) {
    using fixture::ActionBuilder;
    auto objectsAfter = [](int rounds) {
        ActionBuilder a;
        a.pushString("x").pushInteger(0).op(fixture::kActSetVariable);
        a.pushString("y").pushInteger(0).op(fixture::kActSetVariable);
        a.pushString("n").pushInteger(0).op(fixture::kActSetVariable);
        a.label("top");
        a.pushString("x").pushInteger(0).op(fixture::kActInitObject).op(fixture::kActSetVariable);
        a.getVariable("x").pushString("self").getVariable("x").op(fixture::kActSetMember);
        a.pushString("y").getVariable("x").pushString("self").op(fixture::kActGetMember)
            .op(fixture::kActSetVariable);
        a.getVariable("y").pushString("self").pushInteger(1).op(fixture::kActSetMember);
        a.pushString("x").pushInteger(0).op(fixture::kActSetVariable);
        a.getVariable("y").pushString("self").op(fixture::kActGetMember).trace();
        a.pushString("y").pushInteger(0).op(fixture::kActSetVariable);
        a.pushString("n").getVariable("n").op(fixture::kActIncrement).op(fixture::kActSetVariable);
        a.getVariable("n").pushInteger(rounds).op(fixture::kActLess2).ifTrue("top");
        scripttest::TracedPlayer p(fixture::movieWithActions({a}));
        EXPECT_EQ(p.lines, scripttest::Lines(size_t(rounds), "1"));
        return p.player ? p.player->script.objects.count : 0u;
    };
    uint32_t once = objectsAfter(1);
    EXPECT_GT(once, 0u);
    EXPECT_EQ(objectsAfter(6), once);
}

}  // namespace
