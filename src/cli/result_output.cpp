/*
 * Shared helpers for the commands that list search results. They register the sort, filter and
 * export options, apply the chosen sort and filter to an ItemResultList, and turn criteria and
 * found items into JSON or tab-separated rows. ItemPaths keeps one volume reader per volume id, so
 * the paths of many items share one open volume. The refuse helpers print one error line and
 * return kExitBadFile for the caller to pass on.
 */
#include "cli/result_output.h"

#include <iostream>

#include "catalog/formatting.h"
#include "catalog/text_codec.h"
#include "cli/commands.h"

namespace orvanex::cli {

const std::map<std::string, uint8_t> kNameModes = {
    {"contains", kNameContains},  {"equals", kNameEquals},      {"starts-with", kNameStartsWith},
    {"ends-with", kNameEndsWith}, {"all-words", kNameAllWords}, {"any-word", kNameAnyWord}};

namespace {
// "found" maps to -1, which applyListOptions takes as keeping the order the search found.
const std::map<std::string, int> kItemSorts = {
    {"found", -1},         {"name", kColumnName},         {"size", kColumnSize},
    {"type", kColumnType}, {"modified", kColumnModified}, {"volume", kColumnVolume}};
}  // namespace

// Same words as the keys of kItemSorts. A word offered here but missing there would make the at()
// in applyListOptions throw std::out_of_range.
const std::vector<std::string>& itemSortWords() {
    static const std::vector<std::string> words = {"found", "name",     "size",
                                                   "type",  "modified", "volume"};
    return words;
}

void addListOptions(CLI::App* cmd, ListOptions& o, const std::vector<std::string>& sorts) {
    cmd->add_option("--sort", o.sort, "Order of the results")->check(CLI::IsMember(sorts));
    cmd->add_flag("--descending", o.descending);
    cmd->add_option("--filter", o.filter, "Keep the names containing this text (affiner)");
    cmd->add_option("--export", o.exportFile, "Write the results as text lines (CR LF)");
    cmd->add_option("--encoding", o.encoding, "Of the export: windows-1252 (as stored) or utf-8")
        ->check(CLI::IsMember({"windows-1252", "utf-8"}));
}

void applyListOptions(ItemResultList& results, const ListOptions& o, const VolumeLookup& volumes) {
    const int column = kItemSorts.at(o.sort);
    if (column < 0)
        results.unsort();
    else
        results.sortBy(column, !o.descending, volumes);
    if (!o.filter.empty()) results.setFilter(o.filter, volumes);
}

VolumeLookup catalogLookup(Catalog& catalog) {
    // Captures the catalog by reference, so the lookup must not outlive it. A position of 0 from
    // findVolume means no such volume and gives null.
    return [&catalog](uint32_t id) -> const VolumeRecord* {
        const int32_t position = catalog.findVolume(int32_t(id));
        return position ? &catalog.descriptor(position).record : nullptr;
    };
}

Json dayJson(uint16_t days) {
    // A day count of 0 means no date. Counts that would push the sum with kDayNumberEpoch past
    // 0xFFFF also give null rather than a wrapped date.
    if (days == 0 || days > 0xFFFF - kDayNumberEpoch) return nullptr;
    return isoDate(DayNumber(days + kDayNumberEpoch));
}

Json criteriaJson(const FileSearchCriteria& c) {
    Json marks = nullptr;
    // Null when the criteria hold no mark set, otherwise the list of mark ids.
    if (c.markIds) marks = *c.markIds;
    TypeCode type;
    type.chars = c.typeCode;
    return {{"simpleMode", c.simpleMode},
            {"nameMode", c.nameMode},
            {"ignoreCase", c.ignoreCase},
            {"filesOnly", c.filesOnly},
            {"typeCode", fromStoredText(type.display())},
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
            {"markIds", marks}};
}

std::optional<std::string> ItemPaths::of(const FoundItem& item) {
    // A volume is opened once. A failed open leaves a null reader in the cache, so later items of
    // that volume give nullopt without retrying.
    auto [it, added] = readers_.try_emplace(item.volumeId());
    if (added) it->second = catalog_.openVolume(int32_t(item.volumeId()));
    VolumeReader* reader = it->second.get();
    if (!reader) return std::nullopt;
    const std::vector<int32_t> chain = keyChain(*reader, item.itemKey());
    if (chain.empty()) return std::nullopt;
    std::string path;
    // Each key of the chain adds one "/name": a chain whose items are named Photos and a.jpg gives
    // "/Photos/a.jpg". Any seek or decode failure drops the whole path.
    for (int32_t key : chain) {
        ItemInfo info;
        if (!reader->seek(key) || !decodeItemInfo(*reader, info)) return std::nullopt;
        path += "/" + fromStoredText(info.displayName());
    }
    return path;
}

Json itemJson(const FoundItem& item, const VolumeLookup& volumes, ItemPaths& paths) {
    const VolumeRecord* volume = volumes(item.volumeId());
    std::string volumeName;
    if (volume) {
        const PString name = volume->name();
        // Names of volumes with foreign origin are converted from Mac Roman for display; other
        // names are used as stored before fromStoredText.
        volumeName =
            volume->origin() == vf::kOriginForeign ? macRomanForDisplay(name.view()) : name.str();
    }
    // Folders get null size and type in the JSON, and a version of 0 gives null too.
    const bool folder = item.isFolder();
    const auto path = paths.of(item);
    return {{"volumeId", item.volumeId()},
            {"volume", volume ? Json(fromStoredText(volumeName)) : Json(nullptr)},
            {"key", item.itemKey()},
            {"path", path ? Json(*path) : Json(nullptr)},
            {"name", fromStoredText(item.name())},
            {"kind", kindText(item.kind())},
            {"size", folder ? Json(nullptr) : Json(item.sizeBytes())},
            {"type", folder ? Json(nullptr) : Json(fromStoredText(item.type().display()))},
            {"modified", dayJson(item.modifiedDay())},
            {"created", dayJson(item.createdDay())},
            {"version", item.version() ? Json(formatVersion(item.version())) : Json(nullptr)},
            {"marked", bool(item.flags() & vf::kFlagMarked)},
            {"masked", isMaskedState(item.state())}};
}

void printItemRows(const ItemResultList& results, const VolumeLookup& volumes) {
    for (size_t i = 0; i < results.rowCount(); ++i) {
        std::string line;
        for (int c = kColumnName; c <= kColumnVolume; ++c) {
            if (c) line += '\t';
            // Control characters are escaped so a name cannot break the one-row-per-line,
            // tab-separated output.
            line += escapeControls(fromStoredText(columnText(results.row(i), c, volumes)));
        }
        std::cout << line << "\n";
    }
}

int refuseLoad(const std::string& file, SavedSearchStatus status, const std::string& error) {
    // Tells a damaged saved search apart from one that could not be read at all.
    std::cerr << "orvanex-cli: " << escapeControls(file)
              << (status == SavedSearchStatus::Damaged ? ": damaged saved search: "
                                                       : ": cannot read: ")
              << error << "\n";
    return kExitBadFile;
}

int cannotWrite(const std::string& file, const std::string& why) {
    std::cerr << "orvanex-cli: cannot write " << escapeControls(file) << ": " << why << "\n";
    return kExitBadFile;
}

}  // namespace orvanex::cli
