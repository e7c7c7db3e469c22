// A drives layer for tests: the root file system plus the mounts a test lists.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "scanner/drives.h"

namespace orvanex::test {

class FakeDrives : public DriveSystem {
  public:
    struct Mount {
        std::string device, mount, label, uuid;
        SpaceInfo space;
        std::string fsType = "vfat";
    };
    std::vector<Mount> list;
    std::vector<MountEntry> systemMounts;  // mounts that are no drive: /proc, /dev...

    std::vector<MountEntry> mounts() override {
        // The root file system always comes first, as device 254:0. Each drive in `list` follows
        // with major 8 and minors counting up from 1 in list order. The system mounts come last,
        // so the tests' drives keep their place whatever `systemMounts` holds.
        std::vector<MountEntry> out = {{254, 0, "/", "/", "ext4", "/dev/vda"}};
        unsigned minor = 1;
        for (const Mount& m : list) out.push_back({8, minor++, "/", m.mount, m.fsType, m.device});
        out.insert(out.end(), systemMounts.begin(), systemMounts.end());
        return out;
    }
    std::map<std::string, std::string> labels() override {
        std::map<std::string, std::string> l;
        for (const Mount& m : list) l[m.device] = m.label;
        return l;
    }
    std::map<std::string, std::string> uuids() override {
        std::map<std::string, std::string> u;
        // A mount without a uuid gets one made from its device, e.g. "/dev/sdb1" gives
        // "uuid-/dev/sdb1", so every listed device has a non-empty uuid.
        for (const Mount& m : list) u[m.device] = m.uuid.empty() ? "uuid-" + m.device : m.uuid;
        return u;
    }
    // Every path counts as removable, the root file system included.
    bool isRemovable(const std::string&) override { return true; }
    std::optional<SpaceInfo> space(const std::string& path) override {
        for (const Mount& m : list)
            if (m.mount == path) return m.space;
        // A path matching no listed mount, the root included, gets a default-built SpaceInfo
        // rather than an empty optional.
        return SpaceInfo{};
    }
    std::string homeFolder() override { return "/home/u"; }
};

}  // namespace orvanex::test
