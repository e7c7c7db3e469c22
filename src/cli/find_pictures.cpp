// orvanex-cli find-pictures: the picture search of the window, from a terminal. The criteria
// come from the command line only (never from the last search kept in the settings); the
// found pictures are printed, and saved to and loaded from ".ovi" files.
#include <array>
#include <ctime>
#include <iostream>
#include <limits>
#include <map>
#include <memory>

#include "catalog/text_codec.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"
#include "cli/picture_results.h"
#include "cli/result_output.h"
#include "cli/search_options.h"
#include "search/file_search_job.h"
#include "search/picture_search.h"
#include "search/saved_picture_search.h"

namespace orvanex::cli {

namespace {

// One row per numeric bound. A pointer-to-member ties the option to its criteria field, so the
// same table both registers the options and copies their values.
struct Bound {
    const char* option;
    int32_t PictureSearchCriteria::*field;
    const char* help;
};
// The position in this table is also the index into FindPicturesArgs::bounds. A new row adds both
// an option and its copy with no other change.
constexpr Bound kBounds[] = {
    {"--width-min", &PictureSearchCriteria::widthMin, "Smallest width in pixels"},
    {"--width-max", &PictureSearchCriteria::widthMax, "Largest width in pixels"},
    {"--height-min", &PictureSearchCriteria::heightMin, "Smallest height in pixels"},
    {"--height-max", &PictureSearchCriteria::heightMax, "Largest height in pixels"},
    {"--depth-min", &PictureSearchCriteria::depthMin, "Fewest bits per pixel (1 to 32)"},
    {"--depth-max", &PictureSearchCriteria::depthMax, "Most bits per pixel (1 to 32)"},
    {"--xres-min", &PictureSearchCriteria::xResMin, "Lowest horizontal resolution in dpi"},
    {"--xres-max", &PictureSearchCriteria::xResMax, "Highest horizontal resolution in dpi"},
    {"--yres-min", &PictureSearchCriteria::yResMin, "Lowest vertical resolution in dpi"},
    {"--yres-max", &PictureSearchCriteria::yResMax, "Highest vertical resolution in dpi"},
};
// Sizes the bounds array, so the table and the array cannot differ in length.
constexpr size_t kBoundCount = std::size(kBounds);

// bounds is zero-filled, so a bound that is not given reaches the criteria as 0.
struct FindPicturesArgs {
    CriteriaOptions criteria;
    std::vector<std::string> formats;
    bool thumbnailOnly = false, errorsOnly = false, masked = false;
    std::array<int32_t, kBoundCount> bounds{};
    std::string saveFile, loadFile;
    bool run = false, json = false;
};

// Builds the criteria in a fixed order: format words, then the shared file-search fields, then the
// picture fields and bounds, and noteFormats last, once every field is set. On failure it returns
// nullopt and exitCode carries the reason.
std::optional<PictureSearchCriteria> criteriaFromOptions(CatalogContext& ctx,
                                                         const FindPicturesArgs& a, int& exitCode) {
    PictureSearchCriteria c;
    for (const std::string& word : a.formats) {
        const int box = formatBoxFromText(word);
        // A negative box means the word matches no picture format. This is a usage error.
        if (box < 0) {
            std::cerr << "orvanex-cli: no picture format " << escapeControls(word) << "\n";
            exitCode = kExitUsage;
            return std::nullopt;
        }
        // A format word given twice sets the same flag again, with no other effect.
        c.formatFlags[size_t(box)] = 1;
    }
    FileSearchForm form;
    if (!formFromOptions(ctx, a.criteria, form, exitCode)) return std::nullopt;
    // The fields both forms share follow the file search form's rules.
    takeSharedFields(c, criteriaFromForm(form, std::time(nullptr)));
    c.thumbnailOnly = a.thumbnailOnly;
    c.errorsOnly = a.errorsOnly;
    // For i == 0 this copies bounds[0] into widthMin through the table's member pointer.
    for (size_t i = 0; i < kBoundCount; ++i) c.*kBounds[i].field = a.bounds[i];
    c.noteFormats();
    return c;
}

// One JSON object holding both ends of a range.
Json bothBounds(int32_t min, int32_t max) {
    return {{"min", min}, {"max", max}};
}

Json pictureCriteriaJson(const PictureSearchCriteria& c) {
    Json formats = Json::array();
    // Formats are listed in kFormatBoxes order, whatever order they were given in.
    for (const FormatBoxText& b : kFormatBoxes)
        if (c.formatFlags[size_t(b.box)]) formats.push_back(std::string(b.text));
    return {{"simpleMode", c.simpleMode},
            {"nameMode", c.nameMode},
            {"ignoreCase", c.ignoreCase},
            {"anyFormat", c.anyFormat},
            {"formats", formats},
            {"thumbnailOnly", c.thumbnailOnly},
            {"errorsOnly", c.errorsOnly},
            {"width", bothBounds(c.widthMin, c.widthMax)},
            {"height", bothBounds(c.heightMin, c.heightMax)},
            {"depth", bothBounds(c.depthMin, c.depthMax)},
            {"xResolution", bothBounds(c.xResMin, c.xResMax)},
            {"yResolution", bothBounds(c.yResMin, c.yResMax)},
            {"createdFrom", c.createdFrom},
            {"createdTo", c.createdTo},
            {"modifiedFrom", c.modifiedFrom},
            {"modifiedTo", c.modifiedTo},
            {"sizeMinKB", c.sizeMinKB},
            {"sizeMaxKB", c.sizeMaxKB},
            {"volumeId", c.volumeId},
            {"startItemKey", c.startItemKey},
            {"namePattern", fromStoredText(c.namePattern.view())},
            {"categoryPath", fromStoredText(c.categoryPath)},
            {"commentText", c.commentText ? Json(fromStoredText(*c.commentText)) : Json(nullptr)},
            {"markIds", c.markIds ? Json(*c.markIds) : Json(nullptr)}};
}

// What the catalog holds of each found picture, read through one reader per volume.
class PictureRows {
  public:
    // paths_ is built from the catalog and gives each found item's path.
    explicit PictureRows(CatalogContext& ctx) : ctx_(ctx), paths_(ctx.catalog) {}

