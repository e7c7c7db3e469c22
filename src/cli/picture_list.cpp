/*
 * Turns a picture of the grid's lists into its printable facts. of reads the item's path, name,
 * size and format from its volume file and the header from the thumbnail index. json and line then
 * render those facts.
 */
#include "cli/picture_list.h"

#include "catalog/text_codec.h"
#include "cli/commands.h"

namespace orvanex::cli {

nlohmann::ordered_json PictureFacts::json() const {
    return {{"volumeId", picture.volume},
            {"key", picture.itemKey},
            {"path", path},
            {"name", name},
            {"format", format},
            {"width", header.width},
            {"height", header.height},
            {"depth", header.depth},
            {"resolution", {header.hres, header.vres}},
            {"status", header.status},
            {"size", size},
            {"thumbnailBytes", header.size}};
}

std::string PictureFacts::line() const {
    return std::to_string(picture.itemKey) + "\t" + escapeControls(path) + "\t" +
           std::to_string(header.width) + "x" + std::to_string(header.height) + "\t" +
           std::to_string(header.depth) + "\t" + pictureFormatName(format);
}

std::optional<PictureFacts> PictureFactsReader::of(const GridPicture& picture) {
    // Volume readers are opened once per volume and cached, a failed open included, so a list of
    // many pictures on one volume reads its file once.
    auto [it, added] = readers_.try_emplace(picture.volume);
    if (added) it->second = catalog_.openVolume(picture.volume);
    VolumeReader* reader = it->second.get();
    const auto header = indexedHeader(stores_, picture);
    if (!reader || !header) return std::nullopt;
    PictureFacts facts;
    facts.picture = picture;
    facts.header = *header;
    // Keys run from level 1 down to the item, and each step appends its display name: a chain of
    // a, b, c.jpg gives "/a/b/c.jpg". info is left holding the picture itself.
    const std::vector<int32_t> chain = keyChain(*reader, picture.itemKey);
    if (chain.empty()) return std::nullopt;
    ItemInfo info;
    for (int32_t key : chain) {
        if (!reader->seek(key) || !decodeItemInfo(*reader, info)) return std::nullopt;
        facts.path += "/" + fromStoredText(info.displayName());
    }
    facts.name = fromStoredText(info.displayName());
    facts.size = info.sizeBytes();
    // As the information column tells it: by the name's extension, else the type code.
    facts.format = formatFromExtension(info.name.view());
    if (facts.format == kPictureNone) facts.format = formatFromTypeCode(info.typeCodeChars());
    return facts;
}

}  // namespace orvanex::cli
