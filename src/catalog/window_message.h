// What one window tells another: the messages besides the catalog's own notifications,
// and the two values and paths every message carries.
#pragma once

#include <cstdint>
#include <filesystem>

namespace orvanex {

// Messages the windows receive besides the catalog's (0x400-0x406) and the marks'
// (0x418-0x41D); the values are those the windows have always used.
enum AppMessageId : uint32_t {
    kItemCommentChanged = 0x40A,
    kItemFlagsChanged = 0x40B,
    kCatalogReloaded = 0x417,  // wParam 1: another folder became the catalog
};

struct AppMessage {
    uint32_t id = 0;
    int64_t wParam = 0;
    int64_t lParam = 0;
    std::filesystem::path path;     // a category (added, removed; the old one when renamed)
    std::filesystem::path newPath;  // the new category of a rename or a move
};

}  // namespace orvanex
