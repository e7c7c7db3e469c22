// The applications list: one record per distinct program found on the catalogued volumes,
// with its version, shared by every catalog.
//
//   applications file := "ORV4" "APPL" LeRecordList (with its index) of 804-byte records
//   record := length:LE16(804) catalogVersion:LE16 versionHigh:LE32 versionLow:LE32
//             volume:LE32 itemKey:LE32 watched:u8 path[261] description[261] company[261]
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalog/io.h"
#include "catalog/record_list.h"

namespace orvanex {

inline constexpr int32_t kApplicationRecordSize = 804;

struct ApplicationRecord {
    uint16_t catalogVersion = 0;
    uint32_t versionHigh = 0, versionLow = 0;
    int32_t volume = 0;
    int32_t itemKey = 0;
    bool watched = false;
    std::string path;         // "L:\folder\file.exe", stored text
    std::string description;  // the file name unless the program gave a description
    std::string company;

    std::vector<uint8_t> encode() const;
    static std::optional<ApplicationRecord> decode(const uint8_t* p, int32_t length);
};

class ApplicationList {
  public:
    bool load(const std::filesystem::path& file);
    bool load(ByteSource& source);
    bool save(const std::filesystem::path& file);
    // True once anything changed since the last load or save.
    bool changed() const { return changed_; }

    int32_t count() const { return list_.count(); }
    std::optional<ApplicationRecord> get(int32_t position) const;
    bool add(const ApplicationRecord& r);
    bool replace(int32_t position, const ApplicationRecord& r);
    bool remove(int32_t position);
    void clear() {
        changed_ = changed_ || list_.count() > 0;
        list_.clear();
    }
    bool setWatched(int32_t position, bool watched);
    bool isWatched(int32_t position) const;
    // The record of the same application: description and company equal without
    // regard to case. 0 when none.
    int32_t find(std::string_view description, std::string_view company) const;

    // Positions whose version rose during the current update while they were watched.
    const std::vector<int32_t>& newVersions() const { return newVersions_; }
    void clearNewVersions() { newVersions_.clear(); }

    // Merges the programs a scan found: new ones are added unwatched; a known one is
    // replaced by a newer version, keeping its watched flag (and then reported when
    // watched). Versions compare high words first, then low words.
    void mergeScan(const std::vector<ApplicationRecord>& found);

  private:
    LeRecordList list_;
    std::vector<int32_t> newVersions_;
    bool changed_ = false;
};

}  // namespace orvanex
