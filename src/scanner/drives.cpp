/*
 * Turns the system's mount table into lettered drives and maps catalog paths back to real ones.
 * parseMountInfo splits mountinfo lines into MountEntry values. Drives::list keeps the root,
 * block-device, network and user RAM file systems and folds repeated devices into one drive. It
 * gives C: to the root and A:/B: to floppies, and takes the other letters from the DriveLetterMap.
 * drive, volumeInformation and realPath each call list afresh, so every lookup rereads the
 * DriveSystem and may refresh last-seen times in the letter map.
 */
#include "scanner/drives.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "catalog/layout.h"
#include "catalog/text_codec.h"

namespace fs = std::filesystem;

namespace orvanex {

namespace {

// mountinfo writes space, tab, newline and backslash as \ooo.
std::string unescapeOctal(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // i + 3 < size makes sure all three digits exist; "a\040b" becomes "a b", while a
        // backslash without three octal digits after it is copied as is.
        if (s[i] == '\\' && i + 3 < s.size()) {
            const std::string_view digits = s.substr(i + 1, 3);
            if (digits.size() == 3 &&
                digits.find_first_not_of("01234567") == std::string_view::npos) {
                out += static_cast<char>(std::stoi(std::string(digits), nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

std::string upperUtf8(std::string_view text) {
    return fromStoredText(upperStoredText(toStoredText(text)));
}

// Mounts of these types count as drives whatever their source, and are keyed by source rather than
// folded by device numbers.
const std::set<std::string> kNetworkTypes = {"nfs", "nfs4",       "cifs",  "smb3",        "smbfs",
                                             "9p",  "fuse.sshfs", "davfs", "fuse.davfs2", "afs"};

// Mount points of the system itself, never shown as drives.
bool isSystemMountPoint(std::string_view m) {
    // /run/media/ is under /run but holds user media, so a match there answers false at once.
    for (std::string_view p : {"/proc", "/sys", "/dev", "/boot", "/snap", "/run", "/var/lib"})
        if (m == p || m.starts_with(std::string(p) + "/")) return !m.starts_with("/run/media/");
    return false;
}

// Only RAM file systems mounted under these folders or under the home folder are shown as drives.
bool isUnderUserFolders(std::string_view m, std::string_view home) {
    for (std::string_view p : {"/media/", "/mnt/", "/run/media/"})
        if (m.starts_with(p)) return true;
    return !home.empty() && m.starts_with(std::string(home) + "/");
}

}  // namespace

// ---- mountinfo ---------------------------------------------------------------------------

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    std::istringstream in{std::string(text)};
    std::string line;
    // The optional fields before "-" vary in number, so the type and source are found from the
    // dash. A line is skipped when it has fewer than six fields, no dash, fewer than two fields
    // after the dash, or an unreadable major:minor.
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        const auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 6 || dash == f.end() || f.end() - dash < 3) continue;
        MountEntry m;
        if (std::sscanf(f[2].c_str(), "%u:%u", &m.major, &m.minor) != 2) continue;
        m.root = unescapeOctal(f[3]);
        m.mountPoint = unescapeOctal(f[4]);
        m.fsType = *(dash + 1);
        m.source = unescapeOctal(*(dash + 2));
        mounts.push_back(std::move(m));
    }
    return mounts;
}

// ---- Letters -----------------------------------------------------------------------------

char DriveLetterMap::letterFor(const std::string& key, const std::vector<std::string>& present,
                               int64_t now) {
    // The letters of the other keys mounted now are reserved, so the key's own remembered letter
    // comes back only if no present drive holds it.
    std::set<char> taken = {'A', 'B', 'C'};  // floppies and the root file system
    for (const std::string& k : present)
        if (k != key && uses_.count(k)) taken.insert(uses_[k].letter);
    if (auto it = uses_.find(key); it != uses_.end() && !taken.count(it->second.letter)) {
        it->second.lastSeen = now;
        return it->second.letter;
    }
    std::set<char> remembered;
    for (const auto& [k, use] : uses_) remembered.insert(use.letter);
    char letter = 0;
    // A new key gets the first letter from D that is neither reserved nor remembered for any key,
    // gone or not. With X remembered at E, Z at D and a new key Y, Y gets F.
    for (char c = 'D'; c <= 'Z' && !letter; ++c)
        if (!taken.count(c) && !remembered.count(c)) letter = c;
    if (!letter) {
        // Every letter is remembered: the one unseen the longest is given again.
        auto oldest = uses_.end();
        for (auto it = uses_.begin(); it != uses_.end(); ++it)
            if (it->first != key && !taken.count(it->second.letter) &&
                (oldest == uses_.end() || it->second.lastSeen < oldest->second.lastSeen))
                oldest = it;
        // Every remembered letter belongs to a mounted drive, so no letter is left to give.
        if (oldest == uses_.end()) return 0;
        letter = oldest->second.letter;
        uses_.erase(oldest);
    }
    uses_[key] = {letter, now};
    return letter;
}

// Lines come out in key order, for example "E\t42\tuuid:...".
std::string DriveLetterMap::serialize() const {
    std::string out;
    for (const auto& [key, use] : uses_)
        out += std::string(1, use.letter) + "\t" + std::to_string(use.lastSeen) + "\t" + key + "\n";
    return out;
}

DriveLetterMap DriveLetterMap::parse(std::string_view text) {
    DriveLetterMap map;
    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        const size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        // Only lines whose first tab is at index 1, whose letter is D to Z and whose number runs
        // right up to the second tab are read. The key is everything after that tab, and a
        // repeated key keeps its last line.
        if (t1 != 1 || t2 == std::string::npos || line[0] < 'D' || line[0] > 'Z') continue;
        char* end = nullptr;
        const long long seen = std::strtoll(line.c_str() + 2, &end, 10);
        if (end != line.c_str() + t2) continue;
        map.uses_[line.substr(t2 + 1)] = {line[0], seen};
    }
    return map;
}

// ---- Drives ------------------------------------------------------------------------------

uint32_t serialFromUuid(std::string_view fsType, std::string_view uuid) {
    // Only hex digits count, so the dashes of "ABCD-1234" are dropped. Fewer than eight digits
    // give 0.
    std::string hex;
    for (char c : uuid)
        if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
    if (hex.size() < 8) return 0;
    // NTFS has a 64-bit serial whose low half is the one shown; FAT and exFAT show theirs
    // whole ("ABCD-1234"); for the others the start of the UUID stands in.
    const bool lowHalf = fsType == "ntfs" || fsType == "ntfs3" || fsType == "fuseblk";
    // FAT "ABCD-1234" gives 0xABCD1234. NTFS "0123456789ABCDEF" gives the last eight digits,
    // 0x89ABCDEF.
    const std::string digits = lowHalf ? hex.substr(hex.size() - 8) : hex.substr(0, 8);
    return static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
}

Drives::Drives(DriveSystem& system, DriveLetterMap& letters, std::function<int64_t()> clock)
    : system_(system), letters_(letters), clock_(std::move(clock)) {
    // Without a clock, last-seen times are seconds from std::time.
    if (!clock_) clock_ = [] { return int64_t(std::time(nullptr)); };
}

std::vector<Drive> Drives::list() {
    const std::vector<MountEntry> mounts = system_.mounts();
    const auto labels = system_.labels();
    const auto uuids = system_.uuids();
    const std::string home = system_.homeFolder();
    auto lookup = [](const std::map<std::string, std::string>& m, const std::string& k) {
        const auto it = m.find(k);
        return it == m.end() ? std::string() : it->second;
    };

    std::vector<Drive> drives;
    std::set<std::pair<unsigned, unsigned>> devices;
    for (const MountEntry& m : mounts) {
        const bool root = m.mountPoint == "/";
        const bool network = kNetworkTypes.count(m.fsType) > 0;
        const bool block = m.source.starts_with("/dev/") && m.fsType != "squashfs";
        const bool ram =
            (m.fsType == "tmpfs" || m.fsType == "ramfs") && isUnderUserFolders(m.mountPoint, home);
        // The root is always kept. Other mounts need to be network, a /dev/ device other than
        // squashfs, or a RAM disk in user folders, and must not be a system mount point.
        if (!root && (isSystemMountPoint(m.mountPoint) || !(network || block || ram))) continue;
        // A file system mounted twice, or a bind mount of part of it, is one drive.
        if (!network && !devices.insert({m.major, m.minor}).second) continue;

        Drive d;
        d.mountPoint = m.mountPoint;
        d.device = m.source;
        d.fsType = m.fsType;
        const std::string uuid = lookup(uuids, m.source);
        const bool optical =
            m.fsType == "iso9660" || m.fsType == "udf" || m.source.starts_with("/dev/sr");
        // The first test that matches sets the type, with optical before network, RAM and
        // removable. Any other drive keeps kDriveFixed.
        if (optical)
            d.type = kDriveOptical;
        else if (network)
            d.type = kDriveRemote;
        else if (ram)
            d.type = kDriveRamDisk;
        else if (block && system_.isRemovable(m.source))
            d.type = kDriveRemovable;
        // A file system with a known UUID keeps its letter wherever its device node appears.
        // Optical and network drives are remembered by device path or source.
        d.key = optical         ? "dev:" + m.source
                : network       ? "net:" + m.source
                : !uuid.empty() ? "uuid:" + uuid
                                : "dev:" + m.source;
        std::string label = lookup(labels, m.source);
        // Without a label, the last part of the mount point is used. The root has no name of that
        // kind and stays unlabelled.
        if (label.empty() && !root) label = fs::path(m.mountPoint).filename().string();
        d.label = upperUtf8(label);
        d.serial = serialFromUuid(m.fsType, uuid);
        if (const auto space = system_.space(m.mountPoint)) d.space = *space;
        // These letters are fixed and never go through the letter map.
        if (root) d.letter = 'C';
        if (m.source == "/dev/fd0") d.letter = 'A';
        if (m.source == "/dev/fd1") d.letter = 'B';
        drives.push_back(std::move(d));
    }

    // Only drives still without a letter take part, so each one's remembered letter is protected
    // from the others.
    std::vector<std::string> present;
    for (const Drive& d : drives)
        if (!d.letter) present.push_back(d.key);
    const int64_t now = clock_();
    for (Drive& d : drives)
        if (!d.letter) d.letter = letters_.letterFor(d.key, present, now);
    // A drive that got no letter (0) cannot be named by the catalog and is dropped.
    std::erase_if(drives, [](const Drive& d) { return d.letter == 0; });
    std::sort(drives.begin(), drives.end(),
              [](const Drive& a, const Drive& b) { return a.letter < b.letter; });
    return drives;
}

std::optional<Drive> Drives::drive(char letter) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (Drive& d : list())
        if (d.letter == letter) return d;
    return std::nullopt;
}

std::optional<VolumeRecord> Drives::volumeInformation(int driveNumber) {
    // Drive numbers 1 to 26 stand for A: to Z:, so 4 looks up D:.
    if (driveNumber < 1 || driveNumber > 26) return std::nullopt;
    const std::optional<Drive> d = drive(static_cast<char>('A' + driveNumber - 1));
    if (!d) return std::nullopt;
    VolumeRecord record;
    const std::string label = upperStoredText(toStoredText(d->label));
    record.setLabel(label);
    record.setSerial(d->serial);
    // Free is what the user may still write ("Espace disponible"), not the blocks kept for
    // the system's administrator.
    record.setSpace(d->space.capacity, d->space.available);
    record.setDriveType(d->type);
    record.setOrigin(vf::kOriginOwn);
    record.setDriveNumber(static_cast<uint8_t>(driveNumber));
    // The callback answers false for every name it is given.
    record.setFileName(makeVolumeFileName(d->letter, record.label().view(),
                                          [](std::string_view) { return false; }));
    return record;
}

std::optional<fs::path> Drives::realPath(std::string_view catalogPath) {
    // The path must begin with a letter and ":". drive() upper-cases the letter, so "d:" finds D:.
    if (catalogPath.size() < 2 || catalogPath[1] != ':') return std::nullopt;
    const std::optional<Drive> d = drive(catalogPath[0]);
    if (!d) return std::nullopt;
    fs::path path = d->mountPoint;
    std::string_view rest = catalogPath.substr(2);
    // Parts are split on "\". Empty, "." and ".." parts are skipped, which keeps the result under
    // the mount point: "D:\photos\..\a.jpg" with D: at /mnt/disk gives /mnt/disk/photos/a.jpg.
    while (!rest.empty()) {
        const size_t slash = rest.find('\\');
        const std::string_view part = rest.substr(0, slash);
        if (!part.empty() && part != "." && part != "..") {
            // A name may hold "/" (Mac OS volumes): Linux shows it as ":" there, and as a
            // separator it would lead out of the folder the catalog names.
            std::string name = fromStoredText(part);
            std::replace(name.begin(), name.end(), '/', ':');
            path /= name;
        }
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return path;
}

}  // namespace orvanex
