#include "catalog/catalog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "catalog/io.h"
#include "catalog/layout.h"
#include "catalog/text_codec.h"
#include "catalog/volume_file.h"

namespace fs = std::filesystem;

namespace orvanex {

namespace {

std::string volumeNameForUser(const VolumeDescriptor& d) {
    return fromStoredText(d.record.name().view());
}

fs::path thumbnailStoreOf(const fs::path& volumeFile) {
    fs::path p = volumeFile;
    return p.replace_extension(std::string(kThumbnailStoreExtension));
}

// Deletes a file or folder to the trash or for good.
bool deletePath(FileTrash& trash, const fs::path& path, bool toTrash) {
    if (toTrash) return trash.moveToTrash(path);
    std::error_code ec;
    fs::remove_all(path, ec);
    return !ec;
}

fs::path replacePrefix(const fs::path& path, const fs::path& from, const fs::path& to) {
    if (path == from) return to;
    return to / path.lexically_relative(from);
}

// The hidden files our writers make beside a volume file, a thumbnail store or the marks
// file (".NAME.XXXXXX"); other hidden files of the user are none of our business.
bool isOwnTemporaryFile(std::string_view name) {
    if (!isTemporaryFileName(name)) return false;
    const std::string_view target = name.substr(1, name.size() - 8);
    const size_t n = kThumbnailStoreExtension.size();
    return hasVolumeFileExtension(target) || target == kMarksFileName ||
           (target.size() > n && upperStoredText(target.substr(target.size() - n)) ==
                                     upperStoredText(kThumbnailStoreExtension));
}

}  // namespace

bool isInsideOrSame(const fs::path& path, const fs::path& category) {
    const std::string p = path.string(), c = category.string();
    return p == c || (p.size() > c.size() && p.compare(0, c.size(), c) == 0 && p[c.size()] == '/');
}

fs::path VolumeDescriptor::file() const {
    return category / fromStoredText(record.fileName().view());
}

Catalog::Catalog(UserPrompt& prompt, FileTrash& trash) : prompt_(prompt), trash_(trash) {}

void Catalog::removeListener(CatalogListener* l) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

// ---- Load --------------------------------------------------------------------------------

bool Catalog::load(const fs::path& root) {
    root_ = root;
    notify([&root](CatalogListener& l) { l.catalogLoading(root); });
    const bool read = readFolders();
    // Files left by a writer that was killed: removed only while no writer can be at work,
    // and never waited for, so opening a catalog is never held up by another program.
    if (!staleTemporaryFiles_.empty() && lockDepth_ == 0 && lock_.tryAcquire(root_)) {
        removeStaleTemporaryFiles();
        lock_.release();
    }
    return read;
}

void Catalog::removeStaleTemporaryFiles() {
    for (const fs::path& file : staleTemporaryFiles_) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(file.c_str());
    }
    staleTemporaryFiles_.clear();
}

void Catalog::beginChange() {
    if (lockDepth_++ > 0) return;
    if (root_.empty()) return;
    lock_.acquire(root_);
    if (foldersChanged()) {
        readFolders();
        notify([](CatalogListener& l) { l.volumesReloaded(); });
    }
    if (lock_.held()) removeStaleTemporaryFiles();
}

void Catalog::endChange() {
    if (lockDepth_ == 0 || --lockDepth_ > 0) return;
    // What we changed ourselves is already in memory: only others' changes count next time.
    stamps_ = stampFolders();
    stampsTrusted_ = true;
    lock_.release();
}

namespace {

// Local file systems that keep nanoseconds in their times. Network file systems are left
// out: their times come from the server's clock, which may lag ours.
bool keepsFineTimes(const fs::path& folder) {
    struct statfs fsInfo {};
    if (::statfs(folder.c_str(), &fsInfo) != 0) return false;
    switch (static_cast<unsigned long>(fsInfo.f_type)) {
        case 0xEF53:      // ext2, 3 and 4 (small inodes keep whole seconds: see below)
        case 0x01021994:  // tmpfs
        case 0x9123683E:  // btrfs
        case 0x58465342:  // xfs
        case 0xF2F52010:  // f2fs
            return true;
        default: return false;
    }
}

}  // namespace

