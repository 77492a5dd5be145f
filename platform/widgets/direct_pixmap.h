// ZDirectPixmap: a 16-bit pixmap whose pixel memory the engine writes directly.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>

// The pixels are RGB565, little-endian words, rows padded to a multiple of four bytes. The
// image views the same memory, so painting it shows what the engine wrote without a copy.
class ZDirectPixmap {
public:
    // Check isValid(): a size below 1 or beyond the limit, or a failed allocation, gives none.
    ZDirectPixmap(int width, int height, int depth = 16);

    bool isValid() const { return pixels_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    int depth() const { return 16; }
    int stride() const { return stride_; }
    uint8_t* pixels() const { return pixels_.get(); }
    const QImage& image() const { return image_; }
    // A 32-bit copy with an alpha channel, as the phone's pixmap gives it.
    QImage convertToImage() const;

    static constexpr int kMaxSide = 4096;

private:
    int width_ = 0, height_ = 0, stride_ = 0;
    std::unique_ptr<uint8_t[]> pixels_;
    QImage image_;
};
