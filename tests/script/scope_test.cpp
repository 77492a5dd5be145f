// Scope: which sets a name is looked up in for each kind of frame, the built-in global names,
// merging after a rebuild, and variables named with paths.
#include <gtest/gtest.h>

#include <string>

#include "engine/script/globals.h"
#include "engine/script/path.h"
#include "engine/script/scope.h"
#include "tests/support/clip_movie.h"
#include "tests/support/clip_tree.h"

namespace {

// The fixture builds a clip tree, root holding a and a holding b, with one shared prototype. The
// lookup tests put integers into the clips' own sets, build a CallFrame by hand and see which set
// answers a name. Later tests use the same tree for built-in names, for merging one clip object
// into another and for variables reached by path. The last two tests leave the tree aside: they
// assemble small movies from action bytes, play them and compare the traced lines.
struct ScopeTest : ::testing::Test {
    ActionInterpreter context;
    fixture::ClipTree tree{context.objects};
    AsObject* root = nullptr;
    AsObject* a = nullptr;
    AsObject* b = nullptr;
    AsObject* proto = nullptr;
    PropertySet locals;

    // The prototype must be in place before the first makeClip, because the tests expect clip a to
    // reach variables through it. The clips come next from the top down, since a child is made
    // with its parent at hand.
    void SetUp() override {
        proto = makeObject(context.objects, kTagPlainObject, nullptr);
        retain(proto);
        context.objects.clipPrototype = proto;
        root = tree.makeClip(nullptr, nullptr, 0);
        a = tree.makeClip(root, "a", 1);
        b = tree.makeClip(a, "b", 1);
    }
    // The body runs before the members are destroyed, so context.objects is still alive to free
    // what locals holds. That set belongs to no object and has to be cleared by hand.
    ~ScopeTest() override {
        clearPropertySet(context.objects, locals);
        context.root = nullptr;  // held by the tree, not by the context
    }

