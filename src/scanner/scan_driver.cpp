#include "scanner/scan_driver.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <system_error>

#include "catalog/byte_order.h"
#include "catalog/formatting.h"
#include "catalog/layout.h"
#include "catalog/text_codec.h"
#include "catalog/volume_file.h"

namespace fs = std::filesystem;

namespace orvanex {

std::vector<int32_t> ScanUi::mergeApplications(ApplicationList& list,
                                               const std::vector<ApplicationRecord>& found) {
    list.mergeScan(found);
    return list.newVersions();
}

int scanPercent(uint64_t processed, uint64_t mark) {
    if (mark == 0) return 100;
    uint64_t percent =
        mark > 2047999 ? (processed / 10240) * 100 / (mark / 10240) : processed * 100 / mark;
    return int(std::min<uint64_t>(percent, 100));
}

bool isNetworkPath(std::string_view path) {
    return path.substr(0, 2) == "//" || path.substr(0, 2) == "\\\\" ||
           path.find("://") != std::string_view::npos;
}

std::string virtualFileSystemText(const std::string& folder) {
    return "Le dossier \"" + folder +
           "\" fait partie d'un système de fichiers virtuel du système (proc, sys, dev...) : "
           "il ne peut pas être catalogué.";
}

bool isVirtualFileSystem(uint32_t magic, std::string_view mountType) {
    // Three kernel file systems keep their magic out of <linux/magic.h>.
    constexpr uint32_t kConfigFsMagic = 0x62656570;
    constexpr uint32_t kFuseCtlMagic = 0x65735543;
    constexpr uint32_t kMqueueMagic = 0x19800202;
    static constexpr uint32_t kMagics[] = {
        PROC_SUPER_MAGIC,     SYSFS_MAGIC,          CGROUP_SUPER_MAGIC,    CGROUP2_SUPER_MAGIC,
        DEBUGFS_MAGIC,        TRACEFS_MAGIC,        SECURITYFS_MAGIC,      PSTOREFS_MAGIC,
        BPF_FS_MAGIC,         kConfigFsMagic,       kFuseCtlMagic,         kMqueueMagic,
        HUGETLBFS_MAGIC,      DEVPTS_SUPER_MAGIC,   BINFMTFS_MAGIC,        EFIVARFS_MAGIC,
        AUTOFS_SUPER_MAGIC,   SELINUX_MAGIC,        SMACK_MAGIC,           AAFS_MAGIC,
        NSFS_MAGIC,           RDTGROUP_SUPER_MAGIC, USBDEVICE_SUPER_MAGIC, OPENPROM_SUPER_MAGIC,
        BINDERFS_SUPER_MAGIC, XENFS_SUPER_MAGIC};
    static constexpr std::string_view kTypes[] = {
        "proc",       "sysfs",      "devtmpfs",   "cgroup",      "cgroup2",  "debugfs",
        "tracefs",    "securityfs", "pstore",     "bpf",         "configfs", "fusectl",
        "mqueue",     "hugetlbfs",  "devpts",     "binfmt_misc", "efivarfs", "autofs",
        "selinuxfs",  "smackfs",    "apparmorfs", "nsfs",        "resctrl",  "usbfs",
        "openpromfs", "binder",     "xenfs",      "rpc_pipefs"};
    return std::find(std::begin(kMagics), std::end(kMagics), magic) != std::end(kMagics) ||
           std::find(std::begin(kTypes), std::end(kTypes), mountType) != std::end(kTypes);
}

// ---- ScanJob -----------------------------------------------------------------------------

ScanJob::ScanJob(DirectoryWalk& walk, fs::path root, int startLevel, std::string parentPath,
                 std::chrono::milliseconds startDelay)
    : walk_(walk),
      progress_(walk.progress()),
      root_(std::move(root)),
      startLevel_(startLevel),
      parentPath_(std::move(parentPath)),
      startDelay_(startDelay) {
    walk_.onFolder = [this](const std::string& folder) {
        std::lock_guard lock(folderMutex_);
        folder_ = folder;
    };
}

ScanJob::~ScanJob() {
    // The walk writes into buffers its owner releases after us: never leave it running.
    progress_.cancel = 1;
    {
        std::lock_guard lock(stateMutex_);
        stateChanged_.notify_all();
    }
    join();
}

void ScanJob::start(std::function<void()> finished) {
    worker_ = std::thread([this, finished] {
        if (startDelay_.count() > 0) {
            // A stop during the pause is seen at once.
            std::unique_lock lock(stateMutex_);
            stateChanged_.wait_for(lock, startDelay_, [this] { return progress_.cancel != 0; });
        }
        result_ =
            progress_.cancel != 0 ? kWalkStopped : walk_.walk(root_, startLevel_, parentPath_);
        int32_t running = 0;
        const bool endedByItself = progress_.cancel.compare_exchange_strong(running, 1);
        {
            std::lock_guard lock(stateMutex_);
            done_ = true;
            stateChanged_.notify_all();
        }
        if (endedByItself && finished) finished();
    });
}

void ScanJob::stop() {
    int32_t running = 0;
    if (progress_.cancel.compare_exchange_strong(running, 1)) {
        stoppedByUser_ = true;
        std::lock_guard lock(stateMutex_);
        stateChanged_.notify_all();
    }
}

bool ScanJob::wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(stateMutex_);
    return stateChanged_.wait_for(lock, timeout, [this] { return done_.load(); });
}