std::vector<Catalog::FolderStamp> Catalog::stampFolders() const {
    std::vector<FolderStamp> stamps;
    stamps.reserve(categories_.size() + 1);
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    struct stat rootSt {};
    const bool rootStated = ::stat(root_.c_str(), &rootSt) == 0;
    const bool fineRoot = rootStated && keepsFineTimes(root_);
    auto stampOf = [&](const fs::path& folder) {
        struct stat st {};
        FolderStamp stamp{folder, 0, 0};
        bool fine = false;
        if (::stat(folder.c_str(), &st) == 0) {
            stamp.inode = uint64_t(st.st_ino);
            stamp.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            // A time on a whole millisecond may come from a file system that keeps seconds.
            fine = fineRoot && st.st_dev == rootSt.st_dev && st.st_mtim.tv_nsec % 1000000 != 0;
        }
        // A time this close to now may be shared by a change still to come: the kernel
        // stamps changes from a clock that moves by ticks (10 ms at most; twice that is
        // waited), and FAT, HFS+ and small ext inodes keep seconds or two. Such a stamp
        // proves nothing.
        const int64_t window = fine ? 20000000 : 2000000000;
        if (nowNs - stamp.modifiedNs < window) stamp.modifiedNs = -1;
        stamps.push_back(stamp);
    };
    stampOf(root_);
    for (const fs::path& c : categories_) stampOf(c);
    return stamps;
}

bool Catalog::foldersChanged() const {
    if (!stampsTrusted_) return true;
    const std::vector<FolderStamp> now = stampFolders();
    if (now != stamps_) return true;
    for (const FolderStamp& s : now)
        if (s.modifiedNs < 0) return true;
    return false;
}

bool Catalog::reloadVolumes() {
    const bool read = readFolders();
    notify([](CatalogListener& l) { l.volumesReloaded(); });
    return read;
}

bool Catalog::readFolders() {
    volumes_.clear();
    categories_.clear();
    problems_.clear();
    staleTemporaryFiles_.clear();
    totalFiles_ = 0;
    totalUsedKb_ = 0;
    stampsTrusted_ = false;
    std::error_code ec;
    if (!fs::is_directory(root_, ec)) {
        if (storeKeeper_) storeKeeper_->volumesRead(*this);
        return false;
    }
    // Stamped after reading: a change made while we read has a time within the last two
    // seconds, which the stamp does not trust.
    loadFolder(root_);
    if (storeKeeper_) storeKeeper_->volumesRead(*this);
    stamps_ = stampFolders();
    stampsTrusted_ = true;
    return true;
}

void Catalog::loadFolder(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) entries.push_back(e);
    // Sorted, so that the catalog lists the same order on every run.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    for (const auto& e : entries) {
        if (e.is_symlink(ec)) continue;  // links could lead out of the catalog or in circles
        if (e.is_directory(ec)) {
            loadFolder(e.path());
            categories_.push_back(e.path());
            continue;
        }
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file(ec) || name == kCatalogLockName) continue;
        if (isOwnTemporaryFile(name)) {
            staleTemporaryFiles_.push_back(e.path());
            continue;
        }
        if (!isCandidateVolumeFile(name)) continue;
        // The listing showed a regular file; the open one is checked again, and a FIFO put in
        // its place meanwhile cannot hold the load up.
        PosixRandomAccessFile source;
        std::array<uint8_t, vf::kHeaderSize> header;
        if (!source.adopt(::open(e.path().c_str(),
                                 O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC))) {
            if (hasVolumeFileExtension(name))
                problems_.push_back({e.path(), VolumeFault::CannotOpen, "cannot be opened", {}});
            continue;
        }
        // A file cut short would open as an empty volume: it is kept out and named.
        const VolumeReadResult read = readVolumeHeader(source, header);
        if (read.status != VolumeReadStatus::Ok && read.status != VolumeReadStatus::EmptyRecords) {
            // Other files of the folders (the marks file, notes of the user) are not meant
            // as volumes: only ".cat" files and files with the magic are worth a word.
            if (read.fault == VolumeFault::NotAVolumeFile && !hasVolumeFileExtension(name))
                continue;
            CatalogProblem problem{e.path(), read.fault, read.error, std::nullopt};
            if (read.fault == VolumeFault::RecordsCut || read.fault == VolumeFault::CommentsDamaged)
                problem.record = VolumeRecord::fromBytes(&header[vf::kVolumeRecordOffset]);
            problems_.push_back(std::move(problem));
            continue;
        }
        VolumeDescriptor d;
        d.record = VolumeRecord::fromBytes(&header[vf::kVolumeRecordOffset]);
        d.record.setFileName(toStoredText(name));
        d.category = folder;
        volumes_.push_back(d);
        addTotals(d.record, 1);
    }
}

