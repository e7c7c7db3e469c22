/*
 * Supplies the DriveSystem queries from the Linux kernel's and udev's views of the disks. mounts()
 * parses /proc/self/mountinfo and rewrites each /dev source to its canonical device path, and
 * labels() and uuids() key their maps by the same canonical path, so a mount's source can be
 * looked up in them directly. isRemovable goes through /sys/class/block, space asks statvfs and
 * homeFolder reads HOME. No state is kept between calls.
 */
#include "platform/linux_drives.h"

#include <sys/statvfs.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace orvanex {

namespace {

// udev writes unsafe characters of labels as \xNN.
std::string unescapeUdev(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A backslash, "x" and two hex digits become one byte, so "My\x20Disk" gives "My Disk"; a
        // backslash without them is copied as it is.
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 2, 2)), nullptr, 16));
            // With the loop's own ++i this skips all four characters of the escape.
            i += 3;
            continue;
        }
        out += s[i];
    }
    return out;
}

}  // namespace

std::vector<MountEntry> LinuxDriveSystem::mounts() {
    std::ifstream in("/proc/self/mountinfo");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<MountEntry> mounts = parseMountInfo(text.str());
    for (MountEntry& m : mounts) {
        // /dev/mapper/x and /dev/disk/... are links: compare devices by their real name.
        std::error_code ec;
        if (m.source.starts_with("/dev/")) {
            // When the link cannot be resolved, the source is kept as read.
            const fs::path real = fs::canonical(m.source, ec);
            if (!ec) m.source = real.string();
        }
    }
    return mounts;
}

namespace {
std::map<std::string, std::string> byLink(const char* folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    // A missing folder leaves ec set and yields no entries, so the map is empty.
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        const fs::path device = fs::canonical(e.path(), ec);
        // Keyed by the canonical device, like mount sources; when two links name the same device,
        // the later one read wins.
        if (!ec) out[device.string()] = unescapeUdev(e.path().filename().string());
    }
    return out;
}
}  // namespace

std::map<std::string, std::string> LinuxDriveSystem::labels() {
    return byLink("/dev/disk/by-label");
}
std::map<std::string, std::string> LinuxDriveSystem::uuids() {
    return byLink("/dev/disk/by-uuid");
}

bool LinuxDriveSystem::isRemovable(const std::string& device) {
    std::error_code ec;
    // "/dev/sdb1" leads to /sys/class/block/sdb1, whose resolved path runs through the bus the
    // device hangs on, which names "/usb" for USB drives.
    fs::path sys = fs::canonical(fs::path("/sys/class/block") / fs::path(device).filename(), ec);
    if (ec) return false;
    if (sys.string().find("/usb") != std::string::npos) return true;
    // A partition's removable flag is its disk's.
    if (fs::exists(sys / "partition", ec)) sys = sys.parent_path();
    std::ifstream flag(sys / "removable");
    // A missing or unreadable flag file leaves '0', so the device counts as not removable.
    char c = '0';
    flag >> c;
    return c == '1';
}

std::optional<SpaceInfo> LinuxDriveSystem::space(const std::string& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return std::nullopt;
    // Sizes are block counts times f_frsize, multiplied in 64 bits: 1,000,000 blocks of 4096 bytes
    // give 4,096,000,000. The order is total, free, then free to unprivileged users.
    return SpaceInfo{uint64_t(st.f_blocks) * st.f_frsize, uint64_t(st.f_bfree) * st.f_frsize,
                     uint64_t(st.f_bavail) * st.f_frsize};
}

std::string LinuxDriveSystem::homeFolder() {
    const char* home = std::getenv("HOME");
    // An unset HOME gives an empty string.
    return home ? home : "";
}

}  // namespace orvanex
