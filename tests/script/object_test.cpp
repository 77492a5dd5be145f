// Script objects: property sets, reference counts, prototype chains and instance names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/script/object.h"

namespace {

// These tests check the script object layer from the bottom up: property sets alone, then objects
// that count references, prototype chains, and clips that name child instances. Each test gets its
// own AsObjectList, which also carries the atom table and the count of live objects that several
// tests compare before and after a step. A bare PropertySet is not part of that list, so a test
// that builds one clears it through the list before it goes out of scope. A new object starts with
// a count of zero, so a test retains what it wants to keep while properties come and go.
struct ObjectTest : ::testing::Test {
    AsObjectList list;
    // Frees whatever the test left alive, cycles included. One test calls destroyObjectList
    // itself, so the call also has to work on a list that is already empty.
    ~ObjectTest() override { destroyObjectList(list); }

    // The value owns its text and the set frees it later, so a literal must be copied to the heap
    // first.
    AsValue text(const char* s) { return makeStringOwned(copyText(s)); }
};

// Reads the node array by index, so the result shows the stored sort order, each name in the
// spelling its node keeps.
std::vector<std::string> namesInOrder(const PropertySet& set) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < set.count; ++i) out.push_back(set.nodes[i]->name);
    return out;
}

TEST_F(ObjectTest, NamesDifferingOnlyInCaseAreOneProperty) {
    PropertySet set;
    setProperty(list, set, "Score", makeInteger(7));
    PropertyNode* n = findProperty(set, "score");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->value.number, 7);
    // A different spelling reaches the existing node and overwrites its value, so the count stays
    // 1.
    setProperty(list, set, "SCORE", makeInteger(9));
    EXPECT_EQ(set.count, 1u);
    EXPECT_STREQ(findProperty(set, "sCoRe")->name, "Score");  // the first spelling is kept
    EXPECT_EQ(findProperty(set, "score")->value.number, 9);
    clearPropertySet(list, set);
}

TEST_F(ObjectTest, KeyCountsLowerCaseLettersAsUpperCase) {
    EXPECT_EQ(propertyKey("ab"), propertyKey("AB"));
    // The key is the plain sum of the upper-cased codes, here 65 + 66 = 131. Order does not enter
    // into it, so different names can share a key and must still be told apart by text.
    EXPECT_EQ(propertyKey("ab"), uint32_t('A' + 'B'));
    // The underscore is not a letter and counts as itself: 95 + 88 = 183.
    EXPECT_EQ(propertyKey("_x"), uint32_t('_' + 'X'));
    EXPECT_EQ(propertyKey(""), 0u);
}

TEST_F(ObjectTest, SetIsOrderedByKeyThenFoldedName) {
    PropertySet set;
    // "BA" and "ab" have the same key; "C" (67) sorts before both (131).
    for (const char* name : {"ba", "C", "ab", "zz", "A"}) setProperty(list, set, name, makeInteger(1));
    // The keys are A = 65, C = 67, ab and ba = 131, zz = 180. The tie at 131 is settled by the
    // folded names, AB before BA, and not by the order of insertion.
    EXPECT_EQ(namesInOrder(set), (std::vector<std::string>{"A", "C", "ab", "ba", "zz"}));
    clearPropertySet(list, set);
}

TEST_F(ObjectTest, DeletingFromThreeLeavesTheLargerRemainingNameAtTheRoot) {
    PropertySet set;
    for (const char* name : {"a", "b", "c"}) setProperty(list, set, name, makeInteger(1));
    // With three nodes the root is the middle one, index 1. After "b" goes, index 1 of the
    // remaining two is "c".
    EXPECT_STREQ(propertySetRoot(set)->name, "b");
    EXPECT_TRUE(removeProperty(list, set, "B"));
    EXPECT_EQ(set.count, 2u);
    EXPECT_STREQ(propertySetRoot(set)->name, "c");
    // The name is already gone, so the second removal reports false and changes nothing.
    EXPECT_FALSE(removeProperty(list, set, "b"));
    clearPropertySet(list, set);
}

