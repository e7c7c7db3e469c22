// The pieces every saved-search file is made of, written and read alike by each format:
//
//   head     := H:u16 block(B) comment(H-B)         (comment with its zero; none when H = B)
//   marks    := 4m:u32 id:u32 * m                   (no list: a count of 0)
//   items    := 4r:u32 offset:u32 * r D:u32 foundItem * (D bytes, offsets from their start)
//   ids      := 4r:u32 id:u32 * r
// Every reader takes the whole file or nothing: a count, offset or length is checked
// against what is left before it is used.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "search/found_item.h"

namespace orvanex {

// A bounded view that moves forward; running out of bytes is a damaged file.
class ByteCursor {
  public:
    explicit ByteCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t left() const { return bytes_.size() - pos_; }
    // The next n bytes, or null (nothing taken) when fewer are left.
    const uint8_t* take(size_t n);
    bool u32(uint32_t& v);

  private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

void putLE32(std::vector<uint8_t>& out, uint32_t v);

// The criteria part of a saved search. The comment is cut so that H fits 16 bits, and at a
// zero byte, which would not read back.
void encodeCriteriaHead(std::vector<uint8_t>& out, std::span<const uint8_t> block,
                        const std::optional<std::string>& comment,
                        const std::optional<std::vector<uint32_t>>& marks);
struct CriteriaHead {
    const uint8_t* block = nullptr;  // inside the bytes decoded
    std::optional<std::string> comment;
    std::optional<std::vector<uint32_t>> marks;
};
// False with the damaged field named in `error`.
bool decodeCriteriaHead(ByteCursor& in, size_t blockSize, CriteriaHead& head, std::string& error);

void encodeItemResults(std::vector<uint8_t>& out, const std::vector<FoundItem>& results);
// The item results, which must end the file.
bool decodeItemResults(ByteCursor& in, std::vector<FoundItem>& results, std::string& error);

void encodeIdResults(std::vector<uint8_t>& out, const std::vector<uint32_t>& ids);
// The identifiers, which must end the file.
bool decodeIdResults(ByteCursor& in, std::vector<uint32_t>& ids, std::string& error);

enum class SavedSearchStatus { Ok, CannotOpen, Damaged };

// The whole file, when it is a regular file no larger than any saved search.
SavedSearchStatus readSavedFile(const std::filesystem::path& file, std::vector<uint8_t>& bytes,
                                std::string& error);
// Written to a temporary file renamed into place.
bool writeSavedFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes,
                    std::string* error);

}  // namespace orvanex
