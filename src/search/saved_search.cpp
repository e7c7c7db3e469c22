#include "search/saved_search.h"

#include <cstring>

#include "catalog/byte_order.h"
#include "catalog/io.h"
#include "catalog/text_codec.h"

namespace orvanex {

namespace {

// Far above any saved search (2500 results and a 64 KB comment take under 1 MB): a larger
// file is not one of ours, and is not read into memory.
constexpr uint64_t kMaxSavedSearchSize = 64u << 20;

void putLE32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    storeLE32(b, v);
    out.insert(out.end(), b, b + 4);
}

// A bounded view that moves forward; running out is a damaged file, named by its field.
class Cursor {
  public:
    explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t left() const { return bytes_.size() - pos_; }
    const uint8_t* take(size_t n) {
        if (n > left()) return nullptr;
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }
    bool u32(uint32_t& v) {
        const uint8_t* p = take(4);
        if (p) v = loadLE32(p);
        return p != nullptr;
    }

  private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

SavedSearchLoad damaged(std::string why) {
    SavedSearchLoad out;
    out.status = SavedSearchStatus::Damaged;
    out.error = std::move(why);
    return out;
}

}  // namespace

std::vector<uint8_t> encodeSavedFileSearch(const FileSearchCriteria& criteria,
                                           const std::vector<FoundItem>& results) {
    std::vector<uint8_t> out;
    std::string_view comment;
    if (criteria.commentText)
        comment = fitStoredText(*criteria.commentText, FileSearchCriteria::kMaxCommentBytes);
    // A comment cut at a zero byte would not read back as written.
    comment = comment.substr(0, comment.find('\0'));
    const size_t h =
        FileSearchCriteria::kBlockSize + (criteria.commentText ? comment.size() + 1 : 0);
    out.resize(2);
    storeLE16(out.data(), uint16_t(h));
    const auto block = criteria.encodeBlock();
    out.insert(out.end(), block.begin(), block.end());
    if (criteria.commentText) {
        out.insert(out.end(), comment.begin(), comment.end());
        out.push_back(0);
    }
    const size_t m = criteria.markIds ? criteria.markIds->size() : 0;
    putLE32(out, uint32_t(4 * m));
    for (size_t i = 0; i < m; ++i) putLE32(out, (*criteria.markIds)[i]);
    putLE32(out, uint32_t(4 * results.size()));
    uint32_t offset = 0;
    for (const FoundItem& item : results) {
        putLE32(out, offset);
        offset += item.length();
    }
    putLE32(out, offset);
    for (const FoundItem& item : results)
        out.insert(out.end(), item.data(), item.data() + item.length());
    return out;
}

SavedSearchLoad decodeSavedFileSearch(std::span<const uint8_t> bytes) {
    Cursor in(bytes);
    SavedFileSearch s;
    const uint8_t* head = in.take(2);
    if (!head) return damaged("too short for its header word");
    const uint16_t h = loadLE16(head);
    if (h < FileSearchCriteria::kBlockSize) return damaged("header word below 554");
    const uint8_t* block = in.take(FileSearchCriteria::kBlockSize);
    if (!block) return damaged("criteria block cut short");
    s.criteria.decodeBlock(block);
    const size_t commentSize = h - FileSearchCriteria::kBlockSize;
    if (commentSize > 0) {
        const uint8_t* text = in.take(commentSize);
        if (!text) return damaged("comment cut short");
        if (text[commentSize - 1] != 0 || std::memchr(text, 0, commentSize - 1))
            return damaged("comment not ended by its zero");
        s.criteria.commentText = std::string(reinterpret_cast<const char*>(text), commentSize - 1);
    }
    uint32_t markBytes = 0;
    if (!in.u32(markBytes)) return damaged("mark count missing");
    if (markBytes % 4 || markBytes > in.left()) return damaged("mark count beyond the file");
    if (markBytes) {
        std::vector<uint32_t> ids(markBytes / 4);
        for (uint32_t& id : ids) in.u32(id);
        s.criteria.markIds = std::move(ids);
    }
    uint32_t indexBytes = 0;
    if (!in.u32(indexBytes)) return damaged("result count missing");
    if (indexBytes % 4 || indexBytes > in.left()) return damaged("result count beyond the file");
    std::vector<uint32_t> offsets(indexBytes / 4);
    for (uint32_t& offset : offsets) in.u32(offset);
    uint32_t dataBytes = 0;
    if (!in.u32(dataBytes)) return damaged("result data size missing");
    if (dataBytes != in.left()) return damaged("result data size is not what the file holds");
    const uint8_t* data = in.take(dataBytes);
    // The records follow each other with nothing between them, each where the index says.
    uint32_t at = 0;
    for (size_t i = 0; i < offsets.size(); ++i) {
        if (offsets[i] != at)
            return damaged("result " + std::to_string(i) + " not where its offset says");
        auto item = FoundItem::fromBytes(data + at, dataBytes - at);
        if (!item) return damaged("result " + std::to_string(i) + " has a bad length");
        at += item->length();
        s.results.push_back(*item);
    }
    if (at != dataBytes) return damaged("bytes after the last result");
    SavedSearchLoad out;
    out.status = SavedSearchStatus::Ok;
    out.search = std::move(s);
    return out;
}

SavedSearchLoad loadSavedFileSearch(const std::filesystem::path& file) {
    SavedSearchLoad out;
    uint64_t size = 0;
    const int fd = openRegularFile(file, size, &out.error);
    if (fd < 0) return out;
    FileSource source;
    if (!source.adopt(fd, size)) {
        out.error = "cannot read the file";
        return out;
    }
    if (size > kMaxSavedSearchSize) return damaged("larger than any saved search");
    std::vector<uint8_t> bytes(size);
    if (!source.readExact(bytes.data(), bytes.size())) {
        out.error = "cannot read the file";
        return out;
    }
    return decodeSavedFileSearch(bytes);
}

bool saveSavedFileSearch(const std::filesystem::path& file, const FileSearchCriteria& criteria,
                         const std::vector<FoundItem>& results, std::string* error) {
    const std::vector<uint8_t> bytes = encodeSavedFileSearch(criteria, results);
    AtomicFileWriter writer;
    const bool ok =
        writer.open(file) && writer.write(bytes.data(), bytes.size()) && writer.commit();
    if (!ok && error) *error = writer.error();
    return ok;
}

std::string exportText(const ItemResultList& list, const VolumeLookup& volumes, bool utf8) {
    std::string out;
    for (size_t i = 0; i < list.rowCount(); ++i) {
        const std::string line = textLine(list.row(i), volumes);
        // Each field is converted on its own: a marked name must not swallow the tabs.
        if (!utf8) {
            out += line;
            continue;
        }
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            out += fromStoredText(std::string_view(line).substr(start, tab - start)) + '\t';
        out +=
            fromStoredText(std::string_view(line).substr(start, line.size() - 2 - start)) + "\r\n";
    }
    return out;
}

bool writeExport(const std::filesystem::path& file, const ItemResultList& list,
                 const VolumeLookup& volumes, bool utf8, std::string* error) {
    const std::string text = exportText(list, volumes, utf8);
    AtomicFileWriter writer;
    const bool ok = writer.open(file) && writer.write(text.data(), text.size()) && writer.commit();
    if (!ok && error) *error = writer.error();
    return ok;
}

}  // namespace orvanex