void ScanJob::join() {
    if (worker_.joinable()) worker_.join();
}

std::string ScanJob::currentFolder() const {
    std::lock_guard lock(folderMutex_);
    return folder_;
}

std::string ScanJob::currentRealFolder() const {
    const std::string folder = currentFolder();
    if (folder.size() < parentPath_.size()) return {};
    // "\a\b" below the walked root, stored names, becomes the root's path + "/a/b".
    std::string below = fromStoredPath(folder.substr(parentPath_.size()));
    std::replace(below.begin(), below.end(), '\\', '/');
    std::string root = root_.string();
    if (!root.empty() && root.back() == '/' && !below.empty()) root.pop_back();
    return root + below;
}

// ---- Scans -------------------------------------------------------------------------------

namespace {

// Collects the programs the walk meets, for the applications list.
class Collector : public ApplicationCollector {
  public:
    std::vector<FoundApplication> found;
    void add(const FoundApplication& app) override { found.push_back(app); }
};

uint64_t usedBytes(const VolumeRecord& r) {
    return r.capacity() > r.freeSpace() ? r.capacity() - r.freeSpace() : 0;
}

}  // namespace

struct ScanDriver::Prepared {
    VolumeDescriptor descriptor;
    char letter = 'C';
    fs::path root;            // what is walked
    std::string catalogRoot;  // "L:\a\b" of the root, for the applications' paths
    int startLevel = 1;
    std::string parentPath;
    uint64_t mark = 0;
    bool folderScan = false;
    std::optional<int32_t> replaced;
    std::unique_ptr<PreviousScan> previous;
    WalkProgress progress;
    std::unique_ptr<DirectoryWalk> walk;
    Collector applications;
};

int32_t ScanDriver::newIdentifier() const {
    // The time of the scan, as the volume's identity; two scans within one second would
    // share it, so the next free second is taken.
    int32_t id = int32_t(env_.clock ? env_.clock() : int64_t(std::time(nullptr)));
    while (env_.catalog.identifierTaken(id)) ++id;
    return id;
}

