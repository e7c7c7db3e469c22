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
// volume's store (none: the picture fields are null); the fields as `PictureFacts` gives
// them for the grid's lists ("format" the format code, as `picture` prints it).
Json pictureJson(const FoundItem& item, const std::optional<std::string>& path,
                 const std::optional<ThumbnailHeader>& picture);

}  // namespace orvanex::cli