    // An item that cannot be read still produces an entry: its volume, its key and a null path.
    Json json(const FoundPicture& found) {
        const auto item = itemOf(found);
        if (!item) return {{"volumeId", found.volumeId}, {"key", found.itemKey}, {"path", nullptr}};
        return pictureJson(*item, paths_.of(*item), pictureOf(found));
    }
    // Each line is tab-separated: the path, or the name when no path is found, then the format
    // box, then width x height, depth and hres x vres when the thumbnail store has a header. For
    // example: "path\tjpeg\t640x480\t24\t72x72". An item that cannot be read gives only
    // "volumeId\titemKey".
    std::string line(const FoundPicture& found) {
        const auto item = itemOf(found);
        if (!item) return std::to_string(found.volumeId) + "\t" + std::to_string(found.itemKey);
        const auto path = paths_.of(*item);
        std::string out = escapeControls(path ? *path : fromStoredText(item->name()));
        out += "\t" + std::string(formatBoxText(formatBoxOf(item->type())));
        if (const auto h = pictureOf(found))
            out += "\t" + std::to_string(h->width) + "x" + std::to_string(h->height) + "\t" +
                   std::to_string(h->depth) + "\t" + std::to_string(h->hres) + "x" +
                   std::to_string(h->vres);
        return out;
    }

  private:
    // One reader per volume is opened on the first lookup and cached. A volume whose open fails
    // keeps a null reader, and its later lookups return nullopt without a new attempt. The key
    // must have a non-empty keyChain and be one the reader can seek to.
    std::optional<FoundItem> itemOf(const FoundPicture& found) {
        auto [it, added] = readers_.try_emplace(found.volumeId);
        if (added) it->second = ctx_.catalog.openVolume(int32_t(found.volumeId));
        VolumeReader* reader = it->second.get();
        if (!reader || keyChain(*reader, found.itemKey).empty() || !reader->seek(found.itemKey))
            return std::nullopt;
        ItemRecord record;
        // The record is parsed from the cursor up to the end of the volume's records.
        if (!parseItemRecord(reader->currentRecord(),
                             size_t(reader->recordsSize() - reader->cursor()), reader->origin(),
                             record))
            return std::nullopt;
        return FoundItem::fromRecord(record, found.volumeId, found.itemKey, reader->origin());
    }
    // Finds the volume's thumbnail store, then the index entry for the item key offset by
    // kKeyBias. nullopt means there is no stored picture header.
    std::optional<ThumbnailHeader> pictureOf(const FoundPicture& found) {
        StoreEntry entry;
        StoreIndexEntry index;
        if (!ctx_.thumbnails.findStore(int32_t(found.volumeId), &entry) ||
            !ctx_.thumbnails.findIndexEntry(entry, uint32_t(found.itemKey + store::kKeyBias),
                                            &index))
            return std::nullopt;
        return index.header;
    }

