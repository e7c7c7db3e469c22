#include "pictures/jpeg_reader.h"

// libjpeg's header needs FILE and size_t declared before it.
#include <jerror.h>
#include <jpeglib.h>
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <algorithm>
#include <cstring>
#include <new>

namespace orvanex {

namespace {

// What libjpeg may take for itself: a progressive picture keeps every coefficient of the
// whole picture (a 6000 × 4000 colour photograph needs 72 to 144 MB); beyond this a
// picture is refused rather than letting a few bytes that announce 65535 × 65535 pixels
// take gigabytes.
constexpr long kMaxLibjpegMemory = 256L << 20;
// Each scan of a progressive picture is a pass over all of its coefficients; real files
// have about ten, a hostile one can announce thousands of tiny ones.
constexpr int kMaxScans = 500;
constexpr size_t kInputChunk = 64 * 1024;

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps
// back to the guard around the library call. Only libjpeg's own frames and frames
// without destructors lie between the two.
struct Decoder {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    PictureInput* input = nullptr;
    bool truncated = false;
    bool tooManyScans = false;
    bool created = false;
    JOCTET chunk[kInputChunk];

    ~Decoder() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

Decoder& decoderOf(j_common_ptr info) {
    // `info` is the first member: the decoder starts at the same address.
    return *reinterpret_cast<Decoder*>(info);
}

[[noreturn]] void errorExit(j_common_ptr info) {
    std::longjmp(decoderOf(info).jump, 1);
}

// Warnings and traces are not failures; the only warning that matters, the premature
// end of the data, is seen by the source itself.
void ignoreMessage(j_common_ptr, int) {}
void ignoreOutput(j_common_ptr) {}

void progressMonitor(j_common_ptr info) {
    Decoder& d = decoderOf(info);
    if (d.info.input_scan_number > kMaxScans) {
        d.tooManyScans = true;
        errorExit(info);
    }
}

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr info) {
    Decoder& d = decoderOf(reinterpret_cast<j_common_ptr>(info));
    size_t count = d.input->read(d.chunk, kInputChunk);
    if (count == 0) {
        // A file cut short: libjpeg would only warn and fill the rest with grey. Noted
        // here so that the picture fails, and a fake end marker lets libjpeg stop
        // cleanly at its next step.
        d.truncated = true;
        d.chunk[0] = 0xFF;
        d.chunk[1] = JPEG_EOI;
        count = 2;
    }
    d.source.next_input_byte = d.chunk;
    d.source.bytes_in_buffer = count;
    return TRUE;
}

void skipInput(j_decompress_ptr info, long count) {
    Decoder& d = decoderOf(reinterpret_cast<j_common_ptr>(info));
    if (count <= 0) return;
    if (size_t(count) <= d.source.bytes_in_buffer) {
        d.source.next_input_byte += count;
        d.source.bytes_in_buffer -= size_t(count);
        return;
    }
    const uint64_t beyond = uint64_t(count) - d.source.bytes_in_buffer;
    d.source.bytes_in_buffer = 0;
    // Past the end: the next fill finds nothing and reports the file cut short.
    const uint64_t target = d.input->position() + beyond;
    if (!d.input->seek(target)) d.input->seek(d.input->size());
}

// Runs one libjpeg call; false when it failed or met the end of the file.
template <typename Call>
bool guarded(Decoder& d, Call&& call) {
    if (setjmp(d.jump) != 0) return false;
    call();
    return !d.truncated;
}

int16_t failureCode(const Decoder& d) {
    if (d.truncated) return kPictureUnreadable;
    if (d.tooManyScans) return kPictureBadData;
    const int code = d.errors.msg_code;
    if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) return kPictureNoMemory;
    return kPictureBadData;
}

}  // namespace

