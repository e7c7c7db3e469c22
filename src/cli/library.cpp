// orvanex-cli library: picture libraries (".lim") from the terminal: made, listed, filled
// from the catalog or from another library, emptied, their original found, their header
// choices set. The same core as the library window.
#include <charconv>
#include <iostream>
#include <nlohmann/json.hpp>
#include <span>

#include "catalog/layout.h"
#include "catalog/text_codec.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"
#include "cli/picture_list.h"
#include "picture_windows/picture_library.h"
#include "search/picture_search.h"

namespace fs = std::filesystem;

namespace orvanex::cli {

namespace {

using Json = nlohmann::ordered_json;

// One instance is shared by every library subcommand, and each fills only the fields of its own
// options. `size` and `infos` are optional so that "not given" can be told apart from 0.
struct LibraryArgs {
    std::string library, volume;
    std::vector<std::string> paths;  // add: pictures of the volume
    std::vector<std::string> words;  // copy: FROM POS... TO; rm, original: POS...
    std::optional<int> size, infos;
    bool json = false, search = false;
};

// The replace handler lets names that are not valid UTF-8 print with replacement characters
// instead of throwing from dump.
void print(const Json& js) {
    std::cout << js.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

// The path is escaped, but the message is printed as given, so callers escape any user text in it
// themselves.
void say(const fs::path& file, std::string_view what) {
    std::cerr << "orvanex-cli: " << escapeControls(file.string()) << ": " << what << "\n";
}

// What a new library's header holds: the picture window's size and infos settings.
LibraryDefaults defaultsFromSettings() {
    // The start settings are read again on each call. The display size is clamped to the last size
    // choice, and any non-zero infos setting becomes true.
    const Settings settings = startSettings(resolveStartFolder());
    return {uint8_t(std::min<uint32_t>(settings.displayThumbnailSize, lim::kSizeChoices - 1)),
            settings.thumbnailInfos != 0};
}

// Opens the library as the window does; 0, or the exit code having said why.
int openLibrary(const fs::path& path, PictureLibrary& lib) {
    if (!lib.open(path, defaultsFromSettings())) {
        say(path, libraryFaultText(LibraryFault::CannotOpen));
        return kExitBadFile;
    }
    // A cut header is reported but still counts as opened; list turns headerWasCut into
    // kExitBadFile.
    if (lib.headerWasCut()) say(path, "its header was cut short: a new header was written");
    return kExitOk;
}

// The exit code of a change, said when it is not done.
int changeExit(const fs::path& path, LibraryChange change, const std::string& error = {}) {
    // Done gives 0. Nothing, OldVersion, NoSuchEntry and BadSize give kExitNotFound with the
    // library's own text. UnknownMagic, Damaged and CannotWrite give kExitBadFile, preferring the
    // caller's error text when it is non-empty. The final return covers a value outside these
    // enumerators.
    switch (change) {
        case LibraryChange::Done: return kExitOk;
        case LibraryChange::Nothing:
        case LibraryChange::OldVersion:
        case LibraryChange::NoSuchEntry:
        case LibraryChange::BadSize: say(path, libraryChangeText(change)); return kExitNotFound;
        case LibraryChange::UnknownMagic:
        case LibraryChange::Damaged:
        case LibraryChange::CannotWrite:
            say(path, error.empty() ? libraryChangeText(change) : error);
            return kExitBadFile;
    }
    return kExitBadFile;
}

// Positions as typed; none (having said why) when one is no number of 1..count.
std::optional<std::vector<int32_t>> positionsOf(const PictureLibrary& lib,
                                                std::span<const std::string> words) {
    std::vector<int32_t> out;
    for (const std::string& w : words) {
        int32_t p = 0;
        // from_chars must consume the whole word. With count 5, "3" and "5" pass, while "0", "6",
        // "-1", "3x" and an empty word fail. Overflow sets ec and fails too.
        const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), p);
        // The first bad word ends the whole check, so no position is used. Duplicate positions are
        // kept as typed.
        if (ec != std::errc() || end != w.data() + w.size() || p < 1 || p > lib.count()) {
            say(lib.path(), "no such entry: " + escapeControls(w));
            return std::nullopt;
        }
        out.push_back(p);
    }
    return out;
}

// Merges the entry's descriptor fields with its thumbnail header's fields into one object.
Json entryJson(int32_t position, const LibraryEntry& e) {
    const ThumbnailHeader h = e.header();
    return Json{{"position", position},
                {"offset", e.descriptor.offset},
                {"length", e.descriptor.length},
                {"serial", e.descriptor.serialValue()},
                {"size", e.descriptor.size},
                {"type", e.descriptor.typeCode().display()},
                {"name", fromStoredText(e.descriptor.name.view())},
                {"width", h.width},
                {"height", h.height},
                {"depth", h.depth},
                {"status", h.status}};
}

int create(const LibraryArgs& a) {
    // When both --size and --infos are given, the settings are not read at all. Otherwise they
    // supply whatever was not typed. For example, --size 3 alone gives size index 3 with the
    // settings' infos choice.
    LibraryDefaults d = a.size && a.infos ? LibraryDefaults{} : defaultsFromSettings();
    if (a.size) d.sizeIndex = uint8_t(*a.size);
    if (a.infos) d.showInfos = *a.infos != 0;
    std::string error;
    if (createLibrary(a.library, d, &error)) return kExitOk;
    say(a.library, error);
    // On failure, anything already at the path gives kExitNotFound; symlink_status makes a
    // dangling link count. Anything else gives kExitBadFile.
    return fs::exists(fs::symlink_status(a.library)) ? kExitNotFound : kExitBadFile;
}

int list(const LibraryArgs& a) {
    PictureLibrary lib;
    if (const int e = openLibrary(a.library, lib)) return e;
    Json entries = Json::array();
    bool cut = false;
    // An unreadable entry is reported and skipped while the rest are still listed. An entry whose
    // record was cut is listed but marks the run as cut.
    for (int32_t p = 1; p <= lib.count(); ++p) {
        const auto e = lib.readEntry(p);
        if (!e) {
            say(lib.path(), "entry " + std::to_string(p) + " cannot be read");
            cut = true;
            continue;
        }
        cut = cut || e->recordCut;
        if (a.json) {
            entries.push_back(entryJson(p, *e));
            continue;
        }
        const ThumbnailHeader h = e->header();
        std::cout << p << "\t" << escapeControls(fromStoredText(e->descriptor.name.view())) << "\t"
                  << h.width << "x" << h.height << "\t" << int(h.depth) << "\t"
                  << escapeControls(e->descriptor.typeCode().display()) << "\t"
                  << e->descriptor.size << "\n";
    }
    // The JSON document is printed only after the loop, with the header values ahead of the
    // entries.
    if (a.json)
        print(Json{{"version", libraryVersionText(lib.version())},
                   {"sizeIndex", lib.sizeIndex()},
                   {"infos", lib.showInfos() ? 1 : 0},
                   {"entries", entries}});
    if (lib.fault() != LibraryFault::None) say(lib.path(), libraryFaultText(lib.fault()));
    // A file shorter than the header is not called unknown magic here; only one of full header
    // length is.
    if (lib.version() == LibraryVersion::Unknown && lib.fileSize() >= lim::kHeaderSize)
        say(lib.path(), "not a picture library (unknown magic)");
    // The listing is printed either way. The exit code is kExitBadFile for a fault, a cut header,
    // any unreadable or cut entry, or an unknown version.
    return lib.fault() != LibraryFault::None || lib.headerWasCut() || cut ||
                   lib.version() == LibraryVersion::Unknown
               ? kExitBadFile
               : kExitOk;
}

int add(const std::string& catalogOption, const LibraryArgs& a) {
    CatalogContext ctx;
    const auto opened = ctx.openVolumeNamed(catalogOption, a.volume);
    if (!opened.reader) return opened.exitCode;
    const int32_t volume = opened.reader->volumeId();
    std::vector<GridPicture> pictures;
    // Every path is resolved before the library is opened, so an unknown path returns
    // kExitNotFound without touching the library.
    for (const std::string& path : a.paths) {
        const auto key = itemKeyAtPath(*opened.reader, path);
        // itemKeyAtPath gives -1 for the volume's top, as with an empty path or "/". That key is
        // rejected here like a missing item.
        if (!key || *key < 0) {
            std::cerr << "orvanex-cli: no such item: " << escapeControls(path) << "\n";
            return kExitNotFound;
        }
        pictures.push_back({volume, *key});
    }
    PictureLibrary lib;
    if (const int e = openLibrary(a.library, lib)) return e;
    const LibraryAddResult r = lib.addPictures(ctx.catalog, ctx.thumbnails, pictures);
    // Skipped pictures are matched back to the typed paths by equality, so a picture typed twice
    // is reported once for each time it was typed.
    for (const GridPicture& p : r.skipped)
        for (size_t i = 0; i < pictures.size(); ++i)
            if (pictures[i] == p)
                std::cerr << "orvanex-cli: " << escapeControls(a.paths[i])
                          << ": no thumbnail of it can be read\n";
    if (a.json) print(Json{{"added", r.added}, {"count", lib.count()}});
    return changeExit(lib.path(), r.change, r.error);
}

int copy(const LibraryArgs& a) {
    // The words are the source first, the target last, and the positions between. For example,
    // "a.lim 2 4 b.lim" copies source positions {2, 4}. expected(3, -1) guarantees at least one
    // position, so the subspan below is never empty.
    const fs::path from = a.words.front(), to = a.words.back();
    PictureLibrary source, target;
    if (const int e = openLibrary(from, source)) return e;
    const auto positions = positionsOf(source, std::span(a.words).subspan(1, a.words.size() - 2));
    if (!positions) return kExitNotFound;
    // The positions are checked against the source before the target is opened.
    if (const int e = openLibrary(to, target)) return e;
    const LibraryAddResult r = target.addFromLibrary(source, *positions);
    for (const int32_t p : r.skippedPositions)
        say(from, "entry " + std::to_string(p) + " is damaged and was not copied");
    if (a.json) print(Json{{"added", r.added}, {"count", target.count()}});
    // If nothing was added and entries were skipped as damaged, the result is kExitBadFile rather
    // than the kExitNotFound that changeExit gives Nothing.
    if (r.change == LibraryChange::Nothing && !r.skippedPositions.empty()) return kExitBadFile;
    return changeExit(to, r.change, r.error);
}

int remove(const LibraryArgs& a) {
    PictureLibrary lib;
    if (const int e = openLibrary(a.library, lib)) return e;
    // An old or damaged library says so before any position is looked at.
    if (lib.isOld() || lib.fault() != LibraryFault::None ||
        lib.version() == LibraryVersion::Unknown)
        return changeExit(lib.path(), lib.deletePositions(std::vector<int32_t>{1}));
    const auto positions = positionsOf(lib, a.words);
    if (!positions) return kExitNotFound;
    std::string error;
    return changeExit(lib.path(), lib.deletePositions(*positions, &error), error);
}

// Only the first position is used; the option takes exactly one. The entry is read before the
// catalog is opened.
int original(const std::string& catalogOption, const LibraryArgs& a) {
    PictureLibrary lib;
    if (const int e = openLibrary(a.library, lib)) return e;
    const auto positions = positionsOf(lib, a.words);
    if (!positions) return kExitNotFound;
    const auto entry = lib.readEntry(positions->front());
    if (!entry) {
        say(lib.path(), "the entry cannot be read");
        return kExitBadFile;
    }
    CatalogContext ctx;
    if (!ctx.open(catalogOption)) return ctx.failure;
    PictureFactsReader facts(ctx.catalog, ctx.thumbnails);
    const auto found = lib.findOriginal(ctx.catalog, positions->front());
    const auto original = found ? facts.of(*found) : std::nullopt;
    // Found with no --search: the original is printed alone and the exit is 0.
    if (original && !a.search) {
        a.json ? print(original->json()) : void(std::cout << original->line() << "\n");
        return kExitOk;
    }
    if (!original) std::cerr << "orvanex-cli: the picture was not found on its own volume\n";
    if (!a.search) {
        std::cerr << "orvanex-cli: --search looks for it over the whole catalog\n";
        return kExitNotFound;
    }
    // The search the window offers next: name, format, dimensions, depth and resolutions.
    std::vector<FoundPicture> results;
    // The catalog-wide walk runs only when the original was not found. With --search and a found
    // original, the candidates stay empty and the original is printed after them.
    if (!original) {
        PictureSearchWalk walk(ctx.catalog, ctx.thumbnails, nullptr, originalSearchCriteria(*entry),
                               ctx.settings.masked != 0);
        walk.run(results);
    }
    Json candidates = Json::array();
    for (const FoundPicture& r : results) {
        const auto f = facts.of({int32_t(r.volumeId), r.itemKey});
        // A result whose facts cannot be read is dropped from the output. It still counts toward
        // the exit code below, which looks at results, not at what was printed.
        if (!f) continue;
        a.json ? candidates.push_back(f->json()) : void(std::cout << f->line() << "\n");
    }
    if (original && !a.json) std::cout << original->line() << "\n";
    if (a.json)
        print(Json{{"original", original ? original->json() : Json(nullptr)},
                   {"candidates", candidates}});
    return original || !results.empty() ? kExitOk : kExitNotFound;
}

int set(const LibraryArgs& a) {
    PictureLibrary lib;
    if (const int e = openLibrary(a.library, lib)) return e;
    // An option left out keeps the header's current value. For example, --infos 1 alone keeps the
    // size index.
    const uint8_t size = a.size ? uint8_t(*a.size) : lib.sizeIndex();
    const bool infos = a.infos ? *a.infos != 0 : lib.showInfos();
    std::string error;
    return changeExit(lib.path(), lib.setHeader(size, infos, &error), error);
}

}  // namespace