TEST_F(ObjectTest, ManyPropertiesStaySortedAndFindable) {
    PropertySet set;
    for (int i = 0; i < 500; ++i) {
        // 7919 and 500 share no factor, so the product modulo 500 visits each number from 0 to 499
        // once, in scattered order: 0, 419, 338 and so on. That gives 500 distinct names inserted
        // unsorted, many with equal keys, such as "v12" and "v21".
        std::string name = "v" + std::to_string((i * 7919) % 500);
        setProperty(list, set, name.c_str(), makeInteger(i));
    }
    ASSERT_EQ(set.count, 500u);
    // Strictly less for each neighbouring pair proves both the order and the absence of
    // duplicates.
    for (uint32_t i = 1; i < set.count; ++i)
        EXPECT_LT(comparePropertyNames(set.nodes[i - 1]->key, set.nodes[i - 1]->name,
                                       set.nodes[i]->key, set.nodes[i]->name),
                  0);
    for (int i = 0; i < 500; ++i) {
        // The capital V makes each lookup depend on folding as well as on the search.
        std::string name = "V" + std::to_string(i);
        EXPECT_NE(findProperty(set, name.c_str()), nullptr) << name;
    }
    clearPropertySet(list, set);
}

// Lookups by atom find what lookups by text find, also for names the full atom table could
// not intern, and a remembered lookup never outlives a change of the set.
TEST_F(ObjectTest, LookupsByAtomAgreeWithLookupsByText) {
    PropertySet set;
    // The characters '{' and '[' differ by 0x20, just as the two cases of a letter do, and so do
    // the bytes E9 and C9. Folding by that bit alone would merge "{x" with "[X". The hex escapes
    // end at 't' because it is no hex digit; a letter from a to f there would be read as part of
    // the escape.
    for (const char* name : {"ba", "C", "ab", "zz", "A", "{x", "[X", "\xE9t\xE9"})
        setProperty(list, set, name, makeInteger(1));
    // Every name asked for is interned before the table fills; the nodes "AB1", "bA1" and
    // "late" come after it did, so their names are not.
    const char* asked[] = {"ab", "BA", "c", "ZZ", "a", "{X", "[x", "\xE9T\xE9", "\xC9t\xC9", "Ab1",
                           "BA1", "LATE", "b", "zz1", "lat"};
    for (const char* name : asked) ASSERT_NE(internText(list.atoms, name, std::strlen(name)), nullptr);
    // Fills the atom table. The second condition ends the loop even if interning stops raising the
    // count. The length passed is that of the digits plus one for the "f".
    for (uint32_t i = 0; list.atoms.count < kMaxAtoms && i < kMaxAtoms; ++i)
        internText(list.atoms, ("f" + std::to_string(i)).c_str(), std::to_string(i).size() + 1);
    for (const char* name : {"AB1", "bA1", "late"}) setProperty(list, set, name, makeInteger(2));
    EXPECT_EQ(findProperty(set, "late")->folded, nullptr);  // the table was full
    // The names "b", "zz1" and "lat" belong to no node, so agreement covers misses too.
    for (const char* name : asked) {
        SCOPED_TRACE(name);
        const Atom* atom = findAtom(list.atoms, name, std::strlen(name));
        ASSERT_NE(atom, nullptr);
        EXPECT_EQ(findProperty(set, atom), findProperty(set, name));
        EXPECT_EQ(findProperty(set, atom), findProperty(set, name));  // answered remembered
    }
    // Two null results would also agree, so these lookups show that the names are really found,
    // one of them stored after the table filled.
    EXPECT_NE(findProperty(set, findAtom(list.atoms, "{X", 2)), nullptr);
    EXPECT_NE(findProperty(set, findAtom(list.atoms, "LATE", 4)), nullptr);
    EXPECT_EQ(findProperty(set, findAtom(list.atoms, "[x", 2)), findProperty(set, "[X"));
    const Atom* zz = findAtom(list.atoms, "zz", 2);
    ASSERT_NE(zz, nullptr);
    // This lookup gives the set an answer to remember, which the removal below must invalidate.
    // Adding the name again and clearing the set then test the same rule in both directions.
    EXPECT_NE(findProperty(set, zz), nullptr);
    removeProperty(list, set, "ZZ");
    EXPECT_EQ(findProperty(set, zz), nullptr);
    setProperty(list, set, "zz", makeInteger(3));
    ASSERT_NE(findProperty(set, zz), nullptr);
    EXPECT_EQ(findProperty(set, zz)->value.number, 3);
    clearPropertySet(list, set);
    EXPECT_EQ(findProperty(set, zz), nullptr);
}

