/*
 * Builds the information palette's texts and the per-volume summary. volumeInformation fills the
 * names, category and space from the volume record. When a reader is given, it then walks every
 * item once through Walk, which keeps the running counts. Walk remembers the level at which an
 * archive opened, so that entries listed inside it count as archives. Type codes are grouped once
 * per distinct code and cached for the rest of the walk.
 */
#include "browser/volume_information.h"

#include <unordered_map>

#include "catalog/byte_order.h"
#include "catalog/formatting.h"
#include "catalog/text_codec.h"
#include "organisation/comments.h"
#include "scanner/file_identification.h"

namespace orvanex {

std::string filesText(uint32_t count) {
    // Singular for 0 and 1, plural from 2.
    return FormatSize64(count, kGroupDigits) + (count < 2 ? " fichier" : " fichiers");
}

PaletteTexts paletteTexts(const ItemInfo* info, const VolumeRecord* volume, const MarkStore& marks,
                          const std::string& storedComment) {
    PaletteTexts t;
    static_cast<InfoBarTexts&>(t) = infoBarTexts(info, volume);
    if (!info) return t;
    const uint8_t kind = info->kind();
    // Applications and documents have no file count, so their files text stays empty.
    if (kind != kKindApplication && kind != kKindDocument) t.files = filesText(info->count);
    // A volume passes -1 as item key, asking for the marks of the volume itself.
    t.marks = fromStoredText(
        marks.marksText(info->volumeId, kind == kKindVolume ? -1 : info->itemKey));
    t.comment = commentForDisplay(storedComment);
    return t;
}

namespace {

std::string shownName(const PString& name, uint8_t origin) {
    // Names from a foreign-origin volume are mapped from Mac OS Roman; others are taken as stored.
    const std::string text = origin == vf::kOriginForeign ? macRomanForDisplay(name.view())
                                                          : name.str();
    return fromStoredText(displayCase(text));
}

struct Walk {
    VolumeInformation& info;
    std::unordered_map<uint32_t, FileGroup> groups;  // a volume has few type codes
    uint8_t archiveLevel = 0;                        // inside an archive listed at this level

    FileGroup groupOf(const uint8_t* type, uint8_t origin) {
        // The four bytes read big-endian are the cache key whatever the origin.
        const uint32_t stored = loadBE32(type);
        auto it = groups.find(stored);
        if (it != groups.end()) return it->second;
        TypeCode code;
        // Own-origin codes are read from byte 3 down to byte 0, foreign ones in order: stored
        // bytes d, c, b, a become abcd for an own volume.
        for (int i = 0; i < 4; ++i)
            code.chars[size_t(i)] = type[origin == vf::kOriginOwn ? 3 - i : i];
        return groups[stored] = groupOfCode(code);
    }

    void record(const VolumeReader& r) {
        const uint8_t level = r.level(), kind = r.kind();
        if (level > info.levels) info.levels = level;
        // A record at the archive's level or above it ends the archive, and later items count
        // normally again.
        if (archiveLevel != 0 && level <= archiveLevel) archiveLevel = 0;
        // Example: an archive at level 2 and its entries at levels 3 and 4 each add one to
        // archives and total, folders inside it included; the next item at level 2 resets
        // archiveLevel.
        if (archiveLevel != 0 || isArchiveKind(kind)) {
            // An archive and whatever is listed inside it.
            ++info.archives;
            ++info.total;
            if (archiveLevel == 0) archiveLevel = level;
            return;
        }
        if (kind == kKindFolder) {
            ++info.folders;
            return;
        }
        // Any other kind counts only toward levels.
        if (kind != kKindApplication && kind != kKindDocument) return;
        ++info.total;
        const FileGroup group = groupOf(r.currentRecord() + vf::kFileType, r.origin());
        // An application counts once, by its kind, whatever its type code says.
        if (kind == kKindApplication || group == FileGroup::Applications)
            ++info.applications;
        else if (group == FileGroup::Texts)
            ++info.texts;
        else if (group == FileGroup::Pictures)
            ++info.pictures;
    }
};

}  // namespace

VolumeInformation volumeInformation(const VolumeDescriptor& volume,
                                    const std::filesystem::path& catalogRoot,
                                    VolumeReader* reader) {
    VolumeInformation info;
    const VolumeRecord& r = volume.record;
    info.label = shownName(r.label(), r.origin());
    info.renamed = shownName(r.name(), r.origin());
    // An empty category, or one equal to the root after normalisation, means no category.
    const bool atRoot =
        volume.category.empty() || volume.category.lexically_normal() == catalogRoot.lexically_normal();
    info.category = atRoot ? "aucune" : volume.category.filename().string();
    // A category path ending in a separator has an empty filename, so its parent's filename is
    // used; "a/b/" gives "b".
    if (!atRoot && info.category.empty()) info.category = volume.category.parent_path().filename().string();
    info.size = r.capacity();
    info.free = r.freeSpace();
    // Clamped to zero when the recorded free space exceeds the capacity.
    info.used = info.size > info.free ? info.size - info.free : 0;
    if (!reader) return info;
    Walk walk{info, {}, 0};
    forEachItem(*reader, [&walk](VolumeReader& rd) {
        // Returning true keeps the walk going to the last item.
        walk.record(rd);
        return true;
    });
    return info;
}

}  // namespace orvanex
