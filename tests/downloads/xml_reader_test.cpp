// The tolerant record reader: what trees come out of well-formed, odd and hostile text.
#include <gtest/gtest.h>

#include <string>

#include "downloads/text_codec.h"
#include "downloads/xml_document.h"
#include "tests/support/container_builder.h"

namespace {

// The deleter frees the whole tree, so node pointers taken from firstChild or findElement are good
// only while their Document lives.
struct DocumentDeleter {
    void operator()(XmlNode* d) const { destroyDocument(d); }
};
using Document = std::unique_ptr<XmlNode, DocumentDeleter>;

Document parse(const fixture::Bytes& bytes) { return Document(parseDocument(bytes.data(), bytes.size())); }
// The UTF-16 bytes are a temporary that is gone once this returns, so the tree has to hold its own
// copies of names, values and text.
Document parseText(std::string_view utf8, bool withMark = true) { return parse(fixture::utf16(utf8, withMark)); }

// A compact picture of a tree: name[attr=value]{children}, text in double quotes.
std::string shape(const XmlNode* node) {
    // The document node has an empty name, so its picture starts with the brace of its children:
    // one empty element a gives {a}, and an empty document gives an empty string. The function
    // recurses once per level, which suits the small trees compared here but not the deeply nested
    // test below.
    if (node->kind == kXmlText) return "\"" + encodeUtf8(node->text) + "\"";
    std::string s = encodeUtf8(node->name);
    if (!node->attributes.empty()) {
        s += "[";
        for (size_t i = 0; i < node->attributes.size(); ++i)
            s += (i ? "," : "") + encodeUtf8(node->attributes[i].name) + "=" +
                 encodeUtf8(node->attributes[i].value);
        s += "]";
    }
    if (node->firstChild) {
        s += "{";
        for (const XmlNode* c = node->firstChild; c; c = c->next) s += (c != node->firstChild ? "," : "") + shape(c);
        s += "}";
    }
    return s;
}

// The description is printed on failure and also becomes the test's name, so rewording it renames
// the test.
struct ReadCase {
    const char* what;
    const char* text;
    const char* tree;  // shape of the document node
};

// The rows record how the reader recovers, not what strict XML would accept. When a closes while b
// is still open inside it, both end and the next element becomes a sibling of a. An unknown entity
// such as foo, ended by a semicolon, loses its name but leaves the semicolon, so a, the entity and
// b read as "a;b". Adding a row in the middle shifts the index at the end of the later test names.
const ReadCase kReadCases[] = {
    {"a plain record", "<animation>\r\n<title>Hi</title>\r\n<size>12</size>\r\n</animation>\r\n",
     "{animation{title{\"Hi\"},size{\"12\"}}}"},
    {"spaces inside text are kept", "<size>  12 </size>", "{size{\"  12 \"}}"},
    {"line spaces at the ends of text are dropped", "<a>\r\n\tHello world \r\n</a>", "{a{\"Hello world \"}}"},
    {"an end tag closes the elements open inside it", "<a><b>x</a><c/>", "{a{b{\"x\"}},c}"},
    {"entities are decoded", "<title>R&amp;D &#65;&#x42;</title>", "{title{\"R&D AB\"}}"},
    {"every named entity", "<t>&quot;&amp;&lt;&gt;&nbsp;&apos;</t>", "{t{\"\"&<>\xC2\xA0'\"}}"},
    {"an unknown entity gives the character that ended it", "<t>a&foo;b</t>", "{t{\"a;b\"}}"},
    {"a tag that begins with a non-ASCII character is skipped", "<t>a<\xE4\xB8\xAD>b</\xE4\xB8\xAD>c</t>",
     "{t{\"a\",\"b\",\"c\"}}"},
    {"a comment ends at its first >", "<a><!-- x > y -->z</a>", "{a{\" y -->z\"}}"},
    {"declarations and processing instructions are skipped, quotes respected",
     "<?xml version=\"1.0\" note='>'?><!DOCTYPE r><a/>", "{a}"},
    {"attributes: quoted, unquoted, empty and bare",
     "<a x=\"1\" y='two' w=\"\" v z=3>t</a>", "{a[x=1,y=two,z=3]{\"t\"}}"},
    {"attribute values turn line spaces into spaces and decode entities",
     "<a x=\"p\tq&amp;r\"/>", "{a[x=p q&r]}"},
    {"line spaces inside tags are skipped", "<\ta\r\n>x</\na>", "{a{\"x\"}}"},
    {"an unbalanced end tag changes nothing", "<a></b>x</a>", "{a{\"x\"}}"},
    {"elements left open are closed at the end", "<a><b>text", "{a{b{\"text\"}}}"},
    {"an unterminated attribute value runs to the end", "<a x=\"open", "{a[x=open]}"},
    {"an entity cut off by the end still decodes", "<a>x&amp", "{a{\"x&\"}}"},
    {"an ampersand at the very end adds nothing", "<a>x&", "{a{\"x\"}}"},
    {"an unterminated comment swallows the rest", "<a>x<!-- never closed", "{a{\"x\"}}"},
    {"an unquoted value runs over spaces", "<a z=3 w=4>t</a>", "{a[z=3 w=4]{\"t\"}}"},
    {"text before and after the root is kept", "lead<a/>trail", "{\"lead\",a,\"trail\"}"},
    {"empty markup is ignored", "<>x", "{\"x\"}"},
    {"a slash marks the element empty", "<a/><b>t</b>", "{a,b{\"t\"}}"},
    {"numeric references above U+FFFF become surrogate pairs", "<t>&#x1F600;</t>",
     "{t{\"\xF0\x9F\x98\x80\"}}"},
    {"hex references take digits of either case", "<t>&#x4a;&#x4A;&#74;</t>", "{t{\"JJJ\"}}"},
    {"line spaces after an ampersand are skipped", "<t>&\r\n\tamp;</t>", "{t{\"&\"}}"},
    {"an unknown entity ended by < gives < and the tag still opens", "<t>a&b<c/>d</t>",
     "{t{\"a<\",c,\"d\"}}"},
    {"an entity name runs over spaces up to ;", "<t>& amp;x</t>", "{t{\";x\"}}"},
    {"an entity without a name gives its terminator", "<t>a&;b</t>", "{t{\"a;b\"}}"},
    {"names hold letters, digits and - . : _", "<1a-b.c:d_e>t</1a-b.c:d_e><_x/><:y/>",
     "{1a-b.c:d_e{\"t\"},_x,:y}"},
    {"a quoted value may hold > and /", "<a x=\"1>2/3\">t</a>", "{a[x=1>2/3]{\"t\"}}"},
    {"a space before = drops the attribute name", "<a x =\"1\" y=\"2\">t</a>", "{a[y=2]{\"t\"}}"},
    {"line spaces around = are skipped", "<a x\r\n=\n\"1\">t</a>", "{a[x=1]{\"t\"}}"},
    {"an unquoted value ends at a slash and keeps its ampersands", "<a x=p&amp;q/>t",
     "{a[x=p&amp;q],\"t\"}"},
    {"an end tag's other tokens are consumed up to >", "<a>x</a extra>y", "{a{\"x\"},\"y\"}"},
    {"a mark after markup is skipped, inside text it is kept",
     "<a/>\xEF\xBB\xBF<b>x\xEF\xBB\xBFy</b>", "{a,b{\"x\xEF\xBB\xBFy\"}}"},
    {"a start tag cut off by the end keeps its element and attributes", "<a x=\"1\"",
     "{a[x=1]}"},
};

class ReadCases : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadCases, GiveTheExpectedTree) {
    const ReadCase& c = GetParam();
    Document d = parseText(c.text);
    ASSERT_TRUE(d);
    EXPECT_EQ(shape(d.get()), c.tree) << c.what;
}

