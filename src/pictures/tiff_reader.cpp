#include "pictures/tiff_reader.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstring>
#include <new>

namespace orvanex {

namespace {

// libtiff allocates strips, tiles and tag arrays at the sizes a file announces; one
// allocation beyond this is refused (the file then fails) rather than tried.
constexpr tmsize_t kMaxLibtiffAllocation = tmsize_t(256) << 20;

// libtiff reads through these over the reader's input, so a TIFF embedded in another
// file (an EPS preview) is read in place, within its byte range.
PictureInput& inputOf(thandle_t handle) {
    return *static_cast<PictureInput*>(handle);
}

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    if (size <= 0) return 0;
    return tmsize_t(inputOf(handle).read(buffer, size_t(size)));
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    PictureInput& input = inputOf(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = input.position();
    if (whence == SEEK_END) base = input.size();
    // Offsets are unsigned: a negative relative move arrives wrapped, and its sum wraps
    // back to the position meant.
    const uint64_t target = base + offset;
    if (!input.seek(target)) return toff_t(-1);
    return target;
}

int closeProc(thandle_t) {
    return 0;
}

toff_t sizeProc(thandle_t handle) {
    return inputOf(handle).size();
}

int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

// libtiff's messages are for a terminal; the reader reports by its error code.
int quietHandler(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

}  // namespace

struct TiffReader::Library {
    TIFF* tiff = nullptr;
    TIFFRGBAImage image{};
    bool imageBegun = false;

    ~Library() {
        if (imageBegun) TIFFRGBAImageEnd(&image);
        if (tiff) TIFFClose(tiff);
    }
};

TiffReader::TiffReader(std::filesystem::path path) : PictureReader(std::move(path)) {}

TiffReader::~TiffReader() = default;

void TiffReader::close() {
    library_.reset();
    std::vector<uint32_t>().swap(raster_);
    PictureReader::close();
}

bool TiffReader::readHeader() {
    if (!input_) return fail(kPictureUnreadable);
    try {
        library_ = std::make_unique<Library>();
    } catch (const std::bad_alloc&) {
        return fail(kPictureNoMemory);
    }
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return fail(kPictureNoMemory);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibtiffAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options, quietHandler, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quietHandler, nullptr);
    // "m": no mapping, every byte goes through the input.
    library_->tiff =
        TIFFClientOpenExt(path_.filename().c_str(), "rm", input_.get(), readProc, writeProc,
                          seekProc, closeProc, sizeProc, mapProc, unmapProc, options);
    TIFFOpenOptionsFree(options);
    TIFF* tiff = library_->tiff;
    // Fewer bytes than a TIFF header is a file cut short; more, a file that is not one.
    if (!tiff) return fail(input_->size() < 8 ? kPictureUnreadable : kPictureBadData);

    uint32_t width = 0, length = 0;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &length) != 1)
        return fail(kPictureBadData);
    // Beyond the 16-bit header the picture is refused; kept within int32 until then.
    width_ = int32_t(std::min<uint32_t>(width, INT32_MAX));
    height_ = int32_t(std::min<uint32_t>(length, INT32_MAX));
    // The TIFF defaults: one sample of one bit (a bilevel picture).
    uint16_t bits = 1, samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    depth_ = int16_t(uint32_t(bits) * samples);

    float xres = 0, yres = 0;
    uint16_t unit = RESUNIT_INCH;
    const bool hasX = TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres) == 1;
    const bool hasY = TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yres) == 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    auto dotsPerInch = [unit](float value) -> int32_t {
        // A damaged file may hold any float: only sane values are converted.
        if (!(value > 0 && value < 100000)) return 0;
        if (unit == RESUNIT_INCH) return int32_t(value);
        if (unit == RESUNIT_CENTIMETER) return int32_t(value * 2.57f);
        return 0;
    };
    hres_ = hasX ? dotsPerInch(xres) : 0;
    vres_ = hasY ? dotsPerInch(yres) : 0;

    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    switch (compression) {
        case COMPRESSION_LZW: compression_ = 0x20; break;
        case COMPRESSION_CCITTRLE:
        case COMPRESSION_CCITTFAX3:
        case COMPRESSION_CCITTFAX4:
        case COMPRESSION_CCITTRLEW: compression_ = 0x80; break;
        case COMPRESSION_OJPEG:
        case COMPRESSION_JPEG: compression_ = 0x10; return fail(kPictureBadData);
        case COMPRESSION_PACKBITS: compression_ = 0x50; break;
        default: compression_ = 0; break;
    }

    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message)) return fail(kPictureBadData);
    // Stop at the first damaged strip or tile: a damaged file fails, it is not shown
    // with holes.
    if (!TIFFRGBAImageBegin(&library_->image, tiff, 1, message)) return fail(kPictureBadData);
    library_->imageBegun = true;
    library_->image.req_orientation = ORIENTATION_TOPLEFT;
    return true;
}

bool TiffReader::readBand() {
    if (!library_ || !library_->imageBegun) return fail(kPictureBadData);
    const size_t pixels = size_t(width_) * size_t(factor_);
    if (raster_.size() != pixels) {
        try {
            raster_.assign(pixels, 0);
        } catch (const std::bad_alloc&) {
            return fail(kPictureNoMemory);
        }
    }
    // Only `factor` rows from the band's start: libtiff decodes the strips or tiles that
    // hold them, so the whole picture is never held.
    TIFFRGBAImage& image = library_->image;
    image.row_offset = bandStart_;
    image.col_offset = 0;
    if (!TIFFRGBAImageGet(&image, raster_.data(), uint32_t(width_), uint32_t(factor_)))
        return fail(kPictureUnreadable);
    // libtiff has already applied PhotometricInterpretation (white or black is zero):
    // the colours come out as they look.
    uint8_t* out = band_.data();
    for (size_t i = 0; i < pixels && (i + 1) * 3 <= size_t(bandByteCount_); ++i) {
        const uint32_t p = raster_[i];
        out[3 * i] = uint8_t(TIFFGetR(p));
        out[3 * i + 1] = uint8_t(TIFFGetG(p));
        out[3 * i + 2] = uint8_t(TIFFGetB(p));
    }
    return true;
}

}  // namespace orvanex
