// The application object: what lives for the whole run. It owns the settings, the start
// folder and the open catalog, keeps the busy state, knows the open windows and tells them
// of every change of the catalog, each the way it has always been told.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/settings.h"
#include "catalog/window_message.h"
#include "organisation/catalog_stores.h"
#include "organisation/marks.h"
#include "pictures/thumbnail_store.h"
#include "scanner/auto_scan.h"
#include "scanner/crash_recovery.h"

namespace orvanex {

enum class WindowKind { Browser, CatalogEditor, PictureWindow, MarksEditor, Other };

// What the application knows of a window; the windows implement it, the registry never
// owns them.
class AppWindow {
  public:
    virtual ~AppWindow() = default;
    virtual WindowKind kind() const = 0;
    // Handles the message now ("sent" or "called directly").
    virtual void receive(const AppMessage& message) = 0;
    virtual void setSummaryText(const std::string&) {}
};

// Queues a message for a window, handled later by the event loop ("posted").
class MessagePoster {
  public:
    virtual ~MessagePoster() = default;
    virtual void post(AppWindow* window, const AppMessage& message) = 0;
};

struct ApplicationServices {
    UserPrompt& prompt;
    FileTrash& trash;
    MessagePoster& poster;
    std::function<const char*(const char*)> getenv;  // null: the process environment
};

class Application : private CatalogListener, private MarkListener, private StoreReporter {
  public:
    explicit Application(ApplicationServices services);
    ~Application() override;

    // The start-up: start folder, settings, catalog root and catalog with its stores, the
    // recovery of a crash on a damaged picture, automatic scanning (when a host is given).
    // `recoverAtOnce` false: the shell asks the recovery's question itself, once its first
    // window is up (recoverFromCrash).
    void startUp(AutoScanHost* autoScanHost = nullptr, bool recoverAtOnce = true);
    // The recovery of a crash on a damaged picture, when the last run left its marker.
    // True when a crash marker was found (and its recovery run).
    bool recoverFromCrash();
    // The picture pass the recovery resumes (the shell and the tests give one, built on
    // catalog(), thumbnails() and settings(), before startUp); none: nothing is resumed.
    void setPictureResume(PictureResume* pictures) { pictureResume_ = pictures; }
    // The end of the run: automatic scanning stopped, settings and stores saved.
    void endRun();
    // Asks automatic scanning to end (its quit scans still run, through the event loop);
    // true when it was running: the host then gets closeRequest() once it has ended.
    bool stopAutoScanning();
    // Starts watching the drives chosen in the settings, asking `host` for the scans.
    void startAutoScanning(AutoScanHost* host);
    // Before each scan: settings, marks, bookmarks, applications list.
    void saveAll();

    const std::filesystem::path& startFolder() const { return startFolder_; }
    const std::filesystem::path& errorMarker() const { return errorMarker_; }
    // Where the start put a settings file it could not read ("Orvanex.reg.bad"), for the
    // user to be told; empty when there was none.
    const std::filesystem::path& settingsSetAside() const { return settingsSetAside_; }
    // Why the start left the settings file unread and as it was (a FIFO, a device, a file
    // larger than the bound); empty when it was read.
    const std::string& settingsRefused() const { return settingsRefused_; }
    std::filesystem::path settingsFile() const { return settingsFilePath(services_.getenv); }
    Settings& settings() { return settings_; }
    Catalog& catalog() { return catalog_; }
    CatalogStores& stores() { return stores_; }
    // The thumbnail stores of the open catalog, rebuilt at each load.
    ThumbnailStores& thumbnails() { return thumbnails_; }
    MarkStore& marks() { return stores_.marks(); }
    FavouriteSlots& favourites() { return favourites_; }
    UserPrompt& prompt() { return services_.prompt; }

    // A scan or a picture pass runs / a modal edit of marks or comments is open.
    std::atomic<int32_t>& scanningFlag() { return scanning_; }
    std::atomic<int32_t>& editingFlag() { return editing_; }
    std::atomic<int32_t>& dialogOpenFlag() { return dialogOpen_; }
    bool busy() const { return scanning_ != 0 || editing_ != 0; }

    // A file search runs behind its progress box. Work that must not run meanwhile (an
    // automatic scan would change the volume files the search is reading) is kept until
    // the last search ends, then done in the order it came.
    void searchStarted() { ++searching_; }
    void searchEnded();
    bool searching() const { return searching_ != 0; }
    void afterSearch(std::function<void()> work);

    // ---- Windows ----
    void registerWindow(AppWindow* w);
    void unregisterWindow(AppWindow* w);
    void setActiveFrame(AppWindow* w) { active_ = w; }
    AppWindow* activeFrame() const { return active_; }
    const std::vector<AppWindow*>& windows() const { return windows_; }

    // ---- Broadcasts ----
    void broadcast(const AppMessage& message);
    void itemCommentChanged(int32_t volumeId, int32_t itemKey);
    void itemFlagsChanged(int32_t volumeId, int32_t itemKey);
    void catalogReloaded(bool anotherCatalog = false);
    // Reads the catalog's folders again, for the changes of other programs; refused (false)
    // while busy, since a scan or an edit holds positions in the catalog.
    bool reloadCatalog();
    std::string summaryText() const;

  private:
    // CatalogListener
    void categoryAdded(const std::filesystem::path& p) override;
    void categoryRemoved(const std::filesystem::path& p) override;
    void categoryRenamed(const std::filesystem::path& from,
                         const std::filesystem::path& to) override;
    void volumeAdded(int32_t id) override;
    void volumeRemoved(int32_t id) override;
    void volumeMoved(int32_t id, const std::filesystem::path& from,
                     const std::filesystem::path& to) override;
    void volumeRenamed(int32_t id) override;
    void catalogChanged() override;
    void volumesReloaded() override;
    // MarkListener
    void markMessage(MarkMessage m, int32_t w, int32_t l) override;
    void storeProblem(const StoreFile& file) override;
    void refreshSummary();
    // The catalog root of the settings, asking before a missing one is made.
    std::filesystem::path chooseCatalogRoot();

    ApplicationServices services_;
    std::filesystem::path startFolder_;
    std::filesystem::path errorMarker_;
    std::filesystem::path settingsSetAside_;
    std::string settingsRefused_;
    Settings settings_;
    Catalog catalog_;
    ThumbnailStores thumbnails_;
    CatalogStores stores_;
    FavouriteSlots favourites_;
    std::atomic<int32_t> scanning_{0}, editing_{0}, dialogOpen_{0};
    int32_t searching_ = 0;
    std::vector<std::function<void()>> afterSearch_;
    std::vector<AppWindow*> windows_;
    AppWindow* active_ = nullptr;
    std::unique_ptr<AutoScanner> autoScanner_;
    PictureResume* pictureResume_ = nullptr;
};

}  // namespace orvanex