bool ScanDriver::refusedAsVirtual(const fs::path& folder, const std::string& shown) {
    // Asked of the opened folder, so that what is judged is what would be walked.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;  // not enterable: the scan goes on to find nothing
    struct statfs fsInfo {};
    struct stat st {};
    const bool known = ::fstatfs(fd, &fsInfo) == 0 && ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!known) return false;
    const auto magic = uint32_t(fsInfo.f_type);
    bool refused = isVirtualFileSystem(magic, "");
    // Only the mount table tells devtmpfs from a RAM disk; a device mounted twice is
    // listed twice.
    if (!refused)
        for (const MountEntry& m : env_.drives.mounts())
            if (m.major == major(st.st_dev) && m.minor == minor(st.st_dev) &&
                isVirtualFileSystem(magic, m.fsType))
                refused = true;
    if (!refused) return false;
    env_.ui.virtualFileSystemRefused(shown);
    return true;
}

ScanOutcome ScanDriver::scanDrive(int driveNumber, const fs::path& category,
                                  bool replaceWithoutAsking) {
    if (env_.saveEverything) env_.saveEverything();
    ScanOutcome outcome;
    const std::optional<Drive> drive = env_.drives.drive(char('A' + driveNumber - 1));
    const std::optional<VolumeRecord> info = env_.drives.volumeInformation(driveNumber);
    std::error_code ec;
    if (!drive || !info || !fs::is_directory(drive->mountPoint, ec)) {
        env_.ui.driveNotResponding();
        return outcome;
    }
    // The drive list leaves the kernel's file systems out; one mounted over a drive's
    // folder since the list was read is refused all the same.
    if (refusedAsVirtual(drive->mountPoint, drive->mountPoint)) {
        outcome.status = ScanOutcome::kRefused;
        return outcome;
    }
    Prepared p;
    p.descriptor.record = *info;
    p.descriptor.category = category;
    p.letter = drive->letter;
    p.root = drive->mountPoint;
    p.catalogRoot = std::string(1, drive->letter) + ":";
    p.mark = usedBytes(*info);

    if (const int32_t same = env_.catalog.findSameVolume(*info)) {
        const VolumeDescriptor old = env_.catalog.descriptor(same);
        p.descriptor.record.setName(old.record.name().view());
        const std::string name = fromStoredText(old.record.name().view());
        const bool unchanged = usedBytes(old.record) == usedBytes(*info);
        if (unchanged) {
            if (!replaceWithoutAsking) env_.ui.alreadyCatalogued(name);
            outcome.status = ScanOutcome::kUnchanged;
            return outcome;
        }
        const ScanUi::Replace answer =
            replaceWithoutAsking ? ScanUi::kReplace : env_.ui.askReplace(name);
        if (answer == ScanUi::kCancel) {
            outcome.status = ScanOutcome::kCancelled;
            return outcome;
        }
        if (answer == ScanUi::kReplace) {
            p.replaced = old.id();
            if (env_.settings.scanPictures && env_.pictures)
                env_.pictures->prepareReplacement(old.id());
            if (auto reader = env_.catalog.openVolume(old.id())) {
                // The volume's own comment comes first in the new list.
                const std::optional<std::string> comment =
                    reader->comment(old.record.commentNumber());
                p.previous = PreviousScan::build(std::move(reader));
                p.walk = std::make_unique<DirectoryWalk>(
                    WalkOptions{bool(env_.settings.scanArchives), bool(env_.settings.scanVersions)},
                    p.progress, p.previous.get(), &p.applications);
                if (comment) {
                    const std::string stored = *comment + '\0';
                    p.walk->comments().append(stored.data(), int32_t(stored.size()));
                    p.descriptor.record.setCommentNumber(1);
                }
            }
            p.descriptor.category = old.category;
            if (old.record.flags() & vf::kFlagMarked) {
                if (!p.previous) p.previous = std::make_unique<PreviousScan>();
                uint8_t rekey[12];
                storeLE32(rekey, uint32_t(old.id()));
                storeLE32(rekey + 4, uint32_t(-1));
                storeLE32(rekey + 8, uint32_t(-1));
                p.previous->markRekeys().append(rekey, 12);
                p.descriptor.record.setFlags(p.descriptor.record.flags() | vf::kFlagMarked);
            }
        }
    }
    if (!p.walk)
        p.walk = std::make_unique<DirectoryWalk>(
            WalkOptions{bool(env_.settings.scanArchives), bool(env_.settings.scanVersions)},
            p.progress, p.previous.get(), &p.applications);
    return finish(p);
}

