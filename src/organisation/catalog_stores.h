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

namespace orvanex {

class CatalogStores final : private CatalogListener {
  public:
    // `markListener` hears of every change of the marks, whichever catalog they belong to.
    explicit CatalogStores(MarkListener* markListener = nullptr);
    ~CatalogStores() override;
    CatalogStores(const CatalogStores&) = delete;
    CatalogStores& operator=(const CatalogStores&) = delete;

    // From now on the marks follow `catalog`: loaded with it, saved when it is left,
    // a deleted volume's links removed. Call before the catalog is loaded.
    void follow(Catalog& catalog);
    void loadShared(const std::filesystem::path& startFolder);
    // Every store; false when one of them could not be written.
    bool save(const std::filesystem::path& startFolder);
    bool saveMarks() const;

    MarkStore& marks() { return marks_; }
    BookmarkStore& bookmarks() { return bookmarks_; }
    ApplicationList& applications() { return applications_; }

  private:
    void catalogLoading(const std::filesystem::path& root) override;
    void catalogLeaving(const std::filesystem::path& root) override;
    void volumeDeleted(int32_t id) override;

    MarkListener* markListener_;
    Catalog* catalog_ = nullptr;
    std::filesystem::path root_;
    MarkStore marks_;
    BookmarkStore bookmarks_;
    ApplicationList applications_;
};

}  // namespace orvanex
