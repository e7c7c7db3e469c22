/*
 * Finds a catalogued program's file on its live drive and reads its version resource. read asks
 * once per volume whether the drive named by the path's letter holds that volume, by label and
 * serial, and keeps the mount point it found. It then maps the catalog path below that mount point
 * and hands the real file to readVersion.
 */
#include "scanner/program_versions.h"

#include "catalog/text_codec.h"
#include "organisation/marks.h"
#include "scanner/file_identification.h"

namespace orvanex {

namespace {

// Strips a trailing ".CAT" in any case: a label "Photos.cat" is compared as "Photos".
std::string wantedLabel(const VolumeRecord& volume) {
    std::string label = volume.label().str();
    if (label.size() >= 4 && upperStoredText(label.substr(label.size() - 4)) == ".CAT")
        label.resize(label.size() - 4);
    return label;
}

// Reverses the four bytes, 0x12345678 becoming 0x78563412, so a serial held in the other byte
// order still matches.
uint32_t byteSwapped(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

}  // namespace

std::optional<std::string> driveHoldingVolume(Drives& drives, const VolumeRecord& volume,
                                              char letter) {
    const std::optional<Drive> d = drives.drive(letter);
    if (!d) return std::nullopt;
    // A folder keeps no label or serial of its drive: the letter names the file system.
    if (volume.driveType() == vf::kDriveTypeFolder) return d->mountPoint;
    if (!sameNameIgnoringCase(toStoredText(d->label), wantedLabel(volume))) return std::nullopt;
    // Two disks may share a label; their serial numbers tell them apart.
    const uint32_t serial = volume.serial();
    // A serial of zero on either side counts as unknown and skips the check; otherwise either byte
    // order of the volume's serial is accepted.
    if (serial != 0 && d->serial != 0 && d->serial != serial && d->serial != byteSwapped(serial))
        return std::nullopt;
    return d->mountPoint;
}

std::optional<std::filesystem::path> pathBelowMount(const std::string& mountPoint,
                                                    std::string_view catalogPath) {
    if (catalogPath.size() < 2 || catalogPath[1] != ':') return std::nullopt;
    std::filesystem::path path = mountPoint;
    std::string_view rest = catalogPath.substr(2);
    // Empty names from doubled or trailing backslashes are skipped, and "L:" alone gives the mount
    // point itself.
    while (!rest.empty()) {
        const size_t slash = rest.find('\\');
        const std::string part = fromStoredText(rest.substr(0, slash));
        if (part == "." || part == ".." || part.find('/') != std::string::npos ||
            part.find('\0') != std::string::npos)
            return std::nullopt;
        if (!part.empty()) path /= part;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return path;
}

std::optional<ProgramVersion> MountedProgramVersions::read(const VolumeRecord& volume,
                                                           std::string_view path) {
    if (path.size() < 2) return std::nullopt;
    // The cache is keyed by volume identifier only: a drive found missing is remembered too, so
    // later programs of the same volume return none without asking the drives again.
    if (!checked_ || checkedVolume_ != volume.identifier()) {
        checked_ = true;
        checkedVolume_ = volume.identifier();
        mountPoint_ = driveHoldingVolume(drives_, volume, path[0]);
    }
    if (!mountPoint_) return std::nullopt;
    const auto real = pathBelowMount(*mountPoint_, path);
    if (!real) return std::nullopt;
    const std::optional<VersionInfo> info = readVersion(*real);
    if (!info) return std::nullopt;
    return ProgramVersion{info->productHigh, info->productLow, info->company, info->description};
}

}  // namespace orvanex