ScanOutcome ScanDriver::scanFolder(const fs::path& folder, const fs::path& category) {
    ScanOutcome outcome;
    if (isNetworkPath(folder.string())) {
        env_.ui.networkPathRefused();
        outcome.status = ScanOutcome::kRefused;
        return outcome;
    }
    std::error_code ec;
    const fs::path real = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(real, ec)) return outcome;
    // /proc, /sys, /dev and their kind: refused before anything is saved or written.
    if (refusedAsVirtual(real, folder.string())) {
        outcome.status = ScanOutcome::kRefused;
        return outcome;
    }
    if (env_.saveEverything) env_.saveEverything();

    // The drive holding the folder: the mounted file system with the longest path above it.
    std::optional<Drive> holder;
    for (const Drive& d : env_.drives.list()) {
        const fs::path mount = d.mountPoint;
        const fs::path rel = real.lexically_relative(mount);
        if (rel.empty() || *rel.begin() == "..") continue;
        if (!holder || d.mountPoint.size() > holder->mountPoint.size()) holder = d;
    }
    Prepared p;
    p.folderScan = true;
    p.letter = holder ? holder->letter : 'C';
    p.root = real;
    p.descriptor.category = category;
    p.walk = std::make_unique<DirectoryWalk>(
        WalkOptions{bool(env_.settings.scanArchives), bool(env_.settings.scanVersions)}, p.progress,
        nullptr, &p.applications);

    // One folder record per component of the folder's path below its drive: /home/u/a on
    // C: gives home (1), u (2), a (3); the drive's root itself is one folder with no name.
    std::vector<std::string> components;
    const fs::path rel =
        holder ? real.lexically_relative(holder->mountPoint) : real.relative_path();
    for (const fs::path& part : rel)
        if (!part.empty() && part != ".") components.push_back(toStoredText(part.string()));
    if (components.empty()) components.push_back("");
    p.catalogRoot = std::string(1, p.letter) + ":";
    for (size_t i = 0; i < components.size(); ++i) {
        NewItem f;
        f.kind = kKindFolder;
        f.level = uint8_t(std::min<size_t>(i + 1, vf::kMaxLevel));
        f.name = components[i];
        p.walk->records().append(f);
        p.parentPath += "\\" + components[i];
        if (!components[i].empty()) p.catalogRoot += "\\" + components[i];
    }
    p.startLevel = int(components.size()) + 1;

    // Label and name: the folder's own name, cut with "..." to the 31 characters of the
    // record; the root of a drive takes the drive's label (a file named ".cat" would hide).
    std::string name = components.back();
    if (name.empty())
        name = holder && !holder->label.empty() ? toStoredText(holder->label) : "RACINE";
    name = shortenStoredText(name, 31);
    p.descriptor.record.setLabel(name);
    p.descriptor.record.setName(name);
    p.descriptor.record.setFileName(std::string(fitStoredText(name, 27)) +
                                    std::string(kVolumeFileExtension));
    p.descriptor.record.setDriveType(kDriveFolder);
    return finish(p);
}

