// orvanex-cli picture FILE...: what the picture pass records of pictures, and their
// thumbnails as the stores would give them back.
#include <png.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>
#include <thread>

#include "catalog/io.h"
#include "catalog/layout.h"
#include "catalog/settings.h"
#include "catalog/text_codec.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"
#include "pictures/picture_reader.h"

namespace fs = std::filesystem;

namespace orvanex::cli {

namespace {

// The picture command's options. The option parsers fill them and the callback reads them, sharing
// one object through a shared_ptr.
struct PictureArgs {
    std::vector<std::string> files;
    int32_t maximum = -1;  // -1: the ThumbnailSize setting
    bool json = false;
    std::string thumbnail;
};

// The sizes of the ThumbnailSize setting, by its index.
constexpr int32_t kThumbnailSizes[] = {48, 64, 96, 128, 192, 256, 384, 512};

// Maps the ThumbnailSize setting, an index, to pixels: index 3 gives 128. An index past the table
// falls back to 48 instead of reading beyond it.
int32_t settingsMaximum() {
    const Settings settings = startSettings(resolveStartFolder());
    return settings.thumbnailSize < std::size(kThumbnailSizes)
               ? kThumbnailSizes[settings.thumbnailSize]
               : kThumbnailSizes[0];
}

}  // namespace

// Encodes the RGB pixels as PNG in memory with libpng's simplified API, then writes the bytes to
// target through AtomicFileWriter. Returns false, with error set, when the encoding or any of
// open, write and commit fails.
bool writePng(const ThumbnailImage& image, const fs::path& target, std::string& error) {
    const ThumbnailHeader h = image.header();
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(h.thumbWidth);
    png.height = png_uint_32(h.thumbHeight);
    png.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // This first call has no buffer, so libpng only reports the byte count it needs, which sizes
    // the vector below.
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels(), 0, nullptr)) {
        error = png.message;
        return false;
    }
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels(), 0, nullptr)) {
        error = png.message;
        return false;
    }
    AtomicFileWriter out;
    // The short-circuit stops at the first failing step, so error describes that step.
    if (!out.open(target) || !out.write(bytes.data(), size) || !out.commit()) {
        error = out.error();
        return false;
    }
    return true;
}

