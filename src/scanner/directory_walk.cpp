/*
 * Walks a folder tree with openat, readdir and statx, appending one record per entry. Parents
 * always come before their contents, and each item's level is its depth. ZIP archives are listed
 * too, as nested folder and document records. When a previous scan of the volume is given,
 * PreviousScan::build first indexes its annotated items by parent path and name. appendRecord then
 * asks it for a match for each new record and carries over the comment, mark and mask; take hands
 * out each old item once. Progress counters shared with other threads are updated with relaxed
 * atomics.
 */
#include "scanner/directory_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"
#include "scanner/archive_lister.h"
#include "scanner/file_identification.h"

namespace orvanex {

namespace {

char lowerAscii(char c) {
    // Only ASCII letters are lowered; bytes above 0x7F pass unchanged.
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// The lookup key of an item: parent path without regard to case, name as ComparePString
// matches it.
std::string annotationKey(std::string_view parentPath, std::string_view name) {
    // The NUL between path and name keeps parent "\a" with name "bc" apart from parent "\ab" with
    // name "c".
    std::string key;
    key.reserve(parentPath.size() + name.size() + 1);
    for (char c : parentPath) key += lowerAscii(c);
    key += '\0';
    for (char c : name) key += static_cast<char>(FoldChar(static_cast<uint8_t>(c)));
    return key;
}

std::string storedName(std::string_view linuxName) {
    return std::string(fitStoredText(toStoredText(linuxName), PString::kMaxLength));
}

// An entry that vanished or changed kind since its folder was read was not refused to us:
// it is simply no longer there to read.
bool goneSinceListed(int error) {
    // Used so that vanished entries do not count as unreadable.
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

int clampLevel(int level) {
    // Levels at or beyond kMaxLevel are held at kMaxLevel, so deeper items share the last level.
    return level > vf::kMaxLevel - 1 ? vf::kMaxLevel : level;
}

}  // namespace

// ---- Previous scan -----------------------------------------------------------------------

PreviousScan::Group PreviousScan::groupOf(uint8_t kind) {
    // Bits 0x70 of the kind pick the group. Both archive kinds share one list, so an archive
    // matches its old record under either kind.
    switch (kind & 0x70) {
        case kKindFolder: return kFolders;
        case kKindArchive:
        case kKindArchive2: return kArchives;
        case kKindApplication: return kApplications;
        default: return kDocuments;
    }
}

std::unique_ptr<PreviousScan> PreviousScan::build(std::unique_ptr<VolumeReader> oldVolume) {
    auto scan = std::make_unique<PreviousScan>();
    scan->old_ = std::move(oldVolume);
    VolumeReader& reader = *scan->old_;
    // names[l] is the folder or listed archive last passed at level l.
    std::vector<std::string> names(vf::kMaxLevel + 2);
    forEachItem(reader, [&](VolumeReader& r) {
        ItemRecord item;
        const uint8_t* p = r.currentRecord();
        // A record that cannot be parsed is not indexed, and the callback returns false.
        if (!p || !parseItemRecord(p, size_t(r.recordsSize() - r.cursor()), r.origin(), item))
            return false;
        // Level 0 counts as 1, so top items get an empty parent path.
        const int level = std::max<int>(item.level(), 1);
        std::string parent;
        // This gives a path in the walk's form: an item under A (level 1) and B (level 2) gets
        // "\A\B".
        for (int l = 1; l < level; ++l) parent += "\\" + names[size_t(l)];
        if (item.kind == kKindFolder || isArchiveKind(item.kind))
            names[size_t(level)] = item.name.str();
        const bool annotated =
            item.commentNumber != 0 || (item.flags & vf::kFlagMarked) || isMaskedState(item.state);
        // Only annotated items are kept, so memory follows their number, not the volume's.
        if (!annotated) return true;

        // The entry holds the raw record's bytes up to kAnnotatedVolumeId, then the old volume id
        // and item key (little-endian), then the parent path. The zeroed vector supplies its
        // closing NUL.
        std::vector<uint8_t> entry(kAnnotatedParentPath + parent.size() + 1, 0);
        std::memcpy(entry.data(), p, std::min<size_t>(item.length, kAnnotatedVolumeId));
        storeLE32(&entry[kAnnotatedVolumeId], uint32_t(r.volumeId()));
        storeLE32(&entry[kAnnotatedItemKey], uint32_t(r.cursor()));
        std::memcpy(&entry[kAnnotatedParentPath], parent.data(), parent.size());
        const Group g = groupOf(item.kind);
        // The list's count after the append is taken as the new entry's position. Old items with
        // the same key queue up in old order.
        if (scan->lists_[g].append(entry.data(), int32_t(entry.size())))
            scan->index_[g][annotationKey(parent, item.name.view())].push_back(
                scan->lists_[g].count());
        return true;
    });
    return scan;
}

const uint8_t* PreviousScan::take(Group g, std::string_view parentPath, std::string_view name) {
    auto it = index_[g].find(annotationKey(parentPath, name));
    // Each old entry is handed out at most once, the oldest first, so duplicate names pair up in
    // order.
    if (it == index_[g].end() || it->second.empty()) return nullptr;
    const int32_t position = it->second.front();
    it->second.pop_front();
    return lists_[g].pointer(position);
}

// ---- Walk --------------------------------------------------------------------------------

struct DirectoryWalk::Entry {
    // Points into readdir's buffer and is valid only until the next readdir.
    const char* name;
    std::string stored;
    struct statx st;
};

DirectoryWalk::DirectoryWalk(WalkOptions options, WalkProgress& progress, PreviousScan* previous,
                             ApplicationCollector* applications)
    : options_(options), progress_(progress), previous_(previous), applications_(applications) {}

WalkResult DirectoryWalk::walk(const std::filesystem::path& root, int startLevel,
                               const std::string& parentPath) {
    root_ = root;
    // A root that is not a folder fails here with kWalkCannotEnter.
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ++unreadable_;
        return kWalkCannotEnter;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ++unreadable_;
        ::close(fd);
        return kWalkCannotEnter;
    }
    // The root's device. Folders on any other device are recorded but not entered.
    device_ = st.st_dev;
    return walkFolder(fd, parentPath, "", startLevel);
}

WalkResult DirectoryWalk::walkFolder(int dirFd, const std::string& parentPath,
                                     const std::string& realPath, int level) {
    level = clampLevel(level);
    // fdopendir takes over the descriptor; on failure it is closed here.
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ++unreadable_;
        ::close(dirFd);
        return kWalkCannotEnter;
    }
    WalkResult result = kWalkDone;
    Entry entry;
    while (result == kWalkDone) {
        if (progress_.cancel.load(std::memory_order_relaxed) != 0) {
            result = kWalkStopped;
            break;
        }
        // errno is cleared because readdir returns null both at the end and on an error.
        errno = 0;
        const dirent* d = ::readdir(dir);
        if (!d) {
            if (errno != 0) ++unreadable_;  // the rest of the folder is lost
            break;
        }
        // ".", ".." and every name beginning with ".." are never catalogued.
        if (d->d_name[0] == '.' && d->d_name[1] == '.') continue;
        if (d->d_name[0] == '.' && d->d_name[1] == '\0') continue;
        entry.name = d->d_name;
        // Links are described as themselves and never followed. Cached attributes are accepted
        // rather than synced.
        if (::statx(::dirfd(dir), d->d_name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
                    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME,
                    &entry.st) != 0) {
            if (!goneSinceListed(errno)) ++unreadable_;
            continue;
        }
        entry.stored = storedName(d->d_name);

        // Everything that is not a folder, including a link to one, becomes a file record.
        if (!S_ISDIR(entry.st.stx_mode)) {
            addFile(::dirfd(dir), entry, parentPath, realPath, level);
            continue;
        }
        NewItem folder;
        folder.kind = kKindFolder;
        folder.level = uint8_t(level);
        folder.name = entry.stored;
        // The folder's record goes in before its contents. Running out of memory ends the whole
        // walk.
        if (!appendRecord(folder, parentPath)) {
            result = kWalkOutOfMemory;
            break;
        }
        const std::string path = parentPath + "\\" + entry.stored;
        // Called even for a mount point that is then not entered.
        if (onFolder) onFolder(path);
        // A mount point inside the tree is another volume: recorded, not entered.
        if (makedev(entry.st.stx_dev_major, entry.st.stx_dev_minor) != device_) continue;
        const int child =
            ::openat(::dirfd(dir), d->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {  // left empty in the catalog
            if (!goneSinceListed(errno)) ++unreadable_;
            continue;
        }
        const WalkResult sub = walkFolder(child, path, realPath + d->d_name + "/", level + 1);
        // A stop or out-of-memory below ends this folder too. A subfolder that cannot be entered
        // has already been counted, and the walk goes on.
        if (sub != kWalkDone && sub != kWalkCannotEnter) result = sub;
    }
    ::closedir(dir);
    return result;
}

bool DirectoryWalk::appendRecord(NewItem& item, const std::string& parentPath) {
    // The carry-over runs before the append so that the old annotations land in the stored record.
    if (previous_) carryOver(item, parentPath);
    return records_.append(item);
}

void DirectoryWalk::carryOver(NewItem& item, const std::string& parentPath) {
    // Lookup is within the item's group, so a file and a folder of the same name never take each
    // other's annotations.
    const uint8_t* old = previous_->take(PreviousScan::groupOf(item.kind), parentPath, item.name);
    if (!old) return;
    const uint32_t commentNumber = loadBE32(old + vf::kItemComment);
    if (commentNumber != 0) {
        if (const auto text = previous_->oldComment(commentNumber)) {
            // The comment is stored with its NUL. Its number is the comment count after the
            // append.
            const std::string stored = *text + '\0';
            if (comments_.append(stored.data(), int32_t(stored.size())))
                item.commentNumber = uint32_t(comments_.count());
        }
    }
    if (old[vf::kItemFlags] & vf::kFlagMarked) {
        uint8_t rekey[12];
        std::memcpy(rekey, old + kAnnotatedVolumeId, 8);  // old volume and old key, native
        // The new key is the records' size before this item is appended, that is, where its record
        // will start.
        storeLE32(rekey + 8, uint32_t(records_.records().size()));
        previous_->markRekeys().append(rekey, 12);
        item.flags |= vf::kFlagMarked;
    }
    if (isMaskedState(old[vf::kItemState])) item.state |= vf::kStateMasked;
}

void DirectoryWalk::addFile(int dirFd, const Entry& entry, const std::string& parentPath,
                            const std::string& realPath, int level) {
    const bool regular = S_ISREG(entry.st.stx_mode);
    const bool link = S_ISLNK(entry.st.stx_mode);
    NewItem file;
    // Pipes, sockets and devices are documents whatever their name, and never opened.
    file.kind = (regular || link) ? kindOfName(entry.stored) : uint8_t(kKindDocument);
    file.level = uint8_t(level);
    file.size = entry.st.stx_size;
    file.type = TypeCode::fromName(entry.stored);
    file.name = entry.stored;
    file.modified = encodeDayNumber(entry.st.stx_mtime.tv_sec);
    // Not every file system knows when a file was made: then there is no creation date.
    file.created = (entry.st.stx_mask & STATX_BTIME) ? encodeDayNumber(entry.st.stx_btime.tv_sec)
                                                     : kDayNumberEpoch;

    if (file.kind == kKindApplication && (options_.scanVersions || applications_)) {
        FoundApplication app;
        // The records' size before the append below, so the key is where this file's record
        // starts.
        app.itemKey = records_.records().size();
        app.path = root_ / (realPath + entry.name);
        app.name = file.name;
        if (regular && options_.scanVersions) {
            PosixRandomAccessFile exe;
            const int fd =
                ::openat(dirFd, entry.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && !goneSinceListed(errno)) ++unreadable_;
            if (exe.adopt(fd)) {
                if (const auto info = readVersion(exe)) {
                    file.version = info->digits;
                    app.digits = info->digits;
                    app.productHigh = info->productHigh;
                    app.productLow = info->productLow;
                    app.company = info->company;
                    app.hasVersion = true;
                    // A version description, when present, replaces the file name as the
                    // application's name.
                    if (!info->description.empty()) app.name = info->description;
                }
            }
        }
        if (applications_) applications_->add(app);
    }
    // The archive's own record comes first, so its listed contents follow it as children.
    appendRecord(file, parentPath);

    // Only kKindArchive files with a listed name are opened, and only regular files.
    if (file.kind == kKindArchive && regular && options_.scanArchives &&
        isListedArchiveName(entry.stored)) {
        PosixRandomAccessFile archive;
        const int fd = ::openat(dirFd, entry.name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && !goneSinceListed(errno)) ++unreadable_;  // its contents are missing
        if (archive.adopt(fd)) listArchive(archive, parentPath + "\\" + entry.stored, level);
    }
    // Sizes above 4 GB count in full: the progress bar then moves as the bytes do.
    progress_.processedSize.fetch_add((entry.st.stx_size + 511) / 512 * 512,
                                      std::memory_order_relaxed);
    progress_.fileCounter.fetch_add(1, std::memory_order_relaxed);
    ++volumeFiles_;
}

void DirectoryWalk::listArchive(RandomAccessFile& archive, const std::string& archivePath,
                                int level) {
    // Entries come sorted component by component without regard to case, so the contents of one
    // folder are adjacent and the open stack below only grows and shrinks at its end.
    const std::vector<ArchiveEntry> entries = listZipArchive(archive, &progress_.cancel);
    // Folders below the archive emitted so far, one per depth. Archives often list only
    // files: their folders are made up here, so the contents can be browsed.
    std::vector<std::string> open;
    auto emitFolder = [&](const std::string& name, size_t depth) {
        std::string parent = archivePath;
        for (size_t i = 0; i < depth; ++i) parent += "\\" + open[i];
        NewItem folder;
        folder.kind = kKindFolder;
        folder.level = uint8_t(clampLevel(level + 1 + int(depth)));
        folder.name = std::string(fitStoredText(name, PString::kMaxLength));
        appendRecord(folder, parent);
        open.push_back(name);
    };
    for (const ArchiveEntry& e : entries) {
        // A stopped walk keeps nothing: the rest of a large archive would only delay it.
        if (progress_.cancel.load(std::memory_order_relaxed) != 0) return;
        std::vector<std::string> parts;
        // "docs\a.txt" splits into ["docs", "a.txt"], and "docs\" into ["docs", ""].
        for (size_t start = 0;;) {
            const size_t end = e.name.find('\\', start);
            parts.push_back(e.name.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        const bool isFolder = parts.back().empty();
        if (isFolder) parts.pop_back();
        std::string fileName;
        if (!isFolder) {
            fileName = parts.back();
            parts.pop_back();
        }
        // The folders to be open for this entry: its parents, or the folder itself.
        size_t common = 0;
        while (common < open.size() && common < parts.size() &&
               compareArchiveNames(open[common], parts[common]) == 0)
            ++common;
        open.resize(common);
        for (size_t i = common; i < parts.size(); ++i)
            if (!parts[i].empty()) emitFolder(parts[i], open.size());
        // A folder entry yields only its folder records.
        if (isFolder || fileName.empty()) continue;

        std::string parent = archivePath;
        for (const std::string& p : open) parent += "\\" + p;
        NewItem doc;
        doc.kind = kKindDocument;  // also for archives and programs inside the archive
        // The archive sits at level, so its top entries are at level + 1.
        doc.level = uint8_t(clampLevel(level + 1 + int(open.size())));
        doc.size = e.size;
        doc.type = TypeCode::fromName(fileName);
        doc.name = std::string(fitStoredText(fileName, PString::kMaxLength));
        // ZIP entries carry no creation date.
        doc.created = kDayNumberEpoch;
        doc.modified = encodeDayNumber(e.modified);
        appendRecord(doc, parent);
    }
}

}  // namespace orvanex
