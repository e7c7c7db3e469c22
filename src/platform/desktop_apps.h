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
    bool terminal = false;  // Terminal=true: a program that needs a terminal to show in
};

// The [Desktop Entry] group of a desktop file; none when it is hidden, not an application
// or has nothing to run.
std::optional<DesktopApp> parseDesktopEntry(std::string_view text, std::string id);

// The arguments of an Exec= line for one file: quoting undone, %f %F %u %U replaced by the
// file (always one whole argument), %% by %, other field codes dropped. Empty when the
// line is malformed (an unclosed quote).
std::vector<std::string> execArguments(std::string_view exec, const std::string& file);

// The desktop's terminal emulator (Debian's "x-terminal-emulator" alternative, found on
// PATH); empty when there is none.
std::string desktopTerminal();

// What starts `app` on `file`: its Exec= arguments, inside `terminal` ("TERMINAL -e
// PROGRAM ARGS...", no shell) for an entry with Terminal=true. Empty when it cannot be
// started: a malformed Exec= line, or a terminal program and no terminal.
std::vector<std::string> launchArguments(const DesktopApp& app, const std::string& file,
                                         const std::string& terminal);

// Every application installed for the user and the system (XDG_DATA_HOME first, then
// XDG_DATA_DIRS; a user's entry hides the system's of the same id), sorted by name.
std::vector<DesktopApp> installedApplications();

// Starts the program detached; false when it cannot be started.
bool startDetached(const std::vector<std::string>& arguments);

}  // namespace orvanex
