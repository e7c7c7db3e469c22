/*
 * Decodes PNG files for the picture reader base class through libpng, reporting each failure as a
 * picture status code. readHeader checks the signature, creates the libpng structures held in
 * Library, reads the header chunks and fills in size, depth, resolution and a palette; grey files
 * under 16 bits get a grey ramp as their palette. Rows are then read one at a time into row_ and
 * turned into 8-bit RGB by convertRow. Non-interlaced files go band by band through the base
 * class, while interlaced ones are summed into the sampled grid over the seven passes. close reads
 * the trailing chunks if no error has been recorded, then frees the libpng state.
 */
#include "pictures/png_reader.h"

#include <png.h>

#include <cstring>
#include <new>

#include "catalog/byte_order.h"

namespace orvanex {

namespace {

// Ancillary chunks larger than this are dropped by libpng rather than allocated.
constexpr png_alloc_size_t kMaxChunk = 8u << 20;

// A libpng error jumps back to the guard of the call that met it; between the two lie
// only libpng's frames and these callbacks, which hold nothing to destroy.
[[noreturn]] void pngError(png_structp png, png_const_charp) {
    // Never returns: libpng requires its error callback not to return, so control goes back to the
    // setjmp in guarded.
    png_longjmp(png, 1);
}

// Warnings are ignored, so only errors change the reader's status.
void pngWarning(png_structp, png_const_charp) {}

void readData(png_structp png, png_bytep data, size_t length) {
    auto* input = static_cast<PictureInput*>(png_get_io_ptr(png));
    // A short read becomes a libpng error, which ends in the guarded call's false return.
    if (input->read(data, length) != length) png_error(png, "file cut short");
}

template <typename Call>
bool guarded(png_structp png, Call&& call) {
    // setjmp returns nonzero only when pngError jumps back here, so any libpng failure inside
    // call() becomes false.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    call();
    return true;
}

// Maps a big-endian 16-bit sample to 8 bits by truncation: 65535 gives 255, 32768 gives 127.
uint8_t scale16(const uint8_t* sample) {
    return uint8_t(uint32_t(loadBE16(sample)) * 255 / 65535);
}

}  // namespace

// Owns the libpng read and info structures so that every exit path from readHeader, and close,
// frees them.
struct PngReader::Library {
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~Library() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

PngReader::PngReader(std::filesystem::path path) : PictureReader(std::move(path)) {}

PngReader::~PngReader() = default;

void PngReader::close() {
    // The chunks after the pixels are read too: a file damaged there is damaged.
    if (library_ && library_->png && error_ == kPictureOk) {
        png_structp png = library_->png;
        // A damaged trailing chunk marks the picture unreadable even though all its pixels were
        // decoded.
        if (!guarded(png, [&] { png_read_end(png, nullptr); })) fail(kPictureUnreadable);
    }
    library_.reset();
    // Swapping with an empty vector releases the row buffer's memory; clear() alone would keep its
    // capacity.
    std::vector<uint8_t>().swap(row_);
    PictureReader::close();
}

bool PngReader::readHeader() {
    // Only four signature bytes are compared, and png_set_sig_bytes later tells libpng they were
    // already consumed.
    uint8_t signature[4];
    if (!readExact(signature, sizeof signature)) return false;
    if (png_sig_cmp(signature, 0, sizeof signature) != 0) return fail(kPictureBadData);
    try {
        library_ = std::make_unique<Library>();
    } catch (const std::bad_alloc&) {
        return fail(kPictureNoMemory);
    }
    // The library's own version: an older one named here is refused by libpng 1.6.
    library_->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!library_->png) return fail(kPictureNoMemory);
    library_->info = png_create_info_struct(library_->png);
    if (!library_->info) return fail(kPictureNoMemory);
    png_structp png = library_->png;
    png_infop info = library_->info;
    png_uint_32 width = 0, height = 0;
    const bool read = guarded(png, [&] {
        png_set_read_fn(png, input_.get(), readData);
        // Chunks over kMaxChunk (8 << 20 bytes, 8 MiB) are refused rather than allocated.
        png_set_chunk_malloc_max(png, kMaxChunk);
        png_set_sig_bytes(png, int(sizeof signature));
        png_read_info(png, info);
        int interlace = 0;
        png_get_IHDR(png, info, &width, &height, &bitDepth_, &colourType_, &interlace, nullptr,
                     nullptr);
        interlaced_ = interlace != PNG_INTERLACE_NONE;
        // No transformations are requested, so rows stay in the file's own layout and convertRow
        // must handle every colour type and depth.
        png_read_update_info(png, info);
    });
    if (!read) return fail(kPictureUnreadable);
    width_ = int32_t(std::min<png_uint_32>(width, INT32_MAX));
    height_ = int32_t(std::min<png_uint_32>(height, INT32_MAX));
    // The stored depth is bits per pixel: an 8-bit RGBA file gives 8 × 4 = 32.
    depth_ = int16_t(bitDepth_ * png_get_channels(png, info));

