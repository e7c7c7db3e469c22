/*
 * Chooses a picture reader from a file name's extension and turns a picture file, or bytes in
 * memory, into a thumbnail; a byte window can be set so that a picture embedded in another is read
 * in place. readPicture opens the input and runs decode, then closes. decode calls readHeader,
 * which sets the sides; prepareBuffers then picks the thumbnail size and a power-of-two factor and
 * allocates. decodeBands calls readBand once per sampled row and averages each band of factor rows
 * into sampled_, and resample scales that to the thumbnail. Every step reports failure through
 * fail, which keeps the first error, and makeThumbnail stores that error with the variant in the
 * record's status.
 */
#include "pictures/picture_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "catalog/io.h"
#include "pictures/bmp_reader.h"
#include "pictures/eps_reader.h"
#include "pictures/gif_reader.h"
#include "pictures/ilbm_reader.h"
#include "pictures/jpeg_reader.h"
#include "pictures/macpaint_reader.h"
#include "pictures/pcx_reader.h"
#include "pictures/pict_reader.h"
#include "pictures/png_reader.h"
#include "pictures/psd_reader.h"
#include "pictures/targa_reader.h"
#include "pictures/tiff_reader.h"

namespace orvanex {

namespace {

// ASCII only and independent of the locale: every byte outside A to Z passes through unchanged.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Only ext is lowered, since every wanted entry in kExtensions is already lower case: "JPEG"
// matches "jpeg".
bool sameExtension(std::string_view ext, std::string_view wanted) {
    if (ext.size() != wanted.size()) return false;
    for (size_t i = 0; i < ext.size(); ++i)
        if (lowerAscii(ext[i]) != wanted[i]) return false;
    return true;
}

// One row of either lookup table: a lower-case extension in kExtensions, a type code of three or
// four characters in kTypeCodes.
struct ExtensionFormat {
    std::string_view ext;
    PictureFormat format;
};

// The order is the one the detection has always followed; the first match wins.
constexpr std::array kExtensions{
    ExtensionFormat{"bmp", kPictureBmp},       ExtensionFormat{"dib", kPictureBmp},
    ExtensionFormat{"gif", kPictureGif},       ExtensionFormat{"tif", kPictureTiff},
    ExtensionFormat{"tiff", kPictureTiff},     ExtensionFormat{"jpg", kPictureJpeg},
    ExtensionFormat{"jif", kPictureJpeg},      ExtensionFormat{"jpeg", kPictureJpeg},
    ExtensionFormat{"pct", kPicturePict},      ExtensionFormat{"mac", kPictureMacPaint},
    ExtensionFormat{"pntg", kPictureMacPaint}, ExtensionFormat{"pnt", kPictureMacPaint},
    ExtensionFormat{"eps", kPictureEps},       ExtensionFormat{"epsf", kPictureEps},
    ExtensionFormat{"wmf", kPictureWmf},       ExtensionFormat{"emf", kPictureEmf},
    ExtensionFormat{"psd", kPicturePhotoshop}, ExtensionFormat{"pcx", kPicturePcx},
    ExtensionFormat{"png", kPicturePng},       ExtensionFormat{"lbm", kPictureIlbm},
    ExtensionFormat{"ilbm", kPictureIlbm},     ExtensionFormat{"iff", kPictureIlbm},
    ExtensionFormat{"tga", kPictureTarga},
};

// Type codes as stored: a three-letter code ends in a zero byte ("BMP") or a space
// ("BMP "); case matters, since Mac OS file types are case-sensitive ("GIFf").
constexpr std::array kTypeCodes{
    ExtensionFormat{"BMP", kPictureBmp},        ExtensionFormat{"BMP ", kPictureBmp},
    ExtensionFormat{"DIB", kPictureBmp},        ExtensionFormat{"TIFF", kPictureTiff},
    ExtensionFormat{"TIF ", kPictureTiff},      ExtensionFormat{"TIF", kPictureTiff},
    ExtensionFormat{"JPG", kPictureJpeg},       ExtensionFormat{"JPG ", kPictureJpeg},
    ExtensionFormat{"JPEG", kPictureJpeg},      ExtensionFormat{"JPE", kPictureJpeg},
    ExtensionFormat{"JPE ", kPictureJpeg},      ExtensionFormat{"JFIF", kPictureJpeg},
    ExtensionFormat{"JFI ", kPictureJpeg},      ExtensionFormat{"JFI", kPictureJpeg},
    ExtensionFormat{"EPSF", kPictureEps},       ExtensionFormat{"EPS ", kPictureEps},
    ExtensionFormat{"EPS", kPictureEps},        ExtensionFormat{"PICT", kPicturePict},
    ExtensionFormat{"PIC", kPicturePict},       ExtensionFormat{"PIC ", kPicturePict},
    ExtensionFormat{"PCT ", kPicturePict},      ExtensionFormat{"PCT", kPicturePict},
    ExtensionFormat{"MAC", kPictureMacPaint},   ExtensionFormat{"MAC ", kPictureMacPaint},
    ExtensionFormat{"PNTG", kPictureMacPaint},  ExtensionFormat{"PNT ", kPictureMacPaint},
    ExtensionFormat{"PNT", kPictureMacPaint},   ExtensionFormat{"GIFf", kPictureGif},
    ExtensionFormat{"GIFF", kPictureGif},       ExtensionFormat{"GIF ", kPictureGif},
    ExtensionFormat{"GIF", kPictureGif},        ExtensionFormat{"8BPS", kPicturePhotoshop},
    ExtensionFormat{"PSD ", kPicturePhotoshop}, ExtensionFormat{"PSD", kPicturePhotoshop},
    ExtensionFormat{"PCX", kPicturePcx},        ExtensionFormat{"PCX ", kPicturePcx},
    ExtensionFormat{"PNG", kPicturePng},        ExtensionFormat{"PNG ", kPicturePng},
    ExtensionFormat{"ILBM", kPictureIlbm},      ExtensionFormat{"LBM", kPictureIlbm},
    ExtensionFormat{"LBM ", kPictureIlbm},      ExtensionFormat{"IFF ", kPictureIlbm},
    ExtensionFormat{"IFF", kPictureIlbm},       ExtensionFormat{"TGA", kPictureTarga},
    ExtensionFormat{"TGA ", kPictureTarga},
};

// PictureReader::open keeps this input only after open succeeded, so the other members never run
// on an unopened file.
class FilePictureInput final : public PictureInput {
  public:
    bool open(const std::filesystem::path& path) { return file_.open(path); }
    size_t read(void* dest, size_t n) override { return file_.read(dest, n); }
    bool seek(uint64_t pos) override { return file_.seek(pos); }
    uint64_t size() const override { return file_.size(); }
    uint64_t position() const override { return file_.size() - file_.remaining(); }

