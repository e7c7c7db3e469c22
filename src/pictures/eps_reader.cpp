#include "pictures/eps_reader.h"

#include <cstring>

#include "catalog/byte_order.h"
#include "pictures/tiff_reader.h"

namespace orvanex {

namespace {

constexpr size_t kEpsHeaderSize = 30;
constexpr uint8_t kEpsSignature[4] = {0xC5, 0xD0, 0xD3, 0xC6};

}  // namespace

bool EpsReader::readHeader() {
    uint8_t h[kEpsHeaderSize];
    if (!readExact(h, sizeof h)) return false;
    previewOffset_ = loadLE32(h + 20);
    previewLength_ = loadLE32(h + 24);
    if (std::memcmp(h, kEpsSignature, sizeof kEpsSignature) != 0) return fail(kPictureBadData);
    if (previewOffset_ == 0 && previewLength_ == 0) return fail(kPictureBadData);
    return true;
}

std::optional<ThumbnailImage> EpsReader::decode() {
    if (!readHeader()) {
        fail(kPictureBadData);
        return std::nullopt;
    }
    // A preview that runs past the end is a file cut short, not a failing preview.
    if (uint64_t(previewOffset_) + previewLength_ > fileSize()) {
        fail(kPictureUnreadable);
        return std::nullopt;
    }
    if (previewOffset_ == 0) {  // nothing to read: the preview fails as an empty one would
        fail(kPictureNothing);
        return std::nullopt;
    }
    TiffReader preview(path_);
    lendInputTo(preview, previewOffset_, previewLength_);
    std::optional<ThumbnailImage> image = preview.readPicture(maximumSize_);
    width_ = preview.width();
    height_ = preview.height();
    depth_ = preview.depth();
    thumbWidth_ = preview.thumbnailWidth();
    thumbHeight_ = preview.thumbnailHeight();
    // The preview's own code is not carried over: its failure is this picture's "nothing".
    if (!image || preview.error() != kPictureOk) {
        fail(kPictureNothing);
        return std::nullopt;
    }
    return image;
}

}  // namespace orvanex
