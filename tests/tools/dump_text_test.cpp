// kwatool dump on edit texts: the bound variable and the text, escaped on one line and in JSON.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/movie_builder.h"
#include "tests/support/place_builder.h"
#include "tests/support/text_builder.h"
#include "tests/tools/containers_harness.h"

using namespace fixture;

namespace {

TEST(DumpText, AnEditTextLineEndsWithItsVariableAndText) {
    EditTextDefinition definition;
    definition.flags = kEditMultiline;
    definition.variable = "msg";
    definition.hasText = true;
    definition.text = "say \"hi\" \\ \r\xD6\xD0";  // quotes, a backslash, a line end and 中
    MovieBuilder m;
    m.tag(kDefineEditText, defineEditText(2, definition));
    m.tag(kPlaceObject2, placeObject2(Place(1).id(2))).showFrame();
    containers_harness::ToolFolder folder;
    const std::string movie = folder.write("field.movie", m.build());

    containers_harness::Result text = folder.run({"dump", movie});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("edittext - matrix="), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(" var=msg text=\"say \\\"hi\\\" \\\\ \\n\xE4\xB8\xAD\"\n"), std::string::npos)
        << text.out;

    containers_harness::Result json = folder.run({"dump", movie, "--json"});
    EXPECT_NE(json.out.find("\"var\":\"msg\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"text\":\"say \\\"hi\\\" \\\\ \\n\xE4\xB8\xAD\""), std::string::npos) << json.out;
}

}  // namespace
