// The JSON object of one picture of the catalog, as every picture command prints it.
#pragma once

#include <optional>
#include <string>

#include "cli/result_output.h"
#include "pictures/thumbnail.h"
#include "search/found_item.h"

namespace orvanex::cli {

// {"volumeId", "key", "path", "name", "format", "width", "height", "depth", "resolution"
// ([h, v]), "status", "size", "thumbnailBytes"}. `picture` is the item's entry in its
// volume's store (none: the picture fields are null); "format" the format box's text
// ("JPEG", "TARGA"...), "status" the store's status byte (error code in the low nibble,
// variant in the high one), "size" the file's size in bytes, "thumbnailBytes" the stored
// record's size, its 20-byte header included (20: no thumbnail, 0: never filled).
Json pictureJson(const FoundItem& item, const std::optional<std::string>& path,
                 const std::optional<ThumbnailHeader>& picture);

}  // namespace orvanex::cli