// require_subcommand(1) makes a bare "library" a usage error.
void registerLibrary(CLI::App& app, const std::string& catalogOption, int& exitCode) {
    auto a = std::make_shared<LibraryArgs>();
    auto* cmd = app.add_subcommand("library", "Picture libraries (.lim files)");
    cmd->require_subcommand(1);
    // Adds --size and --infos only to create and set. It captures `a` by reference, which holds
    // because it is called only while registering.
    auto sizeOption = [&](CLI::App* sub) {
        sub->add_option("--size", a->size, "Size index of the library window: 0 (48) to 5 (256)")
            ->check(CLI::Range(0, lim::kSizeChoices - 1));
        sub->add_option("--infos", a->infos, "Information under each picture: 0 or 1")
            ->check(CLI::Range(0, 1));
    };

    auto* create_ = cmd->add_subcommand(
        "create", "A new empty library (size and infos default to the picture window's)");
    create_->add_option("LIBRARY", a->library, "The new .lim file")->required();
    sizeOption(create_);
    create_->callback([a, &exitCode] { exitCode = create(*a); });

    auto* ls = cmd->add_subcommand(
        "ls",
        "The entries of a library (a file shorter than its header gets one, as the "
        "window gives it)");
    ls->add_option("LIBRARY", a->library, "The .lim file")->required();
    ls->add_flag("--json", a->json, "JSON output");
    ls->callback([a, &exitCode] { exitCode = list(*a); });

    auto* add_ = cmd->add_subcommand("add", "Add pictures of a volume with their thumbnails");
    add_->add_option("LIBRARY", a->library, "The .lim file")->required();
    add_->add_option("VOLUME", a->volume, "The volume (identifier or name)")->required();
    add_->add_option("PATH", a->paths, "Pictures of the volume (a/b/c.jpg)")->required();
    add_->add_flag("--json", a->json, "JSON output");
    add_->callback([a, &catalogOption, &exitCode] { exitCode = add(catalogOption, *a); });

    auto* copy_ = cmd->add_subcommand("copy", "Copy entries of one library into another");
    copy_
        ->add_option("ARGS", a->words,
                     "FROM.lim POS... TO.lim: the source, its positions, the target")
        ->required()
        ->expected(3, -1);
    copy_->add_flag("--json", a->json, "JSON output");
    copy_->callback([a, &exitCode] { exitCode = copy(*a); });

    auto* rm = cmd->add_subcommand("rm", "Delete entries");
    rm->add_option("LIBRARY", a->library, "The .lim file")->required();
    rm->add_option("POS", a->words, "Positions (1 is the first)")->required();
    rm->callback([a, &exitCode] { exitCode = remove(*a); });

    auto* original_ = cmd->add_subcommand(
        "original", "The catalogued picture an entry was copied from (exit 1 when none)");
    original_->add_option("LIBRARY", a->library, "The .lim file")->required();
    original_->add_option("POS", a->words, "Position")->required()->expected(1);
    original_->add_flag("--search", a->search,
                        "When its volume does not hold it, search the whole catalog for a "
                        "picture of its name, format, dimensions and depth");
    original_->add_flag("--json", a->json, "JSON output");
    original_->callback([a, &catalogOption, &exitCode] { exitCode = original(catalogOption, *a); });

    auto* set_ = cmd->add_subcommand("set", "The window's size and infos choices in the header");
    set_->add_option("LIBRARY", a->library, "The .lim file")->required();
    sizeOption(set_);
    set_->callback([a, &exitCode] {
        // Checked in the callback because each option alone is optional. Giving neither throws a
        // CLI11 ValidationError before the library is opened.
        if (!a->size && !a->infos)
            throw CLI::ValidationError("set", "give --size, --infos or both");
        exitCode = set(*a);
    });
}

}  // namespace orvanex::cli