void Catalog::addTotals(const VolumeRecord& r, int sign) {
    totalFiles_ += sign * int32_t(r.fileCount());
    const bool kb = r.flags() & vf::kFlagSizeInKb;
    const uint64_t capacity = r.capacityField(), free = r.freeField();
    const uint64_t used = capacity > free ? capacity - free : 0;
    const uint64_t usedKb = kb ? used : (used + 1023) / 1024;
    totalUsedKb_ = sign > 0 ? totalUsedKb_ + usedKb : totalUsedKb_ - std::min(totalUsedKb_, usedKb);
}

// ---- Lookups -----------------------------------------------------------------------------

bool Catalog::identifierTaken(int32_t id) const {
    if (findVolume(id)) return true;
    for (const CatalogProblem& p : problems_)
        if (p.record && p.record->identifier() == id) return true;
    return false;
}

int32_t Catalog::findVolume(int32_t id) const {
    for (size_t i = 0; i < volumes_.size(); ++i)
        if (volumes_[i].id() == id) return int32_t(i + 1);
    return 0;
}

int32_t Catalog::findSameVolume(const VolumeRecord& drive) const {
    // A drive without a serial number (a file system without UUID, as an overlay root)
    // cannot be told from any other: guessing would replace an unrelated volume.
    const uint32_t serial = drive.serial();
    if (serial == 0) return 0;
    const uint32_t swapped =
        (serial >> 24) | ((serial >> 8) & 0xFF00) | ((serial << 8) & 0xFF0000) | (serial << 24);
    for (size_t i = 0; i < volumes_.size(); ++i) {
        const VolumeRecord& r = volumes_[i].record;
        // A folder volume is a part of some drive, never the whole drive scanned again.
        if (r.driveType() == vf::kDriveTypeFolder) continue;
        if ((r.serial() == serial || r.serial() == swapped) && r.driveType() != 0 &&
            (SamePString(r.label(), drive.label()) || drive.label().length() == 0))
            return int32_t(i + 1);
    }
    return 0;
}

int32_t Catalog::categoryPosition(const fs::path& path) const {
    const auto it = std::find(categories_.begin(), categories_.end(), path);
    return it == categories_.end() ? 0 : int32_t(it - categories_.begin() + 1);
}

std::optional<std::array<uint8_t, 522>> Catalog::headerPrefix(int32_t id) const {
    const int32_t pos = findVolume(id);
    if (!pos) return std::nullopt;
    FileSource source;
    std::array<uint8_t, 522> prefix;
    if (!source.open(descriptor(pos).file()) || !source.readExact(prefix.data(), prefix.size()))
        return std::nullopt;
    return prefix;
}

std::pair<int32_t, int32_t> Catalog::countInside(const fs::path& category) const {
    int32_t subs = 0, volumes = 0;
    for (const fs::path& c : categories_)
        if (c != category && isInsideOrSame(c, category)) ++subs;
    for (const VolumeDescriptor& d : volumes_)
        if (isInsideOrSame(d.category, category)) ++volumes;
    return {subs, volumes};
}

// ---- Volumes -----------------------------------------------------------------------------

bool Catalog::addVolume(const VolumeDescriptor& d) {
    volumes_.push_back(d);
    addTotals(d.record, 1);
    notify([&](CatalogListener& l) { l.volumeAdded(d.id()); });
    return true;
}

void Catalog::removeAt(size_t index) {
    const int32_t id = volumes_[index].id();
    addTotals(volumes_[index].record, -1);
    volumes_.erase(volumes_.begin() + long(index));
    notify([&](CatalogListener& l) { l.volumeRemoved(id); });
}

