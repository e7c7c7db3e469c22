// The entries of a ZIP archive, read from its central directory only: nothing is
// extracted, so an archive's size or compression ratio costs nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "catalog/io.h"

namespace orvanex {

struct ArchiveEntry {
    std::string name;  // stored text, components separated by "\", folders end with "\"
    uint64_t size = 0;
    int64_t modified = 0;  // seconds since 1970, from the entry's local date and time

    bool operator==(const ArchiveEntry&) const = default;
};

// At most this many entries of one archive are listed: the central directory can announce
// any number, and every entry costs memory and a record.
inline constexpr size_t kMaxArchiveEntries = 1000000;

// The central directory is read through one window of this many bytes, refilled as the
// listing moves on: the memory a listing takes whatever the directory announces.
inline constexpr size_t kZipReadWindow = size_t(1) << 20;

// Lists the ZIP archive in `file`. Empty when it is not a readable ZIP archive or holds no
// entry that could be read. Entries are in catalog order: compared component by component
// without regard to case, stable. `stop` (the walk's cancel flag) is looked at before
// every entry: once it is set, the listing ends there and gives nothing.
std::vector<ArchiveEntry> listZipArchive(RandomAccessFile& file,
                                         const std::atomic<int32_t>* stop = nullptr,
                                         size_t window = kZipReadWindow);

// The order of entries; < 0, 0 or > 0.
int compareArchiveNames(std::string_view a, std::string_view b);

}  // namespace orvanex
