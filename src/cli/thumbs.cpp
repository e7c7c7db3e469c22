// orvanex-cli thumbs and clean: what a volume's thumbnail store holds, its thumbnails as
// PNG files, and the cleaning of every store of the catalog.
#include <atomic>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>

#include "catalog/text_codec.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"
#include "pictures/picture_scan.h"
#include "pictures/store_cleaning.h"
#include "pictures/thumbnail_store.h"
#include "platform/linux_drives.h"

namespace fs = std::filesystem;

namespace orvanex::cli {

namespace {

using Json = nlohmann::ordered_json;

// Filled by the thumbs subcommand's options, which CLI11 binds to these fields by reference. It is
// held through a shared_ptr so the values still exist when the callback runs after parsing.
struct ThumbsArgs {
    std::string volume;
    bool json = false;
    std::string exportTo;
    bool update = false;
};

// The item's name as the user reads it; empty when the key names no record.
std::string itemName(VolumeReader* reader, int32_t key) {
    // A null reader (the volume could not be opened) gives an empty name. So does a seek whose
    // cursor lands on another key, so a name is never borrowed from a neighbouring record.
    ItemInfo info;
    if (!reader || !reader->seek(key) || reader->cursor() != key || !decodeItemInfo(*reader, info))
        return {};
    return fromStoredText(info.displayName());
}

// A file name of the export folder for an item name: never a path, never taken twice.
fs::path exportName(const fs::path& folder, const std::string& name, int32_t key,
                    std::map<std::string, int>& seen) {
    // With no name, the key's digits stand in; each '/' becomes '_' so the result stays one file
    // inside the folder, e.g. "a/b" gives "a_b.png".
    std::string base = name.empty() ? std::to_string(key) : name;
    for (char& c : base)
        if (c == '/') c = '_';
    // `seen` counts each base across the whole export: the first "cat" gives "cat.png", the second
    // "cat-2.png", the third "cat-3.png".
    const int n = seen[base]++;
    return folder / (base + (n ? "-" + std::to_string(n + 1) : "") + ".png");
}

// Exit codes: the catalog's own failure code when it cannot open, kExitNotFound for an unknown
// volume or a volume with no store, and kExitBadFile for an unreadable volume file or a faulty
// index. Damaged or undecodable entries also give kExitBadFile, but only after every entry has
// been listed.
int thumbs(const std::string& catalogOption, const ThumbsArgs& a) {
    CatalogContext ctx;
    if (!ctx.open(catalogOption)) return ctx.failure;
    const auto id = ctx.findVolume(a.volume);
    if (!id) return kExitNotFound;
    // The update runs before the store is looked up, so the listing shows the store as the pass
    // left it.
    if (a.update) {
        // The picture window's "Mise à jour du volume": what the store holds is kept by item
        // key, the rest is read from the volume's drive or folder.
        LinuxDriveSystem system;
        // The settings' drive-letter text is parsed into the map that Drives uses together with
        // the Linux drive system.
        DriveLetterMap letters = DriveLetterMap::parse(ctx.settings.driveLetters);
        Drives drives(system, letters);
        auto pass = makePictureRunner(ctx, drives);
        pass->update(*id);
        // No result, or a result whose volume file did not load, ends the command. A stopped pass
        // is only a warning, and the listing goes on.
        if (!pass->lastResult() || !pass->lastResult()->loaded) {
            std::cerr << "orvanex-cli: the volume file cannot be read\n";
            return kExitBadFile;
        }
        if (pass->lastResult()->stopped)
            std::cerr << "orvanex-cli: the picture pass was stopped; the thumbnails made are "
                         "kept\n";
    }
    StoreEntry entry;
    if (!ctx.thumbnails.findStore(*id, &entry)) {
        std::cerr << "orvanex-cli: the volume has no thumbnail store\n";
        return kExitNotFound;
    }
    const fs::path file = ctx.thumbnails.folderOf(*id) / fromStoredText(entry.name);
    // Its return value is ignored; the index is read from cachedIndex() on the next line.
    ctx.thumbnails.findIndexEntry(entry, 0);
    const StoreIndex& index = ctx.thumbnails.cachedIndex();
    // A faulty index stops the command before any entry is printed or exported.
    if (index.fault != StoreFault::None) {
        std::cerr << "orvanex-cli: " << escapeControls(file.string()) << ": "
                  << storeFaultText(index.fault) << "\n";
        return kExitBadFile;
    }
    if (!a.exportTo.empty()) {
        std::error_code ec;
        // The error is deliberately dropped: a folder that cannot be made shows up as a writePng
        // failure for each thumbnail.
        fs::create_directories(a.exportTo, ec);
    }
    // May be null; itemName then gives empty names, and exports are named by key.
    const auto reader = ctx.catalog.openVolume(*id);
    int exitCode = kExitOk;
    Json entries = Json::array();
    std::map<std::string, int> seen;
    // A bad entry sets exitCode and moves on rather than returning, so every entry of the index is
    // still reported.
    for (const StoreIndexEntry& e : index.entries) {
        const ThumbnailHeader& h = e.header;
        const std::string name = itemName(reader.get(), e.itemKey());
        // Only a record larger than its header has a payload to check against the file size; a
        // header-only record cannot lie past the end.
        const bool damaged =
            h.size > int32_t(kThumbnailHeaderSize) && !payloadInside(e, index.fileSize);
        if (damaged) {
            std::cerr << "orvanex-cli: " << escapeControls(file.string()) << ": the thumbnail of "
                      << escapeControls(name) << " lies past the end of the store\n";
            exitCode = kExitBadFile;
        }
        if (a.json) {
            entries.push_back({{"key", e.itemKey()},
                               {"name", name},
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
                               {"size", h.size},
                               {"offset", e.offset}});
        } else {
            // One tab-separated line per entry: key, name, picture size, depth, thumbnail size,
            // error, record size. Depth goes through int() so a one-byte value prints as digits
            // rather than a character.
            std::cout << e.itemKey() << "\t" << escapeControls(name) << "\t" << h.width << "x"
                      << h.height << "\t" << int(h.depth) << "\t" << h.thumbWidth << "x"
                      << h.thumbHeight << "\t" << h.error() << "\t" << h.size << "\n";
        }
        // No export is attempted without a folder, for a damaged entry, or for a header-only
        // record, since none of these has pixels to write.
        if (a.exportTo.empty() || damaged || h.size <= int32_t(kThumbnailHeaderSize)) continue;
        const auto record = ctx.thumbnails.loadThumbnail(entry, e.itemKey());
        const auto image = record ? decodeThumbnail(record->bytes) : std::nullopt;
        if (!image) {
            // A record without pixels (a duplicate) has nothing to show; any other is damaged.
            if (!(h.encoding & kThumbnailNoPixels)) {
                std::cerr << "orvanex-cli: the thumbnail of " << escapeControls(name)
                          << " cannot be decoded\n";
                exitCode = kExitBadFile;
            }
            continue;
        }
        std::string error;
        // A failed write is reported with writePng's own message; the remaining thumbnails are
        // still exported.
        if (!writePng(*image, exportName(a.exportTo, name, e.itemKey(), seen), error)) {
            std::cerr << "orvanex-cli: " << escapeControls(error) << "\n";
            exitCode = kExitBadFile;
        }
    }
    if (a.json) {
        Json out = {{"volume", *id},
                    {"store", fromStoredText(entry.name)},
                    {"pictures", index.header.pictures},
                    {"records", index.header.records},
                    {"removed", index.header.removed},
                    {"entries", entries}};
        // The replace handler keeps a name holding bytes that are not valid UTF-8 from throwing
        // during the dump.
        std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    }
    return exitCode;
}

// Cleaning needs at least one store in the catalog. A run that cleans nothing returns
// kExitNotFound even when stores exist.
int clean(const std::string& catalogOption, bool duplicates, bool json) {
    CatalogContext ctx;
    if (!ctx.open(catalogOption)) return ctx.failure;
    if (ctx.thumbnails.entries().empty()) {
        std::cerr << "orvanex-cli: the catalog has no thumbnail store\n";
        return kExitNotFound;
    }
    // Nothing ever sets this flag, so the cleaning always runs to the end.
    const std::atomic<int32_t> cancel{0};
    const auto cleaned = cleanStores(ctx.catalog, ctx.thumbnails, ctx.settings.pictureTypes.data(),
                                     duplicates, cancel);
    Json volumes = Json::array();
    for (const CleanedStore& c : cleaned) {
        if (json) {
            volumes.push_back({{"volume", c.volume},
                               {"store", fromStoredText(c.store)},
                               {"pictures", c.pictures},
                               {"records", c.records},
                               {"duplicates", c.duplicates}});
        } else {
            std::cout << c.volume << "\t" << escapeControls(fromStoredText(c.store)) << "\t"
                      << c.pictures << "\t" << c.records << "\t" << c.duplicates << "\n";
        }
    }
    if (json) std::cout << Json{{"volumes", volumes}}.dump(2) << "\n";
    return cleaned.empty() ? kExitNotFound : kExitOk;
}

}  // namespace

// catalogOption and exitCode are captured by reference, so both must outlive parsing of the app.
void registerThumbnailCommands(CLI::App& app, const std::string& catalogOption, int& exitCode) {
    auto a = std::make_shared<ThumbsArgs>();
    auto* cmd = app.add_subcommand("thumbs", "What a volume's thumbnail store holds");
    cmd->add_option("VOLUME", a->volume, "The volume (identifier or name)")->required();
    cmd->add_flag("--json", a->json, "JSON output");
    cmd->add_option("--export", a->exportTo, "Write each thumbnail as PNG into this folder");
    cmd->add_flag("--update", a->update,
                  "Make the thumbnails of the volume anew first, keeping those the store holds "
                  "(Mise à jour du volume)");
    cmd->callback([a, &catalogOption, &exitCode] { exitCode = thumbs(catalogOption, *a); });

    // The two flags live in shared_ptrs because CLI11 writes into them after this function has
    // returned.
    auto duplicates = std::make_shared<bool>(false), json = std::make_shared<bool>(false);
    auto* c = app.add_subcommand("clean", "Rewrite every thumbnail store without what is gone");
    c->add_flag(
        "--duplicates", *duplicates,
        "Drop the pixels of duplicate pictures of a volume (Supprimer les images en double)");
    c->add_flag("--json", *json, "JSON output");
    c->callback([duplicates, json, &catalogOption, &exitCode] {
        exitCode = clean(catalogOption, *duplicates, *json);
    });
}

}  // namespace orvanex::cli
