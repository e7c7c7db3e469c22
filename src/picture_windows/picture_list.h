// The lists of pictures the thumbnail grid shows: by folder or volume, by mark, all of
// them, or those without a mark; and the reference picture the proportional display
// scales every picture against.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "organisation/marks.h"
#include "pictures/picture_reader.h"
#include "pictures/thumbnail_store.h"

namespace orvanex {

// One picture of a list: what the grid keeps per cell (8 bytes, as the lists have always
// held them), so that a list of ten thousand pictures costs no decoded records.
struct GridPicture {
    int32_t volume = 0;
    int32_t itemKey = 0;
    bool operator==(const GridPicture&) const = default;
};

// What the list shows. The mode numbers are those the windows exchange: never renumber.
struct PictureSource {
    enum Mode : int32_t { kCategory = 0, kVolume = 1, kFolder = 2, kMark = 3 };
    Mode mode = kCategory;
    int32_t volume = 0;
    int32_t itemKey = -1;  // the folder (mode 2); -1 for the whole volume
    int32_t mark = 0;      // mode 3: a mark identifier, or one of the two below
    std::string title;     // mode 0: the category path, the list's title

    static constexpr int32_t kUnmarked = -1;     // " Sans marque"
    static constexpr int32_t kAllPictures = -2;  // "  Toutes les images"
};

// What the list builders read the flags from (settings `ThumbnailSubFolders`, `Masked`).
struct PictureListOptions {
    bool subFolders = false;
    bool showMasked = false;
};

// The largest picture of a list, and its thumbnail fitted into the thumbnail frame.
class ReferencePicture {
  public:
    // A picture that failed to read, or a duplicate, is never the reference. Otherwise it
    // takes over when it is wider without being shorter than the reference is wide, or
    // taller without being narrower than the reference is tall.
    void offer(const ThumbnailHeader& header);
    const std::optional<ThumbnailHeader>& header() const { return header_; }
    // `fitSize`: the reference's thumbnail fitted into `frame`; 0 × 0 without a reference.
    PictureBox fitSize(const PictureBox& frame) const;

  private:
    std::optional<ThumbnailHeader> header_;
};

// A volume or store the builder could not use whole: the list holds what came before.
struct PictureListProblem {
    int32_t volume = 0;
    enum Kind { kVolumeUnreadable, kStoreDamaged } kind = kVolumeUnreadable;
    StoreFault storeFault = StoreFault::None;
};

struct PictureList {
    std::vector<GridPicture> pictures;
    ReferencePicture reference;
    std::vector<PictureListProblem> problems;

    int32_t count() const { return int32_t(pictures.size()); }
    // 1-based, as the grid counts; none outside 1..count.
    std::optional<GridPicture> at(int32_t position) const;
    // The first position of the item key (of any volume), 0 for none.
    int32_t positionOf(int32_t itemKey) const;
};

// The catalog, its stores and its marks, as the builders read them.
struct PictureCatalog {
    Catalog& catalog;
    ThumbnailStores& stores;
    const MarkStore& marks;
};

// Status bits of a thumbnail header that keep a picture from being drawn or from being the
// reference: stored, never renumber.
inline constexpr uint8_t kThumbnailReadErrors = 0x0F;

// A duplicate that a cleaning left without its pixels: the flag is in the payload encoding
// byte, where the cleaning writes it. The status byte's high nibble is the reader's variant
// code, and a GIF's (0x30) or a run-length BMP's (0x60, 0x70) has that same bit set: read
// there, every such picture would pass for a duplicate and never be drawn.
inline bool isDuplicateThumbnail(const ThumbnailHeader& h) {
    return (h.encoding & kThumbnailNoPixels) != 0;
}

// The pictures of a folder (itemKey -1: the volume's top) that have a thumbnail, masked
// ones left out whatever the settings say; the folder's direct pictures only unless
// `subFolders`.
PictureList buildFolderList(PictureCatalog& c, int32_t volume, int32_t folderKey,
                            const PictureListOptions& options);
// The pictures carrying the mark (and with `subFolders` its descendants), in the order of
// the marks file, each once; masked ones only with `showMasked`.
PictureList buildMarkList(PictureCatalog& c, int32_t mark, const PictureListOptions& options);
// Every picture of every store (kAllPictures), or those without any mark (kUnmarked), read
// from the stores alone: no volume file is opened, so masking plays no part.
PictureList buildStoreList(PictureCatalog& c, int32_t which);
// The list of a source as the grid builds it (an empty list for a category).
PictureList buildPictureList(PictureCatalog& c, const PictureSource& source,
                             const PictureListOptions& options);

// The thumbnail header the store's index gives the picture; none when it is not listed.
std::optional<ThumbnailHeader> indexedHeader(ThumbnailStores& stores, const GridPicture& p);

}  // namespace orvanex