// Each case is named after its description: "a plain record" runs as .../a_plain_record.
std::string caseName(const testing::TestParamInfo<ReadCase>& info) {
    std::string name;
    for (const char* c = info.param.what; *c; ++c) {
        // Plain ASCII ranges keep the names independent of the locale and within the characters
        // GoogleTest accepts.
        bool word = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        // A run of other characters becomes a single underscore, and none is put at the start. "a
        // comment ends at its first >" gives a_comment_ends_at_its_first, after the loop below
        // drops the last underscore.
        if (word) name += *c;
        else if (!name.empty() && name.back() != '_') name += '_';
    }
    while (!name.empty() && name.back() == '_') name.pop_back();
    // The index keeps names unique even if two descriptions reduce to the same words, since
    // GoogleTest does not accept duplicates.
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Reader, ReadCases, testing::ValuesIn(kReadCases), caseName);

TEST(XmlReader, ReadsTheSameWithOrWithoutByteOrderMark) {
    const char* text = "<animation><title>x</title></animation>";
    EXPECT_EQ(shape(parseText(text, true).get()), shape(parseText(text, false).get()));
}

TEST(XmlReader, IgnoresALoneTrailingByte) {
    fixture::Bytes bytes = fixture::utf16("<a>b</a>");
    // The marked text is 18 bytes, so this makes 19. Half a character must be dropped, not read as
    // the start of a tag or completed from memory past the end.
    bytes.push_back('<');
    EXPECT_EQ(shape(parse(bytes).get()), "{a{\"b\"}}");
}

