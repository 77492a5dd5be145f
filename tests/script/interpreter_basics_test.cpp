// The interpreter runs the DoAction of the first frame and traces through the sink.
#include <gtest/gtest.h>

#include "tests/script/interpreter_harness.h"

using fixture::ActionBuilder;
using namespace scripttest;

TEST(InterpreterBasics, TraceSendsEachPoppedValueAsText) {
    ActionBuilder a;
    a.pushInteger(42).trace().pushString("hi").trace().pushBoolean(true).trace();
    EXPECT_EQ(traceOf(a), (Lines{"42", "hi", "true"}));
}
