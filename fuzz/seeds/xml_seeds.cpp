// Record documents for fuzz_xml: stored records, descriptors as the reader sees them, odd markup.
#include <string>

#include "downloads/xml_document.h"
#include "fuzz/seeds/seeds.h"
#include "tests/support/container_builder.h"

// Collects UTF-16 inputs for the fuzz target of the record document reader. Each short text is
// encoded twice, with utf16's flag on and off, so a text added to the array gives two seeds. Two
// more inputs are then built in code, because a plain text cannot express them.
SeedList xmlSeeds() {
    const char* texts[] = {
        "<animation>\r\n<title>Flower</title>\r\n<size>1024</size>\r\n<curlen>0</curlen>\r\n</animation>\r\n",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<animation>\n<title>R&amp;D &#65;&#x42;</title>\n"
        "<kwaurl>http://h/a.kwa</kwaurl><wapgw>10.0.0.172</wapgw><wapgwport>80</wapgwport>\n"
        "<apn>cmwap</apn><code>x</code><validate>1</validate></animation>",
        "<a x=\"1\" y='two' z=3 w=\"\" v><b>x</a><c/></b>",
        "<!-- a > b --><!DOCTYPE r [<!ENTITY e 'x'>]><?pi '>'?><r>&quot;&lt;&gt;&nbsp;&apos;&unknown;&#1234</r>",
        "<size>  12 </size><curlen/><size><b/>12</size>",
        "<t>\xE8\x8A\xB1<\xE4\xB8\xAD>b</\xE4\xB8\xAD>c</t>",
        "<a><b><c><d><e><f><g><h>deep",
        "<a x=\"unterminated",
        "text &amp",
    };
    SeedList seeds;
    for (const char* t : texts) {
        seeds.push_back(fixture::utf16(t, true));
        seeds.push_back(fixture::utf16(t, false));
    }
    fixture::Bytes odd = fixture::utf16("<a>b</a>");
    // A single byte after the two-byte units makes the length odd, so the input ends in half a
    // unit.
    odd.push_back('<');
    seeds.push_back(odd);

    // Nesting past the reader's depth limit, then end tags that close part of it.
    std::string deep;
    // The conditional is evaluated before +=, so even steps append a bare tag and odd steps one
    // with an attribute.
    for (int i = 0; i < kXmlMaxDepth + 20; ++i) deep += i % 2 ? "<b x='1'>" : "<a>";
    deep += "deep&amp;</a></b></a>tail</a>after";
    seeds.push_back(fixture::utf16(deep));
    return seeds;
}
