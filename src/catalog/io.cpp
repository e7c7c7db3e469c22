/*
 * Gives the catalog code its file access: a shared gate that opens only regular files, then
 * memory, stdio, positioned-read and memory-mapped readers and a writer that never exposes a
 * half-written file. The writer puts data in a hidden temporary beside its target. After open and
 * write, commit renames that file over the target, and commitNew creates the target only when no
 * file holds the name. The destructor removes any temporary left behind. Mapped files are shared
 * through shared_ptr, so slices lent out keep the mapping alive.
 */
#include "catalog/io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace orvanex {

// Matches the ".name.XXXXXX" form AtomicFileWriter::open creates: a leading dot, a dot seven from
// the end and six letters or digits after it, as in ".cat.db.Ab12Cd".
bool isTemporaryFileName(std::string_view name) {
    if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
    for (char ch : name.substr(name.size() - 6))
        if (!std::isalnum(static_cast<unsigned char>(ch))) return false;
    return true;
}

// Returns the descriptor, or -1 with errno set and, when `why` is given, a message.
int openRegularFile(const std::filesystem::path& path, uint64_t& size, std::string* why) {
    size = 0;
    auto fail = [why](int error, const char* text) {
        if (why) *why = text ? text : std::strerror(error);
        errno = error;
        return -1;
    };
    constexpr const char* kNotRegular = "not a regular file";
    // Refused before it is opened when the name already shows it: opening a device can do
    // something by itself (a tape rewinds, a watchdog starts).
    struct stat st {};
    // A failed stat is not treated as an error here; open reports the real cause.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return fail(EINVAL, kNotRegular);
    // O_NONBLOCK keeps open from waiting, for example on a FIFO swapped in after the stat.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(errno, nullptr);
    // What counts is the file opened, not the one the name showed a moment before.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(EINVAL, kNotRegular);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Blocking is restored once the file is known to be regular, so later reads wait for data as
    // usual.
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error, nullptr);
    }
    size = static_cast<uint64_t>(st.st_size);
    return fd;
}

// Returns false with errno EEXIST when `to` already exists.
bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL) {  // no RENAME_NOREPLACE on this file system
        // Linking fails rather than replace `to`; once linked, removing `from` completes the move.
        if (::link(from.c_str(), to.c_str()) == 0) return ::unlink(from.c_str()) == 0;
        if (errno == EEXIST) return false;
        struct stat st {};
        if (::lstat(to.c_str(), &st) == 0) {
            errno = EEXIST;
            return false;
        }
        // Reached only when linking fails for another reason and no entry named `to` exists at
        // that moment.
        return std::rename(from.c_str(), to.c_str()) == 0;
    }
    if (errno != EXDEV) return false;
    // Another file system: copy, then remove the original once the copy is whole.
    std::error_code ec;
    if (std::filesystem::exists(to, ec)) {
        errno = EEXIST;
        return false;
    }
    // copy_file with default options fails if `to` exists.
    if (!std::filesystem::copy_file(from, to, ec)) return false;
    std::filesystem::remove(from, ec);
    // A failed removal returns false even though the copy is already in place.
    return !ec;
}

size_t MemorySource::read(void* dest, size_t n) {
    // pos_ never passes the buffer's size, so later reads return 0.
    const size_t count = std::min(n, bytes_.size() - pos_);
    if (count > 0) std::memcpy(dest, bytes_.data() + pos_, count);
    pos_ += count;
    return count;
}

bool MemorySink::write(const void* src, size_t n) {
    const auto* p = static_cast<const uint8_t*>(src);
    // Appends without limit, so write always succeeds.
    bytes_.insert(bytes_.end(), p, p + n);
    return true;
}

bool MemoryRandomAccessFile::readAt(uint64_t offset, void* dest, size_t n) {
    // Written so that offset + n cannot overflow; the read is all or nothing.
    if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
    if (n > 0) std::memcpy(dest, bytes_.data() + offset, n);
    bytesRead_ += n;
    return true;
}

