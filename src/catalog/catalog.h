// The open catalog: every volume and category of a catalog folder tree, kept in memory,
// and every change of that tree, announced to the windows.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog_lock.h"
#include "catalog/user_prompt.h"
#include "catalog/volume_format.h"
#include "catalog/volume_reader.h"

namespace orvanex {

// Catalog notifications; the values are the messages the windows have always received.
enum CatalogMessage : uint32_t {
    kCategoryAdded = 0x400,
    kCategoryRemoved = 0x401,
    kCategoryRenamed = 0x402,
    kVolumeAdded = 0x403,
    kVolumeRemoved = 0x404,
    kVolumeMoved = 0x405,
    kVolumeRenamed = 0x406,
};

class CatalogListener {
  public:
    virtual ~CatalogListener() = default;
    virtual void categoryAdded(const std::filesystem::path&) {}
    virtual void categoryRemoved(const std::filesystem::path&) {}
    virtual void categoryRenamed(const std::filesystem::path& /*old*/,
                                 const std::filesystem::path& /*now*/) {}
    virtual void volumeAdded(int32_t /*id*/) {}
    virtual void volumeRemoved(int32_t /*id*/) {}
    virtual void volumeMoved(int32_t /*id*/, const std::filesystem::path& /*from*/,
                             const std::filesystem::path& /*to*/) {}
    virtual void volumeRenamed(int32_t /*id*/) {}
    virtual void catalogChanged() {}
    // Before the catalog of `root` is read (at start and when the catalog changes).
    virtual void catalogLoading(const std::filesystem::path& /*root*/) {}
    // Before the catalog of `root` is left for another one.
    virtual void catalogLeaving(const std::filesystem::path& /*root*/) {}
    // The user deleted a volume (not a volume replaced by a re-scan, nor one that went
    // with its category): what referred to it goes too. Comes before `volumeRemoved`.
    virtual void volumeDeleted(int32_t /*id*/) {}
    // The same catalog was read again from its folders (changed by another program).
    virtual void volumesReloaded() {}
};

// Deleting files: to the freedesktop trash or for good.
class FileTrash {
  public:
    virtual ~FileTrash() = default;
    virtual bool moveToTrash(const std::filesystem::path& path) = 0;
};

class Catalog;

// The thumbnail stores of the volumes, kept by the pictures layer above: the catalog has
// them follow its volumes without knowing their names or numbering.
class VolumeStoreKeeper {
  public:
    virtual ~VolumeStoreKeeper() = default;
    // After the catalog's volumes were read (load, reload, change of catalog).
    virtual void volumesRead(Catalog& catalog) = 0;
    // The volume was deleted with its thumbnails; its store lies in `folder`.
    virtual void removeVolumeStore(int32_t id, const std::filesystem::path& folder,
                                   bool toTrash) = 0;
    // The volume file moved from one category folder to another.
    virtual void moveVolumeStore(int32_t id, const std::filesystem::path& from,
                                 const std::filesystem::path& to) = 0;
};

// A file of the catalog folder that the load could not take as a volume, and why: a
// candidate without the volume file magic (garbage, an empty file) or a volume file cut
// short. Kept so that the windows and the command line can say so.
struct CatalogProblem {
    std::filesystem::path path;
    VolumeFault fault = VolumeFault::None;
    std::string error;  // one line, English, for the command line
    // A volume file cut short still has its whole header: the volume it was.
    std::optional<VolumeRecord> record;
};

// One volume of the catalog: its volume record as in its file's header, and its category.
struct VolumeDescriptor {
    VolumeRecord record;
    std::filesystem::path category;      // the category folder
    std::filesystem::path file() const;  // category / actual file name
    int32_t id() const { return record.identifier(); }
};

class Catalog : public VolumeOwner {
  public:
    Catalog(UserPrompt& prompt, FileTrash& trash);

    void addListener(CatalogListener* l) { listeners_.push_back(l); }
    void removeListener(CatalogListener* l);
    // The stores that follow the volumes; without one, a volume's store is taken to be the
    // file of its volume file's name with ".img".
    void setStoreKeeper(VolumeStoreKeeper* keeper) { storeKeeper_ = keeper; }
    // While a scan runs, deletions are refused.
    void setScanning(bool scanning) { scanning_ = scanning; }

    // Reads the catalog folder tree: every sub-folder is a category, every file carrying
    // the volume file magic (thumbnail stores aside) a volume. The other candidates, and
    // volume files shorter than their header says, go to problems().
    bool load(const std::filesystem::path& root);
    // Reads the volumes and categories of the same root again, for what other programs
    // changed; the marks and the other stores stay as they are in memory.
    bool reloadVolumes();
    const std::filesystem::path& root() const { return root_; }
    // What the last load found and could not use, in the order it found it.
    const std::vector<CatalogProblem>& problems() const { return problems_; }

