// The readers that turn a picture file into a thumbnail, and how a file's format is told.
//
// A reader streams its file band by band: each band of `factor` rows is averaged into
// one row of the sampled picture (a power-of-two box), and the sampled picture is then
// brought to the thumbnail's size. The full picture is never held, whatever size the
// file announces: only the band and index buffers (at most 64 rows of 32767 pixels), the
// sampled picture and the output block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/encoding.h"
#include "pictures/thumbnail.h"

namespace orvanex {

// Format codes. They are written into the stores and the picture searches: never renumber.
using PictureFormat = int32_t;
inline constexpr PictureFormat kPictureNone = -1;
inline constexpr PictureFormat kPictureBmp = 0;
inline constexpr PictureFormat kPictureGif = 1;
inline constexpr PictureFormat kPictureJpeg = 2;
inline constexpr PictureFormat kPictureTiff = 3;
inline constexpr PictureFormat kPicturePict = 4;
inline constexpr PictureFormat kPictureEps = 5;
inline constexpr PictureFormat kPictureMacPaint = 6;
inline constexpr PictureFormat kPicturePhotoshop = 7;
inline constexpr PictureFormat kPictureWmf = 8;
inline constexpr PictureFormat kPictureEmf = 9;
inline constexpr PictureFormat kPicturePcx = 10;
inline constexpr PictureFormat kPicturePng = 11;
inline constexpr PictureFormat kPictureIlbm = 12;
inline constexpr PictureFormat kPictureTarga = 13;

// The format by the characters after the last "." of a name, case ignored.
PictureFormat formatFromExtension(std::string_view name);
// The format of a catalogued item by its type code, compared exactly.
PictureFormat formatFromTypeCode(const TypeCode& code);
// A short English name of the format ("BMP", "PCX", "Targa"...), "none" for -1.
const char* pictureFormatName(PictureFormat format);

// Error codes, the low nibble of a thumbnail's status: stored, never renumber.
inline constexpr int16_t kPictureOk = 0;
inline constexpr int16_t kPictureNothing = 1;     // nothing came out, or no path
inline constexpr int16_t kPictureNoMemory = 2;    // the buffers could not be had
inline constexpr int16_t kPictureUnreadable = 4;  // not opened, or a read came short
inline constexpr int16_t kPictureBadData = 5;     // not the format, or a variant we do not read

// Variant codes, the high nibble of the status: stored, never renumber.
inline constexpr int16_t kVariantPlain = 0x00;
inline constexpr int16_t kVariantJpeg = 0x10;
inline constexpr int16_t kVariantGif = 0x30;
inline constexpr int16_t kVariantGifInterlaced = 0x40;
inline constexpr int16_t kVariantByteRun = 0x50;     // ILBM, PCX
inline constexpr int16_t kVariantRunLength = 0x60;   // 8-bit BMP, Targa
inline constexpr int16_t kVariantRunLength4 = 0x70;  // 4-bit BMP

// The widest and tallest picture a thumbnail header can describe (signed 16 bits); the
// 16.16 fitting arithmetic relies on it too.
inline constexpr int32_t kMaxPictureSide = 32767;
// The largest first-stage factor; a larger ratio is left to the second stage.
inline constexpr int32_t kMaxFactor = 64;

struct PictureBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
};

// Shrinks `box` around its centre to the proportions of width × height (16.16 fixed
// point); neither side comes out below 1.
void fitInside(PictureBox& box, int32_t width, int32_t height);

// Where a reader's bytes come from: the file, or bytes in memory (fuzz targets).
class PictureInput {
  public:
    virtual ~PictureInput() = default;
    // Reads up to n bytes; fewer only at the end of the file or on an error.
    virtual size_t read(void* dest, size_t n) = 0;
    // False when pos lies beyond the end.
    virtual bool seek(uint64_t pos) = 0;
    virtual uint64_t size() const = 0;
    virtual uint64_t position() const = 0;
};

// Told the progress of one picture as a position of 0 to 100.
using PictureProgress = std::function<void(int position)>;

class PictureReader {
  public:
    explicit PictureReader(std::filesystem::path path);
    virtual ~PictureReader();
    PictureReader(const PictureReader&) = delete;
    PictureReader& operator=(const PictureReader&) = delete;

    // The slots, in their order. A reader supplies at least readHeader and readBand.
    virtual bool open();
    virtual void close();
    virtual std::optional<ThumbnailImage> decode();
    virtual bool readHeader();
    // Chooses the thumbnail size and the factor and allocates what is asked; gives the
    // output block (header filled, pixels zero), or none with error 2.
    virtual std::optional<ThumbnailImage> prepareBuffers(bool sampled, bool band, bool index);
    virtual void freeBuffers();
    virtual void decodeBands();
    virtual bool readBand();

