#include "organisation/catalog_stores.h"

#include "catalog/layout.h"

namespace fs = std::filesystem;

namespace orvanex {

CatalogStores::CatalogStores(MarkListener* markListener)
    : markListener_(markListener), marks_(markListener) {}

CatalogStores::~CatalogStores() {
    if (catalog_) catalog_->removeListener(this);
}

void CatalogStores::follow(Catalog& catalog) {
    if (catalog_) catalog_->removeListener(this);
    catalog_ = &catalog;
    catalog.addListener(this);
}

void CatalogStores::loadShared(const fs::path& startFolder) {
    applications_.load(startFolder / kApplicationsFileName);
    bookmarks_.load(startFolder / kBookmarksFileName);
}

bool CatalogStores::save(const fs::path& startFolder) {
    bool ok = saveMarks();
    ok = applications_.save(startFolder / kApplicationsFileName) && ok;
    ok = bookmarks_.save(startFolder / kBookmarksFileName) && ok;
    return ok;
}

bool CatalogStores::saveMarks() const {
    return root_.empty() || marks_.save(root_ / kMarksFileName);
}

void CatalogStores::catalogLoading(const fs::path& root) {
    root_ = root;
    marks_ = MarkStore(markListener_);
    marks_.load(root / kMarksFileName);
}

void CatalogStores::catalogLeaving(const fs::path& root) {
    if (!root.empty()) marks_.save(root / kMarksFileName);
}

void CatalogStores::volumeDeleted(int32_t id) {
    marks_.removeVolume(id);
}

}  // namespace orvanex
