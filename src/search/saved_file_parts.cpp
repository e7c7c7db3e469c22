/*
 * Builds and parses the pieces of saved-search files over one byte vector. Encoders append head,
 * marks and then item or id results to the output. Decoders walk a ByteCursor in the same order
 * and stop at the first field that does not fit, naming it in error. ByteCursor::take returns null
 * instead of moving past the end, and every count is checked against left() before anything is
 * allocated from it. readSavedFile and writeSavedFile move whole files between disk and the
 * vector.
 */
#include "search/saved_file_parts.h"

#include <cstring>

#include "catalog/byte_order.h"
#include "catalog/io.h"
#include "catalog/text_codec.h"

namespace orvanex {

namespace {

// Far above any saved search (2500 results and a 64 KB comment take under 1 MB): a larger
// file is not one of ours, and is not read into memory.
constexpr uint64_t kMaxSavedSearchSize = 64u << 20;

}  // namespace

const uint8_t* ByteCursor::take(size_t n) {
    // This check comes before any pointer arithmetic, so a failed take leaves pos_ unchanged.
    if (n > left()) return nullptr;
    const uint8_t* p = bytes_.data() + pos_;
    pos_ += n;
    return p;
}

bool ByteCursor::u32(uint32_t& v) {
    const uint8_t* p = take(4);
    // v is left untouched when fewer than four bytes remain.
    if (p) v = loadLE32(p);
    return p != nullptr;
}

void putLE32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    storeLE32(b, v);
    out.insert(out.end(), b, b + 4);
}

// The comment is cut to 65535 − block − 1 bytes so that H = block + text + 1 fits 16 bits. For
// example, with a 610-byte block and the comment "abc", this writes H = 614, the block, then
// "abc\0". An empty comment gives H = 611 and a lone zero, while no comment gives H = 610. Marks
// are written as a byte count, so an empty list and no list both write 0 and read back as no list.
void encodeCriteriaHead(std::vector<uint8_t>& out, std::span<const uint8_t> block,
                        const std::optional<std::string>& comment,
                        const std::optional<std::vector<uint32_t>>& marks) {
    std::string_view text;
    if (comment) text = fitStoredText(*comment, 65535 - block.size() - 1);
    text = text.substr(0, text.find('\0'));
    const size_t h = block.size() + (comment ? text.size() + 1 : 0);
    uint8_t word[2];
    storeLE16(word, uint16_t(h));
    out.insert(out.end(), word, word + 2);
    out.insert(out.end(), block.begin(), block.end());
    if (comment) {
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
    }
    const size_t m = marks ? marks->size() : 0;
    putLE32(out, uint32_t(4 * m));
    for (size_t i = 0; i < m; ++i) putLE32(out, (*marks)[i]);
}

// head.block points into the cursor's bytes and is valid only while they live. An H of exactly
// blockSize + 1 holding just a zero reads back as a present, empty comment, matching the encoder.
bool decodeCriteriaHead(ByteCursor& in, size_t blockSize, CriteriaHead& head, std::string& error) {
    const uint8_t* word = in.take(2);
    if (!word) {
        error = "too short for its header word";
        return false;
    }
    const uint16_t h = loadLE16(word);
    if (h < blockSize) {
        error = "header word below " + std::to_string(blockSize);
        return false;
    }
    head.block = in.take(blockSize);
    if (!head.block) {
        error = "criteria block cut short";
        return false;
    }
    const size_t commentSize = h - blockSize;
    if (commentSize > 0) {
        const uint8_t* text = in.take(commentSize);
        if (!text) {
            error = "comment cut short";
            return false;
        }
        // The zero must be last and unique. An inner zero would make the string differ from the
        // stored bytes.
        if (text[commentSize - 1] != 0 || std::memchr(text, 0, commentSize - 1)) {
            error = "comment not ended by its zero";
            return false;
        }
        head.comment = std::string(reinterpret_cast<const char*>(text), commentSize - 1);
    }
    uint32_t markBytes = 0;
    if (!in.u32(markBytes)) {
        error = "mark count missing";
        return false;
    }
    if (markBytes % 4 || markBytes > in.left()) {
        error = "mark count beyond the file";
        return false;
    }
    if (markBytes) {
        std::vector<uint32_t> ids(markBytes / 4);
        // These reads cannot fail, because markBytes was checked against left() above.
        for (uint32_t& id : ids) in.u32(id);
        head.marks = std::move(ids);
    }
    return true;
}