    png_uint_32 xppu = 0, yppu = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &xppu, &yppu, &unit)) {
        // Pixels per metre to dots per inch the way the records have always held them.
        auto dpi = [unit](png_uint_32 ppu) {
            // Per metre: 2835 → 28 → 28 × 257 = 7196 → 71; the early division by 100 drops
            // precision. Any other unit multiplies by 72.
            return unit == PNG_RESOLUTION_METER ? int32_t(ppu / 100 * 257 / 100)
                                                : int32_t(uint32_t(ppu) * 72u);
        };
        hres_ = dpi(xppu);
        vres_ = dpi(yppu);
    }

    const bool grey = colourType_ == PNG_COLOR_TYPE_GRAY || colourType_ == PNG_COLOR_TYPE_GA;
    if (grey && bitDepth_ < 16) {
        // A ramp of 2^depth evenly spaced greys: depth 2 gives 0, 85, 170, 255. It lets convertRow
        // treat grey and palette samples alike.
        const size_t count = size_t(1) << bitDepth_;
        if (!allocatePalette(count)) return false;
        for (size_t i = 0; i < count; ++i)
            std::memset(&palette_[3 * i], int(i * 255 / (count - 1)), 3);
        colourCount_ = int32_t(count);
    } else if (colourType_ == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (!png_get_PLTE(png, info, &entries, &count) || count <= 0) return fail(kPictureBadData);
        if (!allocatePalette(size_t(count))) return false;
        for (int i = 0; i < count; ++i) {
            palette_[3 * i] = entries[i].red;
            palette_[3 * i + 1] = entries[i].green;
            palette_[3 * i + 2] = entries[i].blue;
        }
        colourCount_ = count;
    }
    try {
        // Rows are read one at a time into this single buffer, sized for one full row in the
        // file's layout.
        row_.assign(png_get_rowbytes(png, info), 0);
    } catch (const std::bad_alloc&) {
        return fail(kPictureNoMemory);
    }
    return true;
}

void PngReader::convertRow(const uint8_t* stored, size_t count, uint8_t* rgb) const {
    auto entry = [this](size_t index, uint8_t* out) {
        // An index past the palette falls back to entry 0; if the palette is empty, the pixel is
        // left unwritten.
        if (index * 3 + 3 > palette_.size()) index = 0;  // beyond the palette: entry 0
        if (index * 3 + 3 <= palette_.size()) std::memcpy(out, &palette_[index * 3], 3);
    };
    const bool wide = bitDepth_ == 16;
    switch (colourType_) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            if (wide) {
                for (size_t i = 0; i < count; ++i)
                    std::memset(rgb + 3 * i, scale16(stored + 2 * i), 3);
            } else {
                // Packed indices, the most significant first.
                const int bits = bitDepth_;
                // At depth 2 there are four indices per byte, and pixel i sits at shift 6, 4, 2, 0
                // in turn; at depth 8 the shift is 0.
                const int perByte = 8 / bits;
                const unsigned mask = (1u << bits) - 1;
                for (size_t i = 0; i < count; ++i) {
                    const int shift = 8 - bits * (int(i % perByte) + 1);
                    entry((stored[i / perByte] >> shift) & mask, rgb + 3 * i);
                }
            }
            break;
        case PNG_COLOR_TYPE_GA:
            for (size_t i = 0; i < count; ++i) {
                if (wide) {
                    // Each 16-bit grey-alpha pixel takes four bytes, so the grey's high byte is
                    // taken directly, not scaled.
                    std::memset(rgb + 3 * i, stored[4 * i], 3);  // the grey's high byte
                } else {
                    // For 8-bit grey-alpha, the grey byte indexes the 256-entry ramp; the alpha
                    // byte is skipped.
                    entry(stored[2 * i], rgb + 3 * i);
                }
            }
            break;
        case PNG_COLOR_TYPE_RGB:
        case PNG_COLOR_TYPE_RGBA: {
            // Alpha is dropped, never blended.
            const size_t channels = colourType_ == PNG_COLOR_TYPE_RGB ? 3 : 4;
            for (size_t i = 0; i < count; ++i)
                for (size_t c = 0; c < 3; ++c)
                    rgb[3 * i + c] =
                        wide ? scale16(stored + 2 * (channels * i + c)) : stored[channels * i + c];
            break;
        }
        default: break;
    }
}

