/*
 * Carries out the catalog editor's category work with no window: picking free names for new
 * categories, checking and applying renames, moving a category with all it holds, and building the
 * rows and information-bar texts of a category's list. Names are compared folded, through the
 * stored text upper-cased, so they are unique without regard to case. A move is the recursive
 * moveTree: it makes the new folder, moves the volumes, then each sub-category, and removes the
 * old folder last. Creation and moves hold an OwnerChange over the catalog for their whole run, so
 * other writers wait until the folders and the catalog agree again.
 */
#include "catalog_editor/category_edits.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

#include "catalog/catalog.h"
#include "catalog/encoding.h"
#include "catalog/formatting.h"
#include "catalog/text_codec.h"
#include "catalog/volume_format.h"
#include "pictures/thumbnail_store.h"

namespace fs = std::filesystem;

namespace orvanex {

namespace {

// Both the generated candidates and validCategoryName skip these characters, so a generated name
// always passes validation.
constexpr std::string_view kRefusedCharacters = "\\/:*?\"<>|";

// Names of one folder compared as the catalog compares category names: without regard to
// case.
std::string foldedName(std::string_view utf8) {
    // Converted to stored text first, so "Photos" and "PHOTOS" fold to the same key.
    return upperStoredText(toStoredText(utf8));
}

// The names a folder holds already, folded: a new or renamed category must not take one
// of them in another case either, or the catalog could not be read where case is not told.
std::set<std::string> takenNames(const fs::path& folder) {
    std::set<std::string> names;
    // With the error_code, an unreadable or missing folder gives an empty set instead of throwing,
    // and every name looks free.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.insert(foldedName(e.path().filename().string()));
    return names;
}

bool makeFolder(const fs::path& path) {
    // Fails when the path already exists; createNewCategory relies on errno being EEXIST in that
    // case.
    return ::mkdir(path.c_str(), 0777) == 0;
}

struct TreeMove {
    CategoryMove outcome = CategoryMove::Moved;
    fs::path moved;
};

// One category and everything below it, the way the editor always moved them: its folder
// made anew, its volumes, then each sub-category, then the old folder when it is empty.
TreeMove moveTree(Catalog& catalog, const fs::path& from, const fs::path& target, bool top) {
    TreeMove r;
    const fs::path to = target / from.filename();
    // A name clash in any case counts as a failure too. Only the top call reports CannotCreate;
    // deeper down the parent has already half moved, so it is Stopped.
    if (takenNames(target).count(foldedName(from.filename().string())) || !makeFolder(to)) {
        r.outcome = top ? CategoryMove::CannotCreate : CategoryMove::Stopped;
        return r;
    }
    // Set before any volume moves, so a Stopped result can still say where the moved part went.
    r.moved = to;
    catalog.addCategory(to);
    if (!catalog.moveAllVolumes(from, to)) {
        r.outcome = CategoryMove::Stopped;
        return r;
    }
    std::vector<fs::path> subs;
    // Collected before recursing, because the recursion adds and deletes categories in the list
    // being read.
    for (const fs::path& c : catalog.categories())
        if (c.parent_path() == from) subs.push_back(c);
    bool keptOld = false;
    for (const fs::path& sub : subs) {
        const TreeMove below = moveTree(catalog, sub, to, false);
        if (below.outcome == CategoryMove::Stopped) {
            r.outcome = CategoryMove::Stopped;
            return r;
        }
        // One sub-category that kept its old folder makes the whole move MovedKeptOld.
        keptOld = keptOld || below.outcome == CategoryMove::MovedKeptOld;
    }
    // Never removed with what it holds: a file the catalog does not know (notes, a damaged
    // volume file) keeps the folder, and the category with it.
    if (::rmdir(from.c_str()) != 0) {
        r.outcome = CategoryMove::MovedKeptOld;
        return r;
    }
    // The folder is gone already: the catalog only forgets it (and tells the windows).
    catalog.deleteCategory(from, false, false);
    r.outcome = keptOld ? CategoryMove::MovedKeptOld : CategoryMove::Moved;
    return r;
}

std::string shownVolumeName(const VolumeRecord& r, bool label) {
    std::string stored = label ? r.label().str() : r.name().str();
    // A volume with no name is shown by its label. Foreign-origin text goes through
    // macRomanForDisplay before the case and UTF-8 conversion.
    if (!label && stored.empty()) stored = r.label().str();
    if (r.origin() == vf::kOriginForeign) stored = macRomanForDisplay(stored);
    return fromStoredText(displayCase(stored));
}

int compareNames(const std::string& a, const std::string& b) {
    // Compares in stored text, the same order the catalog uses for names.
    return ComparePString(toStoredText(a), toStoredText(b));
}

}  // namespace

std::optional<std::string> newCategoryCandidate(int attempt) {
    if (attempt <= 0) return std::string(kNewCategoryName);
    // Counts allowed characters from '1'. Attempt 9 gives '9', and ':' is skipped, so attempt 10
    // gives ';'. Of the 78 characters up to '~', 6 are refused, so attempt 73 and later give
    // nullopt.
    int left = attempt;
    for (char c = '1'; c <= '~'; ++c) {
        if (kRefusedCharacters.find(c) != std::string_view::npos) continue;
        if (--left == 0) return std::string(kNewCategoryName) + " " + c;
    }
    return std::nullopt;
}

bool validCategoryName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (kRefusedCharacters.find(c) != std::string_view::npos || (unsigned char)(c) < 0x20)
            return false;
    return true;
}