TEST_F(ObjectTest, StoredObjectsAreCountedAndReplacedOnesReleased) {
    AsObject* holder = newPlainObject(list);
    AsObject* a = newPlainObject(list);
    AsObject* b = newPlainObject(list);
    retain(holder);
    retain(b);  // kept alive by the test
    // The test does not retain a, so its two properties hold its only references. Moving "x" to b
    // drops one, and deleting "y" drops the last.
    setOwnProperty(list, holder, "x", makeObjectValue(kTagPlainObject, a));
    setOwnProperty(list, holder, "y", makeObjectValue(kTagPlainObject, a));
    EXPECT_EQ(a->refCount, 2);
    setOwnProperty(list, holder, "x", makeObjectValue(kTagPlainObject, b));
    EXPECT_EQ(a->refCount, 1);
    EXPECT_EQ(b->refCount, 2);
    // Storing the value a node already holds keeps the count.
    setOwnProperty(list, holder, "x", makeObjectValue(kTagPlainObject, b));
    EXPECT_EQ(b->refCount, 2);
    uint32_t before = list.count;
    EXPECT_TRUE(deleteProperty(list, holder, "Y"));  // last reference of a: freed
    EXPECT_EQ(list.count, before - 1);
    release(list, holder);  // frees holder and drops its reference to b
    EXPECT_EQ(b->refCount, 1);
    release(list, b);
}

TEST_F(ObjectTest, ReplacedAndDeletedTextsAreFreed) {
    AsObject* o = newPlainObject(list);
    retain(o);
    // The node takes over the text. From here on the test frees nothing itself; replacing,
    // deleting and releasing have to do it.
    setOwnProperty(list, o, "t", text("one"));
    setOwnProperty(list, o, "t", text("two"));
    EXPECT_STREQ(findOwn(o, "T")->value.text, "two");
    // Changing the type must free the old text before the integer takes its place.
    setOwnProperty(list, o, "t", makeInteger(3));
    EXPECT_EQ(findOwn(o, "t")->value.tag, kTagInteger);
    setOwnProperty(list, o, "t", text("three"));
    deleteProperty(list, o, "t");
    EXPECT_EQ(findOwn(o, "t"), nullptr);
    release(list, o);  // the sanitizer build reports anything leaked or freed twice
}

TEST_F(ObjectTest, PlainObjectsInheritThroughTheirPrototype) {
    AsObject* proto = makeObject(list, kTagPlainObject, nullptr);
    retain(proto);
    // This must be set before o is created, because a new plain object gets its prototype link
    // from the list at that moment.
    list.objectPrototype = proto;
    setOwnProperty(list, proto, "shared", makeInteger(5));
    AsObject* o = newPlainObject(list);
    retain(o);
    EXPECT_EQ(prototypeOf(o), proto);
    EXPECT_EQ(findOwn(o, "shared"), nullptr);
    ASSERT_NE(findInChain(o, "SHARED"), nullptr);
    EXPECT_EQ(findInChain(o, "shared")->value.number, 5);
    // An own property hides the inherited one; deleting __proto__ cuts the chain.
    setOwnProperty(list, o, "shared", makeInteger(6));
    EXPECT_EQ(findInChain(o, "shared")->value.number, 6);
    deleteProperty(list, o, "shared");
    // The link is an ordinary property, so deletion finds it in another case and removes it like
    // any other name.
    deleteProperty(list, o, "__PROTO__");
    EXPECT_EQ(prototypeOf(o), nullptr);
    EXPECT_EQ(findInChain(o, "shared"), nullptr);
}

TEST_F(ObjectTest, PrototypeCyclesEndTheLookup) {
    AsObject* o = newPlainObject(list);
    AsObject* p = newPlainObject(list);
    retain(o);
    retain(p);
    // The object is its own prototype, the shortest possible cycle. Below, o and p point at each
    // other, which a check against the object itself would not catch.
    setOwnProperty(list, o, "__proto__", makeObjectValue(kTagPlainObject, o));
    EXPECT_EQ(prototypeOf(o), o);
    EXPECT_EQ(findInChain(o, "missing"), nullptr);
    setOwnProperty(list, o, "__proto__", makeObjectValue(kTagPlainObject, p));
    setOwnProperty(list, p, "__proto__", makeObjectValue(kTagPlainObject, o));
    setOwnProperty(list, p, "found", makeInteger(1));
    EXPECT_EQ(findInChain(o, "missing"), nullptr);
    EXPECT_NE(findInChain(o, "found"), nullptr);
    // Objects that refer to each other stay until the list is destroyed.
    release(list, o);
    release(list, p);
    // Each still holds one reference to the other through its link, so neither count reaches zero.
    EXPECT_EQ(list.count, 2u);
}

