// The commands of the grid's selection ("Sélection" menu, context menu, drops on the mark
// tree) without a window: they act on (volume, item key) pairs through the operations
// the browser uses, and tell the windows through the listeners those operations take.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/user_prompt.h"
#include "organisation/annotations.h"
#include "picture_windows/picture_grid.h"
#include "picture_windows/picture_list.h"
#include "pictures/thumbnail_store.h"

namespace orvanex {

// Messages of the picture windows; the values are those the windows have always used:
// never renumber them.
enum PictureMessage : uint32_t {
    kVolumePicturesChanged = 0x409,  // wParam: volume identifier (its store changed or went)
    kPictureSelected = 0x429,        // wParam: item key, lParam: volume identifier
    kOpenCurrentPicture = 0x42A,     // a double click: the main window opens the picture
    kSelectPictureItem = 0x42B,      // wParam: item key, lParam: volume identifier
};

// The questions of 32890 and 32894, with their captions.
inline constexpr std::string_view kRemoveSelectionTitle = "Suppression...";
inline constexpr std::string_view kRemoveSelectionText =
    "Etes-vous sûr de vouloir supprimer la sélection\nde la base des images ?";
inline constexpr std::string_view kDropStoreTitle = "Suppression des images d'un volume";
inline constexpr std::string_view kDropStoreText =
    "Etes-vous certain de vouloir définitivement supprimer\nles images du volume sélectionné ?";

// Opens one catalogued item on its real volume, as the browser opens its selection: the
// window gives the platform's opener (which locates the volume first). `application`: -1
// the desktop's choice, 0-3 the "Ouvrir avec" programs, 4 the chooser. False when the
// user gave up, which ends the run over the selection.
class PictureOpener {
  public:
    virtual ~PictureOpener() = default;
    virtual bool open(int32_t volume, int32_t itemKey, int application) = 0;
};

// The selected pictures in position order.
Selection selectedPictures(const PictureList& list, const PictureGrid& grid);

// Which commands of the selection are enabled.
struct SelectionCommands {
    bool open = false;          // 32821, 32822-32825, 32820: a range exists
    bool bothEnds = false;      // 32917, 32791, 32789, 32790, 32890
    bool findOriginal = false;  // 32889: one picture chosen, and it is a duplicate
};
SelectionCommands selectionCommands(const PictureList& list, const PictureGrid& grid,
                                    ThumbnailStores& stores);

// "&Ouvrir" and the "Ouvrir avec" items: every selected picture, in position order (not
// only those from `rangeStart` on). Returns how many were handed to the opener.
int openSelection(const PictureList& list, const PictureGrid& grid, PictureOpener& opener,
                  int application);

struct StoreRemoval {
    std::vector<int32_t> volumes;  // whose store changed: `VolumePicturesChanged` for each
    std::vector<int32_t> damaged;  // whose store is damaged and was left alone
    int removed = 0;
    bool asked = false;  // false: the user said no, nothing changed
};

class PictureCommands {
  public:
    PictureCommands(Catalog& catalog, ThumbnailStores& stores, CatalogStores& organisation,
                    ItemListener* listener = nullptr)
        : catalog_(catalog),
          stores_(stores),
          annotator_(catalog, organisation, listener),
          marks_(organisation.marks()) {}

    // 32790: each picture's masked bit inverted in its volume file.
    EditResult toggleMasked(const Selection& pairs);
    // `ApplyFavouriteMark`: the slot's mark taken off where present, put on elsewhere.
    EditResult applyFavourite(const FavouriteSlots& slots, int digit, const Selection& pairs);
    // A drop on a mark of the tree: the pictures get the mark, and unless `copy` (Ctrl
    // held) lose the mark the grid shows, so that they move. A drop on the mark shown
    // changes nothing (Refused).
    EditResult dropOnMark(const Selection& pairs, int32_t target, int32_t shownMark, bool copy);
    // A drop on " Sans marque": every mark of the pictures goes.
    EditResult dropOnUnmarked(const Selection& pairs);
    // 32889: the earlier document of the same volume that the duplicate copies (same
    // size and unit, type code and name by `ComparePString`); none when there is none.
    std::optional<int32_t> findOriginal(int32_t volume, int32_t itemKey);
    // 32890: asks (unless `prompt` is null), then takes the pictures out of their stores'
    // indexes and lists the stores again.
    StoreRemoval removeFromStores(const Selection& pairs, UserPrompt* prompt);
    // 32894: the volume's store deleted, after the question (unless `prompt` is null).
    // False when the volume has none or the user said no.
    bool dropStore(int32_t volume, UserPrompt* prompt);

  private:
    Catalog& catalog_;
    ThumbnailStores& stores_;
    Annotator annotator_;
    MarkStore& marks_;
};

}  // namespace orvanex
