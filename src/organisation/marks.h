// Marks: a tree of user-defined tags, and the links that put them on volumes and items.
//
//   marks file := "ORV4" "MarK" markList linkList    (both RecordLists, mode 0, indexed)
//   mark       := id:LE32 parent:LE32 name:PString   (9 + n bytes before padding)
//   link       := volume:LE32 itemKey:LE32 mark:LE32  (item key -1: the volume itself)
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalog/encoding.h"
#include "catalog/io.h"
#include "catalog/record_list.h"

namespace orvanex {

// Messages posted to the picture windows and the marks editor; the values are those the
// windows have always received: never renumber them.
enum MarkMessage : uint32_t {
    kMarkAdded = 0x418,
    kMarkDeleted = 0x419,
    kMarkRenamed = 0x41A,
    kMarkMoved = 0x41B,
    kFavouriteMarkSet = 0x41C,
    kFavouriteMarkCleared = 0x41D,
    kApplyFavouriteMark = 0x41E,
};

class MarkListener {
  public:
    virtual ~MarkListener() = default;
    virtual void markMessage(MarkMessage message, int32_t wParam, int32_t lParam) = 0;
};

struct MarkRecord {
    int32_t id = 0;
    int32_t parent = 0;
    PString name;
};

struct MarkLink {
    int32_t volume = 0;
    int32_t itemKey = 0;
    int32_t mark = 0;
    bool operator==(const MarkLink&) const = default;
};

inline constexpr std::string_view kNewMarkName = "Nouvelle catégorie";

class MarkStore {
  public:
    explicit MarkStore(MarkListener* listener = nullptr);

    // A missing file leaves an empty store and succeeds; a file of another kind or a
    // damaged one (anything after the lists, marks that are not a tree) leaves an empty
    // store and fails.
    bool load(const std::filesystem::path& file);
    bool load(ByteSource& source);
    bool save(const std::filesystem::path& file);
    // True once anything changed since the last load or save.
    bool changed() const { return changed_; }

    // ---- Marks (positions are 1-based in creation order; 0 means none) ----
    MarkRecord create(std::string_view name, int32_t parent);
    // Deletes the mark, its subtree and their links; clears their favourite slots.
    void remove(int32_t index, std::array<int32_t, 10>* favourites = nullptr);
    int32_t count() const { return marks_.count(); }
    std::optional<MarkRecord> record(int32_t index) const;
    int32_t indexOf(int32_t id) const;
    int32_t parentOf(int32_t id) const;
    int depth(int32_t id) const;
    std::string fullPath(int32_t id) const;
    int32_t indexOf(std::string_view name, int32_t parent) const;
    int32_t idOfName(std::string_view name) const;
    bool isAncestorOrSelf(int32_t ancestor, int32_t id) const;
    bool replace(int32_t index, const MarkRecord& record);
    bool setParent(int32_t index, int32_t parent);
    // The default name for a new child of `parent`: "Nouvelle catégorie", then with " 1",
    // " 2" ... while a sibling has the candidate name.
    std::string newChildName(int32_t parent) const;
    std::vector<int32_t> children(int32_t parent) const;

    // ---- Links, kept sorted by (mark, volume, item key) ----
    void addLink(int32_t volume, int32_t itemKey, int32_t mark);
    // The same for many links at once (those of a mark 0, or already there, are left out),
    // the list ordered once.
    void addLinks(std::vector<MarkLink> links);
    void removeLink(int32_t volume, int32_t itemKey, int32_t mark);
    void removeVolume(int32_t volume);
    void rekey(int32_t volume, int32_t itemKey, int32_t newVolume, int32_t newItemKey);
    bool hasLink(int32_t volume, int32_t itemKey, int32_t mark) const;
    bool hasAnyMark(int32_t volume, int32_t itemKey) const;
    // The names of the item's marks in mark-list order, joined by " - ".
    std::string marksText(int32_t volume, int32_t itemKey) const;
    // Links of the mark and its descendants; every link for a mark of 0 or less.
    int32_t countUnder(int32_t mark) const;
    std::vector<MarkLink> links() const;
    // Tells the listener of a change made through replace or setParent (a rename, a move).
    void announce(MarkMessage m, int32_t wParam, int32_t lParam) const { post(m, wParam, lParam); }

  private:
    class LinkList : public RecordList {
      public:
        int compare(int32_t i, int32_t j) override;
        MarkLink at(int32_t i) const;
    };
    int32_t findLink(const MarkLink& link) const;
    void post(MarkMessage m, int32_t w, int32_t l) const {
        if (listener_) listener_->markMessage(m, w, l);
    }

    MarkListener* listener_;
    RecordList marks_{RecordList::kLengthWord32};
    LinkList links_;
    bool changed_ = false;
};

// The ten favourite slots (Ctrl+0 .. Ctrl+9), held in the settings.
class FavouriteSlots {
  public:
    FavouriteSlots(std::array<int32_t, 10>& slotArray, MarkListener* listener = nullptr)
        : slots_(slotArray), listener_(listener) {}
    // n + 1 for the mark in slot n, else 0.
    int slotOf(int32_t mark) const;
    // Ctrl+digit in the marks editor: puts the mark in the slot, takes it out of another,
    // or (pressed again) removes the shortcut.
    void toggle(int digit, int32_t mark);
    int32_t at(int digit) const { return digit >= 0 && digit < 10 ? slots_[size_t(digit)] : 0; }

  private:
    void clear(int digit);
    std::array<int32_t, 10>& slots_;
    MarkListener* listener_;
};

// Applies the mark of a slot to a selection: removed where present, added elsewhere.
// Returns, for each pair, whether it still carries any mark (for its has-marks flag).
std::vector<bool> applyFavourite(MarkStore& store, const FavouriteSlots& slots, int digit,
                                 const std::vector<std::pair<int32_t, int32_t>>& selection);

// Names of marks, groups and categories compare without regard to case.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);

}  // namespace orvanex
