// The one file the program may be started on (a double-click in the file manager): a
// volume file of the catalog is shown in the first window; anything else is taken for a
// picture library.
#pragma once

#include <filesystem>

#include "app/application.h"

namespace orvanex {

class CVolumeFrame;

// True when the file starts as a volume file does ("OX40").
bool isVolumeFile(const std::filesystem::path& file);

// Shows the volume of that file in `frame`, its category chosen; a file that is not one of
// the catalog's volumes is told to the user. False when nothing was shown.
bool showVolumeFile(Application& app, CVolumeFrame& frame, const std::filesystem::path& file);

}  // namespace orvanex
