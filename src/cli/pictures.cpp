// orvanex-cli pictures: the lists of the picture window's grid (a folder or volume, a mark,
// every picture, the pictures without a mark), and its commands on pictures: taking them
// out of the stores, deleting a volume's store, finding the original of a duplicate.
#include <iostream>
#include <nlohmann/json.hpp>

#include "catalog/text_codec.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"
#include "cli/picture_list.h"
#include "organisation/mark_edits.h"
#include "picture_windows/picture_commands.h"

namespace fs = std::filesystem;

namespace orvanex::cli {

namespace {

using Json = nlohmann::ordered_json;

// Shared by pictures and its subcommands rm, drop-store and original, which fill the same fields.
// paths is read by rm and original.
struct PicturesArgs {
    std::string volume, folder;
    bool subFolders = false;
    std::string mark;
    bool all = false, unmarked = false, json = false;
    std::vector<std::string> paths;  // rm
};

void print(const Json& js) {
    std::cout << js.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

// Says why a list cannot be shown whole; true when there was such a problem.
bool reportProblems(CatalogContext& ctx, const PictureList& list) {
    // A volume file that cannot be read is named by its path. Any other problem is a store fault,
    // named by the store file's path and the fault's text.
    for (const PictureListProblem& p : list.problems) {
        const fs::path file = ctx.catalog.volumeFile(p.volume);
        if (p.kind == PictureListProblem::kVolumeUnreadable) {
            std::cerr << "orvanex-cli: " << escapeControls(file.string())
                      << ": the volume file cannot be read\n";
        } else {
            StoreEntry entry;
            ctx.thumbnails.findStore(p.volume, &entry);
            const fs::path store = ctx.thumbnails.folderOf(p.volume) / fromStoredText(entry.name);
            std::cerr << "orvanex-cli: " << escapeControls(store.string()) << ": "
                      << storeFaultText(p.storeFault) << "\n";
        }
    }
    return !list.problems.empty();
}

int listPictures(const std::string& catalogOption, const PicturesArgs& a) {
    CatalogContext ctx;
    if (!ctx.open(catalogOption)) return ctx.failure;
    PictureSource source;
    // Whether the listing is masked follows the catalog's settings, not an option.
    const PictureListOptions options{a.subFolders, ctx.settings.masked != 0};
    if (const int code =
            choosePictureSource(ctx, {a.volume, a.folder, a.mark, a.all, a.unmarked}, source);
        code != kExitOk)
        return code;
    PictureCatalog pc{ctx.catalog, ctx.thumbnails, ctx.stores.marks()};
    const PictureList list = buildPictureList(pc, source, options);
    // A damaged file is said, never shown as a shorter list.
    if (reportProblems(ctx, list)) return kExitBadFile;
    PictureFactsReader facts(ctx.catalog, ctx.thumbnails);
    Json out = Json::array();
    for (const GridPicture& p : list.pictures) {
        // Pictures whose item or index entry has gone are skipped without a message.
        const auto f = facts.of(p);
        if (!f) continue;
        if (a.json)
            out.push_back(f->json());
        else
            std::cout << f->line() << "\n";
    }
    if (a.json) print(out);
    // The exit code looks at the list, not at what was printed: a list whose pictures were all
    // skipped still gives 0.
    return list.pictures.empty() ? kExitNotFound : kExitOk;
}

// The volume and its store, said on stderr when either is missing or damaged.
struct StoreTarget {
    int32_t volume = 0;
    int exitCode = kExitOk;
};
// Opens the catalog, finds the volume and its store, and loads the store's index to learn whether
// it is damaged. On any failure it returns volume 0 with a nonzero exitCode.
StoreTarget storeOf(CatalogContext& ctx, const std::string& catalogOption,
                    const std::string& volume) {
    if (!ctx.open(catalogOption)) return {0, ctx.failure};
    const auto id = ctx.findVolume(volume);
    if (!id) return {0, kExitNotFound};
    StoreEntry entry;
    if (!ctx.thumbnails.findStore(*id, &entry)) {
        std::cerr << "orvanex-cli: the volume has no thumbnail store\n";
        return {0, kExitNotFound};
    }
    // Looking up any entry reads the index into the cache, and the cached fault then tells whether
    // the store can be used.
    ctx.thumbnails.findIndexEntry(entry, 0);
    if (const StoreFault fault = ctx.thumbnails.cachedIndex().fault; fault != StoreFault::None) {
        const fs::path file = ctx.thumbnails.folderOf(*id) / fromStoredText(entry.name);
        std::cerr << "orvanex-cli: " << escapeControls(file.string()) << ": "
                  << storeFaultText(fault) << "\n";
        return {0, kExitBadFile};
    }
    return {*id, kExitOk};
}

// The keys of the paths, each said when it names no item.
std::optional<Selection> pairsAt(CatalogContext& ctx, int32_t volume,
                                 const std::vector<std::string>& paths, int& exitCode) {
    // One reader serves every path. The first path that names no item ends the whole run with
    // kExitNotFound, so nothing is done for the rest.
    const auto reader = ctx.catalog.openVolume(volume);
    if (!reader) {
        std::cerr << "orvanex-cli: the volume file cannot be read\n";
        exitCode = kExitBadFile;
        return std::nullopt;
    }
    Selection pairs;
    for (const std::string& path : paths) {
        const auto key = itemKeyAtPath(*reader, path);
        // A negative key is the volume itself, as in choosePictureSource, and is not a picture to
        // act on.
        if (!key || *key < 0) {
            std::cerr << "orvanex-cli: no such item: " << escapeControls(path) << "\n";
            exitCode = kExitNotFound;
            return std::nullopt;
        }
        pairs.emplace_back(volume, *key);
    }
    return pairs;
}

int removePictures(const std::string& catalogOption, const PicturesArgs& a) {
    CatalogContext ctx;
    const StoreTarget t = storeOf(ctx, catalogOption, a.volume);
    if (t.exitCode) return t.exitCode;
    int exitCode = kExitOk;
    const auto pairs = pairsAt(ctx, t.volume, a.paths, exitCode);
    if (!pairs) return exitCode;
    PictureCommands commands(ctx.catalog, ctx.thumbnails, ctx.stores);
    // The command line is the confirmation, as for `rm`.
    const StoreRemoval r = commands.removeFromStores(*pairs, nullptr);
    // A damaged store ends the command with kExitBadFile before any JSON is printed.
    if (!r.damaged.empty()) return kExitBadFile;
    // The JSON is printed even when nothing was removed; the exit code then still says
    // kExitNotFound.
    if (a.json) print(Json{{"volume", t.volume}, {"removed", r.removed}});
    if (r.removed == 0) {
        std::cerr << "orvanex-cli: none of these pictures is in the store\n";
        return kExitNotFound;
    }
    return kExitOk;
}

int dropStore(const std::string& catalogOption, const PicturesArgs& a) {
    CatalogContext ctx;
    if (!ctx.open(catalogOption)) return ctx.failure;
    const auto id = ctx.findVolume(a.volume);
    if (!id) return kExitNotFound;
    PictureCommands commands(ctx.catalog, ctx.thumbnails, ctx.stores);
    // A damaged store goes like any other: deleting it is what is asked.
    if (!commands.dropStore(*id, nullptr)) {
        std::cerr << "orvanex-cli: the volume has no thumbnail store\n";
        return kExitNotFound;
    }
    return kExitOk;
}

int findOriginal(const std::string& catalogOption, const PicturesArgs& a) {
    CatalogContext ctx;
    const StoreTarget t = storeOf(ctx, catalogOption, a.volume);
    if (t.exitCode) return t.exitCode;
    int exitCode = kExitOk;
    const auto pairs = pairsAt(ctx, t.volume, a.paths, exitCode);
    if (!pairs) return exitCode;
    PictureCommands commands(ctx.catalog, ctx.thumbnails, ctx.stores);
    // The PATH option takes exactly one value, so front() is the duplicate that was named.
    const auto original = commands.findOriginal(t.volume, pairs->front().second);
    const auto facts =
        original ? PictureFactsReader(ctx.catalog, ctx.thumbnails).of({t.volume, *original})
                 : std::nullopt;
    if (!facts) {
        std::cerr << "orvanex-cli: no earlier copy of this picture on the volume\n";
        return kExitNotFound;
    }
    if (a.json)
        print(facts->json());
    else
        std::cout << facts->line() << "\n";
    return kExitOk;
}

}  // namespace

void registerPictures(CLI::App& app, const std::string& catalogOption, int& exitCode) {
    auto a = std::make_shared<PicturesArgs>();
    auto* cmd = app.add_subcommand(
        "pictures",
        "The pictures the picture window shows for a folder, a mark, all of them or "
        "those without a mark");
    cmd->add_option("VOLUME", a->volume, "The volume (identifier or name)");
    cmd->add_option("FOLDER", a->folder, "A folder of the volume (a/b)");
    cmd->add_flag("--sub-folders", a->subFolders,
                  "The pictures of the whole sub-tree (of a mark: of its sub-marks too)");
    auto* mark = cmd->add_option("--mark", a->mark, "The pictures of a mark (identifier or a/b)");
    auto* all = cmd->add_flag("--all", a->all, "Every picture of every store");
    auto* unmarked = cmd->add_flag("--unmarked", a->unmarked, "The pictures without a mark");
    // At most one of --mark, --all and --unmarked. A VOLUME given with any of them is refused in
    // the callback, by the count of sources.
    mark->excludes(all)->excludes(unmarked);
    all->excludes(unmarked);
    cmd->add_flag("--json", a->json, "JSON output");

    auto* rm = cmd->add_subcommand("rm", "Take pictures out of the volume's thumbnail store");
    rm->add_option("VOLUME", a->volume, "The volume")->required();
    rm->add_option("PATH", a->paths, "Pictures of the volume (a/b/c.jpg)")->required();
    rm->add_flag("--json", a->json, "JSON output");
    auto* drop = cmd->add_subcommand("drop-store", "Delete the volume's thumbnail store");
    drop->add_option("VOLUME", a->volume, "The volume")->required();
    auto* original =
        cmd->add_subcommand("original", "The earlier copy a duplicate picture repeats");
    original->add_option("VOLUME", a->volume, "The volume")->required();
    original->add_option("PATH", a->paths, "The duplicate (a/b/c.jpg)")->required()->expected(1);
    original->add_flag("--json", a->json, "JSON output");
    // At most one subcommand; with none, the pictures callback does the listing.
    cmd->require_subcommand(0, 1);

    rm->callback([a, &catalogOption, &exitCode] { exitCode = removePictures(catalogOption, *a); });
    drop->callback([a, &catalogOption, &exitCode] { exitCode = dropStore(catalogOption, *a); });
    original->callback(
        [a, &catalogOption, &exitCode] { exitCode = findOriginal(catalogOption, *a); });
    cmd->callback([cmd, a, &catalogOption, &exitCode] {
        // A given subcommand means its own callback did the work, so the listing is skipped.
        if (!cmd->get_subcommands().empty()) return;
        // Each non-empty or set source counts 1: VOLUME and --all together give 2 and are refused.
        const int sources = !a->volume.empty() + !a->mark.empty() + a->all + a->unmarked;
        if (sources != 1)
            throw CLI::ValidationError("pictures",
                                       "name one of VOLUME, --mark, --all or --unmarked");
        // --sub-folders is refused with --all or --unmarked, since neither is a folder or a mark.
        if (a->subFolders && (a->all || a->unmarked))
            throw CLI::ValidationError("--sub-folders", "applies to a folder or a mark");
        exitCode = listPictures(catalogOption, *a);
    });
}

// Fills source from the volume when one is named, otherwise from all, then unmarked, then the
// mark, taking the first that is set.
int choosePictureSource(CatalogContext& ctx, const PictureSourceArgs& a, PictureSource& source) {
    if (!a.volume.empty()) {
        const auto id = ctx.findVolume(a.volume);
        if (!id) return kExitNotFound;
        source.mode = PictureSource::kVolume;
        source.volume = *id;
        if (!a.folder.empty()) {
            const auto reader = ctx.catalog.openVolume(*id);
            // The key is looked up only when the reader opened. The reader check comes first, so
            // an unreadable volume is not reported as a missing folder.
            const auto key = reader ? itemKeyAtPath(*reader, a.folder) : std::nullopt;
            if (!reader) {
                std::cerr << "orvanex-cli: the volume file cannot be read\n";
                return kExitBadFile;
            }
            if (!key) {
                std::cerr << "orvanex-cli: no such folder: " << escapeControls(a.folder) << "\n";
                return kExitNotFound;
            }
            // A folder path that resolves to a negative key names the volume's top, so the source
            // stays the whole volume.
            source.mode = *key < 0 ? PictureSource::kVolume : PictureSource::kFolder;
            source.itemKey = *key;
        }
        // The store is checked after the folder, so a bad folder is reported even on a volume with
        // no store.
        if (!ctx.thumbnails.findStore(*id)) {
            std::cerr << "orvanex-cli: the volume has no thumbnail store\n";
            return kExitNotFound;
        }
    } else {
        source.mode = PictureSource::kMark;
        if (a.all) {
            source.mark = PictureSource::kAllPictures;
        } else if (a.unmarked) {
            source.mark = PictureSource::kUnmarked;
        } else {
            // When the marks cannot be read whole, this returns kExitBadFile; only after that is
            // the mark looked up.
            if (!ctx.marksReadWhole()) return kExitBadFile;
            source.mark = findMark(ctx.stores.marks(), a.mark);
            // Zero or a negative identifier from findMark counts as no such mark.
            if (source.mark <= 0) {
                std::cerr << "orvanex-cli: no such mark: " << escapeControls(a.mark) << "\n";
                return kExitNotFound;
            }
        }
    }
    return kExitOk;
}

}  // namespace orvanex::cli