fs::path createNewCategory(Catalog& catalog, const fs::path& parent, std::string* error) {
    OwnerChange change(catalog);
    // Read once. A folder that appears afterwards is caught by mkdir failing with EEXIST, which
    // moves on to the next candidate.
    const std::set<std::string> taken = takenNames(parent);
    for (int attempt = 0;; ++attempt) {
        const std::optional<std::string> name = newCategoryCandidate(attempt);
        if (!name) {
            if (error) *error = "every name of a new category is taken";
            return {};
        }
        if (taken.count(foldedName(*name))) continue;
        const fs::path path = parent / *name;
        if (makeFolder(path)) {
            catalog.addCategory(path);
            return path;
        }
        // Made meanwhile by another program: the next name. Anything else is final.
        if (errno != EEXIST) {
            if (error) *error = std::strerror(errno);
            return {};
        }
    }
}

fs::path renameCategoryTo(Catalog& catalog, UserPrompt& prompt, const fs::path& category,
                          std::string_view name) {
    // The root and unknown paths fail silently, with no prompt.
    if (category == catalog.root() || !catalog.categoryPosition(category)) return {};
    const std::string current = category.filename().string();
    // An identical name is a success that changes nothing.
    if (name == current) return category;
    const fs::path to = category.parent_path() / std::string(name);
    bool clash = !validCategoryName(name);
    // Its own name in another case is no clash: that is the rename asked for.
    if (!clash && foldedName(name) != foldedName(current))
        clash = takenNames(category.parent_path()).count(foldedName(name)) != 0;
    if (clash) {
        prompt.error("Renommer une catégorie",
                     "Impossible de renommer la catégorie.\nCauses possibles :\n- ce nom existe "
                     "déjà à ce niveau,\n- ce nom peut être trop long.");
        return {};
    }
    // When the catalog's rename fails, the result is an empty path.
    return catalog.renameCategory(category, to) ? to : fs::path();
}

CategoryMoveResult moveCategory(Catalog& catalog, const fs::path& category,
                                const fs::path& target) {
    CategoryMoveResult result;
    // A target equal to the category or inside it would make the folder its own ancestor.
    if (category == catalog.root() || !catalog.categoryPosition(category) ||
        isInsideOrSame(target, category)) {
        result.outcome = CategoryMove::Refused;
        return result;
    }
    // Already directly under the target: the default outcome, Unchanged.
    if (target == category.parent_path()) return result;  // Unchanged
    // The target must be the root or a category the catalog knows.
    if (target != catalog.root() && !catalog.categoryPosition(target)) {
        result.outcome = CategoryMove::CannotCreate;
        return result;
    }
    // Held across the whole recursive move, not per volume.
    OwnerChange change(catalog);
    const TreeMove moved = moveTree(catalog, category, target, true);
    result.outcome = moved.outcome;
    result.moved = moved.moved;
    return result;
}

std::string categoryMoveMessage(const CategoryMoveResult& result, const fs::path& category,
                                const fs::path& target) {
    const std::string name = category.filename().string();
    switch (result.outcome) {
        case CategoryMove::Moved:
        // Nothing is reported when the move went through or had nothing to do.
        case CategoryMove::Unchanged: return {};
        case CategoryMove::Refused:
            return "Impossible de déplacer la catégorie " + name +
                   " :\n- la catégorie cible est identique à la catégorie source,\n- ou la "
                   "catégorie cible est une sous-catégorie de la source.";
        case CategoryMove::CannotCreate:
            return "Impossible de déplacer la catégorie\nCauses possibles :\n-une catégorie "
                   "portant le même nom existe déjà à ce niveau,\n- le nom de la catégorie peut "
                   "être trop long";
        case CategoryMove::MovedKeptOld:
            return "La catégorie " + name + " a été déplacée dans " + target.filename().string() +
                   ", mais son ancien dossier contient d'autres fichiers : il a été conservé.";
        case CategoryMove::Stopped:
            // Names both locations, since after a Stopped move the content is split between them.
            return "Le déplacement de la catégorie " + name +
                   " s'est arrêté en cours de route.\nUne partie de son contenu se trouve dans " +
                   result.moved.string() + ",\nle reste est resté dans " + category.string() + ".";
    }
    return {};
}

// ---- The list ----------------------------------------------------------------------------

std::string listSizeText(uint64_t bytes) {
    // Both forms truncate. 10485759 bytes (0x9FFFFF) shows as "10239 K"; one byte more shows as
    // "10 M".
    return bytes > 0x9FFFFF ? FormatSize64(bytes >> 20, kGroupDigits) + " M"
                            : FormatSize64(bytes >> 10, kGroupDigits) + " K";
}

