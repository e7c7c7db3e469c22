// The documents the program prints through the page engine: the catalog (the list of
// volumes, or the contents of the volumes of a category, of a volume or of a folder), the
// item and volume result lists of the searches, and picture lists as cells of thumbnails.
#pragma once

#include <QPoint>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "output/print/print_job.h"
#include "pictures/thumbnail_store.h"
#include "search/found_item.h"
#include "search/picture_search.h"
#include "search/volume_search.h"

namespace orvanex {

struct PrintCatalogReport {
    // Volumes of the scope whose file could not be read: they printed nothing.
    std::vector<int32_t> unreadable;
    // The scope named something that is not there (a volume gone, a folder that is no
    // folder): nothing was printed.
    bool missing = false;
};

// The catalog as the settings choose it (modes 0 to 3). In mode 1 each volume is a
// document of its own, all of them in the job one after the other; a cancel ends the run.
PrintCatalogReport PrintCatalog(PrintJob& job, Catalog& catalog, const PrintSettings& settings);

// The rows of an item result list as it is displayed (its order and filter), with the
// columns the settings ask for; the volume column names the item's volume while it is in
// the catalog.
void PrintFoundItems(PrintJob& job, const ItemResultList& list, const VolumeLookup& volumes,
                     const PrintSettings& settings);
// The names of the volumes of a volume result list as displayed; a volume no longer in the
// catalog takes no row.
void PrintVolumeResults(PrintJob& job, const VolumeResultList& list, const VolumeLookup& volumes,
                        const PrintSettings& settings);

// One picture as its cell shows it.
struct PrintPicture {
    ThumbnailRecord record;  // header (native order) and payload
    std::string name;        // stored text, foreign names mapped
    TypeCode type;           // reading order
    uint64_t size = 0;       // the file's size in bytes
};

// Picture cells are 160 × 125 points.
int pictureCellWidth(const PrintLayout& layout);
int pictureCellHeight(const PrintLayout& layout);

// Draws the cell at `at` and gives the next position; a picture whose thumbnail reports a
// read error (or has no pixels) draws nothing and leaves the position where it was.
QPoint PrintImageCell(PrintJob& job, const PrintPicture& picture, QPoint at);

// A picture list (the grid's (volume, item key) pairs in order): every picture with a
// thumbnail, or with `selectionOnly` those whose bit is set in `selectionBits` (picture i is
// bit 7 - (i - 1) mod 8 of byte (i - 1) / 8, as the grid keeps them). `fromSearch` names the
// document as a search result.
void PrintImageList(PrintJob& job, Catalog& catalog, ThumbnailStores& stores,
                    const std::vector<FoundPicture>& list,
                    const std::vector<uint8_t>& selectionBits, bool selectionOnly, bool fromSearch,
                    const PrintSettings& settings = {});

// The picture of a list's position (1-based); none when it cannot be read.
using PictureReaderAt = std::function<std::optional<PrintPicture>(int32_t position)>;

// A picture library's entries as cells, in order, under the library window's title (the
// document is named "Orvanex - " + title): every entry with pixels, or with `selectionOnly`
// those whose bit is set, as PrintImageList does.
void PrintLibraryPictures(PrintJob& job, const std::string& title, int32_t count,
                          const PictureReaderAt& read, const std::vector<uint8_t>& selectionBits,
                          bool selectionOnly, const PrintSettings& settings = {});

// The volumes of a catalog as the result lists look them up.
VolumeLookup catalogVolumeLookup(const Catalog& catalog);

}  // namespace orvanex