    // ---- Writers' lock ----
    // Every change below holds the catalog's lock (CatalogLock) and, when another program
    // changed the folders since they were read, reads them again first. A change of several
    // steps (a scan's volume written, registered, the replaced one removed) holds it across
    // them with `beginChange`/`endChange` (VolumeOwner, usually through OwnerChange); nested
    // holds share one lock.
    void beginChange() override;
    void endChange() override;
    // True when a volume of the catalog, or a damaged volume file still showing its header,
    // has the identifier: a new volume must not take it.
    bool identifierTaken(int32_t id) const;

    // ---- Lookups ----
    int32_t volumeCount() const { return int32_t(volumes_.size()); }
    const VolumeDescriptor& descriptor(int32_t position) const {
        return volumes_[size_t(position - 1)];
    }
    void storeDescriptor(int32_t position, const VolumeDescriptor& d) {
        volumes_[size_t(position - 1)] = d;
    }
    int32_t findVolume(int32_t id) const;  // position or 0
    // A catalogued volume that is the one just read from a drive: same serial number (as
    // stored or byte-swapped), a drive type, and the same label (or none on the drive).
    int32_t findSameVolume(const VolumeRecord& drive) const;
    const std::vector<std::filesystem::path>& categories() const { return categories_; }
    int32_t categoryPosition(const std::filesystem::path& path) const;
    std::optional<std::array<uint8_t, 522>> headerPrefix(int32_t id) const;
    // (sub-categories, volumes) inside a category.
    std::pair<int32_t, int32_t> countInside(const std::filesystem::path& category) const;
    int32_t totalFiles() const { return totalFiles_; }
    uint64_t totalUsedKb() const { return totalUsedKb_; }

    // ---- Changes ----
    bool addVolume(const VolumeDescriptor& d);
    bool deleteVolume(int32_t id, bool withThumbnails, bool toTrash, bool ask);
    // `error`, when given, receives why the volume file could not be rewritten.
    bool renameVolume(int32_t id, std::string_view newName, std::string* error = nullptr);
    bool moveVolume(int32_t id, const std::filesystem::path& to);
    bool moveAllVolumes(const std::filesystem::path& from, const std::filesystem::path& to);
    bool addCategory(const std::filesystem::path& path);
    bool renameCategory(const std::filesystem::path& from, const std::filesystem::path& to);
    void repath(const std::filesystem::path& from, const std::filesystem::path& to);
    bool deleteCategory(const std::filesystem::path& path, bool toTrash, bool ask);
    bool changeCatalog(const std::filesystem::path& newRoot);

    // ---- VolumeOwner: what the write-back needs ----
    std::unique_ptr<VolumeReader> openVolume(int32_t id) override;
    std::filesystem::path volumeFile(int32_t id) override;
    // The same, saying why there is no reader: the reader's load result (a fault with its
    // reason, or EmptyRecords for a volume without items), or CannotOpen for an unknown
    // volume.
    // Without `checkRecords` the records are not walked at load (VolumeReader::load).
    std::unique_ptr<VolumeReader> openVolumeChecked(int32_t id, VolumeReadResult& why,
                                                    bool checkRecords = true);
    void volumeRecordChanged(int32_t id, uint8_t flags, uint8_t state) override;
    void volumeCommentNumberChanged(int32_t id, uint32_t number) override;

  private:
    // What the folders looked like when last read: each folder's inode and modification
    // time. Every file we write is renamed into place, which changes its folder's time.
    struct FolderStamp {
        std::filesystem::path folder;
        uint64_t inode = 0;
        int64_t modifiedNs = 0;
        bool operator==(const FolderStamp&) const = default;
    };
    std::vector<FolderStamp> stampFolders() const;
    bool foldersChanged() const;
    void removeStaleTemporaryFiles();
    bool readFolders();  // the volume and category lists of root_ made anew
    void loadFolder(const std::filesystem::path& folder);
    void addTotals(const VolumeRecord& r, int sign);
    void removeAt(size_t index);
    template <typename F>
    void notify(F f) {
        for (CatalogListener* l : std::vector<CatalogListener*>(listeners_)) f(*l);
    }

    UserPrompt& prompt_;
    FileTrash& trash_;
    std::vector<CatalogListener*> listeners_;
    VolumeStoreKeeper* storeKeeper_ = nullptr;
    std::filesystem::path root_;
    std::vector<VolumeDescriptor> volumes_;
    std::vector<std::filesystem::path> categories_;
    std::vector<CatalogProblem> problems_;
    int32_t totalFiles_ = 0;
    uint64_t totalUsedKb_ = 0;
    bool scanning_ = false;
    CatalogLock lock_;
    int lockDepth_ = 0;
    std::vector<FolderStamp> stamps_;
    bool stampsTrusted_ = false;
    std::vector<std::filesystem::path> staleTemporaryFiles_;
};

// True when `path` is `category` or lies inside it.
bool isInsideOrSame(const std::filesystem::path& path, const std::filesystem::path& category);

}  // namespace orvanex
