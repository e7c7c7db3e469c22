#include "catalog/catalog_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orvanex {

CatalogLock& CatalogLock::operator=(CatalogLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool CatalogLock::acquire(const std::filesystem::path& root) {
    return take(root, true);
}

bool CatalogLock::tryAcquire(const std::filesystem::path& root) {
    return take(root, false);
}

bool CatalogLock::take(const std::filesystem::path& root, bool wait) {
    release();
    const std::filesystem::path file = root / kCatalogLockName;
    // O_NOFOLLOW: a link planted under the lock's name cannot make us create or lock a file
    // elsewhere. The file is never written, so its mode only needs to let others open it.
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void CatalogLock::release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

}  // namespace orvanex
