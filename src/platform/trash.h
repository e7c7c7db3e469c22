// Deleting to the freedesktop.org trash, where the desktop's file manager can restore from.
#pragma once

#include <functional>
#include <string>

#include "catalog/catalog.h"

namespace orvanex {

// The Path of a .trashinfo record: the path's bytes escaped as in URLs, "/" kept.
std::string percentEncodeTrashPath(std::string_view path);

// The user's home trash: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when XDG_DATA_HOME
// is unset, empty or not an absolute path (the base directory rules ignore relative
// ones). Empty when there is no home folder either.
std::filesystem::path homeTrashFolder();

// A file on the home trash's file system goes to the home trash, created when missing
// (every folder made is 0700); a file of another file system goes to that file system's
// $topdir/.Trash/$uid or $topdir/.Trash-$uid. When none can be used the file stays where
// it is, and `report`, when given, is told why in one line.
class DesktopTrash final : public FileTrash {
  public:
    explicit DesktopTrash(std::function<void(const std::string&)> report = nullptr)
        : report_(std::move(report)) {}
    bool moveToTrash(const std::filesystem::path& path) override;

  private:
    std::function<void(const std::string&)> report_;
};

}  // namespace orvanex
