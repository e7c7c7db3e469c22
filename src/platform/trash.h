// Deleting to the freedesktop.org trash, where the desktop's file manager can restore from.
#pragma once

#include "catalog/catalog.h"

namespace orvanex {

class DesktopTrash final : public FileTrash {
  public:
    bool moveToTrash(const std::filesystem::path& path) override;
};

}  // namespace orvanex
