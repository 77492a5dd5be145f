// Paths and target paths over a small tree of clips: level 0 holding a, a holding b.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/display_tree.h"
#include "engine/core/timeline.h"
#include "engine/script/path.h"
#include "tests/support/clip_tree.h"

namespace {

// These tests turn clips into path text and path text back into clips, objects or variables. SetUp
// builds the same three-clip tree each time, root holding a and a holding b, and the tests add
// clips and properties where they need them. The tree works on the object list, so the list is
// declared first and outlives it. The destructor's body destroys the objects while both members
// still exist.
struct PathTest : ::testing::Test {
    AsObjectList objects;
    fixture::ClipTree tree{objects};
    AsObject* root = nullptr;
    AsObject* a = nullptr;
    AsObject* b = nullptr;

    void SetUp() override {
        // Without a parent, the last number is the level, so 0 makes this "_level0". Each parent
        // must exist before its child.
        root = tree.makeClip(nullptr, nullptr, 0);
        a = tree.makeClip(root, "a", 1);
        b = tree.makeClip(a, "b", 1);
    }
    ~PathTest() override { destroyObjectList(objects); }
    DisplayNode* nodeOf(AsObject* clip) { return clip->payload.node; }
    // Takes ownership of the text: it is copied and then freed. A null result becomes "(none)",
    // because std::string can't be built from null.
    std::string text(char* s) {
        std::string out = s ? s : "(none)";
        freeText(s);
        return out;
    }
};

TEST_F(PathTest, TargetPathsNameEveryInstanceFromTheLevel) {
    EXPECT_EQ(text(targetPath(b)), "_level0.a.b");
    EXPECT_EQ(text(slashTargetPath(b)), "/a/b");
    EXPECT_EQ(text(targetPath(root)), "_level0");
    // In slash form level 0 is just the leading slash; other levels are written out, as in
    // "_level3/c".
    EXPECT_EQ(text(slashTargetPath(root)), "/");
    // An instance without a name still takes its place in the path, as "?".
    AsObject* unnamed = tree.makeClip(a, nullptr, 2);
    EXPECT_EQ(text(targetPath(unnamed)), "_level0.a.?");
}

TEST_F(PathTest, TargetPathsOfOtherLevelsCarryTheLevelNumber) {
    AsObject* level3 = tree.makeClip(nullptr, nullptr, 3);
    AsObject* c = tree.makeClip(level3, "c", 1);
    EXPECT_EQ(text(targetPath(c)), "_level3.c");
    EXPECT_EQ(text(slashTargetPath(c)), "_level3/c");
    EXPECT_EQ(text(slashTargetPath(level3)), "_level3");
}

TEST_F(PathTest, TargetPathOfAnObjectOffStageIsNone) {
    AsObject* plain = newPlainObject(objects);
    retain(plain);
    EXPECT_EQ(targetPath(plain), nullptr);
    // Both directions of the link are cut. This line reads the node through b's payload, so it
    // must run before the payload is cleared.
    nodeOf(b)->timeline = nullptr;
    b->payload.node = nullptr;  // its instance went away
    EXPECT_EQ(targetPath(b), nullptr);
}

TEST_F(PathTest, ParentClipIsTheNearestClipAbove) {
    EXPECT_EQ(parentClip(b), a);
    EXPECT_EQ(parentClip(a), root);
    EXPECT_EQ(parentClip(root), nullptr);
}

TEST_F(PathTest, ResolvingPaths) {
    setOwnProperty(objects, a, "num", makeInteger(4));
    AsObject* holder = newPlainObject(objects);
    setOwnProperty(objects, a, "obj", makeObjectValue(kTagPlainObject, holder));
    // A null want means the path leads to no object. From b, "../../.." climbs to a, to root, then
    // past the top. "a.num" fails because an integer is no object. "thisa" gives a, so "this"
    // needs no separator after it. Names ignore case, as "A.B" shows, but the keyword does not:
    // "_ROOT" finds nothing. Empty segments in "a//b/" are skipped.
    struct Case {
        const char* start;
        const char* path;
        AsObject* want;
    } cases[] = {
        {"b", "..", a},          {"b", "../..", root},    {"b", "../../..", nullptr},
        {"b", "/a/b", b},        {"b", "_root.a.b", b},   {"b", "_level0/a", a},
        {"b", "this", b},        {"b", "", b},            {"b", "_root", root},
        {"root", "a", a},        {"root", "A.B", b},      {"root", "a/b", b},
        {"root", "a/c", nullptr}, {"root", "a.num", nullptr}, {"root", "a.obj", holder},
        {"root", "thisa", a},    {"a", "this.b", b},      {"b", "../b", b},
        {"root", "/", root},     {"root", "_ROOT", nullptr}, {"root", "a//b/", b},
    };
    for (const Case& c : cases) {
        AsObject* start = std::strcmp(c.start, "b") == 0 ? b : std::strcmp(c.start, "a") == 0 ? a : root;
        EXPECT_EQ(resolvePath(root, start, c.path), c.want) << c.start << " " << c.path;
    }
}

TEST_F(PathTest, SegmentsLongerThanTheNameBufferAreNotFound) {
    std::string fits(kMaxPathName, 'n');
    std::string tooLong(kMaxPathName + 1, 'n');
    std::string huge(5000, 'q');
    AsObject* c1 = newPlainObject(objects);
    AsObject* c2 = newPlainObject(objects);
    setOwnProperty(objects, a, fits.c_str(), makeObjectValue(kTagPlainObject, c1));
    // The property with the long name really exists, and its first kMaxPathName characters are the
    // name of c1. A null result therefore shows that the long segment is refused and not cut
    // short.
    setOwnProperty(objects, a, tooLong.c_str(), makeObjectValue(kTagPlainObject, c2));
    EXPECT_EQ(resolvePath(root, root, ("a." + fits).c_str()), c1);
    EXPECT_EQ(resolvePath(root, root, ("a." + tooLong).c_str()), nullptr);
    EXPECT_EQ(resolvePath(root, root, ("a/" + huge + "/b").c_str()), nullptr);
    VariableRef ref;
    // An overlong last name fails outright, unlike a missing one, which still yields an owner.
    EXPECT_FALSE(resolvePathToVariable(root, root, ("a." + huge).c_str(), ref));
    EXPECT_TRUE(resolvePathToVariable(root, root, ("a." + fits).c_str(), ref));
    EXPECT_EQ(ref.owner, a);
    EXPECT_EQ(std::string(ref.name), fits);
}

TEST_F(PathTest, VariablePathsLeadToTheOwnerAndTheNode) {
    setOwnProperty(objects, a, "x", makeInteger(7));
    VariableRef ref;
    ASSERT_TRUE(resolvePathToVariable(root, b, "../x", ref));
    EXPECT_EQ(ref.owner, a);
    ASSERT_NE(ref.node, nullptr);
    EXPECT_EQ(ref.node->value.number, 7);

    // A missing last name still succeeds: the owner and the name are known, and the null node says
    // that no such variable exists yet. The same ref is reused throughout, so each call has to
    // overwrite the node left by the one before.
    ASSERT_TRUE(resolvePathToVariable(root, b, "/a.missing", ref));
    EXPECT_EQ(ref.owner, a);
    EXPECT_EQ(ref.node, nullptr);
    EXPECT_STREQ(ref.name, "missing");

    ASSERT_TRUE(resolvePathToVariable(root, root, "a.b", ref));  // the last name holds a clip
    EXPECT_EQ(ref.owner, a);
    EXPECT_EQ(ref.node->value.object, b);

    ASSERT_TRUE(resolvePathToVariable(root, b, "_root", ref));  // the whole path is an object
    EXPECT_EQ(ref.object, root);
    EXPECT_EQ(ref.node, nullptr);

    // A name before the last one must hold an object.
    EXPECT_FALSE(resolvePathToVariable(root, root, "nope.x", ref));
    setOwnProperty(objects, a, "num", makeInteger(4));
    // The integer is found, but nothing can be looked up inside it.
    EXPECT_FALSE(resolvePathToVariable(root, root, "a.num.x", ref));
    EXPECT_FALSE(resolvePathToVariable(root, root, "../x", ref));  // above the root
}

TEST_F(PathTest, AChildInstanceWinsOverAVariableOnPathsOnly) {
    // Root now has both a variable and a child called "a". A path must walk through the child,
    // while a plain lookup sees the integer.
    setOwnProperty(objects, root, "a", makeInteger(3));
    EXPECT_EQ(resolvePath(root, root, "a.b"), b);
    EXPECT_EQ(findOwn(root, "a")->value.tag, kTagInteger);
}

TEST_F(PathTest, ColonsAndPathCharacters) {
    // The result is an index counted from 0, or -1 when there is no colon.
    EXPECT_EQ(findColon("/a/b:x"), 4);
    EXPECT_EQ(findColon("x"), -1);
    EXPECT_TRUE(isPathName("a.b"));
    EXPECT_TRUE(isPathName("/x"));
    EXPECT_FALSE(isPathName("score"));
}

}  // namespace