    // The picture reduced to at most maximumSize pixels a side (0: no bound), or none with
    // error() saying why. A result that has an error holds its 20-byte header only.
    std::optional<ThumbnailImage> readPicture(int32_t maximumSize);
    // The encoded record, also for a picture that failed (20 bytes with its status and,
    // when the header could be read, its size and depth). The uncompressed thumbnail goes
    // to `image` when one is given and the picture had no error.
    ThumbnailRecord makeThumbnail(int32_t maximumSize, std::optional<ThumbnailImage>* image);

    // Writes the colour of palette entry `index` at byte `position` of the band, when that
    // lies inside it. An index beyond the palette reads entry 0.
    void setIndexedPixel(size_t position, uint8_t index);
    void setProgress(PictureProgress sink, const std::atomic<int32_t>* cancel);
    void reportProgress(int thousandths);
    // Reads these bytes (kept by the caller) instead of the file.
    void useBytes(std::span<const uint8_t> bytes);
    // Reads only `length` bytes of the file from `offset` on, as if they were the whole
    // file: a picture embedded in another (an EPS file's TIFF preview, a Photoshop file's
    // JPEG thumbnail) is read in place, with no temporary copy. A range running past the
    // end of the file is cut there.
    void useByteRange(uint64_t offset, uint64_t length);

    const std::filesystem::path& path() const { return path_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int16_t depth() const { return depth_; }
    int32_t colourCount() const { return colourCount_; }
    int32_t horizontalResolution() const { return hres_; }
    int32_t verticalResolution() const { return vres_; }
    int16_t error() const { return error_; }
    int16_t variant() const { return variant_; }
    int32_t thumbnailWidth() const { return thumbWidth_; }
    int32_t thumbnailHeight() const { return thumbHeight_; }
    int32_t sampledWidth() const { return sampledWidth_; }
    int32_t sampledHeight() const { return sampledHeight_; }
    int32_t factor() const { return factor_; }
    bool bottomUp() const { return bottomUp_; }
    const ThumbnailHeader& header() const { return header_; }
    // The caption a Photoshop file carries, in the stored form (Windows-1252) the scan
    // pass writes as the picture's comment; empty for every other format.
    const std::string& caption() const { return caption_; }

  protected:
    // Sets the error unless one is already set; gives false so that a failing step can
    // `return fail(...)`.
    bool fail(int16_t code);
    // Reads exactly n bytes; a short read sets error 4.
    bool readExact(void* dest, size_t n);
    bool readByte(uint8_t& value) { return readExact(&value, 1); }
    // Moves to `pos`; a position beyond the end sets error 4.
    bool seekTo(uint64_t pos);
    uint64_t fileSize() const { return input_ ? input_->size() : 0; }
    uint64_t filePosition() const { return input_ ? input_->position() : 0; }
    // The palette of `count` entries, zero-filled; false with error 2 when it cannot be had.
    bool allocatePalette(size_t count);
    // Makes `inner` read `length` bytes from `offset` of this reader's own input (its file,
    // or the bytes it was given) and report to this reader's progress sink: a picture
    // embedded in another is read in place, never copied to a temporary file.
    void lendInputTo(PictureReader& inner, uint64_t offset, uint64_t length) const;
    // The band's byte position of row `row` (0 .. factor - 1), column `x`.
    size_t bandPosition(int32_t row, int32_t x) const { return (size_t(row) * width_ + x) * 3; }

    std::filesystem::path path_;
    std::unique_ptr<PictureInput> input_;
    std::vector<uint8_t> palette_;  // 3 bytes an entry: red, green, blue
    int32_t width_ = 0, height_ = 0;
    int32_t thumbWidth_ = 0, thumbHeight_ = 0;
    int32_t sampledWidth_ = 0, sampledHeight_ = 0;
    int16_t factor_ = 1;
    int16_t depth_ = 0;
    int32_t colourCount_ = 0;
    int32_t compression_ = 0;
    int32_t hres_ = 0, vres_ = 0;
    int16_t error_ = kPictureOk;
    int16_t variant_ = kVariantPlain;
    int32_t bandStart_ = 0;
    int32_t maximumSize_ = 0;
    int32_t outputSize_ = 0;
    int32_t bandPixelCount_ = 0, bandByteCount_ = 0, sampledByteCount_ = 0;
    std::vector<uint8_t> band_;
    std::vector<uint8_t> index_;
    std::vector<uint8_t> sampled_;
    bool bottomUp_ = false;
    ThumbnailHeader header_;
    std::string caption_;

    // The second stage: the sampled picture brought to the thumbnail's size in `block`,
    // for readers that fill the sampled picture their own way.
    void resample(ThumbnailImage& block) const;

  private:
    void averageBand(size_t position);

    std::span<const uint8_t> bytes_;
    bool useBytes_ = false;
    std::optional<std::pair<uint64_t, uint64_t>> range_;  // offset, length
    PictureProgress progress_;
    const std::atomic<int32_t>* cancel_ = nullptr;
};

// The reader of the format the name's extension gives, its file not yet opened; none for
// an empty path and for the formats without a reader. The content is never looked at.
std::unique_ptr<PictureReader> createReader(const std::filesystem::path& path);

}  // namespace orvanex