// Offsets are running sums of the record lengths. For example, records of 10 and 14 bytes write 8,
// 0, 10, 24 and then the 24 record bytes. No results write 0 and 0.
void encodeItemResults(std::vector<uint8_t>& out, const std::vector<FoundItem>& results) {
    putLE32(out, uint32_t(4 * results.size()));
    uint32_t offset = 0;
    for (const FoundItem& item : results) {
        putLE32(out, offset);
        offset += item.length();
    }
    putLE32(out, offset);
    for (const FoundItem& item : results)
        out.insert(out.end(), item.data(), item.data() + item.length());
}

bool decodeItemResults(ByteCursor& in, std::vector<FoundItem>& results, std::string& error) {
    uint32_t indexBytes = 0;
    if (!in.u32(indexBytes)) {
        error = "result count missing";
        return false;
    }
    if (indexBytes % 4 || indexBytes > in.left()) {
        error = "result count beyond the file";
        return false;
    }
    std::vector<uint32_t> offsets(indexBytes / 4);
    for (uint32_t& offset : offsets) in.u32(offset);
    uint32_t dataBytes = 0;
    if (!in.u32(dataBytes)) {
        error = "result data size missing";
        return false;
    }
    // Requiring D to equal exactly what remains makes this part end the file.
    if (dataBytes != in.left()) {
        error = "result data size is not what the file holds";
        return false;
    }
    // This take cannot fail, because dataBytes equals left().
    const uint8_t* data = in.take(dataBytes);
    // The records follow each other with nothing between them, each where the index says.
    uint32_t at = 0;
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (offsets[i] != at) {
            error = "result " + std::to_string(i) + " not where its offset says";
            return false;
        }
        // fromBytes is given only the bytes that remain, so a record whose length overruns the
        // data is refused.
        auto item = FoundItem::fromBytes(data + at, dataBytes - at);
        if (!item) {
            error = "result " + std::to_string(i) + " has a bad length";
            return false;
        }
        at += item->length();
        results.push_back(*item);
    }
    if (at != dataBytes) {
        error = "bytes after the last result";
        return false;
    }
    return true;
}

void encodeIdResults(std::vector<uint8_t>& out, const std::vector<uint32_t>& ids) {
    putLE32(out, uint32_t(4 * ids.size()));
    for (uint32_t id : ids) putLE32(out, id);
}

bool decodeIdResults(ByteCursor& in, std::vector<uint32_t>& ids, std::string& error) {
    uint32_t bytes = 0;
    if (!in.u32(bytes)) {
        error = "result count missing";
        return false;
    }
    // Equality with left() both bounds the resize below and makes the ids end the file.
    if (bytes % 4 || bytes != in.left()) {
        error = "result count is not what the file holds";
        return false;
    }
    ids.resize(bytes / 4);
    for (uint32_t& id : ids) in.u32(id);
    return true;
}

SavedSearchStatus readSavedFile(const std::filesystem::path& file, std::vector<uint8_t>& bytes,
                                std::string& error) {
    uint64_t size = 0;
    const int fd = openRegularFile(file, size, &error);
    if (fd < 0) return SavedSearchStatus::CannotOpen;
    FileSource source;
    if (!source.adopt(fd, size)) {
        error = "cannot read the file";
        return SavedSearchStatus::CannotOpen;
    }
    // The size is checked before the resize, so an oversized file is never allocated.
    if (size > kMaxSavedSearchSize) {
        error = "larger than any saved search";
        return SavedSearchStatus::Damaged;
    }
    bytes.resize(size);
    if (!source.readExact(bytes.data(), bytes.size())) {
        error = "cannot read the file";
        return SavedSearchStatus::CannotOpen;
    }
    return SavedSearchStatus::Ok;
}

bool writeSavedFile(const std::filesystem::path& file, const std::vector<uint8_t>& bytes,
                    std::string* error) {
    AtomicFileWriter writer;
    // The steps short-circuit: a failed open or write skips commit. The error is copied only when
    // a pointer is given.
    const bool ok =
        writer.open(file) && writer.write(bytes.data(), bytes.size()) && writer.commit();
    if (!ok && error) *error = writer.error();
    return ok;
}

}  // namespace orvanex
