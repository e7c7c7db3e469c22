// The entries of a ZIP archive, read from its central directory only: nothing is
// extracted, so an archive's size or compression ratio costs nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvanex {

struct ArchiveEntry {
    std::string name;  // stored text, components separated by "\", folders end with "\"
    uint64_t size = 0;
    int64_t modified = 0;  // seconds since 1970, from the entry's local date and time
};

// At most this many entries of one archive are listed: the central directory can announce
// any number, and every entry costs memory and a record.
inline constexpr size_t kMaxArchiveEntries = 1000000;

// Lists the archive open on `fd` (not closed here). Empty when it is not a readable ZIP
// archive or holds no entry that could be read. Entries are in catalog order: compared
// component by component without regard to case, stable.
std::vector<ArchiveEntry> listZipArchive(int fd);

// The order of entries; < 0, 0 or > 0.
int compareArchiveNames(std::string_view a, std::string_view b);

}  // namespace orvanex
