/*
 * Writes and reads the saved picture search. encodeSavedPictureSearch appends the criteria head
 * and then the result list, and decodeSavedPictureSearch reads them back in the same order through
 * one ByteCursor. decodePictureResults checks the whole result list before it keeps any record, so
 * a short, padded or misplaced list leaves the load Damaged. The criteria are filled in before the
 * list is read, and criteriaRead records that they came through even when the list then fails.
 * loadSavedPictureSearch and saveSavedPictureSearch only add file reading and writing around these
 * two.
 */
#include "search/saved_picture_search.h"

#include "catalog/byte_order.h"

namespace orvanex {

namespace {

// Each record of the list carries its own length word: always 12, the word included.
constexpr uint32_t kRecordSize = 12;

// Checks the index first, then the data size, then each record. Example with 3 results: count word
// 12, offsets 0, 12 and 24, D = 36, then three 12-byte records, 56 bytes in all after the head.
bool decodePictureResults(ByteCursor& in, std::vector<FoundPicture>& results, std::string& error) {
    uint32_t indexBytes = 0;
    if (!in.u32(indexBytes)) {
        error = "result count missing";
        return false;
    }
    // A count that is not a multiple of 4, or that is larger than what remains, is refused before
    // any offset is read, so the offset reads below cannot run past the end.
    if (indexBytes % 4 || indexBytes > in.left()) {
        error = "result count beyond the file";
        return false;
    }
    const size_t count = indexBytes / 4;
    for (size_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        in.u32(offset);
        // Records have a fixed size, so the i-th offset must be exactly 12i.
        if (offset != i * kRecordSize) {
            error = "result " + std::to_string(i) + " not where its offset says";
            return false;
        }
    }
    uint32_t dataBytes = 0;
    if (!in.u32(dataBytes)) {
        error = "result data size missing";
        return false;
    }
    // D must use up every remaining byte, so nothing may follow the list, and it must also equal
    // 12 per result; together these make sure each take below gets its 12 bytes.
    if (dataBytes != in.left() || dataBytes != count * kRecordSize) {
        error = "result data size is not what the file holds";
        return false;
    }
    results.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = in.take(kRecordSize);
        if (loadLE32(p) != kRecordSize) {
            error = "result " + std::to_string(i) + " has a bad length";
            return false;
        }
        // itemKey is written as an unsigned word and read back here as signed.
        results.push_back({loadLE32(p + 4), int32_t(loadLE32(p + 8))});
    }
    return true;
}

}  // namespace

std::vector<uint8_t> encodeSavedPictureSearch(const PictureSearchCriteria& criteria,
                                              const std::vector<FoundPicture>& results) {
    std::vector<uint8_t> out;
    const auto block = criteria.encodeBlock();
    encodeCriteriaHead(out, block, criteria.commentText, criteria.markIds);
    putLE32(out, uint32_t(4 * results.size()));
    for (size_t i = 0; i < results.size(); ++i) putLE32(out, uint32_t(i * kRecordSize));
    putLE32(out, uint32_t(results.size() * kRecordSize));
    for (const FoundPicture& found : results) {
        putLE32(out, kRecordSize);
        putLE32(out, found.volumeId);
        putLE32(out, uint32_t(found.itemKey));
    }
    return out;
}

SavedPictureSearchLoad decodeSavedPictureSearch(std::span<const uint8_t> bytes) {
    SavedPictureSearchLoad out;
    out.status = SavedSearchStatus::Damaged;
    ByteCursor in(bytes);
    CriteriaHead head;
    // Status stays Damaged on every early return; only the end of the function sets Ok.
    if (!decodeCriteriaHead(in, PictureSearchCriteria::kBlockSize, head, out.error)) return out;
    out.criteria.decodeBlock(head.block);
    out.criteria.commentText = std::move(head.comment);
    out.criteria.markIds = std::move(head.marks);
    // Set only after the whole criteria head is decoded, before the list is read.
    out.criteriaRead = true;
    std::vector<FoundPicture> results;
    if (!decodePictureResults(in, results, out.error)) return out;
    out.results = std::move(results);
    out.status = SavedSearchStatus::Ok;
    return out;
}

SavedPictureSearchLoad loadSavedPictureSearch(const std::filesystem::path& file) {
    SavedPictureSearchLoad out;
    std::vector<uint8_t> bytes;
    out.status = readSavedFile(file, bytes, out.error);
    if (out.status != SavedSearchStatus::Ok) return out;
    return decodeSavedPictureSearch(bytes);
}

bool saveSavedPictureSearch(const std::filesystem::path& file,
                            const PictureSearchCriteria& criteria,
                            const std::vector<FoundPicture>& results, std::string* error) {
    return writeSavedFile(file, encodeSavedPictureSearch(criteria, results), error);
}

}  // namespace orvanex
