#include "organisation/store_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "catalog/io.h"

namespace fs = std::filesystem;

namespace orvanex {

StoreFile loadStoreFile(const fs::path& path, const std::function<bool(const fs::path&)>& load) {
    StoreFile file;
    file.path = path;
    // Looked at without reading first: a FIFO or a device under the store's name would hold
    // the program forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            load(path);  // empties the store
            file.status = StoreStatus::Loaded;
            return file;
        }
        file.status = StoreStatus::Unreadable;
        file.error = std::strerror(errno);
        return file;
    }
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) {
        file.status = StoreStatus::Unreadable;
        file.error = "not a regular file";
        return file;
    }
    if (load(path)) {
        file.status = StoreStatus::Loaded;
    } else {
        file.status = StoreStatus::Damaged;
        file.error = "damaged (not read whole)";
    }
    return file;
}

bool setAsideDamaged(StoreFile& file, std::time_t now) {
    if (file.status != StoreStatus::Damaged) return file.status == StoreStatus::Loaded;
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, ".damaged-%Y%m%d-%H%M%S", &local);
    const std::string base = file.path.string() + stamp;
    for (int n = 1; n < 100; ++n) {
        const fs::path aside = n == 1 ? fs::path(base) : fs::path(base + "-" + std::to_string(n));
        if (moveWithoutReplacing(file.path, aside)) {
            file.setAside = aside;
            file.status = StoreStatus::Loaded;
            return true;
        }
        if (errno != EEXIST) break;
    }
    file.error = std::string("damaged, and it could not be moved aside: ") + std::strerror(errno);
    return false;
}

bool saveStoreFile(StoreFile& file, bool changed,
                   const std::function<bool(const fs::path&)>& save) {
    if (!changed || file.status == StoreStatus::NotLoaded) return true;
    if (file.status == StoreStatus::Unreadable) return false;
    if (file.status == StoreStatus::Damaged && !setAsideDamaged(file)) return false;
    return save(file.path);
}

bool isWholeTree(const std::vector<std::pair<int32_t, int32_t>>& nodes) {
    std::unordered_map<int32_t, int32_t> parentOf;
    parentOf.reserve(nodes.size());
    for (const auto& [id, parent] : nodes)
        if (id < 1 || !parentOf.emplace(id, parent).second) return false;
    // Each node climbs to the top; `state` marks nodes known to reach it, so every node is
    // climbed through once and the whole check stays linear.
    std::unordered_map<int32_t, int> state;  // 1: on the current climb, 2: reaches the top
    for (const auto& [id, parent] : nodes) {
        std::vector<int32_t> climb;
        int32_t at = id;
        while (at != 0 && state[at] != 2) {
            if (state[at] == 1) return false;  // a circle
            const auto it = parentOf.find(at);
            if (it == parentOf.end()) return false;  // a parent that is not in the list
            state[at] = 1;
            climb.push_back(at);
            at = it->second;
        }
        for (int32_t c : climb) state[c] = 2;
    }
    return true;
}

}  // namespace orvanex
