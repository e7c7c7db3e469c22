// The Linux side of the drives: mounted file systems from /proc, labels and UUIDs from
// udev's /dev/disk links, removable flags from /sys, space from statvfs.
#pragma once

#include "scanner/drives.h"

namespace orvanex {

class LinuxDriveSystem final : public DriveSystem {
  public:
    std::vector<MountEntry> mounts() override;
    std::map<std::string, std::string> labels() override;
    std::map<std::string, std::string> uuids() override;
    bool isRemovable(const std::string& device) override;
    std::optional<SpaceInfo> space(const std::string& path) override;
    std::string homeFolder() override;
};

}  // namespace orvanex
