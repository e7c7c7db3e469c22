// Drives: every mounted real file system gets a drive letter, as the catalog's
// paths ("D:\photos\a.jpg") and volume records (drive number, type, label, serial) expect.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalog/volume_format.h"

namespace orvanex {

// Drive type codes as stored in volume records: never renumber them.
enum DriveType : uint8_t {
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveOptical = 5,
    kDriveRamDisk = 6,
    kDriveFolder = 7,  // a scanned folder
};

struct MountEntry {
    unsigned major = 0, minor = 0;
    std::string root;        // the part of the file system mounted ("/" unless a bind mount)
    std::string mountPoint;  // unescaped
    std::string fsType;
    std::string source;
};

struct SpaceInfo {
    uint64_t capacity = 0;
    uint64_t free = 0;       // free in all
    uint64_t available = 0;  // free for the calling user
};

// What the drives layer reads from the system; the tests give it a fake.
class DriveSystem {
  public:
    virtual ~DriveSystem() = default;
    virtual std::vector<MountEntry> mounts() = 0;
    // Device path to file-system label and to UUID (udev's /dev/disk/by-label, by-uuid).
    virtual std::map<std::string, std::string> labels() = 0;
    virtual std::map<std::string, std::string> uuids() = 0;
    // A removable medium or a USB device.
    virtual bool isRemovable(const std::string& device) = 0;
    virtual std::optional<SpaceInfo> space(const std::string& path) = 0;
    virtual std::string homeFolder() = 0;
};

// Parses /proc/self/mountinfo.
std::vector<MountEntry> parseMountInfo(std::string_view text);

// The letters given to file systems, kept across runs so a disk keeps its letter.
class DriveLetterMap {
  public:
    // The letter of `key` (a file system's identity), given or remembered; `present` are
    // the keys mounted now, whose letters cannot be taken. 0 when no letter is left.
    char letterFor(const std::string& key, const std::vector<std::string>& present, int64_t now);
    // One line per key: letter, last seen time, key.
    std::string serialize() const;
    static DriveLetterMap parse(std::string_view text);

  private:
    struct Use {
        char letter;
        int64_t lastSeen;
    };
    std::map<std::string, Use> uses_;
};

struct Drive {
    char letter = 0;
    std::string key;  // what the letter is remembered by
    std::string mountPoint;
    std::string device;
    std::string fsType;
    std::string label;  // UTF-8, upper case
    uint32_t serial = 0;
    uint8_t type = kDriveFixed;
    SpaceInfo space;
    int number() const { return letter - 'A' + 1; }  // 1 = A:
};

class Drives {
  public:
    Drives(DriveSystem& system, DriveLetterMap& letters, std::function<int64_t()> clock = nullptr);

    // The mounted drives, C: (the root file system) first, then by letter.
    std::vector<Drive> list();
    std::optional<Drive> drive(char letter);
    // The volume record of the drive as a scan starts it: upper-case label, serial number,
    // space (in KB with flags bit 0 when it needs more than 32 bits), type, origin, drive
    // number and the file name from the label.
    std::optional<VolumeRecord> volumeInformation(int driveNumber);
    std::optional<SpaceInfo> diskSpace(const std::string& path) { return system_.space(path); }
    // Every mounted file system, system ones included (what list() chooses from).
    std::vector<MountEntry> mounts() { return system_.mounts(); }
    // "L:\a\b" (stored text) as a path of the mounted file system; none when L: is absent.
    std::optional<std::filesystem::path> realPath(std::string_view catalogPath);

  private:
    DriveSystem& system_;
    DriveLetterMap& letters_;
    std::function<int64_t()> clock_;
};

// The 32-bit serial number Windows would show for a file system of this type and UUID.
uint32_t serialFromUuid(std::string_view fsType, std::string_view uuid);

}  // namespace orvanex