  private:
    FileSource file_;
};

// pos_ never exceeds bytes_.size(), because seek refuses positions beyond it and read advances by
// at most what is left, so the subtraction in read cannot wrap; seeking to exactly the size leaves
// read returning 0.
class MemoryPictureInput final : public PictureInput {
  public:
    explicit MemoryPictureInput(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t read(void* dest, size_t n) override {
        const size_t count = std::min(n, bytes_.size() - pos_);
        if (count > 0) std::memcpy(dest, bytes_.data() + pos_, count);
        pos_ += count;
        return count;
    }
    bool seek(uint64_t pos) override {
        if (pos > bytes_.size()) return false;
        pos_ = size_t(pos);
        return true;
    }
    uint64_t size() const override { return bytes_.size(); }
    uint64_t position() const override { return pos_; }

  private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// A window on another input: positions count from the window's start and its end is the
// end of the file as far as a reader can tell.
class RangePictureInput final : public PictureInput {
  public:
    // inner_ is declared before offset_ and length_, so it is already moved in when they are
    // clamped: on a 1000-byte input, offset 900 and length 500 give a 100-byte window, and offset
    // 2000 gives an empty window at 1000.
    RangePictureInput(std::unique_ptr<PictureInput> inner, uint64_t offset, uint64_t length)
        : inner_(std::move(inner)),
          offset_(std::min(offset, inner_->size())),
          length_(std::min(length, inner_->size() - offset_)) {}
    // Must run before the first read, since read takes bytes from wherever the inner input stands;
    // open calls it as soon as the window is built.
    bool start() { return inner_->seek(offset_); }
    size_t read(void* dest, size_t n) override {
        // pos_ never passes length_, so a read never crosses the window's end.
        const uint64_t left = length_ - pos_;
        const size_t count = inner_->read(dest, size_t(std::min<uint64_t>(n, left)));
        pos_ += count;
        return count;
    }
    bool seek(uint64_t pos) override {
        if (pos > length_ || !inner_->seek(offset_ + pos)) return false;
        pos_ = pos;
        return true;
    }
    uint64_t size() const override { return length_; }
    uint64_t position() const override { return pos_; }

  private:
    std::unique_ptr<PictureInput> inner_;
    uint64_t offset_, length_;
    uint64_t pos_ = 0;
};

// The largest power of two not above ratio, capped at kMaxFactor: 130 gives 64, 5 gives 4, and 0
// or 1 gives 1.
int32_t powerOfTwoFactor(int32_t ratio) {
    int32_t factor = 1;
    while (factor * 2 <= ratio && factor < kMaxFactor) factor *= 2;
    return factor;
}

}  // namespace

// Only the part after the last dot counts, and a name with no dot is compared whole: "photo.JPEG"
// gives JPEG, "tga" gives Targa, and "a.tar." leaves an empty extension that matches nothing.
PictureFormat formatFromExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    const std::string_view ext = dot == std::string_view::npos ? name : name.substr(dot + 1);
    for (const ExtensionFormat& entry : kExtensions)
        if (sameExtension(ext, entry.ext)) return entry.format;
    return kPictureNone;
}

PictureFormat formatFromTypeCode(const TypeCode& code) {
    for (const ExtensionFormat& entry : kTypeCodes) {
        // The entry is copied into four zeroed bytes, so "BMP" is compared as B, M, P and a zero
        // byte, distinct from "BMP " with its trailing space.
        std::array<uint8_t, 4> wanted{};
        std::memcpy(wanted.data(), entry.ext.data(), entry.ext.size());
        if (wanted == code.chars) return entry.format;
    }
    return kPictureNone;
}

const char* pictureFormatName(PictureFormat format) {
    static constexpr std::array<const char*, 14> kNames{
        "BMP", "GIF", "JPEG", "TIFF", "PICT", "EPS",      "MacPaint",
        "PSD", "WMF", "EMF",  "PCX",  "PNG",  "IFF ILBM", "Targa"};
    // The names follow format codes 0 to 13 by position; any other value, kPictureNone included,
    // gives "none".
    return format >= 0 && format < int32_t(kNames.size()) ? kNames[size_t(format)] : "none";
}

void fitInside(PictureBox& box, int32_t width, int32_t height) {
    // 16.16 fixed point on 32 bits as the thumbnail sizes have always been chosen; the
    // products are formed on 64 bits so that a side beyond the design cannot overflow.
    const int64_t bw = box.width(), bh = box.height();
    // Scales from box to picture in 16.16; the larger one, s, limits. For 6240 × 4160 in a 48 box,
    // sx = 8519680 and sy = 5679786, so nw = 48 and nh = 32, and the box becomes left 0, top 8,
    // right 48, bottom 40.
    const int64_t sx = bw > 0 ? int64_t(width) * 65536 / bw : 65536;
    const int64_t sy = bh > 0 ? int64_t(height) * 65536 / bh : 65536;
    const int64_t s = std::max(sx, sy);
    // Zero only when width and height are both zero while the box has sides; the box is then kept
    // as it was.
    if (s == 0) return;
    const int32_t nw = int32_t(std::min(int64_t(width) * 65536 / s, bw));
    const int32_t nh = int32_t(std::min(int64_t(height) * 65536 / s, bh));
    box.left = (box.left + box.right - nw) / 2;
    box.top = (box.top + box.bottom - nh) / 2;
    // A flat picture can round a side to 0 (10000 × 1 in a 48 box gives nh = 0); that side is kept
    // at 1.
    box.right = std::max(box.left + nw, box.left + 1);
    box.bottom = std::max(box.top + nh, box.top + 1);
}

PictureReader::PictureReader(std::filesystem::path path) : path_(std::move(path)) {}

PictureReader::~PictureReader() = default;

// The first error sticks, so a later step failing as a consequence cannot replace the cause stored
// in the status.
bool PictureReader::fail(int16_t code) {
    if (error_ == kPictureOk) error_ = code;
    return false;
}

bool PictureReader::readExact(void* dest, size_t n) {
    // A short read fails even at the end of the file, so a reader can take true to mean all n
    // bytes are in hand.
    if (!input_ || input_->read(dest, n) != n) return fail(kPictureUnreadable);
    return true;
}

bool PictureReader::seekTo(uint64_t pos) {
    if (!input_ || !input_->seek(pos)) return fail(kPictureUnreadable);
    return true;
}

bool PictureReader::allocatePalette(size_t count) {
    try {
        // Three bytes an entry, all zero, so entries the file never sets stay black.
        palette_.assign(count * 3, 0);
    } catch (const std::bad_alloc&) {
        return fail(kPictureNoMemory);
    }
    return true;
}

void PictureReader::useBytes(std::span<const uint8_t> bytes) {
    // Only the span is kept; the bytes must outlive every open of this reader.
    bytes_ = bytes;
    useBytes_ = true;
}

void PictureReader::useByteRange(uint64_t offset, uint64_t length) {
    range_ = std::make_pair(offset, length);
}

// The inner offset counts from the start of this reader's file or given bytes, not from a range
// this reader was itself given, since the inner reader's open lays its window over the whole
// source.
void PictureReader::lendInputTo(PictureReader& inner, uint64_t offset, uint64_t length) const {
    if (useBytes_) inner.useBytes(bytes_);
    inner.useByteRange(offset, length);
    inner.setProgress(progress_, cancel_);
}

bool PictureReader::open() {
    // Regular files only, opened without waiting: a FIFO or a device under a picture's
    // name must not stop the picture pass.
    std::unique_ptr<PictureInput> file;
    // Given bytes take precedence and the path is not opened, though readPicture still requires a
    // non-empty path.
    if (useBytes_) {
        file = std::make_unique<MemoryPictureInput>(bytes_);
    } else {
        auto opened = std::make_unique<FilePictureInput>();
        if (!opened->open(path_)) return fail(kPictureUnreadable);
        file = std::move(opened);
    }
    // The window wraps either source, and input_ is set only after every step succeeded.
    if (range_) {
        auto window =
            std::make_unique<RangePictureInput>(std::move(file), range_->first, range_->second);
        if (!window->start()) return fail(kPictureUnreadable);
        file = std::move(window);
    }
    input_ = std::move(file);
    return true;
}

void PictureReader::close() {
    // Runs after every decode attempt in readPicture, so no file or large buffer is held between
    // pictures.
    input_.reset();
    freeBuffers();
}

// The base reader knows no format: decode turns this false into error 5.
bool PictureReader::readHeader() {
    return false;
}

// False here makes decodeBands stop with error 5 at the first band.
bool PictureReader::readBand() {
    return false;
}

void PictureReader::freeBuffers() {
    // Released, not only emptied: the reader may live on after its picture.
    std::vector<uint8_t>().swap(palette_);
    std::vector<uint8_t>().swap(band_);
    std::vector<uint8_t>().swap(index_);
    std::vector<uint8_t>().swap(sampled_);
}

void PictureReader::setIndexedPixel(size_t position, uint8_t index) {
    // Both limits are checked because prepareBuffers can be asked for no band, leaving band_ empty
    // while bandByteCount_ is set.
    if (position + 3 > size_t(bandByteCount_) || position + 3 > band_.size()) return;
    // An index beyond the palette reads entry 0, as GIF readers do; without a palette the
    // pixel stays black (the readers refuse indexed pictures without one).
    size_t entry = size_t(index) * 3;
    // Index 5 reads bytes 15 to 17; with a 4-entry palette of 12 bytes it falls back to bytes 0 to
    // 2.
    if (entry + 3 > palette_.size()) entry = 0;
    if (entry + 3 > palette_.size()) return;
    std::memcpy(band_.data() + position, palette_.data() + entry, 3);
}

void PictureReader::setProgress(PictureProgress sink, const std::atomic<int32_t>* cancel) {
    progress_ = std::move(sink);
    cancel_ = cancel;
}

// Thousandths become the 0 to 100 positions: 999 reports 99. A non-zero cancel flag only silences
// reports; nothing here stops decoding on it.
void PictureReader::reportProgress(int thousandths) {
    if (!progress_) return;
    if (cancel_ && cancel_->load() != 0) return;
    progress_(thousandths / 10);
}

std::optional<ThumbnailImage> PictureReader::readPicture(int32_t maximumSize) {
    maximumSize_ = maximumSize;
    // error_ is never cleared in this file, so once a reader has failed every later call returns
    // nothing and keeps the first error.
    if (path_.empty() || error_ != kPictureOk) {
        fail(kPictureNothing);
        return std::nullopt;
    }
    reportProgress(0);
    std::optional<ThumbnailImage> result;
    if (open()) {
        result = decode();
        close();
    }
    reportProgress(1000);
    if (!result) {
        fail(kPictureNothing);
    } else if (width_ <= 0 || height_ <= 0) {
        fail(kPictureBadData);
    }
    // Pixels from a decode that set an error are dropped; only the header stays.
    if (result && error_ != kPictureOk) result->bytes.resize(kThumbnailHeaderSize);
    return result;
}

ThumbnailRecord PictureReader::makeThumbnail(int32_t maximumSize,
                                             std::optional<ThumbnailImage>* image) {
    std::optional<ThumbnailImage> picture = readPicture(maximumSize);
    reportProgress(1000);
    std::optional<ThumbnailRecord> record;
    if (picture && error_ == kPictureOk) {
        record = encodeThumbnail(*picture);
        if (record) header_ = record->header();
    }
    // The caller's image is emptied on any error, even when readPicture returned a header-only
    // block.
    if (image) *image = error_ == kPictureOk ? std::move(picture) : std::nullopt;
    // A picture that could not be made still gets its record: the status and, when the
    // header could be read, its size and depth, so the store knows it was tried.
    if (!record) {
        header_ = ThumbnailHeader{};
        header_.width = int16_t(width_);
        header_.height = int16_t(height_);
        header_.size = kThumbnailHeaderSize;
        record = ThumbnailRecord{std::vector<uint8_t>(kThumbnailHeaderSize, 0)};
    }
    header_.depth = uint8_t(depth_);
    // Low nibble the error, high nibble the variant: an interlaced GIF with bad data stores 0x45.
    header_.status = uint8_t((error_ & 0x0F) + variant_);
    // Written after the fallback so that depth and status reach every record, whether
    // encodeThumbnail succeeded or not.
    header_.write(record->bytes.data());
    return std::move(*record);
}

std::optional<ThumbnailImage> PictureReader::decode() {
    // The order is fixed: readHeader sets width_, height_ and the resolutions that prepareBuffers
    // reads, and prepareBuffers sets factor_ and the sampled size decodeBands relies on.
    if (!readHeader()) {
        fail(kPictureBadData);
        return std::nullopt;
    }
    // Sides the 16-bit header cannot hold would also overflow the 16.16 fitting.
    if (width_ <= 0 || height_ <= 0 || width_ > kMaxPictureSide || height_ > kMaxPictureSide) {
        fail(kPictureBadData);
        return std::nullopt;
    }
    // A reader may record an error in readHeader yet return true; it is honoured before any buffer
    // is allocated.
    if (error_ != kPictureOk) return std::nullopt;
    std::optional<ThumbnailImage> block = prepareBuffers(true, true, true);
    if (!block) return std::nullopt;
    std::fill(sampled_.begin(), sampled_.end(), uint8_t{0});
    decodeBands();
    if (error_ == kPictureOk) {
        resample(*block);
    } else {
        // After a failed band the block's header gives the header size alone; readPicture then
        // cuts the bytes to match.
        header_.size = kThumbnailHeaderSize;
        header_.write(block->bytes.data());
    }
    return block;
}

std::optional<ThumbnailImage> PictureReader::prepareBuffers(bool sampled, bool band, bool index) {
    // The thumbnail box: the picture itself, or fitted into the square of the maximum.
    PictureBox box{0, 0, width_, height_};
    // Only a picture larger than the maximum on some side is fitted; with 0 the thumbnail keeps
    // the picture's own size.
    if (maximumSize_ != 0 && (maximumSize_ < width_ || maximumSize_ < height_)) {
        box = PictureBox{0, 0, maximumSize_, maximumSize_};
        fitInside(box, width_, height_);
    }
    header_ = ThumbnailHeader{};
    header_.width = int16_t(width_);
    header_.height = int16_t(height_);
    header_.hres = int16_t(hres_);
    header_.vres = int16_t(vres_);
    int32_t tw = box.width(), th = box.height();

    // Memory that cannot be had halves the thumbnail, and so does an output block that
    // its 32-bit size field could not describe (a whole 32767 × 32767 picture).
    ThumbnailImage block;
    while (tw > 0 && th > 0) {
        // On 64 bits: a 32767 × 32767 picture with no bound exceeds INT32_MAX, so the sides halve
        // to 16383, the ratio becomes 2 and the factor 2.
        const int64_t outputBytes = int64_t(kThumbnailHeaderSize) + int64_t(3) * tw * th;
        if (outputBytes > INT32_MAX) {
            tw /= 2;
            th /= 2;
            continue;
        }
        // Leave the larger ratios to the second stage rather than failing: a photo of
        // 6240 × 4160 pixels at 48 pixels would need a factor of 128.
        const int32_t ratio = std::min(int32_t(header_.width) / tw, int32_t(header_.height) / th);
        const int32_t factor = powerOfTwoFactor(ratio);
        const int32_t sw = width_ / factor, sh = height_ / factor;
        if (sw == 0 || sh == 0) break;
        try {
            block.bytes.assign(size_t(outputBytes), 0);
            // The band holds factor whole picture rows: 64 rows of 6240 pixels, 1198080 bytes, in
            // the example above.
            bandPixelCount_ = width_ * factor;
            bandByteCount_ = 3 * bandPixelCount_;
            sampledByteCount_ = 3 * sw * sh;
            if (band) band_.assign(size_t(bandByteCount_), 0);
            if (index) index_.assign(size_t(bandPixelCount_), 0);
            if (sampled) sampled_.assign(size_t(sampledByteCount_), 0);
        } catch (const std::bad_alloc&) {
            // All of this pass is released before halving, so the smaller retry does not compete
            // with it for memory.
            std::vector<uint8_t>().swap(block.bytes);
            std::vector<uint8_t>().swap(band_);
            std::vector<uint8_t>().swap(index_);
            std::vector<uint8_t>().swap(sampled_);
            tw /= 2;
            th /= 2;
            continue;
        }
        // Members change only once every allocation succeeded.
        factor_ = int16_t(factor);
        sampledWidth_ = sw;
        sampledHeight_ = sh;
        thumbWidth_ = tw;
        thumbHeight_ = th;
        outputSize_ = int32_t(outputBytes);
        header_.thumbWidth = int16_t(tw);
        header_.thumbHeight = int16_t(th);
        header_.size = outputSize_;
        header_.write(block.bytes.data());
        return block;
    }
    fail(kPictureNoMemory);
    return std::nullopt;
}

void PictureReader::decodeBands() {
    const size_t rowBytes = size_t(3) * sampledWidth_;
    for (int32_t j = 0; j < sampledHeight_; ++j) {
        // Set before each readBand: sampled row j covers picture rows from j × factor_ on.
        bandStart_ = j * factor_;
        if (!readBand()) {
            fail(kPictureBadData);
            return;
        }
        // The sampled picture is always top-down, whatever order the file keeps.
        const int32_t row = bottomUp_ ? sampledHeight_ - 1 - j : j;
        averageBand(size_t(row) * rowBytes);
        // Row 32 of 65 reports 492 thousandths, shown as 49.
        reportProgress(int(int64_t(j) * 1000 / sampledHeight_));
    }
}

void PictureReader::averageBand(size_t position) {
    if (factor_ == 1) {
        // With factor 1 the band is one picture row and sampledWidth_ equals width_, so it is
        // copied straight in.
        if (position + size_t(bandByteCount_) <= size_t(sampledByteCount_))
            std::memcpy(sampled_.data() + position, band_.data(), size_t(bandByteCount_));
        return;
    }
    const size_t stride = size_t(3) * width_;
    const int32_t f = factor_;
    for (int32_t i = 0; i < sampledWidth_; ++i) {
        uint32_t sum[3] = {0, 0, 0};
        uint32_t count = 0;
        for (int32_t r = 0; r < f; ++r) {
            // Sampled column i averages picture columns i × f to i × f + f - 1 over f rows: with f
            // = 2, values 255, 255, 0 and 0 give 127.
            const uint8_t* p = band_.data() + r * stride + size_t(3) * i * f;
            for (int32_t c = 0; c < f; ++c, p += 3, ++count) {
                sum[0] += p[0];
                sum[1] += p[1];
                sum[2] += p[2];
            }
        }
        if (count == 0) count = 1;
        const size_t at = position + size_t(3) * i;
        // A position past the sampled picture writes nothing.
        if (at + 3 > size_t(sampledByteCount_)) break;
        for (int ch = 0; ch < 3; ++ch) sampled_[at + ch] = uint8_t(sum[ch] / count);
    }
}

void PictureReader::resample(ThumbnailImage& block) const {
    const int32_t tw = thumbWidth_, th = thumbHeight_;
    const int32_t sw = sampledWidth_, sh = sampledHeight_;
    uint8_t* out = block.pixels();
    // Matching sides need no filtering; the pixels are copied as they are.
    if (sw == tw && sh == th) {
        std::memcpy(out, sampled_.data(), size_t(3) * tw * th);
    } else {
        // In sixteenths of a sampled pixel; each visited pixel weighs wx + wy, a sum and
        // not a product, as the thumbnails have always been made.
        for (int32_t y = 0; y < th; ++y) {
            // Ranges are in sixteenths of a sampled row: with sh = 65 and th = 32, row 0 spans 0
            // to 32, two whole rows.
            int32_t y0 = int32_t(int64_t(16) * y * sh / th);
            int32_t y1 = int32_t(int64_t(16) * (y + 1) * sh / th);
            // This clamp and the floor below keep every cy under 16 × sh, so cy / 16 always names
            // a sampled row; the same holds for cx.
            if (y1 >= 16 * sh) y1 = 16 * (sh - 1);
            // A side as long as the thumbnail's leaves the last row's range empty after
            // that clamp: its one row is taken instead of leaving the pixel black.
            y1 = std::max(y1, y0 + 1);
            for (int32_t x = 0; x < tw; ++x) {
                int32_t x0 = int32_t(int64_t(16) * x * sw / tw);
                int32_t x1 = int32_t(int64_t(16) * (x + 1) * sw / tw);
                if (x1 >= 16 * sw) x1 = 16 * (sw - 1);
                x1 = std::max(x1, x0 + 1);
                uint32_t total = 0, sum[3] = {0, 0, 0};
                for (int32_t cx = x0; cx < x1;) {
                    // Each step moves to the next whole sampled pixel, so only a range's first
                    // pixel can weigh under 16: with sw = 97 and tw = 48, column 3 spans 97 to 129
                    // and visits pixels 6, 7 and 8 with wx of 15, 16 and 16.
                    const int32_t wx = 16 - cx % 16;
                    for (int32_t cy = y0; cy < y1;) {
                        const int32_t wy = 16 - cy % 16;
                        const uint32_t w = uint32_t(wx + wy);
                        const uint8_t* p = sampled_.data() + (size_t(cy / 16) * sw + cx / 16) * 3;
                        total += w;
                        sum[0] += w * p[0];
                        sum[1] += w * p[1];
                        sum[2] += w * p[2];
                        cy += wy;
                    }
                    cx += wx;
                }
                if (total == 0) total = 1;
                uint8_t* q = out + (size_t(y) * tw + x) * 3;
                for (int ch = 0; ch < 3; ++ch) q[ch] = uint8_t(sum[ch] / total);
            }
        }
    }
    // The header from prepareBuffers is read back, its size set to the header plus three bytes a
    // thumbnail pixel, and the block cut to that length.
    ThumbnailHeader h = ThumbnailHeader::read(block.bytes.data());
    h.size = int32_t(kThumbnailHeaderSize + size_t(3) * tw * th);
    h.write(block.bytes.data());
    block.bytes.resize(size_t(h.size));
}

std::unique_ptr<PictureReader> createReader(const std::filesystem::path& path) {
    // Only the file name's extension chooses, so a dot in a directory name cannot; WMF, EMF and
    // unknown extensions get no reader.
    if (path.empty()) return nullptr;
    switch (formatFromExtension(path.filename().string())) {
        case kPictureBmp: return std::make_unique<BmpReader>(path);
        case kPicturePcx: return std::make_unique<PcxReader>(path);
        case kPictureTarga: return std::make_unique<TargaReader>(path);
        case kPictureJpeg: return std::make_unique<JpegReader>(path);
        case kPictureTiff: return std::make_unique<TiffReader>(path);
        case kPicturePng: return std::make_unique<PngReader>(path);
        case kPicturePict: return std::make_unique<PictReader>(path);
        case kPicturePhotoshop: return std::make_unique<PsdReader>(path);
        case kPictureEps: return std::make_unique<EpsReader>(path);
        case kPictureGif: return std::make_unique<GifReader>(path);
        case kPictureIlbm: return std::make_unique<IlbmReader>(path);
        case kPictureMacPaint: return std::make_unique<MacPaintReader>(path);
        default: return nullptr;
    }
}

}  // namespace orvanex
