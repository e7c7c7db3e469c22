// What the catalog editor does to categories and shows of them, without a window: the
// names of new categories, renames, the move of a category with all it holds, the rows of
// the list of a category, their orders and the texts of the information bar. The window
// and orvanex-cli both go through here, so a category moves the same way from either.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanex {

class Catalog;
class ThumbnailStores;
class UserPrompt;

inline constexpr std::string_view kNewCategoryName = "Nouvelle catégorie";

// The n-th name a new category tries: "Nouvelle catégorie", then the name followed by a
// space and one character counting up from "1" ("... 1", "... 9", "... ;", "... =", "... @",
// "... A"...), passing over the characters no category name may hold; none after "~".
std::optional<std::string> newCategoryCandidate(int attempt);

// True when a category may take the name (UTF-8): not empty, not "." or "..", and none of
// \ / : * ? " < > |, which the catalog's other home refuses in folder names and which a
// catalog must not hold to be read there.
bool validCategoryName(std::string_view name);

// Creates the folder of a new category under `parent` (the root or a category) with the
// first free name, and registers it with the catalog. A name held by another entry of the
// folder, in any case, is passed over. Empty when no name could be made (the reason in
// `error`).
std::filesystem::path createNewCategory(Catalog& catalog, const std::filesystem::path& parent,
                                        std::string* error = nullptr);

// Renames a category (the root never) to `name` (UTF-8). A name that is not valid, or that
// another entry of the folder holds in any case, fails with the catalog's own message
// ("Renommer une catégorie"), as a rename the file system refuses does. The new path, or
// empty.
std::filesystem::path renameCategoryTo(Catalog& catalog, UserPrompt& prompt,
                                       const std::filesystem::path& category,
                                       std::string_view name);

enum class CategoryMove {
    Moved,         // everything went; the old folder is gone
    MovedKeptOld,  // everything of the catalog went; other files kept the old folder
    Unchanged,     // the target already holds it
    Refused,       // the target is the category or lies inside it
    CannotCreate,  // no folder of its name could be made under the target
    Stopped,       // a volume or a sub-category could not move: both categories stay
};

struct CategoryMoveResult {
    CategoryMove outcome = CategoryMove::Unchanged;
    std::filesystem::path moved;  // the new path of the category (Moved, MovedKeptOld, Stopped)
};

// Moves a category under `target` as the editor always did: a folder of the same name is
// made there, the volumes move into it one by one (the catalog tells the windows), then
// each sub-category the same way; the old folder then goes, only when nothing is left in
// it (never with what it holds), and the catalog forgets it.
CategoryMoveResult moveCategory(Catalog& catalog, const std::filesystem::path& category,
                                const std::filesystem::path& target);

// What the user is told of a move that did not go through (UTF-8; empty for Moved and
// Unchanged), with its title "Déplacement d'une catégorie".
std::string categoryMoveMessage(const CategoryMoveResult& result,
                                const std::filesystem::path& category,
                                const std::filesystem::path& target);

// ---- The list of a category ----

struct CategoryRow {
    enum class Kind { Category, Volume };
    Kind kind = Kind::Category;
    std::filesystem::path category;  // a category row: its folder
    int32_t volume = 0;              // a volume row: its identifier
    std::string name;                // UTF-8, as the column shows it
    std::string label;
    uint64_t usedBytes = 0, freeBytes = 0;
    std::string used, free;  // "12 345 K", "1 024 M"; empty for a category
    uint32_t files = 0, pictures = 0;
    bool marked = false;
};

// "123 K" up to 0x9FFFFF bytes, "10 M" above.
std::string listSizeText(uint64_t bytes);

// The sub-categories of `category` (the catalog root or a category), then its volumes, in
// name order. `stores`, when given, gives the picture counts.
std::vector<CategoryRow> categoryRows(const Catalog& catalog, const std::filesystem::path& category,
                                      const ThumbnailStores* stores);

enum class CategoryColumn { Name = 0, Label, Used, Free, Files, Pictures };
// Sub-categories before volumes whatever the order; names without regard to case, sizes
// and counts as numbers; `descending` reverses each group.
void sortCategoryRows(std::vector<CategoryRow>& rows, CategoryColumn column, bool descending);

// ---- The information bar ----

struct CatalogInfoTexts {
    std::string name, volume, size, count;  // UTF-8
};
// A category (or the root): its name and "%d volume(s) - %d sous-catégorie(s)".
CatalogInfoTexts categoryInfoTexts(const Catalog& catalog, const std::filesystem::path& category);
// A volume: its name, the size as the browser shows it, its files and its pictures.
CatalogInfoTexts volumeInfoTexts(const Catalog& catalog, int32_t volume,
                                 const ThumbnailStores* stores);

}  // namespace orvanex
