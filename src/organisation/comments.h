// Comments of volumes and items as the user reads and types them: line breaks, Mac OS
// Roman volumes, and the comment dialog's start text over a selection.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/volume_reader.h"
#include "organisation/annotations.h"

namespace orvanex {

// The start value of the walk over a selection's comments: no comment seen yet.
inline constexpr std::string_view kNoCommentYet = "NilCommentsInternORV4";

struct ItemComment {
    uint32_t number = 0;  // 0: the item has none
    std::string text;     // stored text, a Mac OS Roman volume's mapped for display
};

// The comment of a pair, read through a reader of its volume; none when the volume cannot
// be read or the key names no record.
std::optional<ItemComment> readComment(VolumeOwner& owner, const ItemPair& pair);
// The same through a reader already open on the item's volume (key -1: `volumeNumber`, the
// comment number of the volume record).
std::optional<ItemComment> readComment(const VolumeReader& reader, int32_t key,
                                       uint32_t volumeNumber = 0);

// A stored comment as UTF-8 for a text box: CR LF (as a Windows edit box stores line
// breaks) becomes "\n".
std::string commentForDisplay(std::string_view stored);
// What the user typed (UTF-8) as stored for a volume of this origin: line breaks as CR LF.
// For a Mac OS volume through the reverse of the display table; its control characters,
// line breaks included, and what the table cannot hold become "_".
std::string commentForStorage(std::string_view typed, uint8_t origin);

// Dialog 162 "Modification du commentaire" without its window: the start text over the
// pairs and what OK writes. The application is busy while it exists.
class CommentDialogModel {
  public:
    CommentDialogModel(VolumeOwner& owner, Selection pairs,
                       std::atomic<int32_t>* editing = nullptr);
    // The common comment when every pair carries the same non-empty one (without regard
    // to case, the first one's text), else empty; UTF-8 with "\n" line breaks.
    const std::string& startText() const { return startText_; }
    const Selection& pairs() const { return pairs_; }
    // OK: the text becomes the comment of every pair. Stops at the first failure.
    EditResult accept(Annotator& annotator, std::string_view text) const;

  private:
    EditingHold hold_;
    Selection pairs_;
    std::string startText_;
};

// The start text's walk on its own (stored comments in the pairs' order, none for an
// item without one): the first non-empty text when all agree without regard to case.
std::string commonComment(const std::vector<std::string>& comments);

}  // namespace orvanex
