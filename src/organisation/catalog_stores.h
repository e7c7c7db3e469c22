// The stores that follow the open catalog: its marks, kept in the catalog root and
// replaced when the catalog changes, and the bookmarks and applications list, kept in the
// start folder and shared by every catalog. They hear of the catalog's changes as its
// windows do, so the catalog itself knows nothing of them.
#pragma once

#include <cstdint>
#include <filesystem>

#include "catalog/catalog.h"
#include "organisation/applications.h"
#include "organisation/bookmarks.h"
#include "organisation/marks.h"
#include "organisation/store_file.h"

namespace orvanex {

// Hears of a store file that did not load whole (Damaged, Unreadable) or that was moved
// aside (Loaded with `setAside`), so that the user is told.
class StoreReporter {
  public:
    virtual ~StoreReporter() = default;
    virtual void storeProblem(const StoreFile& file) = 0;
};

class CatalogStores final : private CatalogListener {
  public:
    // When loaded. Interactive: a damaged file is moved aside as soon as it is found and the
    // reporter told at once; otherwise it stays where it is until a change must be written.
    enum class OnDamage { SetAsideWhenWriting, SetAsideAtLoad };

    // `markListener` hears of every change of the marks, whichever catalog they belong to.
    explicit CatalogStores(MarkListener* markListener = nullptr, StoreReporter* reporter = nullptr,
                           OnDamage onDamage = OnDamage::SetAsideWhenWriting);
    ~CatalogStores() override;
    CatalogStores(const CatalogStores&) = delete;
    CatalogStores& operator=(const CatalogStores&) = delete;

    // From now on the marks follow `catalog`: loaded with it, saved when it is left,
    // a deleted volume's links removed. Call before the catalog is loaded.
    void follow(Catalog& catalog);
    // The bookmarks and the applications list. Until they are loaded they are never written.
    void loadShared(const std::filesystem::path& startFolder);
    // Every store that changed since it was loaded; false when one of them could not be
    // written (the reporter heard why when its file could not be read).
    bool save();
    // The marks, under the catalog's writers' lock.
    bool saveMarks();

    MarkStore& marks() { return marks_; }
    BookmarkStore& bookmarks() { return bookmarks_; }
    ApplicationList& applications() { return applications_; }
    const StoreFile& marksFile() const { return marksFile_; }
    const StoreFile& bookmarksFile() const { return bookmarksFile_; }
    const StoreFile& applicationsFile() const { return applicationsFile_; }

  private:
    void catalogLoading(const std::filesystem::path& root) override;
    void catalogLeaving(const std::filesystem::path& root) override;
    void volumeDeleted(int32_t id) override;
    void loaded(StoreFile& file);
    bool write(StoreFile& file, bool changed,
               const std::function<bool(const std::filesystem::path&)>& save);

    MarkListener* markListener_;
    StoreReporter* reporter_;
    OnDamage onDamage_;
    Catalog* catalog_ = nullptr;
    MarkStore marks_;
    BookmarkStore bookmarks_;
    ApplicationList applications_;
    StoreFile marksFile_, bookmarksFile_, applicationsFile_;
};

}  // namespace orvanex
