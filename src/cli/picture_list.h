// A picture of the grid's lists as the command line gives it: the same object for every
// command that lists pictures.
#pragma once

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "catalog/catalog.h"
#include "picture_windows/picture_list.h"
#include "pictures/thumbnail_store.h"

namespace orvanex::cli {

// {"volumeId", "key", "path", "name", "format", "width", "height", "depth",
//  "resolution": [h, v], "status", "size", "thumbnailBytes"}: "format" the format code
// (by the name's extension, else the type code; -1 none), "size" the file's size in bytes,
// "thumbnailBytes" the size of the thumbnail record (its 20-byte header included), "status"
// the record's error and variant byte.
struct PictureFacts {
    GridPicture picture;
    std::string path;  // "/a/b/name" from level 1, UTF-8
    std::string name;  // UTF-8
    PictureFormat format = kPictureNone;
    uint64_t size = 0;
    ThumbnailHeader header;

    nlohmann::ordered_json json() const;
    // One tab-separated line: key, path, width x height, depth, format name.
    std::string line() const;
};

// Reads the facts of pictures through one reader per volume.
class PictureFactsReader {
  public:
    PictureFactsReader(Catalog& catalog, ThumbnailStores& stores)
        : catalog_(catalog), stores_(stores) {}
    // None when the item or its index entry is no longer there.
    std::optional<PictureFacts> of(const GridPicture& picture);

  private:
    Catalog& catalog_;
    ThumbnailStores& stores_;
    std::map<int32_t, std::unique_ptr<VolumeReader>> readers_;
};

struct CatalogContext;

// The sources of the picture window's lists as the command line names them: a volume and
// maybe a folder of it, or a mark, every picture, the pictures without a mark.
struct PictureSourceArgs {
    std::string volume, folder, mark;
    bool all = false, unmarked = false;
};
// Exit code 1 (said on stderr) for no such volume, folder, mark or store; 2 for a volume
// or marks file that cannot be read.
int choosePictureSource(CatalogContext& ctx, const PictureSourceArgs& a, PictureSource& source);

}  // namespace orvanex::cli
