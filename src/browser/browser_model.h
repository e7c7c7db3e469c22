// The browser's model: the catalog as a row of levels, the volumes of a category in the
// first, the contents of the element selected in each level in the next, down to 63
// levels; with their sort orders, the window of visible columns and the navigation.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "browser/level_sort.h"
#include "catalog/catalog.h"
#include "catalog/settings.h"
#include "catalog/window_message.h"

namespace orvanex {

inline constexpr int kLevelCount = 63;

struct LevelList {
    std::vector<LevelElement> elements;
    int32_t current = 0;  // 1-based, 0 = none
    int16_t sortType = 0;
};

// A volume's record as the first level shows it: decoded as an item, with item key -1.
ItemInfo volumeItemInfo(const VolumeDescriptor& d);

class BrowserModel {
  public:
    BrowserModel(Catalog& catalog, const Settings& settings);

    // ---- Levels ----
    // Empty: every volume; the catalog root: volumes without category; else a category and
    // everything inside it.
    void setCategoryFilter(const std::filesystem::path& filter);
    const std::filesystem::path& categoryFilter() const { return filter_; }
    void rebuildLevel0();
    const LevelList& level(int n) const { return levels_[size_t(n)]; }
    // The element at a 1-based position of a level, decoded from its record when asked (a
    // level holds only keys); an empty ItemInfo when there is none. Level 0 gives the
    // volume's record with item key -1.
    ItemInfo info(int level, int32_t position) const;
    // The highest level with a current element (0 when none has one).
    int deepestLevel() const;
    // The element becomes its level's current one and fills the next level; in the last
    // visible pane, a folder or volume moves the columns one level to the right.
    bool select(int level, int32_t position);
    // Shows the item (or the volume for item key -1) from the volumes of level 0 down.
    bool navigate(int32_t volumeId, int32_t itemKey);
    // Told when a level of more than 100 elements starts to be read (true) and once it is
    // sorted (false): the window shows that it is busy meanwhile.
    std::function<void(bool)> longWork;
    // Sorts every level again, each keeping its current element.
    void sortAll(int16_t sortType);
    int16_t sortType() const { return sortType_; }
    const VolumeReader* openVolume() const { return reader_.get(); }
    // The volume chosen in level 0 could not be read: why (its levels stay empty rather
    // than show part of it). Null when it was read, or holds no items at all.
    const VolumeReadResult* openVolumeFault() const {
        return openFault_.fault != VolumeFault::None ? &openFault_ : nullptr;
    }

    // The catalog's notifications and the requests of other windows, as the view answers
    // them: level 0 follows added, removed, moved and renamed volumes; changed items are
    // read again.
    void receive(const AppMessage& message);

    // ---- Visible columns ----
    void setClientWidth(int width);
    int columns() const { return columns_; }
    int firstVisible() const { return first_; }
    void setFirstVisible(int f);
    enum class LevelCommand { Main, Previous, Next, Last };  // 32778 to 32781
    bool enabled(LevelCommand c) const;
    void run(LevelCommand c);

    // Where the user is: the open volume, the current element of each level below it (key
    // and name) and the first visible level; found again after the catalog was read again.
    struct Place {
        int32_t volumeId = 0;
        std::vector<std::pair<int32_t, std::string>> items;
        int firstVisible = 0;
    };
    Place place() const;
    // Selects the place again as far down as it still exists (a masked item now hidden, or
    // one gone, gives way to its parent).
    void restore(const Place& place);

    // After the preferences changed: columns laid out again, the volume file read again
    // and the current element selected again (a masked item now hidden gives way to its
    // parent).
    void reloadAfterPreferences(int clientWidth);

    // ---- Texts ----
    // The first pane's path back when it shows level f > 0: "Volumes", then the name of the
    // current element of each level above f; entry k makes level k the first visible one.
    std::vector<std::string> pathBack() const;
    std::string countText(int level) const;  // "1 élément", "12 éléments", "" when empty
    // "D:\folder\file" of the current selection, stopping after an archive.
    std::string selectionPath() const;

  private:
    void buildLevel(int n);
    void sortLevel(int n);
    void clearFrom(int n);
    bool passesFilter(const VolumeDescriptor& d) const;
    void removeVolume(int32_t id);
    void addVolume(int32_t id);
    void refreshItem(int32_t volumeId, int32_t itemKey);
    void openVolumeFile(int32_t volumeId);
    void closeVolumeFile();
    SortFields volumeSortFields(int32_t volumeId) const;

    // What level 0 shows of each of its volumes: a catalog has thousands of them, not
    // millions, so their records are kept decoded.
    struct VolumeEntry {
        ItemInfo info;
        int32_t position = 0;  // in the catalog when added: the order of entry
    };

    Catalog& catalog_;
    const Settings& settings_;
    std::filesystem::path filter_;
    std::array<LevelList, kLevelCount> levels_;
    std::unordered_map<int32_t, VolumeEntry> volumes_;
    int16_t sortType_;
    int columns_ = 3;
    int first_ = 0;
    int32_t openVolumeId_ = 0;
    std::unique_ptr<VolumeReader> reader_;
    VolumeReadResult openFault_;
};

}  // namespace orvanex
