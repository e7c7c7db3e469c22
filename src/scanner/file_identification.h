// What kind of record a file gets, which group its type code falls in, and the version
// information of programs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/encoding.h"
#include "catalog/io.h"

namespace orvanex {

// The record kind of a file from the last three characters of its name (not its
// extension: "setupexe" is a program): application, archive or document.
uint8_t kindOfName(std::string_view name);
inline TypeCode typeCodeOfName(std::string_view name) {
    return TypeCode::fromName(name);
}
// Only ZIP archives have their contents listed.
bool isListedArchiveName(std::string_view name);

// These numbers are shown and stored by the lists: never renumber them.
enum class FileGroup { None = 0, Applications, Texts, Pictures, Videos, Archives, Sounds };
// The first group, in table order, holding exactly this code.
FileGroup groupOfCode(const TypeCode& code);

// The icon class of an item: 19 a folder with contents shown, 0 another folder, 5 an
// archive, 6 a program, 3 text, 2 picture, 4 video, 7 sound, 1 anything else.
int itemClass(uint8_t kind, const TypeCode& code, bool hasContents);

struct VersionInfo {
    uint16_t digits = 0;  // four decimal digits, see packVersion
    uint32_t productHigh = 0;
    uint32_t productLow = 0;
    std::string company;      // stored text
    std::string description;  // stored text
};

// The version resource of a Windows executable (PE32, PE32+ or 16-bit NE), read through a
// bounded window: only headers, resource directories and the resource itself are read.
// None when the file has no version resource or no translation table in it.
std::optional<VersionInfo> readVersion(RandomAccessFile& file);
std::optional<VersionInfo> readVersion(const std::filesystem::path& path);

// The program's own icon: of its first icon group, the image nearest `wantedSize` pixels,
// as the bytes of a one-image .ico file. None for anything but a PE image with icons.
std::optional<std::vector<uint8_t>> readFirstIcon(RandomAccessFile& file, int wantedSize = 16);
std::optional<std::vector<uint8_t>> readFirstIcon(const std::filesystem::path& path,
                                                  int wantedSize = 16);

}  // namespace orvanex
