/*
 * Writes and reads saved file searches and builds the text export of a result list. Encoding and
 * decoding share the criteria head and item result helpers, and decoding reads everything through
 * one ByteCursor in the order it was written. decodeSavedFileSearch builds the search in a local
 * and hands it over only when both parts decode, so a damaged file returns an empty search
 * together with the reason. The load and save functions wrap these with file reading and the
 * temporary-file writer, and writeExport does the same for exportText.
 */
#include "search/saved_search.h"

#include "catalog/io.h"
#include "catalog/text_codec.h"

namespace orvanex {

namespace {

// Every decoding failure returns through this: Damaged, the reason, and default criteria and
// results.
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
    const auto block = criteria.encodeBlock();
    encodeCriteriaHead(out, block, criteria.commentText, criteria.markIds);
    encodeItemResults(out, results);
    return out;
}

SavedSearchLoad decodeSavedFileSearch(std::span<const uint8_t> bytes) {
    ByteCursor in(bytes);
    SavedFileSearch s;
    CriteriaHead head;
    std::string error;
    if (!decodeCriteriaHead(in, FileSearchCriteria::kBlockSize, head, error)) return damaged(error);
    s.criteria.decodeBlock(head.block);
    s.criteria.commentText = std::move(head.comment);
    s.criteria.markIds = std::move(head.marks);
    if (!decodeItemResults(in, s.results, error)) return damaged(error);
    SavedSearchLoad out;
    out.status = SavedSearchStatus::Ok;
    out.search = std::move(s);
    return out;
}

SavedSearchLoad loadSavedFileSearch(const std::filesystem::path& file) {
    SavedSearchLoad out;
    std::vector<uint8_t> bytes;
    out.status = readSavedFile(file, bytes, out.error);
    if (out.status != SavedSearchStatus::Ok) return out;
    return decodeSavedFileSearch(bytes);
}

bool saveSavedFileSearch(const std::filesystem::path& file, const FileSearchCriteria& criteria,
                         const std::vector<FoundItem>& results, std::string* error) {
    return writeSavedFile(file, encodeSavedFileSearch(criteria, results), error);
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
        // With utf8 set, each tab-separated field goes through fromStoredText on its own, and the
        // tabs are copied between the fields.
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            out += fromStoredText(std::string_view(line).substr(start, tab - start)) + '\t';
        // The last field stops two bytes before the line's end, and "\r\n" is written in their
        // place after conversion.
        out +=
            fromStoredText(std::string_view(line).substr(start, line.size() - 2 - start)) + "\r\n";
    }
    return out;
}

bool writeExport(const std::filesystem::path& file, const ItemResultList& list,
                 const VolumeLookup& volumes, bool utf8, std::string* error) {
    const std::string text = exportText(list, volumes, utf8);
    AtomicFileWriter writer;
    // Each step runs only if the one before it succeeded; the error reported is the writer's, from
    // whichever step failed.
    const bool ok = writer.open(file) && writer.write(text.data(), text.size()) && writer.commit();
    if (!ok && error) *error = writer.error();
    return ok;
}

}  // namespace orvanex
