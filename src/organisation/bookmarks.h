// Bookmarks ("signets") of volumes and items, sorted into nested groups, shared by every
// catalog the user opens.
//
//   bookmarks file := "ORV4" "Pers" groups bookmarks   (LeRecordLists with their index)
//   group          := id:LE32 parent:LE32 name:PString, zero-padded to 264 bytes
//   bookmark       := length:LE16 kind:u8 level:u8 volume:LE32 itemKey:LE32 type:LE32
//                     creator:LE32 group:LE32 name:PString   (length = n + 25, made even)
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalog/encoding.h"
#include "catalog/io.h"
#include "catalog/record_list.h"
#include "catalog/user_prompt.h"
#include "catalog/volume_reader.h"

namespace orvanex {

struct BookmarkGroup {
    int32_t id = 0;
    int32_t parent = 0;
    PString name;
};

struct Bookmark {
    uint8_t kind = 0;
    uint8_t level = 0;
    int32_t volume = 0;
    int32_t itemKey = -1;
    uint32_t typeCode = 0;
    uint32_t creator = 0;
    int32_t group = 0;
    PString name;
};

inline constexpr int32_t kGroupRecordSize = 264;

class BookmarkStore {
  public:
    enum class MoveResult { Moved, IntoItself, NameTaken };

    // A missing file gives an empty store; a foreign or damaged one an empty store and false.
    bool load(const std::filesystem::path& file);
    bool load(ByteSource& source);
    bool save(const std::filesystem::path& file);
    bool changed() const { return changed_; }

    // Bookmarks the item (an item or a volume record as ItemInfo decodes it). When one of
    // the same volume and key exists, asks first; false when nothing was added.
    bool add(const ItemInfo& item, int32_t group, UserPrompt& prompt);
    int32_t bookmarkCount() const { return bookmarks_.count(); }
    std::optional<Bookmark> bookmark(int32_t index) const;
    bool removeBookmark(int32_t index);
    bool setBookmarkGroup(int32_t index, int32_t group);

    // Groups: 0 when a sibling already has the name.
    int32_t createGroup(std::string_view name);
    bool renameGroup(int32_t id, std::string_view name);
    MoveResult moveGroup(int32_t id, int32_t newParent);
    // The group, its sub-groups and every bookmark in any of them.
    void removeGroup(int32_t id);
    int32_t groupCount() const { return groups_.count(); }
    std::optional<BookmarkGroup> group(int32_t index) const;
    int32_t groupIndex(int32_t id) const;
    std::string groupPath(int32_t id) const;  // "\Travail\Photos"
    int groupDepth(int32_t id) const;
    int32_t groupParent(int32_t id) const;
    bool groupInside(int32_t g, int32_t h) const;  // g is h or lies inside it

    static std::vector<uint8_t> encode(const Bookmark& b);

  private:
    bool nameTaken(std::string_view name, int32_t parent, int32_t except) const;
    bool storeGroup(int32_t index, const BookmarkGroup& g);

    LeRecordList groups_;
    LeRecordList bookmarks_;
    bool changed_ = false;
};

}  // namespace orvanex