bool Catalog::deleteVolume(int32_t id, bool withThumbnails, bool toTrash, bool ask) {
    if (scanning_ || !findVolume(id)) return false;
    if (ask) {
        const VolumeDescriptor d = descriptor(findVolume(id));
        const std::string name = volumeNameForUser(d);
        const std::string question =
            toTrash ? "Etes-vous sûr de vouloir placer le volume " + name + " à la corbeille ?"
                    : "Etes-vous sûr de vouloir définitivement supprimer le volume " + name +
                          " ?\n(le volume ne sera pas récupérable.)";
        if (!prompt_.ask("Suppression...", question)) return false;
    }
    OwnerChange change(*this);
    // Another program may have removed or moved it meanwhile: its file is looked up again.
    const int32_t pos = findVolume(id);
    if (!pos) return false;
    const VolumeDescriptor d = descriptor(pos);
    if (!deletePath(trash_, d.file(), toTrash)) return false;
    std::error_code ec;
    if (withThumbnails && storeKeeper_)
        storeKeeper_->removeVolumeStore(id, d.category, toTrash);
    else if (withThumbnails && fs::exists(thumbnailStoreOf(d.file()), ec))
        deletePath(trash_, thumbnailStoreOf(d.file()), toTrash);
    notify([id](CatalogListener& l) { l.volumeDeleted(id); });
    removeAt(size_t(pos - 1));
    return true;
}

bool Catalog::renameVolume(int32_t id, std::string_view newName, std::string* error) {
    OwnerChange change(*this);
    const int32_t pos = findVolume(id);
    if (!pos) return false;
    VolumeDescriptor& d = volumes_[size_t(pos - 1)];
    VolumeRecord renamed = d.record;
    renamed.setName(newName);
    const bool written = rewriteVolumeHeader(
        d.file(),
        [&renamed](uint8_t* header) {
            std::memcpy(header + vf::kVolumeRecordOffset + vf::kVolName,
                        renamed.data() + vf::kVolName, vf::kVolNameFieldSize);
        },
        error);
    if (!written) return false;
    d.record = renamed;
    notify([&](CatalogListener& l) { l.volumeRenamed(id); });
    return true;
}

bool Catalog::moveVolume(int32_t id, const fs::path& to) {
    OwnerChange change(*this);
    const int32_t pos = findVolume(id);
    if (!pos) return false;
    VolumeDescriptor& d = volumes_[size_t(pos - 1)];
    const fs::path from = d.category;
    if (from == to) return true;
    const fs::path oldFile = d.file();
    // The rename itself refuses a taken name: a name is looked for only then, which spares
    // a look-up for each volume of a category moved whole.
    std::string newName(d.record.fileName().view());
    fs::path newFile = to / fromStoredText(newName);
    if (!moveWithoutReplacing(oldFile, newFile)) {
        if (errno != EEXIST) return false;
        auto exists = [&to](std::string_view name) {
            std::error_code ec;
            return fs::exists(fs::symlink_status(to / fromStoredText(name), ec));
        };
        newName = uniqueVolumeFileName(newName, exists);
        if (newName.empty()) return false;
        newFile = to / fromStoredText(newName);
        if (!moveWithoutReplacing(oldFile, newFile)) return false;
    }
    if (storeKeeper_)
        storeKeeper_->moveVolumeStore(id, from, to);
    else  // most volumes have no store: the rename's own failure says so
        moveWithoutReplacing(thumbnailStoreOf(oldFile), thumbnailStoreOf(newFile));
    d.category = to;
    d.record.setFileName(newName);
    notify([&](CatalogListener& l) { l.volumeMoved(id, from, to); });
    return true;
}

bool Catalog::moveAllVolumes(const fs::path& from, const fs::path& to) {
    OwnerChange change(*this);
    std::vector<int32_t> ids;
    for (const VolumeDescriptor& d : volumes_)
        if (d.category == from) ids.push_back(d.id());
    for (int32_t id : ids)
        if (!moveVolume(id, to)) return false;
    return true;
}

// ---- Categories --------------------------------------------------------------------------

bool Catalog::addCategory(const fs::path& path) {
    // Folders read again since the caller made it already hold it.
    if (categoryPosition(path) != 0) return true;
    categories_.push_back(path);
    notify([&](CatalogListener& l) { l.categoryAdded(path); });
    return true;
}

