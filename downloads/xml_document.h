// The record's XML tree: a tolerant reader of UCS-2 text, lookup, text replacement, the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum : int { kXmlText = 1, kXmlElement = 102 };

struct XmlAttribute {
    std::u16string name;
    std::u16string value;
};

// A text node or an element. The document is an element without a name. Children form a
// doubly linked list; every node knows its parent.
struct XmlNode {
    int kind = kXmlElement;
    std::u16string name;  // elements
    std::u16string text;  // text nodes, entities decoded
    std::vector<XmlAttribute> attributes;
    XmlNode* parent = nullptr;
    XmlNode* firstChild = nullptr;
    XmlNode* lastChild = nullptr;
    XmlNode* previous = nullptr;
    XmlNode* next = nullptr;
};

// Limits that keep a hostile document from exhausting memory or time. Elements opened deeper
// than the depth limit are kept but hold no children (their content goes to the deepest open
// element); nodes and attributes past the node budget are read and dropped.
constexpr int kXmlMaxDepth = 256;
constexpr int kXmlMaxNodes = 100000;
constexpr int kXmlMaxNameLength = 63;
constexpr int kXmlMaxValueLength = 127;

// A new document from UCS-2 little-endian bytes; empty when bytes is null or count is 0.
// Never fails on malformed input: whatever was read is kept. Null only when out of memory.
XmlNode* parseDocument(const uint8_t* bytes, size_t count);

// The first element named name (exact, case-sensitive): node itself first, then its
// descendants depth-first in document order. Null when absent.
XmlNode* findElement(XmlNode* node, std::u16string_view name);
// The string of the element's first text child, or null.
const std::u16string* elementText(const XmlNode* element);
// Replaces the text of the element named name found from parent (its text children are
// removed, the new text appended), or appends a new element holding the text to parent.
// 1 on success, 0 without a parent.
int setElementText(XmlNode* parent, std::u16string_view name, std::u16string_view text);
// A new empty element appended as parent's last child; null without a parent.
XmlNode* appendElement(XmlNode* parent, std::u16string_view name);
// A new text node appended as parent's last child; null without a parent.
XmlNode* appendText(XmlNode* parent, std::u16string_view text);

// The stored form: FF FE, then every node in document order, one element per line.
std::vector<uint8_t> writeDocument(const XmlNode* document);

// Frees node and everything below it, unlinking it from its parent first.
void destroyNode(XmlNode* node);
void destroyDocument(XmlNode* document);
