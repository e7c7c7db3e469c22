/*
 * Turns stored thumbnails into QImages: thumbnailRecordImage decodes a record, then thumbnailImage
 * checks the sizes and copies the packed pixel rows.
 */
#include "pictures/ui/thumbnail_qimage.h"

#include <cstring>

namespace orvanex {

QImage thumbnailImage(const ThumbnailImage& image) {
    if (image.bytes.size() < kThumbnailHeaderSize) return {};
    const ThumbnailHeader header = image.header();
    const int w = header.thumbWidth;
    const int h = header.thumbHeight;
    if (w <= 0 || h <= 0) return {};
    const size_t rowBytes = 3 * size_t(w);
    // Dividing instead of multiplying avoids an overflow of w × h × 3; for example, 100 × 50 needs
    // 15000 bytes after the header.
    if ((image.bytes.size() - kThumbnailHeaderSize) / rowBytes < size_t(h)) return {};
    QImage out(w, h, QImage::Format_RGB888);
    if (out.isNull()) return {};
    // Qt pads its rows to 4 bytes; the thumbnail's rows follow one another.
    for (int y = 0; y < h; ++y)
        std::memcpy(out.scanLine(y), image.pixels() + size_t(y) * rowBytes, rowBytes);
    return out;
}

QImage thumbnailRecordImage(std::span<const uint8_t> record) {
    const auto image = decodeThumbnail(record);
    return image ? thumbnailImage(*image) : QImage();
}

}  // namespace orvanex