bool PngReader::readRow() {
    png_structp png = library_->png;
    uint8_t* row = row_.data();
    if (!guarded(png, [&] { png_read_row(png, row, nullptr); })) return fail(kPictureUnreadable);
    return true;
}

bool PngReader::readBand() {
    if (!library_) return fail(kPictureBadData);
    // A band is factor_ consecutive rows, each converted into its own row of band_.
    for (int32_t r = 0; r < factor_; ++r) {
        if (!readRow()) return false;
        convertRow(row_.data(), size_t(width_), band_.data() + bandPosition(r, 0));
    }
    return true;
}

void PngReader::decodeBands() {
    if (!interlaced_) {
        PictureReader::decodeBands();
        return;
    }
    decodeInterlaced();
}

void PngReader::decodeInterlaced() {
    // Each of the seven passes holds a sparse grid of the picture's pixels; every pixel
    // is added to the sampled pixel whose box holds it, so the result is the box average
    // of the non-interlaced file, with only the sums held.
    std::vector<uint32_t> sums;
    std::vector<uint8_t> rgb;
    try {
        sums.assign(sampled_.size(), 0);
        rgb.assign(size_t(3) * width_, 0);
    } catch (const std::bad_alloc&) {
        fail(kPictureNoMemory);
        return;
    }
    const uint32_t f = uint32_t(factor_);
    for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 columns = PNG_PASS_COLS(png_uint_32(width_), pass);
        const png_uint_32 rows = PNG_PASS_ROWS(png_uint_32(height_), pass);
        // For tiny images some Adam7 passes are empty; reading a row for one would take data from
        // the next pass.
        if (columns == 0 || rows == 0) continue;  // libpng skips empty passes too
        for (png_uint_32 r = 0; r < rows; ++r) {
            if (!readRow()) return;
            const uint32_t sy = PNG_ROW_FROM_PASS_ROW(r, pass) / f;
            // Rows below the sampled grid are still read, because libpng must consume them to
            // advance, but they are not summed.
            if (sy >= uint32_t(sampledHeight_)) continue;
            convertRow(row_.data(), columns, rgb.data());
            for (png_uint_32 i = 0; i < columns; ++i) {
                const uint32_t sx = PNG_COL_FROM_PASS_COL(i, pass) / f;
                // Columns within a pass increase, so once one lies past the grid, all the rest do
                // too.
                if (sx >= uint32_t(sampledWidth_)) break;
                uint32_t* sum = &sums[(size_t(sy) * sampledWidth_ + sx) * 3];
                sum[0] += rgb[3 * i];
                sum[1] += rgb[3 * i + 1];
                sum[2] += rgb[3 * i + 2];
            }
        }
        // Progress rises by pass: 142 after the first pass and 1000 after the seventh.
        reportProgress((pass + 1) * 1000 / 7);
    }
    // Adam7 delivers each pixel exactly once, so each full f × f box holds f² pixels; for f = 2,
    // four samples are summed and divided by 4.
    for (size_t k = 0; k < sums.size(); ++k) sampled_[k] = uint8_t(sums[k] / (f * f));
}

}  // namespace orvanex
