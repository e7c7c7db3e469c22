// The scan driver: a drive or a folder catalogued into a category as a new volume, or as
// the replacement of the one it was, with the walk on a worker thread behind a progress
// display that can stop it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/settings.h"
#include "organisation/catalog_stores.h"
#include "scanner/directory_walk.h"
#include "scanner/drives.h"

namespace orvanex {

// The percentage of the progress bar: processed bytes against the used space of the
// volume (the 100 % mark); large marks are divided down so the product cannot overflow.
int scanPercent(uint64_t processed, uint64_t mark);

// One walk on its worker thread. The worker waits `startDelay` (a progress window asks
// for 500 ms, so that it is up first; the command line for none), walks, and when it ends
// by itself sets the cancel flag and calls `finished`.
class ScanJob {
  public:
    ScanJob(DirectoryWalk& walk, std::filesystem::path root, int startLevel, std::string parentPath,
            std::chrono::milliseconds startDelay = std::chrono::milliseconds(0));
    ~ScanJob();
    ScanJob(const ScanJob&) = delete;
    ScanJob& operator=(const ScanJob&) = delete;

    void start(std::function<void()> finished = nullptr);
    // The user's "Stop": only when the walk has not ended by itself. A stop before
    // start() holds: the walk then never begins.
    void stop();
    bool stoppedByUser() const { return stoppedByUser_; }
    // Waits for the worker; false when it is still running after `timeout`.
    bool wait(std::chrono::milliseconds timeout);
    void join();
    bool done() const { return done_.load(); }
    WalkResult result() const { return result_; }
    const WalkProgress& progress() const { return progress_; }
    std::string currentFolder() const;
    // The folder being read as a path of the mounted file system (UTF-8), for display.
    std::string currentRealFolder() const;

  private:
    DirectoryWalk& walk_;
    WalkProgress& progress_;
    std::filesystem::path root_;
    int startLevel_;
    std::string parentPath_;
    std::chrono::milliseconds startDelay_;
    std::thread worker_;
    std::atomic<bool> done_{false};
    std::atomic<bool> stoppedByUser_{false};
    // Wakes whoever waits for the end, and the worker's start pause on a stop.
    std::mutex stateMutex_;
    std::condition_variable stateChanged_;
    WalkResult result_ = kWalkDone;
    mutable std::mutex folderMutex_;
    std::string folder_;
};

// What a scan needs from the windows: its questions and the progress display.
class ScanUi {
  public:
    virtual ~ScanUi() = default;
    virtual void driveNotResponding() = 0;                        // dialog 155
    virtual void alreadyCatalogued(const std::string& name) = 0;  // dialog 143
    enum Replace { kCreateAnother = 0, kReplace = 1, kCancel = 2 };
    virtual Replace askReplace(const std::string& name) = 0;  // dialog 145
    virtual void networkPathRefused() = 0;
    // The folder lies on a file system the kernel makes up (isVirtualFileSystem).
    virtual void virtualFileSystemRefused(const std::string& folder) = 0;
    // Runs the job behind the progress display (dialog 138, or 301 for a folder) until it
    // ends or the user stops it. `label` is the volume's, `mark` the 100 % mark.
    virtual void runProgress(ScanJob& job, const std::string& label, uint64_t mark) = 0;
    // The same for a folder scan (dialog 301: the folder being read, no bar).
    virtual void runFolderProgress(ScanJob& job, const std::string& folder) {
        runProgress(job, folder, 0);
    }
    // The scan added its volume (the window selects it).
    virtual void scanFinished(const std::filesystem::path&, int32_t) {}
    // Watched applications of which a newer version was found (dialog 196).
    virtual void newVersionsFound(const std::vector<ApplicationRecord>&) {}
    // Merges the programs the scan found into the applications list as
    // ApplicationList::mergeScan does; the positions of the watched ones whose version
    // rose. A window shows the merge meanwhile (dialog 191).
    virtual std::vector<int32_t> mergeApplications(ApplicationList& list,
                                                   const std::vector<ApplicationRecord>& found);
};

// The picture pass that follows a scan; it does nothing until pictures are read.
class PicturePass {
  public:
    virtual ~PicturePass() = default;
    virtual void prepareReplacement(int32_t /*oldVolume*/) {}
    virtual void run(const VolumeDescriptor& /*volume*/, std::optional<int32_t> /*oldVolume*/) {}
};

struct ScanOutcome {
    // kRefused: a network path or a virtual file system, said to the user; nothing changed.
    enum Status { kAdded, kUnchanged, kCancelled, kStopped, kRefused, kFailed } status = kFailed;
    int32_t volumeId = 0;
    std::filesystem::path file;
    std::string error;
    // Folders and files that could not be read: the volume was written without them.
    int32_t unreadable = 0;
};

struct ScanEnvironment {
    Catalog& catalog;
    CatalogStores& stores;  // the marks re-keyed, the applications found merged
    Drives& drives;
    Settings& settings;
    ScanUi& ui;
    PicturePass* pictures = nullptr;
    std::function<int64_t()> clock;        // seconds since 1970: the new volume's identifier
    std::function<void()> saveEverything;  // before a scan, so that a crash loses nothing
    // The pause before the walk, for a progress window to be up first (the windows ask
    // for 500 ms); nothing waits for a terminal.
    std::chrono::milliseconds startDelay{0};
};

class ScanDriver {
  public:
    explicit ScanDriver(ScanEnvironment env) : env_(std::move(env)) {}
    ScanOutcome scanDrive(int driveNumber, const std::filesystem::path& category,
                          bool replaceWithoutAsking);
    ScanOutcome scanFolder(const std::filesystem::path& folder,
                           const std::filesystem::path& category);

  private:
    struct Prepared;
    ScanOutcome finish(Prepared& p);
    // Says so and gives true when `folder` lies on a virtual file system.
    bool refusedAsVirtual(const std::filesystem::path& folder, const std::string& shown);
    int32_t newIdentifier() const;

    ScanEnvironment env_;
};

// The refusal of a folder on a virtual file system, as the windows and the terminal say it.
std::string virtualFileSystemText(const std::string& folder);

// Paths that lead to other machines are refused for folder scans.
bool isNetworkPath(std::string_view path);

// File systems the kernel makes up (proc, sysfs, cgroup, debugfs, devpts, devtmpfs...): they
// hold no volume's contents, only the running system's, and reading some of their files
// blocks or acts. `magic` is statfs's f_type of the folder; `mountType` the type its mount
// table entry names ("" when unknown), which alone tells devtmpfs from a RAM disk: both
// answer statfs as tmpfs.
bool isVirtualFileSystem(uint32_t magic, std::string_view mountType);

}  // namespace orvanex
