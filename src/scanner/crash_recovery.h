// Recovery after a crash on a damaged picture: the picture pass leaves a marker naming the
// picture it is decoding; when the program starts and finds it, the picture was the cause.
//
//   marker (592 bytes, little-endian) := 0:u32 tag:u32("ScmI" 0x496D5363) volume:i32
//                                        itemKey:i32 pass:u32[3] zero...
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>

#include "catalog/catalog.h"

namespace orvanex {

inline constexpr size_t kErrorMarkerSize = 592;
inline constexpr uint32_t kErrorMarkerTag = 0x496D5363;

struct ErrorMarker {
    int32_t volumeId = 0;
    int32_t itemKey = 0;
    std::array<uint32_t, 3> pass{};  // the picture pass's own values
};

// $XDG_STATE_HOME/Orvanex/Orvanex.error (~/.local/state/Orvanex): a per-user folder that
// survives the crash the marker reports.
std::filesystem::path errorMarkerPath(
    const std::function<const char*(const char*)>& getenv = nullptr);

// The marker's bytes, and back: none unless there are 592 bytes or more, the first word 0 and
// the tag ours.
std::array<uint8_t, kErrorMarkerSize> encodeErrorMarker(const ErrorMarker& marker);
std::optional<ErrorMarker> parseErrorMarker(std::span<const uint8_t> bytes);

bool writeErrorMarker(const std::filesystem::path& path, const ErrorMarker& marker);
// Reads and deletes the marker; none when absent, short or not ours.
std::optional<ErrorMarker> takeErrorMarker(const std::filesystem::path& path);

// What the picture pass offers to the recovery (pictures come later: by default there is
// no temporary store to resume from).
class PictureResume {
  public:
    virtual ~PictureResume() = default;
    // The pass's temporary store for this volume exists and can be resumed: it is made
    // ready; otherwise it is deleted.
    virtual bool prepareResume(const VolumeDescriptor&, const ErrorMarker&) { return false; }
    virtual void resume(const VolumeDescriptor&) {}
};

// Tells the user which picture stopped the last scan and offers to mask it.
void recoverFromMarker(const ErrorMarker& marker, Catalog& catalog, UserPrompt& prompt,
                       PictureResume* pictures = nullptr);

}  // namespace orvanex
