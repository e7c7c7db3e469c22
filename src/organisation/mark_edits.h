// Creating, renaming, moving and finding marks with the rules the marks editor and the
// command line share: sibling names unique without regard to case, no move into a mark's
// own subtree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "organisation/marks.h"

namespace orvanex {

// Shown with the error icon (titles "Renommer une marque" and "Déplacement d'une marque").
inline constexpr std::string_view kRenameClashText =
    "Impossible de renommer la marque.\nUne marque portant le même nom existe déjà à ce niveau.";
inline constexpr std::string_view kMoveClashText =
    "Impossible de déplacer la marque.\nUne marque portant le même nom existe déjà à ce niveau.";

enum class MarkEditStatus { Done, UnknownMark, NameClash, IntoOwnSubtree };

// A new mark under `parent` (0: the top). An empty name takes the default one ("Nouvelle
// catégorie", " 1", " 2" ...); a name a sibling has is a clash. `name` is stored text.
MarkEditStatus addMark(MarkStore& store, std::string_view name, int32_t parent,
                       MarkRecord* created = nullptr);
// The mark's own name, or the same name in another case, is no clash.
MarkEditStatus renameMark(MarkStore& store, int32_t id, std::string_view name);
// Moves the mark with its subtree under `parent` (0: the top). Onto its own parent nothing
// changes (Done); onto itself or into its subtree is refused.
MarkEditStatus moveMark(MarkStore& store, int32_t id, int32_t parent);

// A mark named on a command line (UTF-8, as typed): its identifier, or the names from the
// top joined by "/", compared without regard to case. 0 when there is none.
int32_t findMark(const MarkStore& store, std::string_view wanted);
// The names from the top joined by "/" (stored text).
std::string markPath(const MarkStore& store, int32_t id);

}  // namespace orvanex
