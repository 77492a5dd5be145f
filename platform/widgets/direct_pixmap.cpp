// ZDirectPixmap: the engine's frame buffer with a QImage over the same memory.
#include "platform/widgets/direct_pixmap.h"

#include <new>

// Allocates zeroed pixel rows and lays a QImage over them without copying, so the image is usable
// only while this object lives. A refused request leaves the sizes at 0 and the image null.
ZDirectPixmap::ZDirectPixmap(int width, int height, int depth) {
    if (depth != 16 || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return;
    // Rounds up to four bytes: width 3 gives (6 + 3) & ~3 = 8.
    int stride = (2 * width + 3) & ~3;
    pixels_.reset(new (std::nothrow) uint8_t[size_t(stride) * size_t(height)]());
    if (!pixels_) return;
    width_ = width;
    height_ = height;
    stride_ = stride;
    image_ = QImage(pixels_.get(), width, height, stride, QImage::Format_RGB16);
}

QImage ZDirectPixmap::convertToImage() const {
    if (!isValid()) return QImage();
    return image_.convertToFormat(QImage::Format_ARGB32);
}
