// Device text for host surfaces: the engine's font calls on the FreeType device fonts, shared
// by the headless host and the window so that both draw the same pixels.
#pragma once

#include <cstdint>

#include "engine/core/host_services.h"

// Where mode 2 draws: a frame buffer of depth 16 (RGB565) or 32 (0xAARRGGBB words).
struct FrameBufferView {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;  // bytes per row
    int32_t depth = 0;
};

// The movie font family "SSong" through the settings' family map, at a size in pixels; none
// when the machine has no font at all.
HostFont* openHostFont(int32_t points);
void closeHostFont(HostFont* font);
int32_t hostFontHeight(HostFont* font);
int32_t hostTextWidth(HostFont* font, const uint16_t* text, int32_t n);
// Mode 1 fills the rectangle's words (width x height, row by row) with the text in the colour
// over transparent black; mode 2 draws the text over the frame buffer, clipped to the rectangle.
// Text is centred vertically in the rectangle and aligned horizontally (1 right, 2 centred).
int32_t drawHostText(HostFont* font, const HostRect& rect, const uint16_t* text, int32_t n,
                     uint32_t colour, int32_t alignment, int32_t mode, uint32_t* pixels,
                     const FrameBufferView* frame);
