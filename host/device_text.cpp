// Device text drawn with the platform's device fonts into words or a frame buffer.
#include "host/device_text.h"

#include <algorithm>
#include <cstring>

#include "platform/device_font.h"
#include "platform/settings.h"

namespace {

// Places text in a rectangle and has the font code deliver it as horizontal runs of pixels.
// drawHostText works out the position and colour, then gives drawDeviceText a clip box and one of
// two callbacks: writeWords for the caller's word array or writeFrame for a frame buffer. Neither
// callback checks bounds, so both depend on the clip box matching their target. HostFont is an
// opaque name for DeviceFont, and fontOf casts it back.
DeviceFont* fontOf(HostFont* font) { return reinterpret_cast<DeviceFont*>(font); }

struct WordTarget {
    uint32_t* words;
    int32_t width;
    uint32_t word;
};

void writeWords(void* context, int32_t x, int32_t y, int32_t count) {
    WordTarget& t = *static_cast<WordTarget*>(context);
    uint32_t* row = t.words + int64_t(y) * t.width;
    std::fill(row + x, row + x + count, t.word);
}

struct FrameTarget {
    const FrameBufferView* frame;
    uint32_t rgb;  // 0x00RRGGBB
};

void writeFrame(void* context, int32_t x, int32_t y, int32_t count) {
    FrameTarget& t = *static_cast<FrameTarget*>(context);
    uint8_t* row = t.frame->pixels + int64_t(y) * t.frame->stride;
    if (t.frame->depth == 16) {
        const uint32_t r = (t.rgb >> 16) & 0xFF, g = (t.rgb >> 8) & 0xFF, b = t.rgb & 0xFF;
        // Keeps the top 5, 6 and 5 bits: red 255, green 128, blue 0 gives 63488 + 1024, which is
        // 0xFC00.
        const uint16_t pixel = uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        // The cast comes after the row step because stride counts bytes while x counts pixels.
        uint16_t* p = reinterpret_cast<uint16_t*>(row) + x;
        std::fill(p, p + count, pixel);
    } else {
        uint32_t* p = reinterpret_cast<uint32_t*>(row) + x;
        std::fill(p, p + count, 0xFF000000u | t.rgb);
    }
}

}  // namespace

HostFont* openHostFont(int32_t points) {
    const std::string& family = fontFamilyFor(appSettings(), "SSong");
    return reinterpret_cast<HostFont*>(openDeviceFont(family, std::max(points, 1)));
}

void closeHostFont(HostFont* font) { closeDeviceFont(fontOf(font)); }

int32_t hostFontHeight(HostFont* font) { return deviceFontHeight(fontOf(font)); }

int32_t hostTextWidth(HostFont* font, const uint16_t* text, int32_t n) {
    return deviceTextWidth(fontOf(font), text, n);
}

int32_t drawHostText(HostFont* font, const HostRect& rect, const uint16_t* text, int32_t n,
                     uint32_t colour, int32_t alignment, int32_t mode, uint32_t* pixels,
                     const FrameBufferView* frame) {
    DeviceFont* f = fontOf(font);
    if (!f || !text || n <= 0) return 0;
    const int64_t w = int64_t(rect.xmax) - rect.xmin, h = int64_t(rect.ymax) - rect.ymin;
    // With sides of at most 16384, w * h stays within 2^28 and the casts to int32_t below lose
    // nothing.
    if (w <= 0 || h <= 0 || w > 0x4000 || h > 0x4000) return 0;
    const int32_t width = deviceTextWidth(f, text, n);
    int32_t x = 0;
    // x goes negative when the text is wider than the rectangle: 120 in 100 gives -20 here and -10
    // when centred, and the clip box cuts the overhang.
    if (alignment == 1) x = int32_t(w) - width;
    else if (alignment == 2) x = int32_t((w - width) / 2);
    // Height 30 with a font height of 20 and an ascent of 15 puts the baseline at 5 + 15 = 20.
    const int32_t baseline = int32_t((h - deviceFontHeight(f)) / 2) + deviceFontAscent(f);
    // Swaps red and blue, as colour holds red in its low byte: 0x332211 becomes 0x112233.
    const uint32_t rgb = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    if (mode == 1) {
        if (!pixels) return 0;
        std::memset(pixels, 0, size_t(w * h) * sizeof(uint32_t));
        WordTarget target{pixels, int32_t(w), rgb};
        drawDeviceText(f, text, n, x, baseline, 0, 0, int32_t(w), int32_t(h), writeWords, &target);
        return n;
    }
    if (mode != 2 || !frame || !frame->pixels || (frame->depth != 16 && frame->depth != 32)) return 0;
    // Only the clip box is cut to the frame. The text origin still comes from rect, so text partly
    // off the frame is cut and not shifted.
    const int32_t left = std::max(rect.xmin, 0), top = std::max(rect.ymin, 0);
    const int32_t right = std::min(rect.xmax, frame->width), bottom = std::min(rect.ymax, frame->height);
    if (left >= right || top >= bottom) return 0;
    FrameTarget target{frame, rgb};
    drawDeviceText(f, text, n, rect.xmin + x, rect.ymin + baseline, left, top, right, bottom,
                   writeFrame, &target);
    return n;
}
