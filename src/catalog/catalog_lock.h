// The lock every writer of one catalog takes around a change: the window, the command line
// and automatic scanning may all change the same folders at once. Readers take none: every
// file is replaced by a rename, so a reader sees either the old file or the new one.
#pragma once

#include <filesystem>
#include <string_view>

namespace orvanex {

// The lock file sits in the catalog root under a hidden name, never taken for a volume.
inline constexpr std::string_view kCatalogLockName = ".Orvanex.lock";

class CatalogLock {
  public:
    CatalogLock() = default;
    ~CatalogLock() { release(); }
    CatalogLock(CatalogLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    CatalogLock& operator=(CatalogLock&& other) noexcept;
    CatalogLock(const CatalogLock&) = delete;
    CatalogLock& operator=(const CatalogLock&) = delete;

    // Waits for the lock of the catalog at `root`. False when the lock file cannot be made
    // (a catalog on a read-only disk): then no change can be written there anyway.
    bool acquire(const std::filesystem::path& root);
    // The same without waiting: false at once when another writer holds it.
    bool tryAcquire(const std::filesystem::path& root);
    void release();
    bool held() const { return fd_ >= 0; }

  private:
    bool take(const std::filesystem::path& root, bool wait);
    int fd_ = -1;
};

}  // namespace orvanex
