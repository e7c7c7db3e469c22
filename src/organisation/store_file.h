// How the file of a store (marks, bookmarks, applications) was found when it was loaded,
// and the rules that keep it from being lost: a file that was not read whole is never
// written over; a damaged one is first moved aside under a dated name.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace orvanex {

enum class StoreStatus {
    NotLoaded,   // never read: never written either
    Loaded,      // read whole, or missing (an empty store)
    Damaged,     // a regular file that did not read whole
    Unreadable,  // could not be opened, or not a regular file
};

struct StoreFile {
    std::filesystem::path path;
    StoreStatus status = StoreStatus::NotLoaded;
    std::string error;               // why, one line, English, for the command line
    std::filesystem::path setAside;  // where the damaged file went
};

// Reads `path` through the store's own loader (true when read whole or missing).
StoreFile loadStoreFile(const std::filesystem::path& path,
                        const std::function<bool(const std::filesystem::path&)>& load);

// Moves a damaged file to "NAME.damaged-YYYYMMDD-HHMMSS" (a number added when taken);
// the file becomes Loaded (the empty store may now be written). False when it could not
// be moved: it stays Damaged.
bool setAsideDamaged(StoreFile& file, std::time_t now = std::time(nullptr));

// Writes a changed store by `save`. A store that was not loaded, or whose file could not be
// read, is never written (false when it had changes to keep); a damaged file is moved aside
// first. An unchanged store writes nothing.
bool saveStoreFile(StoreFile& file, bool changed,
                   const std::function<bool(const std::filesystem::path&)>& save);

// True when (identifier, parent) pairs form a tree: identifiers of 1 and more, each once,
// every parent 0 or a listed identifier, and no circle.
bool isWholeTree(const std::vector<std::pair<int32_t, int32_t>>& nodes);

}  // namespace orvanex
