#include "app/ui/catalog_watcher.h"

#include <QApplication>

namespace orvanex {

CatalogWatcher::CatalogWatcher(Application& app, std::chrono::milliseconds delay, QObject* parent)
    : QObject(parent), app_(app) {
    settle_.setSingleShot(true);
    settle_.setInterval(delay);
    connect(&settle_, &QTimer::timeout, this, &CatalogWatcher::reloadWhenFree);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &CatalogWatcher::changed);
    app_.catalog().addListener(this);
    arm();
}

CatalogWatcher::~CatalogWatcher() {
    app_.catalog().removeListener(this);
}

void CatalogWatcher::arm() {
    QStringList folders;
    folders << QString::fromStdString(app_.catalog().root().string());
    for (const auto& category : app_.catalog().categories())
        folders << QString::fromStdString(category.string());
    if (const QStringList old = watcher_.directories(); !old.isEmpty()) watcher_.removePaths(old);
    watcher_.addPaths(folders);  // a folder gone meanwhile is skipped; the next reload sees it
}

void CatalogWatcher::changed() {
    // A volume file is written to a temporary file and renamed: several events, one reload,
    // at most `delay` after the first.
    if (!settle_.isActive()) settle_.start();
}

void CatalogWatcher::reloadWhenFree() {
    // A scan, an edit or an open dialog holds positions in the catalog (its nested event
    // loop runs this timer): the reload waits until they are over.
    if (app_.busy() || app_.dialogOpenFlag() != 0 || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget()) {
        settle_.start();
        return;
    }
    app_.reloadCatalog();  // the catalog tells the windows, and this watcher re-arms
}

}  // namespace orvanex
