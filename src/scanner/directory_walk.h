// The directory walk: a folder tree turned into the records block of a new volume file,
// one record per folder and file in pre-order, with the contents of ZIP archives, and the
// comments, marks and masking of the previous scan carried over.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "catalog/io.h"
#include "catalog/record_list.h"
#include "catalog/volume_file.h"
#include "catalog/volume_reader.h"

namespace orvanex {

// Results of a walk. These values are reported to the scan driver: never renumber them.
enum WalkResult : int {
    kWalkDone = 0,
    kWalkStopped = 1,      // the cancel flag was set
    kWalkOutOfMemory = 3,  // a folder record could not be appended
    kWalkCannotEnter = 4,  // the folder could not be opened
};

// Counters the progress display reads while the walk runs, and the flag it sets to stop.
struct WalkProgress {
    std::atomic<int32_t> fileCounter{0};
    std::atomic<uint64_t> processedSize{0};  // file sizes rounded up to 512 bytes
    std::atomic<int32_t> cancel{0};          // 1 = stop
};

struct WalkOptions {
    bool scanArchives = true;  // list the entries of ZIP archives
    bool scanVersions = true;  // read the version information of programs
};

// A program met by the walk, for the applications list.
struct FoundApplication {
    uint16_t digits = 0;
    uint32_t productHigh = 0, productLow = 0;
    int32_t itemKey = 0;
    std::filesystem::path path;
    std::string name;  // stored text: the file description when the program has one
    std::string company;
    bool hasVersion = false;
};

class ApplicationCollector {
  public:
    virtual ~ApplicationCollector() = default;
    virtual void add(const FoundApplication& app) = 0;
};

// The annotated items of the volume being re-scanned, grouped as the walk looks them up.
class PreviousScan {
  public:
    enum Group { kFolders, kArchives, kApplications, kDocuments, kGroupCount };

    // Reads every record of the old volume that carries a comment, a mark or masking.
    // The reader stays open: carried comments are read from it.
    static std::unique_ptr<PreviousScan> build(std::unique_ptr<VolumeReader> oldVolume);

    // An annotated item: the old record, then (old volume, old key) and its parent path.
    // These lists keep the items in the old volume's order.
    const LeRecordList& list(Group g) const { return lists_[g]; }
    // Mark re-key entries: old volume identifier, old item key, new item key (int32 each).
    const LeRecordList& markRekeys() const { return rekeys_; }
    LeRecordList& markRekeys() { return rekeys_; }

    // The first unused item of the group with this parent path (without regard to case)
    // and name (ComparePString); it is then used up. Null when none.
    const uint8_t* take(Group g, std::string_view parentPath, std::string_view name);
    std::optional<std::string> oldComment(uint32_t number) const { return old_->comment(number); }
    int32_t oldVolumeId() const { return old_->volumeId(); }

    static Group groupOf(uint8_t kind);

  private:
    std::unique_ptr<VolumeReader> old_;
    LeRecordList lists_[kGroupCount];
    LeRecordList rekeys_;
    // Lookup by folded parent path and name, to the list positions in order.
    std::unordered_map<std::string, std::deque<int32_t>> index_[kGroupCount];
};

// Offsets inside an annotated item.
inline constexpr int kAnnotatedVolumeId = 290;
inline constexpr int kAnnotatedItemKey = 294;
inline constexpr int kAnnotatedParentPath = 298;

class DirectoryWalk {
  public:
    DirectoryWalk(WalkOptions options, WalkProgress& progress, PreviousScan* previous = nullptr,
                  ApplicationCollector* applications = nullptr);

    // Called with each folder entered (relative to the root, stored text, "\"-separated).
    std::function<void(const std::string& folder)> onFolder;

    // Walks the folder tree under `root` into the records block, staying on its file
    // system, never following symbolic links and never opening special files.
    // `startLevel` and `parentPath` place the root's contents in the volume (a folder scan
    // puts the folders of its own path above them).
    WalkResult walk(const std::filesystem::path& root, int startLevel = 1,
                    const std::string& parentPath = "");

    RecordsBlockBuilder& records() { return records_; }
    WalkProgress& progress() { return progress_; }
    RecordList& comments() { return comments_; }
    int32_t volumeFileCount() const { return volumeFiles_; }
    // Folders and files the walk met but could not read (access denied, I/O errors): the
    // volume lacks what they hold, and the user is told after the scan.
    int32_t unreadableCount() const { return unreadable_; }

  private:
    struct Entry;
    // parentPath: the catalog's "\"-separated path of the folder; realPath: its path
    // below the root as the file system names it, ending with "/".
    WalkResult walkFolder(int dirFd, const std::string& parentPath, const std::string& realPath,
                          int level);
    bool appendRecord(NewItem& item, const std::string& parentPath);
    void addFile(int dirFd, const Entry& entry, const std::string& parentPath,
                 const std::string& realPath, int level);
    void listArchive(RandomAccessFile& archive, const std::string& archivePath, int level);
    void carryOver(NewItem& item, const std::string& parentPath);

    WalkOptions options_;
    WalkProgress& progress_;
    PreviousScan* previous_;
    ApplicationCollector* applications_;
    RecordsBlockBuilder records_;
    RecordList comments_{RecordList::kLengthWord32};
    int32_t volumeFiles_ = 0;
    int32_t unreadable_ = 0;
    dev_t device_ = 0;
    std::filesystem::path root_;
};

}  // namespace orvanex
