// The record's XML tree: node links, lookup, text replacement and the writer.
#include "downloads/xml_document.h"

#include <new>

namespace {

// Nodes are linked both to their parent and to their siblings, and linking and unlinking keep
// firstChild, lastChild and the sibling pointers in agreement. Lookup, writing and freeing all
// rely on those links to walk the tree in loops instead of recursing, so depth costs no stack. A
// parent owns its children: nodes are heap-allocated on appending and released through
// destroyNode. Running out of memory is reported by a null, 0 or empty result, not by an
// exception.
void linkLast(XmlNode* parent, XmlNode* child) {
    child->parent = parent;
    child->previous = parent->lastChild;
    child->next = nullptr;
    if (parent->lastChild)
        parent->lastChild->next = child;
    else
        parent->firstChild = child;
    parent->lastChild = child;
}

void unlink(XmlNode* node) {
    XmlNode* parent = node->parent;
    // A node without a parent has no siblings either, so there is nothing to detach.
    if (!parent) return;
    if (node->previous)
        node->previous->next = node->next;
    else
        parent->firstChild = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        parent->lastChild = node->previous;
    node->parent = node->previous = node->next = nullptr;
}

// The node after node in document order within root's subtree, or null.
XmlNode* nextInOrder(XmlNode* node, const XmlNode* root) {
    // Children come first; without any, the climb looks for the nearest ancestor with a next
    // sibling. Stopping at root keeps the walk from leaving the subtree, even when root has
    // siblings of its own.
    if (node->firstChild) return node->firstChild;
    while (node != root) {
        if (node->next) return node->next;
        node = node->parent;
    }
    return nullptr;
}

bool hasTextChild(const XmlNode* element) {
    for (const XmlNode* c = element->firstChild; c; c = c->next)
        if (c->kind == kXmlText) return true;
    return false;
}

// Low byte first, matching the FF FE mark that writeDocument puts at the front.
void putChar(std::vector<uint8_t>& out, char16_t c) {
    out.push_back(uint8_t(c & 0xFF));
    out.push_back(uint8_t(c >> 8));
}

void putAscii(std::vector<uint8_t>& out, std::string_view s) {
    // Going through uint8_t prevents a negative char from being sign-extended into a wrong 16-bit
    // unit.
    for (char c : s) putChar(out, char16_t(uint8_t(c)));
}

// These six names are the ones the reader's readEntity decodes, so escaped characters survive a
// round trip.
void putEscaped(std::vector<uint8_t>& out, std::u16string_view s) {
    for (char16_t c : s) {
        switch (c) {
        case u'"': putAscii(out, "&quot;"); break;
        case u'&': putAscii(out, "&amp;"); break;
        case u'<': putAscii(out, "&lt;"); break;
        case u'>': putAscii(out, "&gt;"); break;
        case u'\u00A0': putAscii(out, "&nbsp;"); break;
        case u'\'': putAscii(out, "&apos;"); break;
        default: putChar(out, c);
        }
    }
}

void writeOpening(std::vector<uint8_t>& out, const XmlNode* node) {
    if (node->kind == kXmlText) {
        putEscaped(out, node->text);
        return;
    }
    if (node->name.empty()) return;  // a nameless element writes only its children
    putChar(out, u'<');
    for (char16_t c : node->name) putChar(out, c);
    for (const XmlAttribute& a : node->attributes) {
        putChar(out, u' ');
        for (char16_t c : a.name) putChar(out, c);
        putAscii(out, "=\"");
        putEscaped(out, a.value);
        putChar(out, u'"');
    }
    if (node->firstChild) {
        putChar(out, u'>');
        // A line break here would end up next to the element's text, so it is added only when no
        // child is text. Between elements the breaks are harmless, because the reader drops text
        // made only of line spaces.
        if (!hasTextChild(node)) putAscii(out, "\r\n");
    } else {
        putAscii(out, "/>\r\n");
    }
}

void writeClosing(std::vector<uint8_t>& out, const XmlNode* node) {
    // Must mirror writeOpening: a childless element was already finished with "/>", and nameless
    // elements and text have no tag to close.
    if (node->kind != kXmlElement || node->name.empty() || !node->firstChild) return;
    putAscii(out, "</");
    for (char16_t c : node->name) putChar(out, c);
    putAscii(out, ">\r\n");
}

}  // namespace

