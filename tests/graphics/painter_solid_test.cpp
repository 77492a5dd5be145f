// Solid fills: the colour written by truncation in every frame format, and compositing.
#include <gtest/gtest.h>

#include "tests/graphics/painter_fixture.h"

namespace {

// Checks solid fills from set-up to pixels: a source is bound to a row's context, given a colour
// and built, and then its painter pointers are called on spans whose end column is excluded. The
// direct painter writes frame pixels, which are compared with fixed words, while the compose
// painter writes into an array of wide colours. The fixture's rows report untouched pixels and
// intact guards, so a span that writes too far fails as surely as a wrong colour.
struct FormatCase {
    int32_t format;
    int32_t bytes;
    uint32_t expected;  // the pixel's bytes as a little-endian word
};

TEST(PainterSolid, DirectPainterWritesTheTruncatedColourInEachFormat) {
    // Colour (0xC7, 0x5B, 0x3E), opaque.
    const FormatCase cases[] = {
        {kFormatRgb565, 2, 0xC2C7},    {kFormatRgb444, 2, 0x0C53}, {kFormatRgb555, 2, 0x6167},
        {kFormatBgr24, 3, 0xC75B3E},   {kFormatArgb32, 4, 0xFFC75B3E},
        {kFormatArgb32b, 4, 0xFFC75B3E}, {kFormatIndexed, 1, 0xC8},
    };
    for (const FormatCase& c : cases) {
        PaintRow row(c.format, c.bytes, 16, 2);
        FillSource s;
        initSource(s, &row.context);
        setSolidFill(s, rgba(0xC7, 0x5B, 0x3E, 255), false);
        buildSource(s);
        s.directPainter(s, 3, 9);
        for (int32_t x = 0; x < 16; ++x) {
            if (x < 3 || x >= 9) {
                EXPECT_TRUE(row.untouched(x)) << c.format << " x " << x;
                continue;
            }
            uint32_t got = 0;
            // The lowest byte comes first, so the 24-bit pixel 3E 5B C7 reads back as 0xC75B3E.
            for (int32_t i = 0; i < c.bytes; ++i) got |= uint32_t(row.pixel(x)[i]) << (8 * i);
            EXPECT_EQ(got, c.expected) << "format " << c.format;
        }
        EXPECT_TRUE(row.guardsIntact());
        releaseSource(s);
    }
}

// 16-bit pixels are set several at a time: every start and length sets exactly its span.
TEST(PainterSolid, DirectPainterSetsEverySpanOf16BitPixelsExactly) {
    for (const FormatCase& c : {FormatCase{kFormatRgb565, 2, 0xC2C7}, FormatCase{kFormatRgb444, 2, 0x0C53},
                                FormatCase{kFormatRgb555, 2, 0x6167}}) {
        // Four starts cover every position of a 2-byte pixel within an 8-byte word. The longest
        // span ends at column 78, leaving two pixels of the row to show an overrun.
        for (int32_t start = 0; start < 4; ++start) {
            for (int32_t length = 0; length <= 75; ++length) {
                // A fresh row for each span keeps earlier paint from hiding a missed or stray
                // pixel.
                PaintRow row(c.format, 2, 80, 2);
                FillSource s;
                initSource(s, &row.context);
                setSolidFill(s, rgba(0xC7, 0x5B, 0x3E, 255), false);
                buildSource(s);
                s.directPainter(s, start, start + length);
                for (int32_t x = 0; x < 80; ++x) {
                    if (x < start || x >= start + length) {
                        EXPECT_TRUE(row.untouched(x)) << c.format << " span " << start << "+" << length << " x " << x;
                    } else {
                        EXPECT_EQ(row.word16(x), c.expected) << c.format << " span " << start << "+" << length << " x " << x;
                    }
                }
                EXPECT_TRUE(row.guardsIntact());
                releaseSource(s);
            }
        }
    }
}

TEST(PainterSolid, ComposeOverwritesWhenOpaqueAndBlendsWhenTransparent) {
    PaintRow row;
    PixelColor work[4];
    for (PixelColor& w : work) w = rgba(0, 0, 0, 255);

    FillSource opaque;
    initSource(opaque, &row.context);
    setSolidFill(opaque, rgba(10, 20, 30, 255), false);
    buildSource(opaque);
    opaque.composePainter(opaque, 0, 2, work);
    EXPECT_TRUE(sameColour(work[0], rgba(10, 20, 30, 255)));
    EXPECT_TRUE(sameColour(work[2], rgba(0, 0, 0, 255)));

    // Half-transparent white, premultiplied, over black gives mid grey.
    FillSource half;
    initSource(half, &row.context);
    setSolidFill(half, rgba(128, 128, 128, 128), true);
    buildSource(half);
    EXPECT_TRUE(half.transparent);
    // The work pointer belongs to the span's first pixel, not to column 0, so a span from column 2
    // is handed work + 2.
    half.composePainter(half, 2, 4, work + 2);
    // Alpha stays full because the source's 128 is added to what remains below: 128 + (128 * 255
    // >> 8) = 128 + 127 = 255.
    EXPECT_TRUE(sameColour(work[2], rgba(128, 128, 128, 255)));
    EXPECT_TRUE(sameColour(work[3], rgba(128, 128, 128, 255)));
}

TEST(PainterSolid, PaintersFollowAFormatChangeWithoutWritingWiderPixels) {
    PaintRow wide(kFormatArgb32, 4, 8);
    FillSource s;
    initSource(s, &wide.context);
    setSolidFill(s, rgba(255, 255, 255, 255), false);
    buildSource(s);  // chosen for 32-bit pixels

    PaintRow narrow(kFormatIndexed, 1, 8);
    s.context = &narrow.context;
    // The source isn't rebuilt after the switch, so the painter must heed the current context:
    // eight 4-byte pixels would run 24 bytes past this 8-byte row.
    s.directPainter(s, 0, 8);
    EXPECT_TRUE(narrow.guardsIntact());
    EXPECT_EQ(narrow.pixel(7)[0], 0xFF);

    s.context = &wide.context;
    s.directPainter(s, 0, 8);
    EXPECT_EQ(wide.word32(7), 0xFFFFFFFFu);
    EXPECT_TRUE(wide.guardsIntact());
    s.context = &wide.context;
    releaseSource(s);
}

TEST(PainterSolid, SampleOneGivesTheColour) {
    PaintRow row;
    FillSource s;
    initSource(s, &row.context);
    setSolidFill(s, rgba(1, 2, 3, 4), true);
    buildSource(s);
    // Four different channel values make a swapped channel show.
    EXPECT_TRUE(sameColour(sampleOne(s, 5, 9), rgba(1, 2, 3, 4)));
}

}  // namespace
