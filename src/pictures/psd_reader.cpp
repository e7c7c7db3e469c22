#include "pictures/psd_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "catalog/byte_order.h"
#include "catalog/encoding.h"
#include "pictures/jpeg_reader.h"

namespace orvanex {

namespace {

constexpr size_t kPsdHeaderSize = 26;
// Resource ids: written by Photoshop, never change them.
constexpr uint16_t kResolutionInfo = 0x03ED;
constexpr uint16_t kIptcData = 0x0404;
constexpr uint16_t kThumbnailBgr = 0x0409;         // Photoshop 4: blue, green, red
constexpr uint16_t kThumbnail = 0x040C;            // Photoshop 5 and later
constexpr uint32_t kThumbResourceHeaderSize = 28;  // before the JPEG

}  // namespace

std::string iptcCaption(std::span<const uint8_t> iptc) {
    // From the record-number byte of the second record: the first is the 7-byte
    // record-version record. Each record: 0x1C, record, dataset, 16-bit length, data.
    for (size_t p = 8; p + 3 < iptc.size();) {
        const size_t length = loadBE16(iptc.data() + p + 2);
        if (iptc[p] == 2 && iptc[p + 1] == 120) {
            const size_t start = std::min(p + 4, iptc.size());
            std::string_view text(reinterpret_cast<const char*>(iptc.data()) + start,
                                  std::min(length, iptc.size() - start));
            text = text.substr(0, text.find('\0'));  // kept up to its first zero
            return macRomanForDisplay(text);
        }
        p += 5 + length;
    }
    return {};
}

bool PsdReader::readHeader() {
    uint8_t h[kPsdHeaderSize];
    if (!readExact(h, sizeof h)) return false;
    if (std::memcmp(h, "8BPS", 4) != 0) return fail(kPictureUnreadable);
    height_ = int32_t(std::min<uint32_t>(loadBE32(h + 14), INT32_MAX));
    width_ = int32_t(std::min<uint32_t>(loadBE32(h + 18), INT32_MAX));
    depth_ = int16_t(uint32_t(loadBE16(h + 12)) * loadBE16(h + 22));
    return true;
}

bool PsdReader::readCaption(uint32_t size) {
    // IPTC data is read whole, so its size must fit in what the file still holds.
    if (size > fileSize() - filePosition()) return fail(kPictureUnreadable);
    std::vector<uint8_t> iptc;
    try {
        iptc.resize(size);
    } catch (const std::bad_alloc&) {
        return fail(kPictureNoMemory);
    }
    if (!readExact(iptc.data(), iptc.size())) return false;
    caption_ = iptcCaption(iptc);
    return true;
}

bool PsdReader::walkResources() {
    uint8_t b[16];
    if (!readExact(b, 4) || !seekTo(filePosition() + loadBE32(b))) return false;  // mode data
    const uint64_t lengthAt = filePosition();
    if (!readExact(b, 4)) return false;
    // The end as it has always been taken: from the length field, not after it.
    const uint64_t end = lengthAt + loadBE32(b);
    while (filePosition() < end) {
        if (!readExact(b, 4) || std::memcmp(b, "8BIM", 4) != 0) break;
        uint8_t name = 0;
        if (!readExact(b, 2)) return false;
        const uint16_t id = loadBE16(b);
        // The name: a length byte and the characters, padded to an even size.
        if (!readByte(name) || !seekTo(filePosition() + ((size_t(name) + 2) & ~size_t(1)) - 1) ||
            !readExact(b, 4))
            return false;
        const uint64_t stored = loadBE32(b);
        const uint64_t size = (stored + 1) & ~uint64_t(1);  // data are padded to even sizes
        const uint64_t dataAt = filePosition();
        if (id == kThumbnailBgr || id == kThumbnail) {
            // After the thumbnail's own 28-byte header, to the end of the resource.
            // (The pad byte is not the JPEG's: a file may end without it.)
            if (stored < kThumbResourceHeaderSize) return fail(kPictureBadData);
            jpegOffset_ = dataAt + kThumbResourceHeaderSize;
            jpegLength_ = stored - kThumbResourceHeaderSize;
            blueFirst_ = id == kThumbnailBgr;
            return true;
        }
        if (id == kResolutionInfo && size >= 16) {
            if (!readExact(b, 16)) return false;
            hres_ = loadBE16(b);  // integer parts of 16.16 values
            vres_ = loadBE16(b + 8);
        } else if (id == kIptcData) {
            if (!readCaption(uint32_t(stored))) return false;
        }
        if (!seekTo(dataAt + size)) return false;
    }
    return fail(kPictureBadData);
}

std::optional<ThumbnailImage> PsdReader::decode() {
    if (!readHeader() || width_ < 1 || height_ < 1) {
        fail(kPictureBadData);
        return std::nullopt;
    }
    if (!walkResources()) {
        fail(kPictureBadData);
        return std::nullopt;
    }
    if (jpegOffset_ + jpegLength_ > fileSize()) {
        fail(kPictureUnreadable);
        return std::nullopt;
    }
    JpegReader thumbnail(path_);
    lendInputTo(thumbnail, jpegOffset_, jpegLength_);
    std::optional<ThumbnailImage> image = thumbnail.readPicture(maximumSize_);
    if (!image || thumbnail.error() != kPictureOk) {
        fail(kPictureNothing);
        return std::nullopt;
    }
    thumbWidth_ = thumbnail.thumbnailWidth();
    thumbHeight_ = thumbnail.thumbnailHeight();
    // Only the thumbnail's size is the embedded picture's; the rest is the file's own.
    ThumbnailHeader h = image->header();
    h.width = int16_t(width_);
    h.height = int16_t(height_);
    h.hres = int16_t(hres_);
    h.vres = int16_t(vres_);
    h.write(image->bytes.data());
    if (blueFirst_) {
        uint8_t* p = image->pixels();
        for (size_t i = 0; i < size_t(thumbWidth_) * size_t(thumbHeight_); ++i, p += 3)
            std::swap(p[0], p[2]);
    }
    return image;
}

}  // namespace orvanex
