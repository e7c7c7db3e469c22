/*
 * Keeps a fixed-size marker file naming the volume and item the picture pass is decoding, in a
 * per-user state folder. On the next start takeErrorMarker reads and deletes that marker.
 * recoverFromMarker then looks the item up in the catalog, tells the user which picture stopped
 * the scan, and on a yes masks it and, when the pass can resume, restarts it. The resume is
 * prepared before the question, so the pass's work is kept whatever the answer.
 */
#include "scanner/crash_recovery.h"

#include <cstdlib>
#include <system_error>

#include "catalog/byte_order.h"
#include "catalog/io.h"
#include "catalog/text_codec.h"
#include "scanner/drives.h"

namespace fs = std::filesystem;

namespace orvanex {

fs::path errorMarkerPath(const std::function<const char*(const char*)>& getenv) {
    // An empty variable counts as unset. A caller-supplied lookup replaces std::getenv.
    auto get = [&](const char* name) -> const char* {
        const char* value = getenv ? getenv(name) : std::getenv(name);
        return (value && *value) ? value : nullptr;
    };
    fs::path base;
    if (const char* state = get("XDG_STATE_HOME"))
        base = state;
    else if (const char* home = get("HOME"))
        base = fs::path(home) / ".local" / "state";
    else
        base = fs::temp_directory_path();
    // For example, HOME=/home/u with no XDG_STATE_HOME gives
    // /home/u/.local/state/Orvanex/Orvanex.error.
    return base / "Orvanex" / "Orvanex.error";
}

std::array<uint8_t, kErrorMarkerSize> encodeErrorMarker(const ErrorMarker& marker) {
    // The array starts zeroed, so the first word stays 0 as parsing demands, and every byte past
    // offset 28 is zero.
    std::array<uint8_t, kErrorMarkerSize> bytes{};
    storeLE32(&bytes[4], kErrorMarkerTag);
    // Signed ids are stored as their bit pattern; parsing casts them back, so negative values
    // round-trip.
    storeLE32(&bytes[8], uint32_t(marker.volumeId));
    storeLE32(&bytes[12], uint32_t(marker.itemKey));
    for (size_t i = 0; i < 3; ++i) storeLE32(&bytes[16 + 4 * i], marker.pass[i]);
    return bytes;
}

std::optional<ErrorMarker> parseErrorMarker(std::span<const uint8_t> bytes) {
    if (bytes.size() < kErrorMarkerSize) return std::nullopt;
    if (loadLE32(&bytes[0]) != 0 || loadLE32(&bytes[4]) != kErrorMarkerTag) return std::nullopt;
    ErrorMarker m;
    m.volumeId = int32_t(loadLE32(&bytes[8]));
    m.itemKey = int32_t(loadLE32(&bytes[12]));
    for (size_t i = 0; i < 3; ++i) m.pass[i] = loadLE32(&bytes[16 + 4 * i]);
    return m;
}

bool writeErrorMarker(const fs::path& path, const ErrorMarker& marker) {
    const std::array<uint8_t, kErrorMarkerSize> bytes = encodeErrorMarker(marker);
    std::error_code ec;
    // Errors are ignored here: a folder that cannot be made makes open fail below.
    fs::create_directories(path.parent_path(), ec);
    AtomicFileWriter writer;
    // True only when open, write and commit all succeed.
    return writer.open(path) && writer.write(bytes.data(), bytes.size()) && writer.commit();
}

std::optional<ErrorMarker> takeErrorMarker(const fs::path& path) {
    std::array<uint8_t, kErrorMarkerSize> bytes{};
    {
        FileSource source;
        if (!source.open(path)) return std::nullopt;
        // A missing or short file is left in place.
        if (!source.readExact(bytes.data(), bytes.size())) return std::nullopt;
    }
    std::error_code ec;
    // Removal comes before parsing, so a full-size file that is not a marker is deleted too; a
    // failed removal is ignored.
    fs::remove(path, ec);
    return parseErrorMarker(bytes);
}

namespace {

// The first two "%s" are filled in order. The second search starts after the inserted a, so a "%s"
// inside a stays as it is.
std::string format2(const char* pattern, const std::string& a, const std::string& b) {
    std::string out = pattern;
    const size_t first = out.find("%s");
    out.replace(first, 2, a);
    out.replace(out.find("%s", first + a.size()), 2, b);
    return out;
}

}  // namespace

void recoverFromMarker(const ErrorMarker& marker, Catalog& catalog, UserPrompt& prompt,
                       PictureResume* pictures) {
    const int32_t pos = catalog.findVolume(marker.volumeId);
    std::unique_ptr<VolumeReader> reader = catalog.openVolume(marker.volumeId);
    ItemInfo picture;
    // A volume or item no longer in the catalog ends the recovery without a word.
    if (!pos || !reader || !reader->seek(marker.itemKey) || !decodeItemInfo(*reader, picture))
        return;
    const VolumeDescriptor descriptor = catalog.descriptor(pos);
    const std::string volumeName =
        fromStoredText(descriptor.record.origin() == vf::kOriginForeign
                           ? macRomanForDisplay(descriptor.record.name().view())
                           : descriptor.record.name().str());
    const std::string pictureName = fromStoredText(picture.displayName());
    const char* kTitle = "Erreur lors du catalogage...";
    // What the killed pass wrote is made the volume's store before any question, so that
    // it is kept whatever the answer.
    const bool resumable = pictures && pictures->prepareResume(descriptor, marker);

    // For a folder volume the user is only told, and nothing is masked or resumed.
    if (descriptor.record.driveType() == kDriveFolder) {
        prompt.error(kTitle,
                     format2("Le dossier \"%s\" n'a pas pu être analysé complètement,\ncar il "
                             "contient une image endommagée : \"%s\"\n\nVous devriez supprimer "
                             "cette image puis analyser à nouveau ce dossier.",
                             volumeName, pictureName));
        return;
    }
    // The wording depends on whether the pass can resume after masking or the user must rescan.
    const bool yes =
        resumable
            ? prompt.ask(
                  kTitle,
                  format2("Un problème est survenu lors de la dernière analyse.\nL'image "
                          "\"%s\" du volume \"%s\" semble endommagée.\n\nSouhaitez-vous "
                          "reprendre l'analyse en ignorant cette image (elle sera masquée) ?\n",
                          pictureName, volumeName))
            : prompt.ask(kTitle,
                         format2("Un problème est survenu lors de la dernière analyse.\nL'image "
                                 "\"%s\" du volume \"%s\" semble endommagée.\nVous devriez la "
                                 "masquer puis relancer l'analyse du volume.\n\nVoulez-vous que "
                                 "Orvanex masque l'image pour vous?",
                                 pictureName, volumeName));
    if (!yes) return;
    // The mask bit is set on the copy read from the volume and written back. The pass resumes only
    // if that write succeeded.
    picture.state = static_cast<uint8_t>(picture.state | vf::kStateMasked);
    if (writeBackItem(catalog, picture, std::nullopt) && resumable) pictures->resume(descriptor);
}

}  // namespace orvanex