    CatalogContext& ctx_;
    ItemPaths paths_;
    // Owns the cached readers, which last as long as this PictureRows.
    std::map<uint32_t, std::unique_ptr<VolumeReader>> readers_;
};

// --load without --run shows the saved results; total and examined then stay null and no search
// runs. With --run, or without --load, the search runs: loaded criteria are used as they are,
// otherwise criteria come from the options.
int findPictures(const std::string& catalogOption, const FindPicturesArgs& a) {
    CatalogContext ctx;
    if (!ctx.open(catalogOption)) return ctx.failure;
    PictureSearchCriteria criteria;
    std::vector<FoundPicture> results;
    Json total = nullptr, examined = nullptr;
    bool damaged = false;
    const bool runSearch = a.loadFile.empty() || a.run;
    if (!a.loadFile.empty()) {
        SavedPictureSearchLoad load = loadSavedPictureSearch(a.loadFile);
        if (load.status != SavedSearchStatus::Ok)
            return refuseLoad(a.loadFile, load.status, load.error);
        criteria = load.criteria;
        // With --run the saved results are dropped and the walk fills results afresh.
        if (!a.run) results = std::move(load.results);
    } else {
        int exitCode = kExitOk;
        auto made = criteriaFromOptions(ctx, a, exitCode);
        if (!made) return exitCode;
        criteria = *made;
    }
    if (runSearch) {
        // A search on marks needs the whole marks store. If the store cannot be read whole, the
        // run stops with kExitBadFile.
        if (criteria.markIds && !criteria.markIds->empty() && !ctx.marksReadWhole())
            return kExitBadFile;
        PictureSearchWalk walk(ctx.catalog, ctx.thumbnails, &ctx.stores.marks(), criteria,
                               a.masked);
        walk.run(results);
        total = walk.total();
        examined = walk.examined();
        // Skipped volumes and damaged stores are reported and the results are still printed, but
        // the exit code becomes kExitBadFile.
        for (uint32_t id : walk.unreadVolumes()) {
            std::cerr << "orvanex-cli: volume " << id << " could not be read whole; not searched\n";
            damaged = true;
        }
        for (uint32_t id : walk.damagedStores()) {
            std::cerr << "orvanex-cli: the thumbnail store of volume " << id
                      << " is damaged; its pictures were not searched\n";
            damaged = true;
        }
        // Rewritten only after a search and before saving, so a new .ovi file holds the category
        // text as it stands after the search.
        criteria.categoryPath = categoryTextAfterSearch(criteria.categoryPath, ctx.catalog.root());
    }

    std::string why;
    // Saving comes before printing. If the file cannot be written, the command stops and prints no
    // results.
    if (!a.saveFile.empty() && !saveSavedPictureSearch(a.saveFile, criteria, results, &why))
        return cannotWrite(a.saveFile, why);

    PictureRows rows(ctx);
    if (a.json) {
        Json list = Json::array();
        for (const FoundPicture& found : results) list.push_back(rows.json(found));
        const Json out = {{"criteria", pictureCriteriaJson(criteria)},
                          {"count", results.size()},
                          {"total", total},
                          {"examined", examined},
                          {"results", list}};
        std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    } else {
        for (const FoundPicture& found : results) std::cout << rows.line(found) << "\n";
    }
    // Damage wins over the result count. Otherwise an empty list, loaded or found, gives
    // kExitNotFound.
    if (damaged) return kExitBadFile;
    return results.empty() ? kExitNotFound : kExitOk;
}

}  // namespace

void registerFindPictures(CLI::App& app, const std::string& catalogOption, int& exitCode) {
    auto a = std::make_shared<FindPicturesArgs>();
    auto* cmd = app.add_subcommand("find-pictures",
                                   "Search the catalogued pictures by name, place, format, "
                                   "dimensions, depth, resolution, sizes, dates, marks and "
                                   "comments");
    // Every search criterion goes into this list so --load can exclude it below. --masked, --save,
    // --run and --json stay out of the list and can be combined with --load.
    std::vector<CLI::Option*> criteria = addCriteriaOptions(cmd, a->criteria);
    criteria.push_back(cmd->add_option("--formats", a->formats,
                                       "Format boxes, comma-separated: bmp, pcx, jpeg, gif, png, "
                                       "targa, tiff, psd, eps, pntg, ilbm, pict")
                           ->delimiter(','));
    criteria.push_back(cmd->add_flag("--thumbnail-only", a->thumbnailOnly,
                                     "Only pictures with a thumbnail (vue réduite)"));
    criteria.push_back(cmd->add_flag("--errors-only", a->errorsOnly,
                                     "Only pictures that could not be read (erreurs)"));
    // Registers one option per kBounds row into the matching bounds slot. Each value must lie
    // between 0 and the largest int32_t.
    for (size_t i = 0; i < kBoundCount; ++i)
        criteria.push_back(cmd->add_option(kBounds[i].option, a->bounds[i], kBounds[i].help)
                               ->check(CLI::Range(0, std::numeric_limits<int32_t>::max())));
    cmd->add_flag("--masked", a->masked, "Find masked pictures too");
    cmd->add_option("--save", a->saveFile, "Save the search and its results (.ovi)");
    auto* load = cmd->add_option("--load", a->loadFile, "Show a saved picture search (.ovi)");
    cmd->add_flag("--run", a->run, "With --load: search again with its criteria")->needs(load);
    cmd->add_flag("--json", a->json, "One JSON object: criteria, count, total, examined, results");
    for (CLI::Option* o : criteria) load->excludes(o);
    cmd->callback([a, &catalogOption, &exitCode] { exitCode = findPictures(catalogOption, *a); });
}

}  // namespace orvanex::cli