namespace {

// What one picture gives, made on a worker thread and printed later by the main loop. Both the
// JSON object and the text line are built, so the printing side chooses between them without
// touching the reader again.
struct Outcome {
    nlohmann::ordered_json json;
    std::string line;
    bool failed = false;      // the picture has an error code
    bool notPicture = false;  // no reader for that name
    std::optional<ThumbnailImage> decoded;
};

// Picks a reader by the file's name, has it make the thumbnail record at the given largest side,
// and turns the record's header into the JSON object and the tab-separated line. A file no reader
// takes gets only notPicture.
Outcome examine(const std::string& file, int32_t maximum) {
    Outcome o;
    const PictureFormat format = formatFromExtension(fs::path(file).filename().string());
    std::unique_ptr<PictureReader> reader = createReader(file);
    if (!reader) {
        o.notPicture = true;
        return o;
    }
    const ThumbnailRecord record = reader->makeThumbnail(maximum, nullptr);
    const ThumbnailHeader h = record.header();
    o.failed = h.error() != kPictureOk;
    // The record read back as the stores and windows read it.
    if (!o.failed) o.decoded = decodeThumbnail(record.bytes);
    o.json = {{"path", file},
              {"format", format},
              {"formatName", pictureFormatName(format)},
              {"width", h.width},
              {"height", h.height},
              {"depth", h.depth},
              {"resolution", {h.hres, h.vres}},
              {"thumbnailWidth", h.thumbWidth},
              {"thumbnailHeight", h.thumbHeight},
              {"error", h.error()},
              {"variant", h.variant()},
              {"encoding", h.encoding},
              {"paletteCount", h.paletteCount},
              {"recordSize", record.bytes.size()}};
    // Photoshop files carry a caption, which the picture pass makes the item's comment.
    const bool hasCaption = format == kPicturePhotoshop;
    // The caption is read for every format but printed only for Photoshop files.
    const std::string caption = fromStoredText(reader->caption());
    if (hasCaption) o.json["caption"] = caption;
    char variant[8];
    std::snprintf(variant, sizeof variant, "0x%02X", h.variant());
    o.line = escapeControls(file) + "\t" + pictureFormatName(format) + "\t" +
             std::to_string(h.width) + "x" + std::to_string(h.height) + "\t" +
             std::to_string(h.depth) + " bits\t" + std::to_string(h.hres) + "x" +
             std::to_string(h.vres) + " dpi\tthumbnail " + std::to_string(h.thumbWidth) + "x" +
             std::to_string(h.thumbHeight) + "\terror " + std::to_string(h.error()) + "\tvariant " +
             variant + "\trecord " + std::to_string(record.bytes.size()) + " bytes";
    if (hasCaption) o.line += "\tcaption " + escapeControls(caption);
    return o;
}

int run(const PictureArgs& a) {
    // --max wins when given, and its check keeps it at 1 or more. Otherwise the setting is read
    // from the start folder's settings.
    const int32_t maximum = a.maximum >= 0 ? a.maximum : settingsMaximum();
    // Several files write into a folder, one PNG each, named after the picture.
    const bool intoFolder = !a.thumbnail.empty() && a.files.size() > 1;
    if (intoFolder) {
        std::error_code ec;
        fs::create_directories(a.thumbnail, ec);
        if (!fs::is_directory(a.thumbnail)) {
            std::cerr << "orvanex-cli: cannot make the folder " << a.thumbnail << "\n";
            return kExitBadFile;
        }
    }
    // The names of the thumbnails follow the order of the files, whichever ends first.
    std::vector<fs::path> targets(a.files.size());
    std::map<std::string, int> namesUsed;
    for (size_t i = 0; i < a.files.size() && !a.thumbnail.empty(); ++i) {
        targets[i] = a.thumbnail;
        if (!intoFolder) continue;
        const std::string name = fs::path(a.files[i]).filename().string();
        // Counts each file name: a second x.jpg, say from another folder, becomes x.jpg-2.png and
        // a third x.jpg-3.png, while the first stays x.jpg.png.
        const int seen = namesUsed[name]++;
        targets[i] /= name + (seen ? "-" + std::to_string(seen + 1) : "") + ".png";
    }

    // Pictures are decoded side by side, one per processor: each decoder works alone on
    // its file, and what they say is printed in the files' order as each one is done.
    struct Done {
        Outcome outcome;
        bool decoded = false;
        std::string writeError;
        std::exception_ptr failure;  // rethrown here, in the files' order
    };
    // One slot per file, filled by whichever worker took it and emptied by the printing loop. The
    // slots are guarded by lock, and changed is woken on each fill.
    std::vector<std::optional<Done>> done(a.files.size());
    std::mutex lock;
    std::condition_variable changed;
    // Hands out file indexes: each worker takes the next unclaimed one, so each file is examined
    // once whatever the number of threads.
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < a.files.size();) {
            Done d;
            try {
                d.outcome = examine(a.files[i], maximum);
                d.decoded = d.outcome.decoded.has_value();
                // A failed PNG write only leaves writeError set; the printing loop reports it in
                // order.
                if (!targets[i].empty() && d.decoded)
                    writePng(*d.outcome.decoded, targets[i], d.writeError);
                d.outcome.decoded.reset();  // written: the pixels are not kept until printed
            } catch (...) {
                // The exception is kept in the file's slot, because escaping a thread's function
                // would end the program through std::terminate.
                d.failure = std::current_exception();
            }
            std::lock_guard guard(lock);
            done[i] = std::move(d);
            changed.notify_all();
        }
    };
    std::vector<std::jthread> helpers;
    // At most one thread per file, and at least one even when the processor count is unknown and
    // reported as 0.
    const size_t threads =
        std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), a.files.size());
    for (size_t t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer at once: the same output, only later
        }
    }
    // The calling thread's worker of its own keeps the work going even when no helper could be
    // started. Every jthread is joined when it goes out of scope.
    std::jthread own(work);

    int exitCode = kExitOk;
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (size_t i = 0; i < a.files.size(); ++i) {
        Done d;
        {
            std::unique_lock guard(lock);
            // Waits for file i in particular, so the output keeps the command line's order even
            // when later files finish first.
            changed.wait(guard, [&] { return done[i].has_value(); });
            d = std::move(*done[i]);
            done[i].reset();
        }
        if (d.failure) {
            // Stopping the hand-out lets the jthreads' joins, which run as the exception leaves,
            // end soon.
            next = a.files.size();  // the others stop after the picture they are on
            std::rethrow_exception(d.failure);
        }
        const std::string& file = a.files[i];
        const Outcome& o = d.outcome;
        if (o.notPicture) {
            std::cerr << "orvanex-cli: " << escapeControls(file)
                      << ": not a picture format that Orvanex reads (by its name)\n";
            // A file no reader takes gives kExitNotFound only if no other code is set yet, whereas
            // a bad picture or a failed write always sets kExitBadFile.
            if (exitCode == kExitOk) exitCode = kExitNotFound;
            continue;
        }
        if (o.failed) exitCode = kExitBadFile;
        if (a.json) {
            all.push_back(o.json);
        } else {
            std::cout << o.line << "\n";
        }
        if (targets[i].empty()) continue;
        // An error record has no decoded pixels, so nothing was written for it.
        if (!d.decoded) {
            std::cerr << "orvanex-cli: " << escapeControls(file) << ": no thumbnail to write\n";
            continue;
        }
        if (!d.writeError.empty()) {
            std::cerr << "orvanex-cli: " << targets[i].string() << ": " << d.writeError << "\n";
            exitCode = kExitBadFile;
        }
    }
    if (a.json)
        std::cout << all.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return exitCode;
}

}  // namespace

void registerPicture(CLI::App& app, int& exitCode) {
    auto a = std::make_shared<PictureArgs>();
    auto* cmd = app.add_subcommand(
        "picture", "Read pictures as the picture pass does: size, depth, resolution, thumbnail");
    cmd->add_option("FILE", a->files, "The pictures; the reader is chosen by the name")->required();
    cmd->add_option("--max", a->maximum,
                    "The thumbnail's largest side in pixels (default: the ThumbnailSize "
                    "setting, 48 to 512)")
        ->check(CLI::Range(1, int(kMaxPictureSide)));
    cmd->add_flag("--json", a->json,
                  "A JSON array, one object per picture: path, format, formatName, width, "
                  "height, depth, resolution, thumbnailWidth, thumbnailHeight, error, variant, "
                  "encoding, paletteCount, recordSize, and caption for Photoshop files");
    cmd->add_option("--thumbnail", a->thumbnail,
                    "Write the thumbnail, encoded and decoded again, as PNG (a folder of them "
                    "for several pictures)");
    cmd->callback([a, &exitCode] { exitCode = run(*a); });
}

}  // namespace orvanex::cli
