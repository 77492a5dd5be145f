// The record's stored form and the tree edits that precede it.
#include <gtest/gtest.h>

#include <string>

#include "downloads/text_codec.h"
#include "downloads/xml_document.h"
#include "tests/support/container_builder.h"

namespace {

struct DocumentDeleter {
    void operator()(XmlNode* d) const { destroyDocument(d); }
};
using Document = std::unique_ptr<XmlNode, DocumentDeleter>;

// The bytes are local and freed on return, while the document lives on without them.
Document parseText(std::string_view utf8) {
    fixture::Bytes bytes = fixture::utf16(utf8);
    return Document(parseDocument(bytes.data(), bytes.size()));
}

// The written bytes as UTF-8, after checking the mark and the two-byte form.
std::string written(const XmlNode* document) {
    std::vector<uint8_t> bytes = writeDocument(document);
    EXPECT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    EXPECT_EQ(bytes.size() % 2, 0u);
    std::u16string text;
    // Characters start after the two bytes of the mark and are stored low byte first, so "A" is
    // 0x41 followed by 0x00.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(char16_t(bytes[i] | bytes[i + 1] << 8));
    return encodeUtf8(text);
}

TEST(XmlWriter, WritesOneElementPerLineAfterTheMark) {
    // Parsing nothing is how these tests get an empty document to build on. Making the tree by
    // hand keeps the parser out of this check of the exact bytes.
    Document d(parseDocument(nullptr, 0));
    XmlNode* root = appendElement(d.get(), u"animation");
    setElementText(root, u"title", u"Hi");
    setElementText(root, u"size", u"12");
    std::vector<uint8_t> bytes = writeDocument(d.get());
    fixture::Bytes expected = fixture::utf16("<animation>\r\n<title>Hi</title>\r\n<size>12</size>\r\n</animation>\r\n");
    EXPECT_EQ(bytes, expected);
}

TEST(XmlWriter, EscapesTheSixSpecialCharactersInTextAndAttributes) {
    // The references are decoded on reading, so the tree holds the bare characters and the writer
    // has to produce each reference itself. The non-breaking space is written by name as well.
    Document d = parseText("<t a=\"&quot;&amp;&lt;&gt;&nbsp;&apos;\">&quot;&amp;&lt;&gt;&nbsp;&apos;x</t>");
    EXPECT_EQ(written(d.get()),
              "<t a=\"&quot;&amp;&lt;&gt;&nbsp;&apos;\">&quot;&amp;&lt;&gt;&nbsp;&apos;x</t>\r\n");
}

TEST(XmlWriter, WritesDecodedEntitiesBackAsReferencesOnlyWhereNeeded) {
    // The numeric references come back as plain A and B, since only the character matters once
    // decoded. The ampersand has to be escaped again, or the next reading would take it for the
    // start of an entity.
    Document d = parseText("<title>R&amp;D &#65;&#x42;</title>");
    EXPECT_EQ(written(d.get()), "<title>R&amp;D AB</title>\r\n");
}

TEST(XmlWriter, WritesEmptyElementsShortAndMixedContentWithoutABreak) {
    // The size element holds text, so no line break follows its start tag, unlike that of a. The
    // break after b comes before text, where the reader drops it, so reading the output back does
    // not change the 12.
    Document d = parseText("<a><curlen/><size><b/>12</size></a>");
    EXPECT_EQ(written(d.get()), "<a>\r\n<curlen/>\r\n<size><b/>\r\n12</size>\r\n</a>\r\n");
}

TEST(XmlWriter, WhatIsWrittenReadsBackToTheSameTree) {
    const char* text =
        "<?xml version=\"1.0\"?><animation id='7'>\r\n<title>A &amp; B</title><x><y q=\"1\">deep</y></x>"
        "<curlen/></animation>";
    Document first = parseText(text);
    // The XML declaration is lost in the first reading, so the comparison is between two written
    // forms and not with the original text.
    std::vector<uint8_t> bytes = writeDocument(first.get());
    Document second(parseDocument(bytes.data(), bytes.size()));
    EXPECT_EQ(writeDocument(second.get()), bytes);
}

TEST(XmlWriter, AnEmptyDocumentIsJustTheMark) {
    Document d(parseDocument(nullptr, 0));
    EXPECT_EQ(writeDocument(d.get()), (std::vector<uint8_t>{0xFF, 0xFE}));
    // A missing document gives no bytes at all, which sets it apart from an empty one with its
    // two-byte mark.
    EXPECT_TRUE(writeDocument(nullptr).empty());
}

TEST(SetElementText, GivesTextToAnElementWithoutChildren) {
    Document d = parseText("<animation><curlen/></animation>");
    // The call is given the document node and finds curlen deeper in the tree. The return value 1
    // means the text was set.
    ASSERT_EQ(setElementText(d.get(), u"curlen", u"5"), 1);
    EXPECT_EQ(*elementText(findElement(d.get(), u"curlen")), u"5");
    EXPECT_EQ(written(d.get()), "<animation>\r\n<curlen>5</curlen>\r\n</animation>\r\n");
}

TEST(SetElementText, ReplacesOnlyTextChildren) {
    Document d = parseText("<animation><size><b/>12<c/>34</size></animation>");
    // Both texts go and the new one is added at the end, so b, 12, c, 34 becomes b, c, 99.
    ASSERT_EQ(setElementText(d.get(), u"size", u"99"), 1);
    XmlNode* size = findElement(d.get(), u"size");
    EXPECT_EQ(*elementText(size), u"99");
    ASSERT_TRUE(size->firstChild);
    EXPECT_EQ(size->firstChild->name, u"b");
    EXPECT_EQ(size->firstChild->next->name, u"c");
    // This checks that the link past the removed text was repaired and that lastChild names the
    // same node as the chain.
    EXPECT_EQ(size->firstChild->next->next, size->lastChild);
    EXPECT_EQ(size->lastChild->kind, kXmlText);
}

TEST(SetElementText, AppendsAMissingElementAsTheLastChild) {
    Document d = parseText("<animation><title>t</title></animation>");
    XmlNode* root = findElement(d.get(), u"animation");
    // The root is passed and not the document, because a missing element is appended to the node
    // given. Through the document it would land beside animation.
    ASSERT_EQ(setElementText(root, u"reference", u"abc"), 1);
    EXPECT_EQ(root->lastChild->name, u"reference");
    EXPECT_EQ(written(d.get()), "<animation>\r\n<title>t</title>\r\n<reference>abc</reference>\r\n</animation>\r\n");
    EXPECT_EQ(setElementText(nullptr, u"x", u"y"), 0);
    EXPECT_EQ(appendElement(nullptr, u"x"), nullptr);
}

TEST(DestroyNode, UnlinksTheNodeFromItsParent) {
    Document d = parseText("<a><b><c/></b><d/></a>");
    XmlNode* a = d->firstChild;
    // The node goes together with its child c. It must be unlinked first, or freeing the document
    // at the end of the test would reach it again.
    destroyNode(findElement(d.get(), u"b"));
    ASSERT_TRUE(a->firstChild);
    EXPECT_EQ(a->firstChild->name, u"d");
    EXPECT_EQ(a->firstChild, a->lastChild);
    EXPECT_EQ(a->firstChild->previous, nullptr);
}

}  // namespace
