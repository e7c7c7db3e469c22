// What the search commands share: the list options (order, filter, text export), the JSON
// of found items and criteria, and the found items as terminal lines.
#pragma once

#include <CLI/CLI.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "search/file_search_criteria.h"
#include "search/found_item.h"
#include "search/saved_file_parts.h"

namespace orvanex::cli {

using Json = nlohmann::ordered_json;

// The name modes by their command-line words.
extern const std::map<std::string, uint8_t> kNameModes;

// --sort, --descending, --filter, --export, --encoding.
struct ListOptions {
    std::string sort = "name", filter, exportFile, encoding = "windows-1252";
    bool descending = false;
    bool utf8() const { return encoding == "utf-8"; }
};
// `sorts`: the words --sort takes, "found" (the order found) first.
void addListOptions(CLI::App* cmd, ListOptions& o, const std::vector<std::string>& sorts);
// The item lists' --sort words: found, name, size, type, modified, volume.
const std::vector<std::string>& itemSortWords();
// Orders and filters an item list as the options say.
void applyListOptions(ItemResultList& results, const ListOptions& o, const VolumeLookup& volumes);

VolumeLookup catalogLookup(Catalog& catalog);

Json dayJson(uint16_t days);
Json criteriaJson(const FileSearchCriteria& c);

// "/a/b/name" from level 1, read through one reader per volume; none when the item is no
// longer where the result says.
class ItemPaths {
  public:
    explicit ItemPaths(Catalog& catalog) : catalog_(catalog) {}
    std::optional<std::string> of(const FoundItem& item);

  private:
    Catalog& catalog_;
    std::map<uint32_t, std::unique_ptr<VolumeReader>> readers_;
};
Json itemJson(const FoundItem& item, const VolumeLookup& volumes, ItemPaths& paths);
// The rows shown, one tab-separated line of the five columns each.
// Says on stderr why a saved search was not taken; the exit code for it.
int refuseLoad(const std::string& file, SavedSearchStatus status, const std::string& error);
// Says on stderr why a file could not be written; the exit code for it.
int cannotWrite(const std::string& file, const std::string& why);

void printItemRows(const ItemResultList& results, const VolumeLookup& volumes);

}  // namespace orvanex::cli
