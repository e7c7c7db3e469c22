/*
 * Builds the JSON of one found picture from a search result through PictureFacts, so it matches
 * the grid's lists key for key, then sets to null what is not known.
 */
#include "cli/picture_results.h"

#include "catalog/text_codec.h"
#include "cli/picture_list.h"
#include "search/picture_search_criteria.h"

namespace orvanex::cli {

Json pictureJson(const FoundItem& item, const std::optional<std::string>& path,
                 const std::optional<ThumbnailHeader>& picture) {
    // The same object as the grid's lists print, so that one reader takes both.
    PictureFacts facts;
    facts.picture = {int32_t(item.volumeId()), item.itemKey()};
    facts.path = path.value_or(std::string());
    facts.name = fromStoredText(item.name());
    facts.format = formatFromExtension(item.name());
    if (facts.format == kPictureNone) facts.format = formatFromTypeCode(item.type());
    facts.size = item.sizeBytes();
    if (picture) facts.header = *picture;
    Json o = facts.json();
    if (!path) o["path"] = nullptr;
    // With no store entry, the header fields would print a header that was never read; null marks
    // them unknown.
    if (!picture)
        for (const char* key :
             {"width", "height", "depth", "resolution", "status", "thumbnailBytes"})
            o[key] = nullptr;
    return o;
}

}  // namespace orvanex::cli