bool Catalog::renameCategory(const fs::path& from, const fs::path& to) {
    OwnerChange change(*this);
    if (!moveWithoutReplacing(from, to)) {
        prompt_.error("Renommer une catégorie",
                      "Impossible de renommer la catégorie.\nCauses possibles :\n- ce nom existe "
                      "déjà à ce niveau,\n- ce nom peut être trop long.");
        return false;
    }
    repath(from, to);
    return true;
}

void Catalog::repath(const fs::path& from, const fs::path& to) {
    for (size_t i = categories_.size(); i-- > 0;) {
        if (!isInsideOrSame(categories_[i], from)) continue;
        const fs::path old = categories_[i];
        categories_[i] = replacePrefix(old, from, to);
        notify([&](CatalogListener& l) { l.categoryRenamed(old, categories_[i]); });
    }
    for (VolumeDescriptor& d : volumes_)
        if (isInsideOrSame(d.category, from)) d.category = replacePrefix(d.category, from, to);
}

bool Catalog::deleteCategory(const fs::path& path, bool toTrash, bool ask) {
    if (scanning_) return false;
    if (ask) {
        const std::string name = path.filename().string();
        const std::string question =
            toTrash ? "Etes-vous sûr de vouloir placer la catégorie\n" + name +
                          "\nainsi que tout son contenu à la corbeille ?"
                    : "Etes-vous sûr de vouloir définitivement supprimer la catégorie\n" + name +
                          "\n ainsi que tout son contenu ?";
        if (!prompt_.ask("Suppression...", question)) return false;
    }
    OwnerChange change(*this);
    if (!deletePath(trash_, path, toTrash)) return false;
    for (size_t i = volumes_.size(); i-- > 0;)
        if (isInsideOrSame(volumes_[i].category, path)) removeAt(i);
    for (size_t i = categories_.size(); i-- > 0;) {
        if (!isInsideOrSame(categories_[i], path)) continue;
        const fs::path removed = categories_[i];
        categories_.erase(categories_.begin() + long(i));
        notify([&](CatalogListener& l) { l.categoryRemoved(removed); });
    }
    return true;
}

bool Catalog::changeCatalog(const fs::path& newRoot) {
    notify([this](CatalogListener& l) { l.catalogLeaving(root_); });
    if (!load(newRoot)) return false;
    notify([](CatalogListener& l) { l.catalogChanged(); });
    return true;
}

// ---- VolumeOwner -------------------------------------------------------------------------

std::unique_ptr<VolumeReader> Catalog::openVolume(int32_t id) {
    VolumeReadResult why;
    return openVolumeChecked(id, why);
}

fs::path Catalog::volumeFile(int32_t id) {
    const int32_t pos = findVolume(id);
    return pos ? descriptor(pos).file() : fs::path();
}

std::unique_ptr<VolumeReader> Catalog::openVolumeChecked(int32_t id, VolumeReadResult& why,
                                                         bool checkRecords) {
    why = {};
    const int32_t pos = findVolume(id);
    if (!pos) {
        why.status = VolumeReadStatus::CannotOpen;
        why.fault = VolumeFault::CannotOpen;
        why.error = "no volume " + std::to_string(id) + " in the catalog";
        return nullptr;
    }
    const VolumeDescriptor& d = descriptor(pos);
    auto reader =
        std::make_unique<VolumeReader>(d.file(), d.record.origin(), d.record.driveNumber(), id);
    const bool loaded = reader->load(checkRecords) == VolumeReader::kLoaded;
    why = reader->loadResult();
    return loaded ? std::move(reader) : nullptr;
}

void Catalog::volumeRecordChanged(int32_t id, uint8_t flags, uint8_t state) {
    if (const int32_t pos = findVolume(id)) {
        volumes_[size_t(pos - 1)].record.setFlags(flags);
        volumes_[size_t(pos - 1)].record.setState(state);
    }
}

void Catalog::volumeCommentNumberChanged(int32_t id, uint32_t number) {
    if (const int32_t pos = findVolume(id))
        volumes_[size_t(pos - 1)].record.setCommentNumber(number);
}

}  // namespace orvanex