TEST_F(ObjectTest, ALongChainOfReferencesIsFreedWithoutDeepRecursion) {
    AsObject* first = newPlainObject(list);
    retain(first);
    AsObject* last = first;
    for (int i = 0; i < 200000; ++i) {
        AsObject* next = newPlainObject(list);
        // Each object is held by its predecessor alone, so releasing the first sets off 200001
        // frees. One nested call per object could exhaust the stack.
        setOwnProperty(list, last, "next", makeObjectValue(kTagPlainObject, next));
        last = next;
    }
    EXPECT_EQ(list.count, 200001u);
    release(list, first);
    EXPECT_EQ(list.count, 0u);
}

TEST_F(ObjectTest, TeardownFreesObjectsThatReferToEachOther) {
    for (int i = 0; i < 10; ++i) {
        AsObject* a = newPlainObject(list);
        AsObject* b = newPlainObject(list);
        // Once a and b hold each other, releasing references can't free them. Teardown has to walk
        // the list instead of relying on counts.
        setOwnProperty(list, a, "b", makeObjectValue(kTagPlainObject, b));
        setOwnProperty(list, b, "a", makeObjectValue(kTagPlainObject, a));
        AsObject* s = makeObject(list, kTagStringObject, nullptr);
        // The payload owns this text, so freeing the object must free it as well as the
        // properties.
        s->payload.inner = makeStringOwned(copyText("inner"));
        setOwnProperty(list, a, "s", makeObjectValue(kTagStringObject, s));
    }
    destroyObjectList(list);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.head, nullptr);
}

TEST_F(ObjectTest, ClipVariablesComeBeforeInstanceNamesExceptOnPaths) {
    AsObject* clip = makeClipObject(list, nullptr);
    AsObject* child = makeClipObject(list, nullptr);
    retain(clip);
    // The instance name holds the child's only reference; the variable "a" set next is kept apart
    // from it. findOwn prefers the variable, findChild the instance, and findChild falls back to
    // the variable once the name is removed.
    ASSERT_TRUE(addInstanceName(list, clip, "a", child));
    setOwnProperty(list, clip, "a", makeInteger(3));
    EXPECT_EQ(findOwn(clip, "a")->value.tag, kTagInteger);
    EXPECT_EQ(findChild(clip, "A")->value.object, child);
    removeInstanceName(list, clip, "a");
    EXPECT_EQ(findChild(clip, "a")->value.tag, kTagInteger);
}

TEST_F(ObjectTest, InstancesSharingANameAreChained) {
    AsObject* parent = makeClipObject(list, nullptr);
    retain(parent);
    AsObject* c[3];
    for (AsObject*& x : c) {
        x = makeClipObject(list, nullptr);
        retain(x);  // as the timeline holds it
        addInstanceName(list, parent, "ball", x);
    }
    EXPECT_EQ(findChild(parent, "ball")->value.object, c[0]);
    // One reference is the test's own, the other belongs to the chain of the shared name.
    EXPECT_EQ(c[1]->refCount, 2);
    removeInstanceChild(list, parent, "ball", c[1]);  // from the middle
    EXPECT_EQ(c[1]->refCount, 1);
    EXPECT_EQ(c[0]->nextSameName, c[2]);
    removeInstanceChild(list, parent, "ball", c[0]);  // the head: the next one takes the name
    EXPECT_EQ(findChild(parent, "ball")->value.object, c[2]);
    EXPECT_EQ(c[2]->refCount, 2);
    removeInstanceChild(list, parent, "ball", c[2]);
    EXPECT_EQ(findChild(parent, "ball"), nullptr);
    for (AsObject* x : c) EXPECT_EQ(x->refCount, 1);
}

TEST_F(ObjectTest, RemovingANameReleasesEveryInstanceItChains) {
    AsObject* parent = makeClipObject(list, nullptr);
    retain(parent);
    uint32_t before = list.count;
    // The clips are not retained, so the chain's references are their only ones and removing the
    // name frees all three.
    for (int i = 0; i < 3; ++i) addInstanceName(list, parent, "n", makeClipObject(list, nullptr));
    EXPECT_EQ(list.count, before + 3);
    removeInstanceName(list, parent, "N");
    EXPECT_EQ(list.count, before);
}

}  // namespace
