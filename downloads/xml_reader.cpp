// The tolerant reader: builds an XML tree from UCS-2 little-endian text, never failing on
// malformed input.
#include <new>

#include "downloads/xml_document.h"

namespace {

// Input is pulled one 16-bit character at a time, with a single character of push-back, and split
// into markup and text by the loop in run. Start tags add an element under the innermost open one
// and usually make it the new innermost; end tags climb back out; text is attached wherever the
// reader stands. Malformed input is skipped or absorbed, and names, values, depth and node count
// are capped while the surplus is still consumed, so parsing stays in step with the input.
constexpr int kEnd = -1;
// Characters run from 0 to 0xFFFF, so negative values can mark the end and an empty push-back
// slot.
constexpr int kNothing = -2;

// Two bytes per character, least significant first; a lone trailing byte is ignored.
struct CharStream {
    const uint8_t* bytes = nullptr;
    size_t count = 0;
    size_t pos = 0;
    // Room for one character only: a second pushBack without a get between them would lose the
    // first.
    int pushed = kNothing;

    int get() {
        if (pushed != kNothing) {
            int c = pushed;
            pushed = kNothing;
            return c;
        }
        if (count - pos < 2) return kEnd;
        int c = bytes[pos] | (bytes[pos + 1] << 8);
        pos += 2;
        return c;
    }
    void pushBack(int c) {
        // The end need not be kept, since get reports it again once the bytes are used up.
        if (c != kEnd) pushed = c;
    }
};

bool isLineSpace(int c) { return c == '\r' || c == '\t' || c == '\n'; }
bool isAsciiAlnum(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool startsName(int c) { return isAsciiAlnum(c) || c == '_' || c == ':'; }
bool continuesName(int c) { return isAsciiAlnum(c) || c == '-' || c == ':' || c == '_' || c == '.'; }

int hexValue(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A name, or a single character of any other kind (kEnd at end of input).
struct Token {
    bool isName = false;
    int ch = kEnd;
    std::u16string name;
};

// Appends code point c, as a surrogate pair above U+FFFF.
void appendCode(std::u16string& out, uint32_t c) {
    if (c <= 0xFFFF) {
        out.push_back(char16_t(c));
    } else if (c <= 0x10FFFF) {
        c -= 0x10000;
        out.push_back(char16_t(0xD800 + (c >> 10)));
        out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(u'\uFFFD');
    }
}

// The code of "#x41" or "#65", or -1 when name is not a character reference.
int64_t characterReference(const std::u16string& name) {
    if (name.size() < 2 || name[0] != u'#') return -1;
    bool hex = name[1] == u'x';
    size_t first = hex ? 2 : 1;
    if (first >= name.size()) return -1;
    int64_t value = 0;
    for (size_t i = first; i < name.size(); ++i) {
        int digit = hex ? hexValue(name[i]) : (name[i] >= '0' && name[i] <= '9' ? name[i] - '0' : -1);
        if (digit < 0) return -1;
        value = value * (hex ? 16 : 10) + digit;
        // Once past the limit the value stays at 0x110000 however many digits follow, and
        // appendCode turns that into U+FFFD.
        if (value > 0x10FFFF) value = 0x110000;  // out of range, kept from overflowing
    }
    return value;
}

class Reader {
public:
    Reader(const uint8_t* bytes, size_t count, XmlNode* document) : document_(document) {
        in_.bytes = bytes;
        // A null buffer counts as empty, so bytes is never dereferenced.
        in_.count = bytes ? count : 0;
        current_ = document;
    }

    void run() {
        for (;;) {
            int c = in_.get();
            // Drops a byte order mark, here and wherever one stands at the start of a piece of
            // markup or text.
            if (c == 0xFEFF) c = in_.get();
            if (c == kEnd) return;
            try {
                if (c == '<') {
                    readMarkup();
                } else {
                    in_.pushBack(c);
                    readText();
                }
            } catch (const std::bad_alloc&) {
                // The part being built is dropped; reading goes on.
            }
        }
    }

private:
    // Elements, text nodes and attributes all draw on this one budget.
    bool spend() {
        if (budget_ <= 0) return false;
        --budget_;
        return true;
    }

    int getSkippingLineSpace() {
        int c;
        do c = in_.get();
        while (isLineSpace(c));
        return c;
    }

    // Only carriage return, tab and line feed are skipped first; a plain space comes back as a
    // non-name token, which the tag readers pass over.
    Token readToken() {
        Token t;
        int c = getSkippingLineSpace();
        t.ch = c;
        if (c == kEnd || !startsName(c)) return t;
        t.isName = true;
        while (c != kEnd && continuesName(c)) {
            // Characters past the limit are consumed but not stored. A long start tag and its end
            // tag are cut alike, so they still match.
            if (t.name.size() < size_t(kXmlMaxNameLength)) t.name.push_back(char16_t(c));
            c = in_.get();
        }
        in_.pushBack(c);
        return t;
    }

    // After "&": appends what the entity stands for to out.
    void readEntity(std::u16string& out) {
        std::u16string name;
        int c = getSkippingLineSpace();
        while (c != kEnd && c != ';' && c != '<' && c != '>' && c != '/' && !isLineSpace(c)) {
            if (name.size() < size_t(kXmlMaxNameLength)) name.push_back(char16_t(c));
            c = in_.get();
        }
        int terminator = c;
        // Any other terminator belongs to what follows: in "&lt<b>" the entity gives "<" and the
        // tag is still read.
        if (c != ';') in_.pushBack(c);

        int64_t code = characterReference(name);
        if (code >= 0) {
            appendCode(out, uint32_t(code));
        } else if (name == u"quot") {
            out.push_back(u'"');
        } else if (name == u"amp") {
            out.push_back(u'&');
        } else if (name == u"lt") {
            out.push_back(u'<');
        } else if (name == u"gt") {
            out.push_back(u'>');
        } else if (name == u"nbsp") {
            out.push_back(u'\u00A0');
        } else if (name == u"apos") {
            out.push_back(u'\'');
        } else if (terminator != kEnd) {
            out.push_back(char16_t(terminator));
        }
    }

    // Text up to the next "<" (left unread) or the end; line spaces at either end dropped.
    void readText() {
        std::u16string text;
        char16_t chunk[128];
        size_t held = 0;
        size_t keep = 0;  // length up to the last character that is not a literal line space
        bool started = false;
        std::u16string decoded;
        auto flush = [&] {
            text.append(chunk, held);
            held = 0;
        };
        for (;;) {
            int c = in_.get();
            if (c == kEnd) break;
            if (c == '<') {
                in_.pushBack(c);
                break;
            }
            // Only line spaces are trimmed; leading plain spaces are part of the text.
            if (!started && isLineSpace(c)) continue;
            started = true;
            if (c == '&') {
                decoded.clear();
                readEntity(decoded);
                for (char16_t d : decoded) {
                    if (held == sizeof chunk / sizeof chunk[0]) flush();
                    chunk[held++] = d;
                }
                // Decoded characters always count as content, so a line feed written as &#10;
                // survives at the end where a literal one is cut.
                keep = text.size() + held;
                continue;
            }
            if (held == sizeof chunk / sizeof chunk[0]) flush();
            chunk[held++] = char16_t(c);
            if (!isLineSpace(c)) keep = text.size() + held;
        }
        flush();
        // The flush has to come first, as keep may include characters still in chunk. For "ab"
        // followed by a line break, keep is 2 and the break is cut.
        text.resize(keep);
        // Empty text is tested first, so the line breaks between tags use up no budget.
        if (text.empty() || !spend()) return;
        // Appending an empty node and then moving the string in avoids copying a possibly long
        // text.
        XmlNode* node = appendText(current_, u"");
        if (node) node->text = std::move(text);
    }

    std::u16string readAttributeValue() {
        std::u16string value;
        int c = getSkippingLineSpace();
        if (c == '"' || c == '\'') {
            int quote = c;
            for (;;) {
                c = in_.get();
                if (c == kEnd || c == quote) break;
                if (c == '&') {
                    std::u16string decoded;
                    readEntity(decoded);
                    // Characters beyond the limit are dropped, but reading continues to the
                    // closing quote so that the rest is not taken for markup.
                    for (char16_t d : decoded)
                        if (value.size() < size_t(kXmlMaxValueLength)) value.push_back(d);
                    continue;
                }
                // Literal line spaces become plain spaces; those written as character references
                // are kept as they are.
                if (isLineSpace(c)) c = ' ';
                if (value.size() < size_t(kXmlMaxValueLength)) value.push_back(char16_t(c));
            }
            return value;
        }
        while (c != kEnd && c != '/' && c != '<' && c != '>' && !isLineSpace(c)) {
            if (value.size() < size_t(kXmlMaxValueLength)) value.push_back(char16_t(c));
            c = in_.get();
        }
        // Handed back so that readStartTag still sees the "/" or ">" that ended the value.
        in_.pushBack(c);
        return value;
    }

    // After "<".
    void readMarkup() {
        Token first = readToken();
        if (first.ch == kEnd || first.ch == '>') return;
        if (first.isName) {
            readStartTag(first.name);
        } else if (first.ch == '/') {
            readEndTag();
        } else {
            // Reached for "<?", "<!" and a "<" followed by any other character that cannot start a
            // name.
            skipToClose();
        }
    }

    void readStartTag(const std::u16string& name) {
        // With the budget spent, element is null: the tag is still read to its end, and its
        // content goes to the element already open.
        XmlNode* element = spend() ? appendElement(current_, name) : nullptr;
        bool empty = false;
        bool closed = false;
        for (;;) {
            Token t = readToken();
            if (t.ch == kEnd) break;
            if (!t.isName) {
                if (t.ch == '>') {
                    closed = true;
                    break;
                }
                if (t.ch == '/') empty = true;
                continue;
            }
            int c = getSkippingLineSpace();
            if (c != '=') {
                // An attribute without "=" is dropped, and c goes back because it may be the ">"
                // that ends the tag.
                in_.pushBack(c);
                continue;
            }
            std::u16string value = readAttributeValue();
            // Attributes with an empty value are not stored and cost no budget.
            if (!value.empty() && element && spend())
                element->attributes.push_back(XmlAttribute{std::move(t.name), std::move(value)});
        }
        // Only a tag properly closed by ">" and without "/" becomes the place for what follows;
        // past the depth limit current_ stays where it is.
        if (closed && element && !empty && depth_ < kXmlMaxDepth) {
            current_ = element;
            ++depth_;
        }
    }

    void readEndTag() {
        Token t;
        do t = readToken();
        while (!t.isName && t.ch != '>' && t.ch != kEnd);
        if (t.isName) {
            int up = 0;
            // An end tag also closes whatever is still open inside its element. In <a><b></a> the
            // search passes b, finds a with up = 1, sets current_ to the document and lowers
            // depth_ by 2. A name that matches no open element changes nothing.
            for (XmlNode* open = current_; open != document_; open = open->parent, ++up) {
                if (open->name == t.name) {
                    current_ = open->parent;
                    depth_ -= up + 1;
                    break;
                }
            }
            while (t.ch != '>' && t.ch != kEnd) t = readToken();
        }
    }

    // Processing instructions, comments, declarations and unknown markup: up to the next ">"
    // outside quotes.
    void skipToClose() {
        int quote = 0;
        for (;;) {
            int c = in_.get();
            if (c == kEnd) return;
            if (quote) {
                // Only the same kind of quote ends the quoted part, so an apostrophe or ">" within
                // double quotes is passed over.
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                return;
            }
        }
    }

    CharStream in_;
    XmlNode* document_;
    // The innermost open element, or the document itself; depth_ counts the elements from the
    // document down to it.
    XmlNode* current_;
    int depth_ = 0;
    int budget_ = kXmlMaxNodes;
};

}  // namespace

// The caller owns the returned tree and frees it with destroyDocument; the bytes are needed only
// during the call.
XmlNode* parseDocument(const uint8_t* bytes, size_t count) {
    XmlNode* document = new (std::nothrow) XmlNode;
    if (!document) return nullptr;
    Reader reader(bytes, count, document);
    reader.run();
    return document;
}
