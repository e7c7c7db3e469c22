/*
 * Ties the three store files to the catalog's life. The shared files load once from the start
 * folder. The marks are rebuilt and loaded each time the catalog loads, and written when it is
 * left. Every load and every write goes through loaded or write, so damage is set aside and
 * reported as onDamage_ asks.
 */
#include "organisation/catalog_stores.h"

#include "catalog/layout.h"

namespace fs = std::filesystem;

namespace orvanex {

CatalogStores::CatalogStores(MarkListener* markListener, StoreReporter* reporter, OnDamage onDamage)
    : markListener_(markListener), reporter_(reporter), onDamage_(onDamage), marks_(markListener) {}

CatalogStores::~CatalogStores() {
    if (catalog_) catalog_->removeListener(this);
}

void CatalogStores::follow(Catalog& catalog) {
    if (catalog_) catalog_->removeListener(this);
    catalog_ = &catalog;
    catalog.addListener(this);
}

// Nothing happens for a whole file, or when setting aside waits until a write. Otherwise a damaged
// file goes aside now, and the reporter hears of any status other than Loaded.
void CatalogStores::loaded(StoreFile& file) {
    if (file.status == StoreStatus::Loaded || onDamage_ != OnDamage::SetAsideAtLoad) return;
    if (file.status == StoreStatus::Damaged) setAsideDamaged(file);
    if (reporter_) reporter_->storeProblem(file);
}

void CatalogStores::loadShared(const fs::path& startFolder) {
    applicationsFile_ = loadStoreFile(startFolder / kApplicationsFileName,
                                      [this](const fs::path& p) { return applications_.load(p); });
    loaded(applicationsFile_);
    bookmarksFile_ = loadStoreFile(startFolder / kBookmarksFileName,
                                   [this](const fs::path& p) { return bookmarks_.load(p); });
    loaded(bookmarksFile_);
}

bool CatalogStores::write(StoreFile& file, bool changed,
                          const std::function<bool(const fs::path&)>& save) {
    // The status is taken before saving, since the report depends on how the file stood when the
    // write began.
    const StoreStatus before = file.status;
    const bool ok = saveStoreFile(file, changed, save);
    // Told when the damaged file went aside now, or when changes could not be kept.
    if (reporter_ && changed && before != StoreStatus::Loaded && before != StoreStatus::NotLoaded)
        reporter_->storeProblem(file);
    return ok;
}

bool CatalogStores::save() {
    bool ok = saveMarks();
    // Each write is called before && ok, so one failed store does not stop the next from being
    // written.
    ok = write(applicationsFile_, applications_.changed(),
               [this](const fs::path& p) { return applications_.save(p); }) &&
         ok;
    ok = write(bookmarksFile_, bookmarks_.changed(),
               [this](const fs::path& p) { return bookmarks_.save(p); }) &&
         ok;
    return ok;
}

bool CatalogStores::saveMarks() {
    // Marks whose file never went through loading are never written.
    if (marksFile_.status == StoreStatus::NotLoaded || !marks_.changed()) return true;
    // Other writers of the catalog wait while the file is replaced.
    if (catalog_) {
        OwnerChange change(*catalog_);
        return write(marksFile_, true, [this](const fs::path& p) { return marks_.save(p); });
    }
    return write(marksFile_, true, [this](const fs::path& p) { return marks_.save(p); });
}

void CatalogStores::catalogLoading(const fs::path& root) {
    // A fresh store comes first, so the marks of the catalog left behind never carry over into the
    // new one when its file fails to load.
    marks_ = MarkStore(markListener_);
    marksFile_ =
        loadStoreFile(root / kMarksFileName, [this](const fs::path& p) { return marks_.load(p); });
    loaded(marksFile_);
}

void CatalogStores::catalogLeaving(const fs::path&) {
    saveMarks();
}

void CatalogStores::volumeDeleted(int32_t id) {
    marks_.removeVolume(id);
}

}  // namespace orvanex
