// Marks, comments and masking put on a selection of items, written back to their volume
// files and to the marks file together: what the dialogs, the favourite shortcuts and the
// command line share.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalog/volume_reader.h"
#include "catalog/window_message.h"
#include "organisation/catalog_stores.h"
#include "organisation/marks.h"

namespace orvanex {

// (volume identifier, item key); item key -1 is the volume itself.
using ItemPair = std::pair<int32_t, int32_t>;
using Selection = std::vector<ItemPair>;

// kItemCommentChanged or kItemFlagsChanged: one numbering with the windows' messages, so
// that the windows can hear the core and the application both.
using ItemMessage = AppMessageId;

// Hears of every item whose comment or bits were written (wParam item key, lParam volume).
class ItemListener {
  public:
    virtual ~ItemListener() = default;
    virtual void itemMessage(ItemMessage message, int32_t itemKey, int32_t volumeId) = 0;
};

// Holds the application's editing flag (busy) while a dialog that edits marks or comments
// is open, so that nothing else changes the items under it.
class EditingHold {
  public:
    explicit EditingHold(std::atomic<int32_t>* flag) : flag_(flag) {
        if (flag_) ++*flag_;
    }
    ~EditingHold() {
        if (flag_) --*flag_;
    }
    EditingHold(const EditingHold&) = delete;
    EditingHold& operator=(const EditingHold&) = delete;

  private:
    std::atomic<int32_t>* flag_;
};

struct EditResult {
    enum Status {
        Done,
        Refused,           // nothing to do here (a volume to mask, an empty slot)
        UnknownVolume,     // not in the catalog
        UnknownItem,       // the key names no record of the volume
        VolumeUnreadable,  // the volume file cannot be opened or is damaged
        VolumeNotWritten,  // the volume file could not be replaced (read-only folder, ...)
        MarksNotWritten,   // the marks file could not be read at load, or not written now
    };
    Status status = Done;
    int32_t volumeId = 0;  // the volume that failed
    bool ok() const { return status == Done; }
};

// One line in English for the command line: what failed and (for a volume) its file.
std::string editFailureText(const EditResult& result, VolumeOwner& owner);

class Annotator {
  public:
    Annotator(VolumeOwner& owner, CatalogStores& stores, ItemListener* listener = nullptr)
        : owner_(owner), stores_(stores), listener_(listener) {}

    // Puts the mark on (or takes it off) every pair; each pair's has-marks flag then
    // follows its links. Each volume file is read and written once.
    EditResult setMark(const Selection& pairs, int32_t mark, bool on);
    // Ctrl+digit: the slot's mark taken off the pairs that have it and put on the others.
    // A slot that is empty, or whose mark is not in the open catalog, does nothing (Refused).
    EditResult applyFavourite(const FavouriteSlots& slots, int digit, const Selection& pairs);
    // Any change of the links of `pairs` (a dialog's OK): the flags follow, the marks file
    // is saved. When a volume file cannot be written, the links of its pairs are put back
    // as they were and the result says which volume failed.
    EditResult changeLinks(const Selection& pairs, const std::function<void(MarkStore&)>& change);

    // The comment typed by the user (UTF-8, "\n" or "\r\n" line breaks) as the pair's
    // comment: its element replaced, or a new one added (an empty text too).
    EditResult setComment(const ItemPair& pair, std::string_view text);
    // Deletes the mark at `index` with its sub-marks, their links and favourite slots; the
    // items that carried them and carry no other mark lose their has-marks flag. The marks
    // go even when a volume's flags cannot be written: the result names that volume.
    EditResult deleteMark(int32_t index, std::array<int32_t, 10>* favourites);
    // Masks (true), unmasks (false) or toggles (none) items; volumes are refused.
    EditResult setMasked(const Selection& pairs, std::optional<bool> masked);

  private:
    using PairEdit = std::function<void(const ItemPair&, uint8_t& state, uint8_t& flags)>;
    // One write-back of bits per volume, in the order the volumes first appear.
    EditResult writeBits(const Selection& pairs, const PairEdit& edit,
                         std::vector<int32_t>& failedVolumes);
    void tell(ItemMessage m, const Selection& pairs, const std::vector<int32_t>& failed);

    VolumeOwner& owner_;
    CatalogStores& stores_;
    ItemListener* listener_;
};

// The mask toggle's rule: masked exactly when bit 7 is set and bit 6 clear. Masking sets
// bit 7 and keeps bit 6, so a record with bit 6 set never becomes masked.
uint8_t toggledMaskState(uint8_t state);

}  // namespace orvanex
