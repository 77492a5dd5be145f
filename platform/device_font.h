// Device fonts: a fontconfig family rendered by FreeType in one bit per pixel, so that text
// is the same pixels in a window and headless.
#pragma once

#include <cstdint>
#include <string>

struct DeviceFont;

// The font file that fontconfig gives for a family, at a pixel size (clamped to 1..512); none
// when no font file at all can be opened. The first font without CJK characters (U+4E2D)
// prints one warning for the process.
DeviceFont* openDeviceFont(const std::string& family, int32_t pixelSize);
void closeDeviceFont(DeviceFont* font);

int32_t deviceFontPixelSize(const DeviceFont* font);
int32_t deviceFontHeight(const DeviceFont* font);   // one em: ascent + descent, pixels
int32_t deviceFontAscent(const DeviceFont* font);
// The sum of the advances of n UCS-2 units (surrogates count as U+FFFD).
int32_t deviceTextWidth(DeviceFont* font, const uint16_t* text, int32_t n);

// Receives the pixels of drawn glyphs, row by row: count pixels from (x, y).
using GlyphSpanWriter = void (*)(void* context, int32_t x, int32_t y, int32_t count);

// Draws n units with the left end of the baseline at (x, baseline); only pixels inside the
// half-open clip [left, right) x [top, bottom) are handed to the writer.
void drawDeviceText(DeviceFont* font, const uint16_t* text, int32_t n, int32_t x,
                    int32_t baseline, int32_t clipLeft, int32_t clipTop, int32_t clipRight,
                    int32_t clipBottom, GlyphSpanWriter write, void* context);

// The file fontconfig chose for a family ("" when none), for messages and tests.
std::string deviceFontFile(const std::string& family);