XmlNode* findElement(XmlNode* node, std::u16string_view name) {
    for (XmlNode* n = node; n; n = nextInOrder(n, node))
        if (n->kind == kXmlElement && n->name == name) return n;
    return nullptr;
}

const std::u16string* elementText(const XmlNode* element) {
    if (!element) return nullptr;
    for (const XmlNode* c = element->firstChild; c; c = c->next)
        if (c->kind == kXmlText) return &c->text;
    return nullptr;
}

XmlNode* appendElement(XmlNode* parent, std::u16string_view name) {
    if (!parent) return nullptr;
    XmlNode* node = new (std::nothrow) XmlNode;
    if (!node) return nullptr;
    try {
        node->name.assign(name);
    } catch (const std::bad_alloc&) {
        delete node;
        return nullptr;
    }
    // Linked only once the name is copied, so a failed allocation never leaves a half-built node
    // in the tree.
    linkLast(parent, node);
    return node;
}

XmlNode* appendText(XmlNode* parent, std::u16string_view text) {
    if (!parent) return nullptr;
    XmlNode* node = new (std::nothrow) XmlNode;
    if (!node) return nullptr;
    node->kind = kXmlText;
    try {
        node->text.assign(text);
    } catch (const std::bad_alloc&) {
        delete node;
        return nullptr;
    }
    linkLast(parent, node);
    return node;
}

int setElementText(XmlNode* parent, std::u16string_view name, std::u16string_view text) {
    if (!parent) return 0;
    // The search includes parent itself and reaches any depth, so the element changed need not be
    // a direct child.
    XmlNode* element = findElement(parent, name);
    bool created = false;
    if (!element) {
        element = appendElement(parent, name);
        if (!element) return 0;
        created = true;
    }
    // Only text children go: an element such as <size><b/>12</size> keeps its <b/>.
    XmlNode* text_node = appendText(element, text);
    if (!text_node) {
        // Takes back the element added above, so a failure leaves the tree as it was.
        if (created) destroyNode(element);
        return 0;
    }
    for (XmlNode* c = element->firstChild; c != text_node;) {
        // Read before c may be freed. The new text node is the last child, so the loop ends on
        // reaching it.
        XmlNode* following = c->next;
        if (c->kind == kXmlText) destroyNode(c);
        c = following;
    }
    return 1;
}

std::vector<uint8_t> writeDocument(const XmlNode* document) {
    std::vector<uint8_t> out;
    if (!document) return out;
    try {
        out.reserve(1024);
        out.push_back(0xFF);
        out.push_back(0xFE);
        const XmlNode* node = document->firstChild;
        // For <a><b/></a> this opens a, descends to b, writes "<b/>", finds no sibling, climbs to
        // a and writes "</a>". The document itself is never written.
        while (node) {
            writeOpening(out, node);
            if (node->firstChild) {
                node = node->firstChild;
                continue;
            }
            // Leave node and every ancestor whose last child it closes.
            while (node && node != document) {
                writeClosing(out, node);
                if (node->next) {
                    node = node->next;
                    break;
                }
                node = node->parent;
            }
            if (node == document) break;
        }
    } catch (const std::bad_alloc&) {
        // An empty result means failure or a null document; a document without nodes still gives
        // the two bytes FF FE.
        out.clear();
        out.shrink_to_fit();
    }
    return out;
}

void destroyNode(XmlNode* node) {
    if (!node) return;
    // Leaves node without a parent, so the loop below cannot climb past it.
    unlink(node);
    // Frees leaves first, climbing back to their parents: no recursion, however deep.
    XmlNode* current = node;
    for (;;) {
        if (current->firstChild) {
            current = current->firstChild;
            continue;
        }
        XmlNode* parent = current->parent;
        bool last = current == node;
        // Unlinking moves the parent's firstChild on to the next sibling, so the parent eventually
        // becomes a leaf and is freed in turn.
        if (parent) unlink(current);
        delete current;
        if (last) return;
        current = parent;
    }
}

void destroyDocument(XmlNode* document) { destroyNode(document); }
