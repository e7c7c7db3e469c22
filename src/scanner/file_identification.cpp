/*
 * Sorts catalogued files into record kinds and icon classes. kindOfName looks only at the last
 * three letters of a name, groupOfCode looks a type code up in a fixed table, and itemClass
 * combines a masked kind with that group into the class the lists draw.
 */
#include "scanner/file_identification.h"

#include <array>

#include "catalog/volume_format.h"

namespace orvanex {

namespace {

// Compares only the last three characters, ignoring ASCII case, so each ending passed must be
// three letters long; a name shorter than three characters matches nothing.
bool endsWithAnyOf(std::string_view name, std::initializer_list<std::string_view> endings) {
    if (name.size() < 3) return false;
    const std::string_view last = name.substr(name.size() - 3);
    for (std::string_view e : endings)
        if (equalsIgnoreAsciiCase(last, e)) return true;
    return false;
}

struct Group {
    FileGroup group;
    std::initializer_list<const char*> codes;
};

// In table order: "MP2" is in both videos and sounds and counts as a video. The mixed-case
// and four-letter codes are Mac OS file types of imported volumes.
const Group kGroups[] = {
    {FileGroup::Applications, {"EXE", "APPL", "COM"}},
    {FileGroup::Texts, {"TXT", "DOC", "TEXT"}},
    {FileGroup::Pictures,
     {"BMP", "8BPS", "CGM", "DIB", "DCX", "EPSF", "EPS",  "EMF", "FLC",  "FLI", "GIF", "GIFf",
      "HAM", "ICO",  "ICN", "IFF", "IMG", "JPG",  "JPEG", "JPE", "JFIF", "JFI", "LBM", "MSP",
      "PAC", "PBM",  "PCX", "PGM", "PCT", "PIC",  "PICT", "PM",  "PNTG", "PNT", "PPM", "PSD",
      "RLE", "SCX",  "SHP", "SLK", "TGA", "TIFF", "TIF",  "X11", "XPM",  "XWD", "WMF", "WPG"}},
    {FileGroup::Videos, {"MOV", "QT", "AVI", "MPG", "MPEG", "M1V", "MP2", "MPA", "MPE"}},
    {FileGroup::Archives, {"ZIP", "ARC", "SEA", "CAB", "ARJ", "LHA", "CPT"}},
    {FileGroup::Sounds, {"WAV", "AU", "MP3", "MP2", "AIFF", "RA"}},
};

}  // namespace

uint8_t kindOfName(std::string_view name) {
    if (endsWithAnyOf(name, {"exe", "scr", "cpl"})) return kKindApplication;
    if (endsWithAnyOf(name, {"zip", "arj", "lha", "arc"})) return kKindArchive;
    return kKindDocument;
}

bool isListedArchiveName(std::string_view name) {
    return endsWithAnyOf(name, {"zip"});
}

// Scans the whole table linearly, building a TypeCode from each text entry on every call; a code
// found in no group gives None.
FileGroup groupOfCode(const TypeCode& code) {
    for (const Group& g : kGroups)
        for (const char* c : g.codes)
            if (TypeCode::fromText(c) == code) return g.group;
    return FileGroup::None;
}

int itemClass(uint8_t kind, const TypeCode& code, bool hasContents) {
    // Only the 0x70 bits of the kind count, so flags in the other bits cannot change the class.
    kind &= 0x70;
    if (kind == kKindFolder) return hasContents ? 19 : 0;
    // The kind is tested before the type code, so an archive whose code names a picture still gets
    // 5; a document whose code is "JPG" reaches the switch and gets 2.
    if (isArchiveKind(kind)) return 5;
    const FileGroup group = groupOfCode(code);
    if (kind == kKindApplication || group == FileGroup::Applications) return 6;
    switch (group) {
        case FileGroup::Texts: return 3;
        case FileGroup::Pictures: return 2;
        case FileGroup::Videos: return 4;
        case FileGroup::Archives: return 5;
        case FileGroup::Sounds: return 7;
        default: return 1;
    }
}

}  // namespace orvanex