PosixRandomAccessFile::~PosixRandomAccessFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool PosixRandomAccessFile::open(const std::filesystem::path& path) {
    uint64_t size = 0;
    return adopt(openRegularFile(path, size));
}

// Takes ownership of `fd` and closes any previous one; a negative fd leaves the object closed.
bool PosixRandomAccessFile::adopt(int fd) {
    if (fd_ >= 0) ::close(fd_);
    size_ = bytesRead_ = 0;
    fd_ = fd;
    if (fd_ < 0) return false;
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    size_ = static_cast<uint64_t>(st.st_size);
    return true;
}

bool PosixRandomAccessFile::readAt(uint64_t offset, void* dest, size_t n) {
    if (fd_ < 0 || offset > size_ || n > size_ - offset) return false;
    auto* p = static_cast<uint8_t*>(dest);
    while (n > 0) {
        const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // A zero return means the file ended before the recorded size, as when it shrank; the
        // bytes already read still count in bytesRead_.
        if (got <= 0) return false;
        bytesRead_ += uint64_t(got);
        p += got;
        offset += uint64_t(got);
        n -= size_t(got);
    }
    return true;
}

FileSource::~FileSource() {
    if (file_) std::fclose(file_);
}

bool FileSource::open(const std::filesystem::path& path) {
    openError_.clear();
    uint64_t size = 0;
    const int fd = openRegularFile(path, size, &openError_);
    if (fd < 0) {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        size_ = pos_ = 0;
        return false;
    }
    return adopt(fd, size);
}

bool FileSource::adopt(int fd, uint64_t size) {
    if (file_) std::fclose(file_);
    size_ = pos_ = 0;
    failed_ = false;
    // On success the FILE owns the descriptor; on failure it is closed here.
    file_ = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (!file_) {
        if (fd >= 0) {
            openError_ = std::strerror(errno);
            ::close(fd);
        }
        return false;
    }
    size_ = size;
    return true;
}

size_t FileSource::read(void* dest, size_t n) {
    if (!file_ || n == 0) return 0;
    const size_t count = std::fread(dest, 1, n, file_);
    if (count < n && std::ferror(file_)) failed_ = true;
    pos_ += count;
    // A file that shrank under us ends here rather than reading stale sizes.
    if (count < n) size_ = pos_;
    return count;
}

bool FileSource::seek(uint64_t pos) {
    if (!file_ || pos > size_) return false;
    if (fseeko(file_, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
    pos_ = pos;
    return true;
}

std::shared_ptr<MappedFile> MappedFile::open(const std::filesystem::path& path, std::string* why) {
    uint64_t size = 0;
    const int fd = openRegularFile(path, size, why);
    if (fd < 0) return nullptr;
    std::shared_ptr<MappedFile> mapped = map(fd, size, why);
    ::close(fd);  // the mapping keeps the file
    return mapped;
}

std::shared_ptr<MappedFile> MappedFile::map(int fd, uint64_t size, std::string* why) {
    // A length-0 mapping is not possible with mmap, so an empty file gets an object with no data.
    if (size == 0) return std::shared_ptr<MappedFile>(new MappedFile(nullptr, 0));
    void* p = MAP_FAILED;
    if (size <= uint64_t(SIZE_MAX))
        p = ::mmap(nullptr, size_t(size), PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
        if (why) *why = std::string("cannot map: ") + std::strerror(errno);
        return nullptr;
    }
    return std::shared_ptr<MappedFile>(new MappedFile(static_cast<uint8_t*>(p), size));
}

MappedFile::~MappedFile() {
    if (data_) ::munmap(data_, size_t(size_));
}

size_t MappedSource::read(void* dest, size_t n) {
    const size_t count = size_t(std::min<uint64_t>(n, remaining()));
    if (count > 0) std::memcpy(dest, file_->data() + pos_, count);
    pos_ += count;
    bytesCopied_ += count;
    return count;
}

std::shared_ptr<uint8_t> MappedSource::lend(size_t n) {
    if (!file_ || n == 0 || n > remaining()) return nullptr;
    // The aliasing constructor points into the mapping but shares ownership of file_, so the
    // mapping stays while any lent pointer lives.
    std::shared_ptr<uint8_t> lent(file_, file_->data() + pos_);
    pos_ += n;
    return lent;
}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

// Can be called repeatedly; it removes the temporary only while temp_ names one.
void AtomicFileWriter::discard() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        temp_.clear();
    }
}

