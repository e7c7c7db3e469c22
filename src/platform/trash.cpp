#include "platform/trash.h"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace fs = std::filesystem;

namespace orvanex {

std::string percentEncodeTrashPath(std::string_view path) {
    // The characters a URL may carry as they are (RFC 2396's alphanumerics and "-._~"),
    // and "/", which separates the folders; every other byte as %XX.
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') ||
                           (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' || b == '~' ||
                           b == '/';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

fs::path homeTrashFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') return fs::path(dataHome) / "Trash";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] != '\0') {
        home = h;
    } else if (const passwd* user = ::getpwuid(::getuid()); user && user->pw_dir) {
        home = user->pw_dir;
    }
    if (home.empty()) return {};
    return fs::path(home) / ".local" / "share" / "Trash";
}

namespace {

std::string systemError(const fs::path& path) {
    return path.string() + ": " + std::strerror(errno);
}

// Every missing folder of `folder` is made with mode 0700, as the base directory rules ask
// of the folders a program creates for the user's data.
bool makePrivateFolders(const fs::path& folder, std::string& why) {
    fs::path made;
    struct stat st {};
    for (const fs::path& part : folder) {
        made /= part;
        if (::stat(made.c_str(), &st) == 0) continue;
        if (errno != ENOENT || (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)) {
            why = "cannot create " + systemError(made);
            return false;
        }
    }
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = folder.string() + " is not a folder";
        return false;
    }
    return true;
}

// A trash folder on another user's reach (a file system's top): made when missing, then
// taken only when it is a real folder of ours, never a link someone left there.
bool ownFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The device of `path`, or of its nearest folder that exists.
std::optional<dev_t> deviceOfNearest(fs::path path) {
    struct stat st {};
    for (;; path = path.parent_path()) {
        if (::stat(path.c_str(), &st) == 0) return st.st_dev;
        if (path == path.parent_path()) return std::nullopt;
    }
}

// The top folder of the file system that holds `folder` (on `device`).
fs::path fileSystemTop(fs::path folder, dev_t device) {
    struct stat st {};
    while (folder != folder.parent_path() && ::stat(folder.parent_path().c_str(), &st) == 0 &&
           st.st_dev == device)
        folder = folder.parent_path();
    return folder;
}

// $topdir/.Trash/$uid when an administrator made $topdir/.Trash for everyone (sticky, so
// no user can remove another's; a link does not count), else $topdir/.Trash-$uid.
std::optional<fs::path> topTrashFolder(const fs::path& top) {
    const std::string uid = std::to_string(::getuid());
    struct stat st {};
    const fs::path shared = top / ".Trash";
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) &&
        ownFolder(shared / uid))
        return shared / uid;
    if (ownFolder(top / (".Trash-" + uid))) return top / (".Trash-" + uid);
    return std::nullopt;
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

bool writeAll(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL) return false;
    // A file system without RENAME_NOREPLACE: the name was free a moment ago.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

// Moves `file` into `trash` under a name free in both files/ and info/, its record
// giving `recordedPath` as where it came from. In a trash at a file system's top, which
// others can reach, files/ and info/ must be real folders of ours.
bool moveInto(const fs::path& file, const fs::path& trash, const std::string& recordedPath,
              bool atTop, std::string& why) {
    const fs::path files = trash / "files", info = trash / "info";
    for (const fs::path& folder : {files, info}) {
        if (!atTop && !makePrivateFolders(folder, why)) return false;
        if (atTop && !ownFolder(folder)) {
            why = folder.string() + " is not a folder of ours";
            return false;
        }
    }
    // Room for ".trashinfo" and a number within the 255 bytes of a name, cut between
    // characters.
    std::string base = file.filename().string();
    if (base.size() > 200) {
        size_t cut = 200;
        while (cut > 0 && (uint8_t(base[cut]) & 0xC0) == 0x80) --cut;
        base.resize(cut);
    }
    const std::string stem = fs::path(base).stem().string();
    const std::string extension = fs::path(base).extension().string();
    for (int n = 1; n <= 10000; ++n) {
        const std::string name = n == 1 ? base : stem + "." + std::to_string(n) + extension;
        const fs::path record = info / (name + ".trashinfo");
        // The record comes first and exclusively: two programs trashing the same name at
        // once get two names.
        const int fd =
            ::open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            why = "cannot write " + systemError(record);
            return false;
        }
        const std::string text = "[Trash Info]\nPath=" + percentEncodeTrashPath(recordedPath) +
                                 "\nDeletionDate=" + deletionDate() + "\n";
        const bool written = writeAll(fd, text);
        if (::close(fd) != 0 || !written) {
            why = "cannot write " + systemError(record);
            ::unlink(record.c_str());
            return false;
        }
        if (renameWithoutReplacing(file, files / name)) return true;
        const int error = errno;
        ::unlink(record.c_str());
        if (error == EEXIST) continue;
        errno = error;
        why = "cannot move it into " + systemError(files);
        return false;
    }
    why = "no free name in " + files.string();
    return false;
}

bool trashFile(const fs::path& path, std::string& why) {
    fs::path file = fs::absolute(path).lexically_normal();
    if (file.filename().empty()) file = file.parent_path();  // "folder/"
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        why = std::strerror(errno);
        return false;
    }
    // A file on the home trash's file system goes there; moving it elsewhere would copy it.
    const fs::path home = homeTrashFolder();
    if (!home.empty() && deviceOfNearest(home) == st.st_dev) {
        if (!makePrivateFolders(home, why)) {
            why = "no home trash: " + why;
            return false;
        }
        return moveInto(file, home, file.string(), false, why);
    }
    const fs::path top = fileSystemTop(file.parent_path(), st.st_dev);
    const std::optional<fs::path> trash = topTrashFolder(top);
    if (!trash) {
        why = "no trash of ours on the file system at " + top.string();
        return false;
    }
    // A file system's own trash records paths from its top: it may be mounted elsewhere.
    return moveInto(file, *trash, file.lexically_relative(top).string(), true, why);
}

}  // namespace

bool DesktopTrash::moveToTrash(const fs::path& path) {
    std::string why;
    if (trashFile(path, why)) return true;
    if (report_) report_("cannot move " + path.string() + " to the trash: " + why);
    return false;
}

}  // namespace orvanex
