// A thumbnail as Qt draws it, for the picture windows, the grid and printing.
#pragma once

#include <QImage>

#include <cstdint>
#include <span>

#include "pictures/thumbnail.h"

namespace orvanex {

// The thumbnail's pixels in a 24-bit image of its size; a null image when the bytes do not
// hold w × h pixels or a side is not positive.
QImage thumbnailImage(const ThumbnailImage& image);
// A stored record decoded; a null image for a record without pixels or a damaged one.
QImage thumbnailRecordImage(std::span<const uint8_t> record);

}  // namespace orvanex
