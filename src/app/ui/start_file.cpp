/*
 * Recognises a volume file by its first four bytes and, when it belongs to the open catalog, shows
 * that volume in a browser window by sending the window the same message a found-item row sends.
 */
#include "app/ui/start_file.h"

#include <fstream>
#include <system_error>

#include "browser/ui/volume_frame.h"
#include "catalog/text_codec.h"

namespace orvanex {

bool isVolumeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    // A missing file or one shorter than four bytes fails the read, so it counts as no volume
    // file.
    return in.read(magic, 4) && std::string_view(magic, 4) == "OX40";
}

bool showVolumeFile(Application& app, CVolumeFrame& frame, const std::filesystem::path& file) {
    Catalog& catalog = app.catalog();
    for (int32_t i = 1; i <= catalog.volumeCount(); ++i) {
        std::error_code ec;
        // With the error_code overload, a catalog file that cannot be compared, such as a missing
        // one, is skipped instead of throwing.
        if (!std::filesystem::equivalent(catalog.descriptor(i).file(), file, ec)) continue;
        // As a result row leads there: the volume's category, then the volume.
        frame.receive({kFoundItemSelected, -1, catalog.descriptor(i).id(), {}, {}});
        return true;
    }
    app.prompt().error("Orvanex", "Ce fichier n'est pas un volume du catalogue ouvert :\n" +
                                      file.string() + "\n\nCatalogue : " + catalog.root().string());
    return false;
}

}  // namespace orvanex
