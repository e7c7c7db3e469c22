#include "cli/picture_results.h"

#include "catalog/text_codec.h"
#include "search/picture_search_criteria.h"

namespace orvanex::cli {

Json pictureJson(const FoundItem& item, const std::optional<std::string>& path,
                 const std::optional<ThumbnailHeader>& picture) {
    const std::string_view format = formatBoxText(formatBoxOf(item.type()));
    auto field = [&](auto value) { return picture ? Json(value) : Json(nullptr); };
    return {{"volumeId", item.volumeId()},
            {"key", item.itemKey()},
            {"path", path ? Json(*path) : Json(nullptr)},
            {"name", fromStoredText(item.name())},
            {"format", format.empty() ? Json(nullptr) : Json(std::string(format))},
            {"width", field(picture ? picture->width : 0)},
            {"height", field(picture ? picture->height : 0)},
            {"depth", field(picture ? picture->depth : 0)},
            {"resolution", picture ? Json::array({picture->hres, picture->vres}) : Json(nullptr)},
            {"status", field(picture ? picture->status : 0)},
            {"size", item.sizeBytes()},
            {"thumbnailBytes", field(picture ? picture->size : 0)}};
}

}  // namespace orvanex::cli