TEST(XmlReader, EmptyOrMissingInputGivesAnEmptyDocument) {
    // The length of 10 must not be believed when there is no data. Both this and the zero-length
    // input still give a document node, so callers can append to the result without a special
    // case.
    Document none(parseDocument(nullptr, 10));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->firstChild, nullptr);
    uint8_t byte = 'x';
    Document empty(parseDocument(&byte, 0));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->firstChild, nullptr);
    EXPECT_TRUE(empty->name.empty());
}

TEST(XmlReader, KeepsAtMost63CharactersOfANameAnd127OfAValue) {
    std::string longName(80, 'n');
    std::string longValue(200, 'v');
    // The element named after is the probe for the end tag: if the 80-character end name did not
    // match the 63 characters kept, the long element would stay open and the probe would become
    // its child instead of its sibling.
    Document d = parseText("<" + longName + " k=\"" + longValue + "\">x</" + longName + "><after/>");
    XmlNode* e = d->firstChild;
    ASSERT_TRUE(e);
    EXPECT_EQ(e->name.size(), 63u);
    ASSERT_EQ(e->attributes.size(), 1u);
    EXPECT_EQ(e->attributes[0].value.size(), 127u);
    // The end tag's name is cut the same way, so it still closes the element.
    ASSERT_TRUE(e->next);
    EXPECT_EQ(e->next->name, u"after");
}

TEST(XmlReader, TextHasNoLengthLimit) {
    // The limits of 63 and 127 characters apply to names and attribute values only. Text well past
    // both, and past 65535, has to come through whole.
    std::string text(300000, 'x');
    Document d = parseText("<t>" + text + "</t>");
    const std::u16string* got = elementText(d->firstChild);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->size(), text.size());
}

TEST(XmlReader, FindsElementsByExactNameInDocumentOrder) {
    // The search goes depth first, so the title nested in x is found before the shallower one that
    // follows it, and Title is passed over because case counts.
    Document d = parseText("<animation><x><Title>no</Title><title>first</title></x><title>second</title></animation>");
    XmlNode* t = findElement(d.get(), u"title");
    ASSERT_TRUE(t);
    EXPECT_EQ(*elementText(t), u"first");
    EXPECT_EQ(findElement(d.get(), u"TITLE"), nullptr);
    XmlNode* root = findElement(d.get(), u"animation");
    EXPECT_EQ(findElement(root, u"animation"), root);  // the node itself first
}

// A hostile document must come back quickly with a bounded tree, and must be written and freed
// without deep recursion.
TEST(XmlReader, DeeplyNestedDocumentsAreBounded) {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "<a>";
    text += "deep";
    Document d = parseText(text);
    int depth = 0;
    // Following the last child goes down through the innermost element opened at each level. The
    // count starts below the document node, and the allowance of 2 leaves room for nodes at the
    // edge of the limit, such as the final text.
    for (XmlNode* n = d->firstChild; n; n = n->lastChild) ++depth;
    EXPECT_LE(depth, kXmlMaxDepth + 2);
    EXPECT_FALSE(writeDocument(d.get()).empty());
    // A name that does not occur makes the search visit the whole tree, so this also tries the
    // walk at full depth.
    XmlNode* found = findElement(d.get(), u"missing");
    EXPECT_EQ(found, nullptr);
}

TEST(XmlReader, EnormousDocumentsKeepABoundedNumberOfNodes) {
    std::string text = "<r>";
    // Each round offers an element, an attribute and a text, about 1.2 million items in all.
    for (int i = 0; i < 400000; ++i) text += "<e k=\"v\"/>t";
    Document d = parseText(text);
    EXPECT_FALSE(writeDocument(d.get()).empty());
    size_t nodes = 0;
    // Attributes are counted along with nodes because they use up memory too. The upper bound
    // shows that the limit holds, and the lower one that the reader keeps what fits instead of
    // throwing the document away.
    for (XmlNode* n = d->firstChild->firstChild; n; n = n->next) nodes += 1 + n->attributes.size();
    EXPECT_LE(nodes, size_t(kXmlMaxNodes));
    EXPECT_GT(nodes, size_t(kXmlMaxNodes) / 2);
}

}  // namespace
