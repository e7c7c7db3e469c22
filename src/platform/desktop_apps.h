// The desktop's installed applications (freedesktop desktop entries) and how one of them
// is started on a file: the program and its arguments, never a shell command line.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanex {

struct DesktopApp {
    std::string id;    // "org.gnome.eog.desktop"
    std::string name;  // Name=
    std::string icon;  // Icon=
    std::string exec;  // Exec=
    std::vector<std::string> mimeTypes;
};

// The [Desktop Entry] group of a desktop file; none when it is hidden, not an application
// or has nothing to run.
std::optional<DesktopApp> parseDesktopEntry(std::string_view text, std::string id);

// The arguments of an Exec= line for one file: quoting undone, %f %F %u %U replaced by the
// file (always one whole argument), %% by %, other field codes dropped. Empty when the
// line is malformed (an unclosed quote).
std::vector<std::string> execArguments(std::string_view exec, const std::string& file);

// Every application installed for the user and the system (XDG_DATA_HOME first, then
// XDG_DATA_DIRS; a user's entry hides the system's of the same id), sorted by name.
std::vector<DesktopApp> installedApplications();

// Starts the program detached; false when it cannot be started.
bool startDetached(const std::vector<std::string>& arguments);

}  // namespace orvanex
