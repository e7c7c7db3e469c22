// What a row and the information bar show of an element: icon, overlay, name, arrow, and
// the texts of each field.
#pragma once

#include <functional>
#include <string>

#include "catalog/volume_reader.h"

namespace orvanex {

// Overlay images of the small image list.
inline constexpr int kOverlayMasked = 15;
inline constexpr int kOverlayMarked = 16;

struct ElementDisplay {
    bool volumeList = false;  // the image comes from the volume images, else from the elements
    int image = 0;
    int overlay = 0;     // 0, kOverlayMasked or kOverlayMarked
    std::string name;    // stored text as shown
    bool arrow = false;  // it opens to a further level
};

// `hasContents`: a folder whose contents are shown (the open-folder image).
ElementDisplay elementDisplay(const ItemInfo& info, bool levelZero, bool hasContents = false);

// The image of a volume among the drive pictures: by drive type, size and origin.
int volumeImage(uint8_t driveType, uint64_t capacity, uint8_t origin);

// The picture drawn for an image of the drive pictures (volumes and folders): a file name
// of the icon resources, without its ".svg".
const char* volumePicture(int image);

// Cuts a text from its end with "..." until `measure` says it fits in `width`.
std::string fitWidth(const std::string& text, int width,
                     const std::function<int(const std::string&)>& measure);

struct InfoBarTexts {
    bool empty = true;  // no current element: "Aucune sélection", the rest hidden
    std::string name, volume, size, type, modified, created, version;  // UTF-8; " -" when empty
};

// The information bar's fields for an element of a volume (`volume`: its record).
InfoBarTexts infoBarTexts(const ItemInfo* info, const VolumeRecord* volume);

// Why a volume file cannot be shown, in words for the window (UTF-8): "fichier tronqué",
// "élément endommagé (position 1 234)", ...
std::string faultText(const VolumeReadResult& result);

}  // namespace orvanex
