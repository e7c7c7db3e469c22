// Deleting to the freedesktop.org trash, where the desktop's file manager can restore from.
#pragma once

#include "catalog/catalog.h"

namespace orvanex {

// The Path of a .trashinfo record: the path's bytes escaped as in URLs, "/" kept.
std::string percentEncodeTrashPath(std::string_view path);

class DesktopTrash final : public FileTrash {
  public:
    bool moveToTrash(const std::filesystem::path& path) override;
};

}  // namespace orvanex