bool AtomicFileWriter::open(const std::filesystem::path& target) {
    discard();
    failed_ = closed_ = targetExisted_ = false;
    error_.clear();
    target_ = target;
    // A hidden name in the target's own folder, so the final rename never crosses file
    // systems; mkstemp creates it exclusively with a name nobody can guess beforehand.
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".XXXXXX";
    std::string pattern = (target.parent_path() / hidden).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error_ = std::string("cannot create a file beside ") + target.string() + ": " +
                 std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private. A file that replaces another keeps the permissions
    // the user gave the old one (a catalog shared with a group, a volume made read-only);
    // a new file gets the usual ones.
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd, old.st_mode & 07777);
    } else {
        // umask can only be read by setting it, so the old value is restored at once.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
    }
    // Recorded before fdopen, so discard removes the file on that failure too.
    temp_ = pattern;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        ::close(fd);
        error_ = std::string("cannot write ") + temp_.string() + ": " + std::strerror(errno);
        discard();
        return false;
    }
    return true;
}

bool AtomicFileWriter::write(const void* src, size_t n) {
    // After the first failure every write returns false and error_ keeps the first cause.
    if (!file_ || failed_) return false;
    if (n > 0 && std::fwrite(src, 1, n, file_) != n) {
        failed_ = true;
        error_ = std::string("cannot write ") + target_.string() + ": " + std::strerror(errno);
    }
    return !failed_;
}

bool AtomicFileWriter::finishWriting() {
    if (closed_) return true;
    if (!file_ || failed_) return false;
    // fsync puts the data on disk before any rename can make it visible under the target's name.
    // errno is saved because fclose may change it.
    const bool flushed = std::fflush(file_) == 0 && ::fsync(fileno(file_)) == 0;
    const int flushErrno = errno;
    const bool closedOk = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!flushed || !closedOk) {
        error_ = std::string("cannot write ") + target_.string() + ": " +
                 std::strerror(flushed ? errno : flushErrno);
        return false;
    }
    // closed_ makes a second call succeed at once, so commitNew can be retried with another name
    // after EEXIST without writing again.
    closed_ = true;
    return true;
}

bool AtomicFileWriter::commit() {
    if (!finishWriting()) {
        discard();
        return false;
    }
    // rename replaces the target in one step, so readers see the old file or the new one.
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        error_ = std::string("cannot replace ") + target_.string() + ": " + std::strerror(errno);
        discard();
        return false;
    }
    // Clearing temp_ keeps discard from unlinking what is now the target.
    temp_.clear();
    return true;
}

bool AtomicFileWriter::commitNew(const std::filesystem::path& target) {
    targetExisted_ = false;
    target_ = target;
    if (!finishWriting()) {
        discard();
        return false;
    }
    // Both calls fail with EEXIST instead of replacing a file; link() covers file systems
    // without RENAME_NOREPLACE, renameat2 those without hard links (FAT on a stick).
    bool done =
        ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
    if (!done && errno == EINVAL) {
        done = ::link(temp_.c_str(), target.c_str()) == 0;
        if (done) ::unlink(temp_.c_str());
    }
    if (!done) {
        // On EEXIST the written temporary is kept for another commitNew; any other error discards
        // it.
        targetExisted_ = errno == EEXIST;
        if (!targetExisted_) {
            error_ = std::string("cannot create ") + target.string() + ": " + std::strerror(errno);
            discard();
        }
        return false;
    }
    temp_.clear();
    return true;
}

}  // namespace orvanex
