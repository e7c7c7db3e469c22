// Watches the catalog's folders, so that the volumes and categories other programs (the
// command line, a second window's process) add, change or remove show in every window.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

#include "app/application.h"

namespace orvanex {

class CatalogWatcher : public QObject, private CatalogListener {
    Q_OBJECT
  public:
    // `delay`: how long a burst of changes may last before the catalog is read again.
    CatalogWatcher(Application& app, std::chrono::milliseconds delay, QObject* parent = nullptr);
    ~CatalogWatcher() override;

    // The catalog root and every category folder, as the catalog knows them now.
    QStringList watched() const { return watcher_.directories(); }

  private:
    void arm();
    void changed();
    void reloadWhenFree();
    // CatalogListener: categories come and go, another catalog is chosen, the catalog was
    // read again; the folders watched follow.
    void categoryAdded(const std::filesystem::path&) override { arm(); }
    void categoryRemoved(const std::filesystem::path&) override { arm(); }
    void categoryRenamed(const std::filesystem::path&, const std::filesystem::path&) override {
        arm();
    }
    void catalogChanged() override { arm(); }
    void volumesReloaded() override { arm(); }

    Application& app_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

}  // namespace orvanex
