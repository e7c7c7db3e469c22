// FoundItem: one found file, folder, archive or application, independent of the reader
// that found it; ItemResultList: the found items with the order, filter and texts of the
// result list.
//
//   found item := length:u16(n+35) kind:u8 state:u8 type:4 creator:4 created:u16
//                 modified:u16 size:u32 volumeId:u32 itemKey:u32 zero:u8 flags:u8
//                 version:BE16 zero:u8 name:PString(n) zero:u8
// Little-endian except the version, kept as the record stores it. Type and creator are
// in reading order whatever the volume's origin; dates are days since 1970 (0: none).
// Written into ".ovf" files byte for byte: never move a field.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/volume_format.h"

namespace orvanex {

class FoundItem {
  public:
    static constexpr size_t kFixedSize = 35;  // every byte but the name's characters
    static constexpr size_t kMaxSize = 290;

    // From an item record as stored; none for a kind that makes no found item.
    static std::optional<FoundItem> fromRecord(const ItemRecord& record, uint32_t volumeId,
                                               int32_t itemKey, uint8_t origin);
    // From stored bytes whose length word says `bytes.size()`; none when they do not hold
    // one whole found item (length = name + 35).
    static std::optional<FoundItem> fromBytes(const uint8_t* p, size_t available);

    uint16_t length() const;
    const uint8_t* data() const { return bytes_.data(); }
    uint8_t kindByte() const { return bytes_[2]; }
    uint8_t kind() const { return bytes_[2] & 0x70; }
    uint8_t state() const { return bytes_[3]; }
    bool isFolder() const { return kind() == kKindFolder; }
    TypeCode type() const;
    uint16_t createdDay() const;
    uint16_t modifiedDay() const;
    uint32_t storedSize() const;
    uint8_t flags() const { return bytes_[29]; }
    bool sizeInKb() const { return flags() & vf::kFlagSizeInKb; }
    uint64_t sizeBytes() const { return decodeStoredSize(storedSize(), sizeInKb()); }
    uint32_t volumeId() const;
    int32_t itemKey() const;
    uint16_t version() const;
    std::string_view name() const;  // stored text (foreign names already mapped)

  private:
    std::array<uint8_t, kMaxSize> bytes_{};
};

// What the lists need to know of the item's volume: its record, when it is still in the
// catalog.
using VolumeLookup = std::function<const VolumeRecord*(uint32_t volumeId)>;

enum ResultColumn { kColumnName = 0, kColumnSize, kColumnType, kColumnModified, kColumnVolume };

// Column and text-line contents, as stored texts (Windows-1252 or marked UTF-8).
std::string columnText(const FoundItem& item, int column, const VolumeLookup& volumes);
// One export line, CR LF included.
std::string textLine(const FoundItem& item, const VolumeLookup& volumes);

class ItemResultList {
  public:
    static constexpr size_t kMaxItems = 2500;

    void append(const FoundItem& item);
    void clear();
    size_t size() const { return items_.size(); }  // every item, filtered out or not
    const std::vector<FoundItem>& items() const { return items_; }

    // ---- What is shown: the filtered items in the current order ----
    size_t rowCount() const { return rows_.size(); }
    const FoundItem& row(size_t i) const { return items_[rows_[i]]; }
    // Clicking a header: that column ascending, or the same column reversed.
    void clickColumn(int column, const VolumeLookup& volumes);
    void sortBy(int column, bool ascending, const VolumeLookup& volumes);
    // The order in which they were found (the command line's "found").
    void unsort();
    int sortColumn() const { return column_; }
    bool ascending() const { return ascending_; }
    // "affiner": keeps the names that contain the text (UTF-8, as typed), then sorts again.
    void setFilter(std::string_view text, const VolumeLookup& volumes);
    // "Tout afficher".
    void clearFilter(const VolumeLookup& volumes) { setFilter({}, volumes); }
    const std::string& filter() const { return filter_; }

  private:
    void rebuildRows();
    void sortRows(const VolumeLookup& volumes);

    std::vector<FoundItem> items_;
    std::vector<size_t> rows_;
    int column_ = kColumnName;  // -1: found order
    bool ascending_ = true;
    std::string filter_;
};

// The filter test: the name through FoldChar then lower-cased (ASCII), containing the
// filter lower-cased (ASCII letters only, accents as typed). Marked names compare their
// UTF-8 with ASCII letters folded.
bool nameContainsFilter(std::string_view storedName, std::string_view filterUtf8);
// The lists' order of texts: ASCII letters without regard to case, other bytes as they are.
int compareIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace orvanex
