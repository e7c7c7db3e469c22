// Each subcommand of orvanex-cli lives in its own file and registers itself here.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/encoding.h"
#include "catalog/volume_reader.h"
#include "pictures/thumbnail.h"

namespace orvanex::cli {

// Exit codes shared by every subcommand.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNotFound = 1;  // the answer is "none"
inline constexpr int kExitBadFile = 2;   // a damaged, foreign or unreadable file
inline constexpr int kExitUsage = 64;    // the command line itself is wrong (EX_USAGE)

void registerInspect(CLI::App& app, int& exitCode);
void registerVersion(CLI::App& app, int& exitCode);
void registerDrives(CLI::App& app, int& exitCode);
void registerPicture(CLI::App& app, int& exitCode);
// The commands over a catalog; `catalogOption` is the value of --catalog.
void registerCatalogCommands(CLI::App& app, const std::string& catalogOption, int& exitCode);
void registerScanCommands(CLI::App& app, const std::string& catalogOption, int& exitCode);
void registerListing(CLI::App& app, const std::string& catalogOption, int& exitCode);
void registerAnnotateCommands(CLI::App& app, const std::string& catalogOption, int& exitCode);
void registerSearch(CLI::App& app, const std::string& catalogOption, int& exitCode);
void registerDuplicates(CLI::App& app, const std::string& catalogOption, int& exitCode);
void registerFindVolumes(CLI::App& app, const std::string& catalogOption, int& exitCode);
void registerThumbnailCommands(CLI::App& app, const std::string& catalogOption, int& exitCode);
void registerFindPictures(CLI::App& app, const std::string& catalogOption, int& exitCode);
void registerPictures(CLI::App& app, const std::string& catalogOption, int& exitCode);
void registerExport(CLI::App& app, const std::string& catalogOption, int& exitCode);
void registerLibrary(CLI::App& app, const std::string& catalogOption, int& exitCode);
void registerImport(CLI::App& app, const std::string& catalogOption, int& exitCode);
void registerBookmarks(CLI::App& app, const std::string& catalogOption, int& exitCode);
void registerApps(CLI::App& app, const std::string& catalogOption, int& exitCode);
void registerPrefs(CLI::App& app, int& exitCode);

// A thumbnail as a PNG file, written whole or not at all.
bool writePng(const ThumbnailImage& image, const std::filesystem::path& target, std::string& error);

// A name as a terminal line may show it: control characters (C0, DEL, C1) as escapes
// ("\t", "\n", "\r", "\x1B", "\u0085"), a byte that is no part of UTF-8 as "\xE9", a
// backslash doubled, everything else as it is. Tabs and newlines of names can then never
// split the tab-separated lines of a listing. --json output carries the names themselves.
std::string escapeControls(std::string_view text);
// The item at `path` ("a/b" or "a\\b", names compared as the browser compares them, masked
// items included) of a volume; -1 for an empty path, the volume's top.
std::optional<int32_t> itemKeyAtPath(VolumeReader& reader, const std::string& path);
// The kind of a record as listings word it: "volume", "dossier", "archive"...
const char* kindText(uint8_t kind);
// A day number as "YYYY-MM-DD", empty for no date: what --json gives for dates.
std::string isoDate(DayNumber day);

}  // namespace orvanex::cli