std::vector<CategoryRow> categoryRows(const Catalog& catalog, const fs::path& category,
                                      const ThumbnailStores* stores) {
    std::vector<CategoryRow> rows;
    // Only direct children: the parent path must equal the category exactly.
    for (const fs::path& c : catalog.categories()) {
        if (c.parent_path() != category) continue;
        CategoryRow row;
        row.kind = CategoryRow::Kind::Category;
        row.category = c;
        row.name = c.filename().string();
        rows.push_back(std::move(row));
    }
    // Descriptors are numbered from 1 to volumeCount inclusive.
    for (int32_t i = 1; i <= catalog.volumeCount(); ++i) {
        const VolumeDescriptor& d = catalog.descriptor(i);
        if (d.category != category) continue;
        CategoryRow row;
        row.kind = CategoryRow::Kind::Volume;
        row.category = d.category;
        row.volume = d.id();
        row.name = shownVolumeName(d.record, false);
        row.label = shownVolumeName(d.record, true);
        const uint64_t capacity = d.record.capacity();
        row.freeBytes = d.record.freeSpace();
        // Clamped to 0 when the stored free space exceeds the capacity.
        row.usedBytes = capacity > row.freeBytes ? capacity - row.freeBytes : 0;
        row.used = listSizeText(row.usedBytes);
        row.free = listSizeText(row.freeBytes);
        row.files = d.record.fileCount();
        StoreEntry entry;
        // Without a store, or with no entry for the volume, the picture count stays 0.
        if (stores && stores->findStore(d.id(), &entry)) row.pictures = entry.pictures;
        row.marked = d.record.flags() & vf::kFlagMarked;
        rows.push_back(std::move(row));
    }
    // New rows start in ascending name order.
    sortCategoryRows(rows, CategoryColumn::Name, false);
    return rows;
}

void sortCategoryRows(std::vector<CategoryRow>& rows, CategoryColumn column, bool descending) {
    auto key = [column](const CategoryRow& a, const CategoryRow& b) -> int {
        auto num = [](uint64_t x, uint64_t y) { return x < y ? -1 : x > y ? 1 : 0; };
        // A category has nothing but its name to be sorted by.
        if (a.kind == CategoryRow::Kind::Category) return compareNames(a.name, b.name);
        switch (column) {
            case CategoryColumn::Name: return compareNames(a.name, b.name);
            case CategoryColumn::Label: return compareNames(a.label, b.label);
            case CategoryColumn::Used: return num(a.usedBytes, b.usedBytes);
            case CategoryColumn::Free: return num(a.freeBytes, b.freeBytes);
            case CategoryColumn::Files: return num(a.files, b.files);
            case CategoryColumn::Pictures: return num(a.pictures, b.pictures);
        }
        return 0;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const CategoryRow& a, const CategoryRow& b) {
        // Categories come before volumes even when descending, because the kind test comes before
        // the direction is applied.
        if (a.kind != b.kind) return a.kind == CategoryRow::Kind::Category;
        int order = key(a, b);
        // Equal by the column: by name, then as the catalog lists them.
        if (order == 0 && a.kind == CategoryRow::Kind::Volume) order = compareNames(a.name, b.name);
        return descending ? order > 0 : order < 0;
    });
}

// ---- The information bar -----------------------------------------------------------------

CatalogInfoTexts categoryInfoTexts(const Catalog& catalog, const fs::path& category) {
    CatalogInfoTexts t;
    t.name = category.filename().string();
    const auto [subs, volumes] = catalog.countInside(category);
    t.count =
        std::to_string(volumes) + " volume(s) - " + std::to_string(subs) + " sous-catégorie(s)";
    return t;
}

CatalogInfoTexts volumeInfoTexts(const Catalog& catalog, int32_t volume,
                                 const ThumbnailStores* stores) {
    CatalogInfoTexts t;
    const int32_t pos = catalog.findVolume(volume);
    // findVolume gives 0 for an unknown volume; the texts are then all empty.
    if (!pos) return t;
    const VolumeRecord& r = catalog.descriptor(pos).record;
    t.name = shownVolumeName(r, false);
    t.volume = t.name;
    const int drive = r.driveNumber();
    // Drive numbers 1 to 26 become letters, so 3 shows as "(C:)". Any other number adds nothing.
    if (drive >= 1 && drive <= 26) t.volume += std::string(" - (") + char('A' + drive - 1) + ":)";
    const uint64_t capacity = r.capacity();
    // The exact byte count, grouped, followed by the short K/M form of the list.
    t.size = FormatSize64(capacity, kGroupDigits) + " (" + listSizeText(capacity) + ")";
    StoreEntry entry;
    const uint32_t pictures = stores && stores->findStore(volume, &entry) ? entry.pictures : 0;
    t.count = FormatCount(r.fileCount(), "fichier", "fichiers") + " - " +
              FormatCount(pictures, "image", "images");
    return t;
}

}  // namespace orvanex