std::optional<ThumbnailImage> JpegReader::decode() {
    std::unique_ptr<Decoder> owned;
    try {
        owned = std::make_unique<Decoder>();
    } catch (const std::bad_alloc&) {
        fail(kPictureNoMemory);
        return std::nullopt;
    }
    Decoder& d = *owned;
    d.input = input_.get();
    d.info.err = jpeg_std_error(&d.errors);
    d.errors.error_exit = errorExit;
    d.errors.emit_message = ignoreMessage;
    d.errors.output_message = ignoreOutput;
    auto abandon = [&] {
        fail(failureCode(d));
        return std::nullopt;
    };
    if (!guarded(d, [&] {
            jpeg_create_decompress(&d.info);
            d.created = true;
        }))
        return abandon();
    d.info.mem->max_memory_to_use = kMaxLibjpegMemory;
    d.source.init_source = initSource;
    d.source.fill_input_buffer = fillInput;
    d.source.skip_input_data = skipInput;
    d.source.resync_to_restart = jpeg_resync_to_restart;
    d.source.term_source = termSource;
    d.info.src = &d.source;
    d.progress.progress_monitor = progressMonitor;
    d.info.progress = &d.progress;

    // The header: the picture's size and how it will come out.
    if (!guarded(d, [&] { jpeg_read_header(&d.info, TRUE); })) return abandon();
    width_ = int32_t(d.info.image_width);
    height_ = int32_t(d.info.image_height);
    depth_ = d.info.out_color_space == JCS_GRAYSCALE ? 8 : 32;
    variant_ = kVariantJpeg;
    if (width_ <= 0 || height_ <= 0 || width_ > kMaxPictureSide || height_ > kMaxPictureSide) {
        fail(kPictureBadData);
        return std::nullopt;
    }
    std::optional<ThumbnailImage> block = prepareBuffers(true, false, false);
    if (!block) return std::nullopt;

    // The first stage split in two: libjpeg's scaled decoding takes up to 8 of the factor,
    // a box average over the decoded rows the rest.
    const int32_t scale = dctScaling_ ? std::min<int32_t>(factor_, 8) : 1;
    const int32_t rest = factor_ / scale;
    d.info.scale_num = 1;
    d.info.scale_denom = unsigned(scale);
    if (!guarded(d, [&] { jpeg_start_decompress(&d.info); })) return abandon();
    const int components = d.info.output_components;
    if (components != 1 && components != 3 && components != 4) {
        fail(kPictureBadData);
        return std::nullopt;
    }
    const size_t outWidth = d.info.output_width;
    const int32_t outHeight = int32_t(d.info.output_height);
    // The scaled size is the picture's divided by `scale` and rounded up, so the
    // sampled columns and rows always find their whole boxes in it.
    if (outWidth < size_t(sampledWidth_) * rest || outHeight < sampledHeight_ * rest) {
        fail(kPictureBadData);
        return std::nullopt;
    }
    std::vector<JSAMPLE> row;
    std::vector<uint32_t> sums;
    try {
        row.resize(outWidth * size_t(components));
        sums.assign(size_t(3) * sampledWidth_, 0);
    } catch (const std::bad_alloc&) {
        fail(kPictureNoMemory);
        return std::nullopt;
    }

    // Every scanline is read, also those of a last partial box, so that a file cut short
    // anywhere is noticed.
    const uint32_t boxArea = uint32_t(rest) * uint32_t(rest);
    for (int32_t y = 0; y < outHeight; ++y) {
        JSAMPROW rows[1] = {row.data()};
        if (!guarded(d, [&] { jpeg_read_scanlines(&d.info, rows, 1); })) return abandon();
        const int32_t sampledRow = y / rest;
        if (sampledRow < sampledHeight_) {
            const JSAMPLE* p = row.data();
            for (int32_t i = 0; i < sampledWidth_; ++i) {
                uint32_t* sum = &sums[size_t(3) * i];
                for (int32_t c = 0; c < rest; ++c, p += components) {
                    if (components == 1) {
                        sum[0] += p[0];
                        sum[1] += p[0];
                        sum[2] += p[0];
                    } else if (components == 3) {
                        sum[0] += p[0];
                        sum[1] += p[1];
                        sum[2] += p[2];
                    } else {
                        // Inverted CMYK as the Adobe applications write it: the multiplication
                        // by the fourth channel gives red, green and blue.
                        sum[0] += uint32_t(p[0]) * p[3] / 255;
                        sum[1] += uint32_t(p[1]) * p[3] / 255;
                        sum[2] += uint32_t(p[2]) * p[3] / 255;
                    }
                }
            }
            if (y % rest == rest - 1) {
                uint8_t* out = sampled_.data() + size_t(3) * sampledWidth_ * sampledRow;
                for (size_t k = 0; k < sums.size(); ++k) out[k] = uint8_t(sums[k] / boxArea);
                std::fill(sums.begin(), sums.end(), 0u);
            }
        }
        reportProgress(int(int64_t(y) * 1000 / outHeight));
    }
    if (!guarded(d, [&] { jpeg_finish_decompress(&d.info); })) return abandon();
    resample(*block);
    return block;
}

}  // namespace orvanex
