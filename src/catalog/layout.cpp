/*
 * Decides where the program keeps its data and its catalog, and what new volume files are called.
 * The start folder comes from the environment, and the catalog root from a setting or from that
 * folder. prepareFolder creates a folder and proves it writable with a probe file. Volume file
 * names are built from a drive letter and a label, then numbered, asking only the caller's
 * `exists` test whether a name is taken.
 */
#include "catalog/layout.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "catalog/encoding.h"
#include "catalog/io.h"
#include "catalog/text_codec.h"

namespace fs = std::filesystem;

namespace orvanex {

fs::path resolveStartFolder(const std::function<const char*(const char*)>& getenv) {
    // An empty variable counts as unset, so ORVANEX_HOME= falls through to the next choice; with
    // no injected getenv the process environment is read.
    auto get = [&](const char* name) -> const char* {
        const char* value = getenv ? getenv(name) : std::getenv(name);
        return (value && *value) ? value : nullptr;
    };
    if (const char* home = get("ORVANEX_HOME")) return fs::path(home);
    if (const char* data = get("XDG_DATA_HOME")) return fs::path(data) / "Orvanex";
    if (const char* home = get("HOME")) return fs::path(home) / ".local/share/Orvanex";
    return fs::current_path() / "Orvanex";
}

fs::path catalogRoot(const fs::path& startFolder, std::string_view catalogPathSetting) {
    // A set path is used as given: "Volumes" is not appended, and nothing checks that the path
    // exists.
    if (!catalogPathSetting.empty()) return fs::path(std::string(catalogPathSetting));
    return startFolder / kCatalogFolderName;
}

FolderStatus prepareFolder(const fs::path& folder) {
    FolderStatus status;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The creation error is kept apart because is_directory and exists below reuse ec and would
    // overwrite it.
    const std::error_code made = ec;
    status.exists = fs::is_directory(folder, ec);
    if (!status.exists) {
        // create_directories says nothing when the name is taken by a file.
        if (fs::exists(folder, ec))
            status.error = folder.string() + " is not a folder";
        else
            status.error = "cannot create " + folder.string() + ": " + made.message();
        return status;
    }
    // mkstemp fills in the X's and creates the file exclusively, so the probe cannot overwrite an
    // existing file; writable is set only after it succeeded.
    std::string probe = (folder / ".orvanex-write-test.XXXXXX").string();
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        status.error = folder.string() + " is not writable: " + std::strerror(errno);
        return status;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    status.writable = true;
    return status;
}

bool sameFolder(const fs::path& a, const fs::path& b) {
    // "/a/./b" normalises to "/a/b", and "/a/b/" to "/a/b/", whose empty file name parent_path
    // drops, so both compare equal; a root such as "/" is kept.
    auto normal = [](const fs::path& p) {
        fs::path n = p.lexically_normal();
        return n.has_filename() || n == n.root_path() ? n : n.parent_path();
    };
    return normal(a) == normal(b);
}

bool isCandidateVolumeFile(std::string_view fileName) {
    if (isTemporaryFileName(fileName)) return false;  // a file being written, or left by a crash
    // A name shorter than four characters cannot end in ".IMG", so it is always a candidate.
    if (fileName.size() < 4) return true;
    return !equalsIgnoreAsciiCase(fileName.substr(fileName.size() - 4), ".IMG");
}

bool hasVolumeFileExtension(std::string_view fileName) {
    const size_t n = kVolumeFileExtension.size();
    return fileName.size() >= n &&
           equalsIgnoreAsciiCase(fileName.substr(fileName.size() - n), kVolumeFileExtension);
}

std::string makeVolumeFileName(char driveLetter, std::string_view label,
                               const std::function<bool(std::string_view)>& exists) {
    constexpr size_t kMaxBase = kMaxVolumeFileName - kVolumeFileExtension.size();  // 27
    std::string base = "A_VL0001";
    base[0] = driveLetter;
    if (!label.empty()) {
        std::string upper(fitStoredText(upperStoredText(label), kMaxBase));
        // strchr also matches the terminating NUL, so the c != '\0' test keeps NUL bytes from
        // being turned into '-'.
        for (char& c : upper)
            if (std::strchr("\\/:*?\"<>|", c) && c != '\0') c = '-';
        // The label overwrites the start of "X_VL0001" without a terminator, so a short
        // label keeps the rest of it ("DATA" gives "DATA0001").
        if (upper.size() >= base.size())
            base = upper;
        else
            base.replace(0, upper.size(), upper);
    }

    return uniqueVolumeFileName(base + std::string(kVolumeFileExtension), exists);
}

std::string uniqueVolumeFileName(std::string_view name,
                                 const std::function<bool(std::string_view)>& exists) {
    constexpr size_t kMaxBase = kMaxVolumeFileName - kVolumeFileExtension.size();  // 27
    const std::string ext(kVolumeFileExtension);
    if (!exists(name)) return std::string(name);
    const bool hasExt = name.size() >= ext.size() &&
                        equalsIgnoreAsciiCase(name.substr(name.size() - ext.size()), ext);
    // The ending is stripped in any case but added back as lower-case ".cat", so a taken
    // "DATA.CAT" is next tried as "DATA1.cat".
    const std::string base(hasExt ? name.substr(0, name.size() - ext.size()) : name);
    for (unsigned number = 1; number < 100000; ++number) {
        const std::string digits = std::to_string(number);
        std::string candidate;
        // When base and number pass 27 characters, the base is cut and the number kept, so the
        // name stays within 31 characters.
        if (base.size() + digits.size() <= kMaxBase)
            candidate = base + digits + ext;
        else
            candidate = std::string(fitStoredText(base, kMaxBase - digits.size())) + digits + ext;
        if (!exists(candidate)) return candidate;
    }
    return {};
}

}  // namespace orvanex
