#include "organisation/comments.h"

#include <array>

#include "catalog/byte_order.h"
#include "catalog/encoding.h"
#include "catalog/io.h"
#include "catalog/text_codec.h"
#include "catalog/volume_file.h"
#include "organisation/marks.h"

namespace orvanex {

namespace {

std::optional<uint32_t> volumeCommentNumber(VolumeOwner& owner, int32_t volumeId) {
    std::array<uint8_t, vf::kHeaderSize> header;
    FileSource source;
    if (!source.open(owner.volumeFile(volumeId))) return std::nullopt;
    const VolumeReadStatus s = readVolumeHeader(source, header).status;
    if (s != VolumeReadStatus::Ok && s != VolumeReadStatus::EmptyRecords) return std::nullopt;
    return loadBE32(&header[vf::kVolumeRecordOffset + vf::kVolComment]);
}

}  // namespace

std::optional<ItemComment> readComment(const VolumeReader& reader, int32_t key,
                                       uint32_t volumeNumber) {
    ItemComment c;
    if (key == -1) {
        c.number = volumeNumber;
    } else {
        // Only a key where a record starts names an item.
        VolumeReader& walk = const_cast<VolumeReader&>(reader);
        const int32_t cursor = walk.cursor();
        const bool found = !keyChain(walk, key).empty();
        walk.seek(cursor);
        if (!found) return std::nullopt;
        ItemInfo info;
        walk.seek(key);
        const bool decoded = decodeItemInfo(walk, info);
        walk.seek(cursor);
        if (!decoded) return std::nullopt;
        c.number = info.commentNumber;
    }
    if (c.number != 0) {
        // A number naming no element reads as an empty comment, as a missing text would.
        c.text = reader.comment(c.number).value_or("");
        if (reader.origin() == vf::kOriginForeign) c.text = macRomanForDisplay(c.text);
    }
    return c;
}

std::optional<ItemComment> readComment(VolumeOwner& owner, const ItemPair& pair) {
    uint32_t volumeNumber = 0;
    if (pair.second == -1) {
        const auto n = volumeCommentNumber(owner, pair.first);
        if (!n) return std::nullopt;
        volumeNumber = *n;
        // A volume without items has no reader, and no comment list worth reading unless
        // it names an element.
        if (volumeNumber == 0) return ItemComment{};
    }
    std::unique_ptr<VolumeReader> reader = owner.openVolume(pair.first);
    if (!reader) return std::nullopt;
    return readComment(*reader, pair.second, volumeNumber);
}

std::string commentForDisplay(std::string_view stored) {
    std::string text = fromStoredText(stored);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

std::string commentForStorage(std::string_view typed, uint8_t origin) {
    // Line breaks as a Windows edit box stores them, whatever the typist's system sent.
    std::string text;
    text.reserve(typed.size() + 16);
    for (size_t i = 0; i < typed.size(); ++i) {
        if (typed[i] == '\r' && i + 1 < typed.size() && typed[i + 1] == '\n') ++i;
        if (typed[i] == '\n' || typed[i] == '\r')
            text += "\r\n";
        else
            text += typed[i];
    }
    if (origin != vf::kOriginForeign) return toStoredText(text);
    // A Mac OS Roman volume holds its own bytes: each Windows-1252 character goes back
    // through the display table; what it cannot hold becomes "_" as control bytes do.
    std::string out;
    for (const char32_t u : storedCodePoints(toStoredText(text))) {
        const std::string one = storedFromCodePoints(std::u32string_view(&u, 1));
        const uint8_t c = one.size() == 1 ? uint8_t(one[0]) : uint8_t('_');
        out += char(c < 0x20 ? uint8_t('_') : macRomanFromDisplay(c));
    }
    return out;
}

std::string commonComment(const std::vector<std::string>& comments) {
    std::string common(kNoCommentYet);
    for (const std::string& text : comments) {
        if (common == kNoCommentYet && !text.empty()) {
            common = text;
        } else if (!sameNameIgnoringCase(common, text)) {
            common.clear();
            break;
        }
    }
    return common == kNoCommentYet ? std::string() : common;
}

CommentDialogModel::CommentDialogModel(VolumeOwner& owner, Selection pairs,
                                       std::atomic<int32_t>* editing)
    : hold_(editing), pairs_(std::move(pairs)) {
    std::vector<std::string> texts;
    for (const ItemPair& p : pairs_) {
        const std::optional<ItemComment> c = readComment(owner, p);
        texts.push_back(c ? c->text : std::string());
    }
    startText_ = commentForDisplay(commonComment(texts));
}

EditResult CommentDialogModel::accept(Annotator& annotator, std::string_view text) const {
    for (const ItemPair& p : pairs_)
        if (EditResult r = annotator.setComment(p, text); !r.ok()) return r;
    return {};
}

}  // namespace orvanex