    // Writes straight into the object's own set, so a variable put on proto stays there and one
    // put on a clip hides an inherited one.
    void set(AsObject* o, const char* name, int32_t v) {
        setOwnProperty(context.objects, o, name, makeInteger(v));
    }
    // The integer the scope finds for name, or -1.
    int32_t find(const CallFrame& f, const char* name, bool ownOnly = false) {
        // A variable that exists but holds no integer also gives -1. The tests therefore store
        // positive integers, and -1 can be read as not found.
        ScopeHit hit = lookupVariableInFrame(f, name, ownOnly);
        return hit.node && hit.node->value.tag == kTagInteger ? hit.node->value.number : -1;
    }
    // Locals and activation keep the defaults of CallFrame. A test that needs them sets them on
    // the returned frame.
    CallFrame frame(FrameKind kind, AsObject* target, AsObject* timeline) {
        CallFrame f;
        f.kind = kind;
        f.target = target;
        f.timelineClip = timeline;
        return f;
    }
};

TEST_F(ScopeTest, APlainFrameLooksInItsTimelineClipOnly) {
    set(a, "v", 1);
    set(root, "w", 2);
    CallFrame f = frame(FrameKind::plain, nullptr, a);
    // The variable was stored as "v", so this also shows that lookup of script variables ignores
    // case.
    EXPECT_EQ(find(f, "V"), 1);
    EXPECT_EQ(find(f, "w"), -1);  // no global object: _root's variables are not in scope
}

TEST_F(ScopeTest, AFunctionLooksInLocalsThenArgumentsThenItsTargetThenTheTimeline) {
    // The retains on activation and self pair with the two releases at the end of the test, so
    // both objects outlive the lookups between.
    AsObject* activation = newPlainObject(context.objects);
    retain(activation);
    AsObject* self = newPlainObject(context.objects);
    retain(self);
    CallFrame f = frame(FrameKind::functionCall, self, a);
    f.locals = &locals;
    f.activation = activation;
    // The same name gets a different number in each place: 1 on the timeline, 2 on the target, 3
    // on the activation, and 4 in the locals below. The innermost one is then removed step by
    // step, and the number found tells which set answers next: 4, 3, 2, 1.
    for (AsObject* o : {a, self, activation}) set(o, "n", o == a ? 1 : o == self ? 2 : 3);
    setProperty(context.objects, locals, "n", makeInteger(4));
    EXPECT_EQ(find(f, "n"), 4);
    removeProperty(context.objects, locals, "n");
    EXPECT_EQ(find(f, "n"), 3);
    deleteProperty(context.objects, activation, "n");
    EXPECT_EQ(find(f, "n"), 2);
    deleteProperty(context.objects, self, "n");
    EXPECT_EQ(find(f, "n"), 1);
    release(context.objects, activation);
    release(context.objects, self);
}

TEST_F(ScopeTest, AFunctionFindsGlobalLookingNamesOnTheCallingTimeline) {
    set(root, "score", 10);
    set(b, "score", 20);
    // With a null target the search goes on to the timeline clip b. Both root and b hold a score,
    // so the result 20 tells which one was used.
    CallFrame f = frame(FrameKind::functionCall, nullptr, b);
    EXPECT_EQ(find(f, "score"), 20);
}

TEST_F(ScopeTest, AMethodOnAClipDoesNotSeeTheCallingTimeline) {
    set(a, "only", 1);
    set(b, "mine", 2);
    // The target here is a clip, unlike the plain object of the function test above, and that ends
    // the search before the timeline. As a is also the parent of b, the -1 for "only" shows that
    // parents are not searched either.
    CallFrame f = frame(FrameKind::functionCall, b, a);
    EXPECT_EQ(find(f, "mine"), 2);
    EXPECT_EQ(find(f, "only"), -1);
}

TEST_F(ScopeTest, TellTargetLooksInTheTargetAloneAndWithInTargetThenTimeline) {
    set(a, "t", 1);
    set(b, "u", 2);
    // The two frames have the same target and timeline, and only their kind differs, so the
    // different result for "t" comes from the kind alone.
    CallFrame tell = frame(FrameKind::tellTarget, b, a);
    EXPECT_EQ(find(tell, "u"), 2);
    EXPECT_EQ(find(tell, "t"), -1);
    CallFrame with = frame(FrameKind::withBlock, b, a);
    EXPECT_EQ(find(with, "u"), 2);
    EXPECT_EQ(find(with, "t"), 1);
}

TEST_F(ScopeTest, OwnOnlySkipsPrototypes) {
    set(proto, "inherited", 5);
    CallFrame f = frame(FrameKind::plain, nullptr, a);
    EXPECT_EQ(find(f, "inherited"), 5);
    EXPECT_EQ(find(f, "inherited", true), -1);
    // The value alone can't tell where a variable was found. The owner of the hit is the prototype
    // that holds it, not the clip where the search began.
    ScopeHit hit = lookupVariableInFrame(f, "inherited", false);
    EXPECT_EQ(hit.owner, proto);
}

TEST_F(ScopeTest, ChildInstancesAreInScopeByName) {
    CallFrame f = frame(FrameKind::plain, nullptr, a);
    ScopeHit hit = lookupVariableInFrame(f, "B", false);
    ASSERT_NE(hit.node, nullptr);
    // A child answers as an object value, and the hit points at the set of instance names instead
    // of the set of script variables. The child was made as "b", so case is ignored here too.
    EXPECT_EQ(hit.node->value.object, b);
    EXPECT_EQ(hit.set, &a->instanceNames);
}

TEST_F(ScopeTest, BuiltInNames) {
    context.root = root;
    AsObject* arrayClass = makeObject(context.objects, kTagArrayClass, nullptr);
    context.builtins[kTagArrayClass] = arrayClass;
    AsObject* fresh = newPlainObject(context.objects);
    AsObject* activation = newPlainObject(context.objects);
    CallFrame plain = frame(FrameKind::plain, nullptr, b);
    CallFrame ctor = frame(FrameKind::constructorCall, fresh, b);
    ctor.activation = activation;
    CallFrame tell = frame(FrameKind::tellTarget, a, b);
    // Names with an underscore and "this" must match in exact case, while class names such as
    // "array" match in any case. In the plain frame "this" and "_parent" start from the timeline
    // b. The constructor frame gives its new object as "this", and the tellTarget frame takes the
    // parent of its target a, which is root.
    struct Case {
        const CallFrame* f;
        const char* name;
        AsObject* want;
    } cases[] = {
        {&plain, "_root", root},      {&plain, "_level0", root},  {&plain, "_ROOT", nullptr},
        {&plain, "this", b},          {&ctor, "this", fresh},     {&plain, "THIS", nullptr},
        {&plain, "_parent", a},       {&tell, "_parent", root},   {&ctor, "arguments", activation},
        {&plain, "arguments", nullptr}, {&plain, "array", arrayClass}, {&plain, "ARRAY", arrayClass},
        {&plain, "Mouse", nullptr},   {&plain, "MovieClip", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookupGlobalInFrame(context, c.f, nullptr, c.name), c.want) << c.name;
    // Empties the slot again, so the context is torn down without a pointer to this test's class
    // object.
    context.builtins[kTagArrayClass] = nullptr;
}

TEST_F(ScopeTest, MergingKeepsScriptVariablesAndTakesReplayedInstances) {
    set(a, "kept", 1);
    set(a, "both", 2);
    AsObject* fresh = makeClipObject(context.objects, nullptr);
    retain(fresh);
    set(fresh, "both", 3);
    set(fresh, "new", 4);
    AsObject* replayed = makeClipObject(context.objects, nullptr);
    addInstanceName(context.objects, fresh, "b", replayed);   // placed again by the replay
    addInstanceName(context.objects, fresh, "c", makeClipObject(context.objects, nullptr));
    // The fresh object is the source and a is the destination. For "both" a has 2 and fresh has 3,
    // and 2 stays. For "b" the child made by the fixture gives way to the replayed clip.
    mergeProperties(context, fresh, a);
    EXPECT_EQ(findOwn(a, "kept")->value.number, 1);
    EXPECT_EQ(findOwn(a, "both")->value.number, 2);  // the kept value wins over a number
    EXPECT_EQ(findOwn(a, "new")->value.number, 4);
    EXPECT_EQ(findChild(a, "b")->value.object, replayed);  // a fresh clip wins
    EXPECT_NE(findChild(a, "c"), nullptr);
    EXPECT_EQ(prototypeOf(a), proto);
    // Neighbours must compare strictly below zero, which proves that the merged set is in order
    // and also that no name occurs twice.
    for (uint32_t i = 1; i < a->properties.count; ++i)
        EXPECT_LT(comparePropertyNames(a->properties.nodes[i - 1]->key, a->properties.nodes[i - 1]->name,
                                       a->properties.nodes[i]->key, a->properties.nodes[i]->name),
                  0);
}

TEST_F(ScopeTest, MergingSkipsVariablesWhenTheFreshObjectHoldsOnlyItsPrototype) {
    AsObject* fresh = makeClipObject(context.objects, nullptr);
    retain(fresh);
    // An entry copied by mistake, such as a second prototype, would show as a higher count.
    uint32_t before = a->properties.count;
    mergeProperties(context, fresh, a);
    EXPECT_EQ(a->properties.count, before);
}

TEST_F(ScopeTest, VariablesByPathForFieldsAndObjects) {
    context.root = root;
    set(a, "x", 7);
    AsValue v;
    // From b, "../x" climbs to a and reads x there. The slash and dot forms that follow start at
    // the root instead, so they need context.root.
    ASSERT_TRUE(getVariableByPath(context, b, "../x", v));
    EXPECT_EQ(v.number, 7);
    ASSERT_TRUE(getVariableByPath(context, b, "/a:x", v));
    EXPECT_EQ(v.number, 7);
    ASSERT_TRUE(getVariableByPath(context, b, "_root.a.x", v));
    // A failed read doesn't leave the old 7 in v but overwrites it with undefined.
    EXPECT_FALSE(getVariableByPath(context, b, "y", v));
    EXPECT_EQ(v.tag, kTagUndefined);

    ASSERT_TRUE(setBoundVariable(context, b, "_root.a.t", makeStringOwned(copyText("hi")), nullptr));
    ASSERT_TRUE(getVariableByPath(context, a, "T", v));
    EXPECT_STREQ(v.text, "hi");
    // The text that was read belongs to the caller, who has to free it.
    freeValueText(v);
    // Nothing stands between the slash and the colon, so the clip is the root itself.
    ASSERT_TRUE(setBoundVariable(context, b, "/:r", makeInteger(1), nullptr));
    EXPECT_EQ(findOwn(root, "r")->value.number, 1);
    EXPECT_FALSE(setBoundVariable(context, b, "/nowhere/q", makeStringOwned(copyText("x")), nullptr));
}

// The same names read through a running movie.
TEST(ScopeMovieTest, NamesReachTheSameVariables) {
    using fixture::ActionBuilder;
    ActionBuilder inner;  // the frame script of sprite "kid"
    inner.getVariable("_root.score").trace();
    inner.getVariable("_parent").pushString("score").op(fixture::kActGetMember).trace();
    inner.getVariable("../:score").trace();
    inner.getVariable("score").op(fixture::kActTypeOf).trace();  // not in this timeline
    ActionBuilder a;
    // Stored with a capital S and read back below in other cases and through other paths, each of
    // which has to print 3.
    a.pushString("Score").pushInteger(3).op(fixture::kActSetVariable);
    a.getVariable("score").trace();
    a.getVariable("SCORE").trace();
    a.getVariable("_level0.score").trace();
    a.getVariable("/:score").trace();
    a.getVariable("_root:score").trace();
    a.getVariable("this.score").trace();
    fixture::MovieBuilder kid;
    kid.tag(fixture::kDoAction, inner.doAction()).showFrame();
    fixture::MovieBuilder movie;
    movie.tag(fixture::kDefineSprite, fixture::spriteBody(1, kid));
    movie.tag(fixture::kDoAction, a.doAction()).showFrame();
    // The sprite is defined in the first frame but placed only in the second. Its four lines
    // therefore follow the six of the main timeline, and the tick after start is needed to get
    // them.
    movie.tag(fixture::kPlaceObject2, fixture::placeBody(1, 1, "kid")).showFrame();
    fixture::TraceRun r;
    ASSERT_TRUE(r.start(movie.build()));
    r.tick();
    EXPECT_EQ(r.lines, (std::vector<std::string>{"3", "3", "3", "3", "3", "3", "3", "3", "3", "undefined"}));
}

// Calling a function inside a loop: the jump back to the loop's head lies before the call.
TEST(ScopeMovieTest, ALoopThatCallsAFunctionRunsEveryRound) {
    using fixture::ActionBuilder;
    ActionBuilder body;
    body.getVariable("n").pushInteger(1).op(fixture::kActAdd2).op(fixture::kActReturn);
    ActionBuilder a;
    a.defineFunction("next", {"n"}, body);
    a.pushString("i").pushInteger(0).op(fixture::kActSetVariable);
    a.label("top");
    a.getVariable("i").trace();
    // The stack holds "i", the argument, the argument count 1 and the function name. The call
    // takes the last three and leaves its result above "i", just as SetVariable needs it.
    a.pushString("i").getVariable("i").pushInteger(1).pushString("next")
        .op(fixture::kActCallFunction).op(fixture::kActSetVariable);
    // Leaves the loop once i < 3 is false. The rounds print 0, 1 and 2, and the call that returns
    // 3 ends it.
    a.getVariable("i").pushInteger(3).op(fixture::kActLess2).op(fixture::kActNot).ifTrue("done");
    a.jump("top");
    a.label("done");
    fixture::TraceRun r;
    ASSERT_TRUE(r.start(fixture::movieWithActions({a})));
    EXPECT_EQ(r.lines, (std::vector<std::string>{"0", "1", "2"}));
}

}  // namespace
