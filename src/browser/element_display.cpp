/*
 * Turns an element's decoded record into what a browser row and the information bar show.
 * volumeImage picks a drive-picture index from drive type, capacity and origin, and volumePicture
 * names the icon for that index. elementDisplay combines these with the overlay and the displayed
 * name. fitWidth shortens a text until a caller-supplied measure accepts it, infoBarTexts fills
 * the bar's fields, and faultText words a volume file's read fault; none of them share state.
 */
#include "browser/element_display.h"

#include "catalog/formatting.h"
#include "catalog/text_codec.h"
#include "scanner/drives.h"
#include "scanner/file_identification.h"

namespace orvanex {

// Gives an index from 0 to 7 by drive type, plus 10 for a foreign origin.
int volumeImage(uint8_t driveType, uint64_t capacity, uint8_t origin) {
    // A drive type of -1: a volume whose drive could not be told.
    if (driveType == 0xFF) return 7;
    int image = 0;
    switch (driveType) {
        case kDriveRemovable: image = capacity > 2999999 ? 3 : 0; break;  // a floppy, or bigger
        case kDriveFixed: image = 1; break;
        case kDriveRemote: image = 5; break;
        case kDriveOptical: image = 2; break;
        case kDriveFolder: image = 4; break;
        default: image = 0; break;
    }
    // An unknown drive has already returned 7, so it keeps 7 whatever its origin; a remote foreign
    // drive gives 5 + 10 = 15.
    return origin == vf::kOriginForeign ? image + 10 : image;
}

const char* volumePicture(int image) {
    switch (image) {
        // Folder images are matched first because 16 - 10 would otherwise fall on 6, the RAM
        // picture.
        case 8:
        case 16: return "folder";  // 16: a folder of a Macintosh volume
        default: break;
    }
    // Macintosh volumes look like the others: 10 more only tells their origin.
    switch (image >= 10 ? image - 10 : image) {
        case 0: return "drive-floppy";
        case 1: return "drive-fixed";
        case 2: return "drive-optical";
        case 3: return "drive-removable";
        case 4: return "drive-folder";
        case 5: return "drive-network";
        case 6: return "drive-ram";
        default: return "drive-unknown";
    }
}

ElementDisplay elementDisplay(const ItemInfo& info, bool levelZero, bool hasContents) {
    ElementDisplay d;
    const uint8_t kind = info.kind();
    // Either of the two top state bits means masked, and masked wins, so an element both masked
    // and marked shows only the masked overlay.
    if ((info.state & 0xC0) != 0)
        d.overlay = kOverlayMasked;
    else if (info.hasMarks())
        d.overlay = kOverlayMarked;
    if (kind == kKindVolume) {
        d.volumeList = true;
        d.image =
            volumeImage(uint8_t(info.typeCode),
                        decodeStoredSize(info.size, info.flags & vf::kFlagSizeInKb), info.origin);
        // A name the user gave is shown as typed; the label as a name is tidied.
        const std::string name = info.displayName();
        // Outside level 0 the name is always tidied.
        d.name = (!levelZero || SamePString(info.name, info.label)) ? displayCase(name) : name;
        d.arrow = true;
        return d;
    }
    if (kind == kKindFolder) {
        d.volumeList = true;
        d.image = info.origin == vf::kOriginForeign ? 16 : 8;
        d.arrow = true;
    } else {
        d.image = itemClass(kind, info.typeCodeChars(), hasContents);
        // An archive opens further only when it counts at least one element.
        d.arrow = isArchiveKind(kind) && info.count != 0;
    }
    d.name = displayCase(info.displayName());
    return d;
}

std::string fitWidth(const std::string& text, int width,
                     const std::function<int(const std::string&)>& measure) {
    // Cuts 1, then 2, then more characters from the end and returns the first cut that fits, so it
    // may measure once per character.
    if (measure(text) <= width) return text;
    for (int excess = 1; excess <= int(text.size()); ++excess) {
        const std::string cut = ShortenText(text, excess, ShortenMode::End);
        if (measure(cut) <= width) return cut;
    }
    // Even a fully cut text did not fit.
    return "...";
}

InfoBarTexts infoBarTexts(const ItemInfo* info, const VolumeRecord* volume) {
    InfoBarTexts t;
    if (!info) {
        t.name = "Aucune sélection";
        return t;
    }
    t.empty = false;
    auto orDash = [](std::string s) { return s.empty() ? std::string(" -") : s; };
    t.name = orDash(fromStoredText(displayCase(info->displayName())));
    if (volume) {
        std::string v = fromStoredText(displayCase(volume->name().str()));
        const int drive = volume->driveNumber();
        // Drive numbers 1 to 26 become letters, so 3 appends " - (C:)"; any other number adds
        // nothing.
        if (drive >= 1 && drive <= 26) v += std::string(" - (") + char('A' + drive - 1) + ":)";
        t.volume = orDash(v);
    } else {
        t.volume = " -";
    }
    // An all-ones size means unknown; the size stays empty and orDash shows " -".
    if (info->size != 0xFFFFFFFFu) {
        const uint64_t bytes = info->sizeBytes();
        t.size = FormatSize64(bytes, kGroupDigits) + " (" +
                 (bytes > 0x9FFFFF ? FormatSize64(bytes >> 20, kGroupDigits) + " M"
                                   : FormatSize64(bytes >> 10, kGroupDigits) + " K") +
                 ")";
    }
    t.size = orDash(t.size);
    const uint8_t kind = info->kind();
    t.type = kind == kKindVolume   ? "Volume"
             : kind == kKindFolder ? "Dossier"
                                   : "Fichier " + fromStoredText(info->typeText());
    t.modified = orDash(formatDate(info->modifiedTime()));
    t.created = orDash(formatDate(info->createdTime()));
    t.version = orDash(formatVersion(info->version));
    return t;
}

std::string faultText(const VolumeReadResult& r) {
    // Only the two faults that carry a position use this number.
    const std::string at = FormatInteger(r.key, kGroupDigits);
    switch (r.fault) {
        case VolumeFault::None: return {};
        case VolumeFault::CannotOpen: return "le fichier ne peut pas être ouvert";
        case VolumeFault::NotAVolumeFile: return "ce n'est pas un fichier de volume";
        case VolumeFault::HeaderCut: return "fichier tronqué (en-tête incomplet)";
        case VolumeFault::RecordsCut: return "fichier tronqué (éléments incomplets)";
        case VolumeFault::CommentsDamaged: return "liste des commentaires endommagée ou tronquée";
        case VolumeFault::BadRecord: return "élément endommagé (position " + at + ")";
        case VolumeFault::BadNesting: return "niveaux incohérents (position " + at + ")";
        case VolumeFault::ReadError: return "erreur de lecture";
    }
    // A fault value outside the listed ones gives an empty text.
    return {};
}

}  // namespace orvanex