ScanOutcome ScanDriver::finish(Prepared& p) {
    ScanOutcome outcome;
    {
        ScanJob job(*p.walk, p.root, p.startLevel, p.parentPath, env_.startDelay);
        env_.catalog.setScanning(true);
        if (p.folderScan)
            env_.ui.runFolderProgress(job, p.root.string());
        else
            env_.ui.runProgress(job, fromStoredText(p.descriptor.record.label().view()), p.mark);
        job.join();  // the walk's buffers are ours again only once it has ended
        env_.catalog.setScanning(false);
        if (job.stoppedByUser()) {
            outcome.status = ScanOutcome::kStopped;  // nothing of the scan is kept
            return outcome;
        }
    }

    VolumeRecord& r = p.descriptor.record;
    fs::path writtenFile;
    {
        // From here to the replaced volume's removal other writers of the catalog wait, and
        // what they did meanwhile is read first: the identifier is free on disk, not only in
        // our own list, and a volume renamed or removed meanwhile is seen as it is now.
        OwnerChange change(env_.catalog);
        if (p.replaced) {
            if (const int32_t pos = env_.catalog.findVolume(*p.replaced)) {
                const VolumeDescriptor& now = env_.catalog.descriptor(pos);
                r.setName(now.record.name().view());
                p.descriptor.category = now.category;
            }
        }
        r.setFileCount(uint32_t(p.walk->volumeFileCount()));
        r.setOrigin(vf::kOriginOwn);
        r.setDriveNumber(uint8_t(p.letter - 'A' + 1));
        r.setIdentifier(newIdentifier());
        std::error_code ec;
        fs::create_directories(p.descriptor.category, ec);
        if (p.folderScan) {
            // The capacity of a folder is the size of its outermost folder, free space none.
            computeFolderTotals(p.walk->records().records());
            ItemRecord top;
            const ByteBuffer& records = p.walk->records().records();
            if (!records.empty() && parseItemRecord(records.data(), size_t(records.size()), 1, top))
                r.setSpace(top.sizeBytes(), 0);
        }
        const WrittenVolume written = writeNewVolumeFile(p.descriptor.category, p.letter, r,
                                                         p.walk->records(), p.walk->comments());
        if (!written.ok) {
            outcome.error = written.error;
            return outcome;  // nothing is registered; a replaced volume stays as it was
        }
        writtenFile = written.path;
        p.descriptor.record = r;
        env_.catalog.addVolume(p.descriptor);
        env_.ui.scanFinished(p.descriptor.category, r.identifier());

        if (p.previous) {
            const LeRecordList& rekeys = p.previous->markRekeys();
            for (int32_t i = 1; i <= rekeys.count(); ++i) {
                const uint8_t* e = rekeys.pointer(i);
                env_.stores.marks().rekey(int32_t(loadLE32(e)), int32_t(loadLE32(e + 4)),
                                          r.identifier(), int32_t(loadLE32(e + 8)));
            }
        }
        // The old volume goes only now that the new one is safely written.
        if (p.replaced) env_.catalog.deleteVolume(*p.replaced, false, false, false);
    }
    if (env_.settings.scanPictures && env_.pictures) env_.pictures->run(p.descriptor, p.replaced);

    if (env_.settings.updateApplications) {
        std::vector<ApplicationRecord> records;
        for (const FoundApplication& a : p.applications.found) {
            ApplicationRecord rec;
            rec.catalogVersion = a.digits;
            rec.versionHigh = a.productHigh;
            rec.versionLow = a.productLow;
            rec.volume = r.identifier();
            rec.itemKey = a.itemKey;
            std::string rel = a.path.lexically_relative(p.root).string();
            std::replace(rel.begin(), rel.end(), '/', '\\');
            rec.path = p.catalogRoot + "\\" + toStoredText(rel);
            rec.description = a.name;
            rec.company = a.company;
            records.push_back(std::move(rec));
        }
        ApplicationList& list = env_.stores.applications();
        std::vector<ApplicationRecord> newer;
        for (int32_t position : env_.ui.mergeApplications(list, records))
            newer.push_back(*list.get(position));
        if (!newer.empty()) env_.ui.newVersionsFound(newer);
    }
    outcome.status = ScanOutcome::kAdded;
    outcome.volumeId = r.identifier();
    outcome.file = writtenFile;
    outcome.unreadable = p.walk->unreadableCount();
    return outcome;
}

}  // namespace orvanex
