#include "organisation/annotations.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_set>

#include "organisation/comments.h"

namespace orvanex {

namespace {

struct PairHash {
    size_t operator()(const ItemPair& p) const {
        return std::hash<uint64_t>()(uint64_t(uint32_t(p.first)) << 32 | uint32_t(p.second));
    }
};
using PairSet = std::unordered_set<ItemPair, PairHash>;

// The pairs of the selection that carry at least one mark: one pass over the links, so that
// a selection of thousands costs no more than the links themselves.
PairSet pairsWithMarks(const MarkStore& store, const PairSet& wanted) {
    PairSet marked;
    for (const MarkLink& l : store.links())
        if (wanted.count({l.volume, l.itemKey})) marked.insert({l.volume, l.itemKey});
    return marked;
}

// (pair, mark) for every link of the given pairs, to put them back after a failed write.
std::set<std::tuple<int32_t, int32_t, int32_t>> linksOf(const MarkStore& store,
                                                        const PairSet& pairs) {
    std::set<std::tuple<int32_t, int32_t, int32_t>> out;
    for (const MarkLink& l : store.links())
        if (pairs.count({l.volume, l.itemKey})) out.insert({l.volume, l.itemKey, l.mark});
    return out;
}

EditResult::Status statusOf(WriteBackStatus s) {
    switch (s) {
        case WriteBackStatus::Ok: return EditResult::Done;
        case WriteBackStatus::UnknownVolume: return EditResult::UnknownVolume;
        case WriteBackStatus::CannotOpen: return EditResult::VolumeUnreadable;
        case WriteBackStatus::UnknownItem: return EditResult::UnknownItem;
        case WriteBackStatus::CannotWrite: return EditResult::VolumeNotWritten;
    }
    return EditResult::VolumeNotWritten;
}

// Checks that an item key names a record of its volume before a write-back is given it.
EditResult::Status checkPair(VolumeOwner& owner, const ItemPair& pair,
                             std::unique_ptr<VolumeReader>* opened) {
    if (owner.volumeFile(pair.first).empty()) return EditResult::UnknownVolume;
    if (pair.second < 0) return pair.second == -1 ? EditResult::Done : EditResult::UnknownItem;
    std::unique_ptr<VolumeReader> reader = owner.openVolume(pair.first);
    if (!reader) return EditResult::VolumeUnreadable;
    if (keyChain(*reader, pair.second).empty()) return EditResult::UnknownItem;
    if (opened) *opened = std::move(reader);
    return EditResult::Done;
}

}  // namespace

uint8_t toggledMaskState(uint8_t state) {
    return isMaskedState(state) ? uint8_t(state & ~vf::kStateMasked)
                                : uint8_t(state | vf::kStateMasked);
}

std::string editFailureText(const EditResult& r, VolumeOwner& owner) {
    const std::string file = owner.volumeFile(r.volumeId).string();
    switch (r.status) {
        case EditResult::Done: return {};
        case EditResult::Refused: return "nothing to change";
        case EditResult::UnknownVolume: return "no volume " + std::to_string(r.volumeId);
        case EditResult::UnknownItem: return "no such item in " + file;
        case EditResult::VolumeUnreadable: return file + ": cannot be read";
        case EditResult::VolumeNotWritten: return file + ": cannot be written; nothing was changed";
        case EditResult::MarksNotWritten:
            return "the marks file cannot be written; nothing was changed";
    }
    return {};
}

EditResult Annotator::writeBits(const Selection& pairs, const PairEdit& edit,
                                std::vector<int32_t>& failedVolumes) {
    std::vector<int32_t> order;
    std::map<int32_t, std::vector<int32_t>> keys;
    for (const auto& [volume, key] : pairs) {
        if (!keys.count(volume)) order.push_back(volume);
        keys[volume].push_back(key);
    }
    EditResult result;
    for (const int32_t volume : order) {
        const WriteBackStatus s = writeBackBits(owner_, volume, keys[volume],
                                                [&](int32_t key, uint8_t& state, uint8_t& flags) {
                                                    edit({volume, key}, state, flags);
                                                });
        if (s == WriteBackStatus::Ok) continue;
        failedVolumes.push_back(volume);
        if (result.ok()) result = {statusOf(s), volume};
    }
    return result;
}

void Annotator::tell(ItemMessage m, const Selection& pairs, const std::vector<int32_t>& failed) {
    if (!listener_) return;
    for (const auto& [volume, key] : pairs)
        if (std::find(failed.begin(), failed.end(), volume) == failed.end())
            listener_->itemMessage(m, key, volume);
}

EditResult Annotator::changeLinks(const Selection& pairs,
                                  const std::function<void(MarkStore&)>& change) {
    // A marks file that could not be read is never written over: the edit is refused
    // before anything changes.
    if (stores_.marksFile().status == StoreStatus::Unreadable) return {EditResult::MarksNotWritten};
    MarkStore& store = stores_.marks();
    const PairSet wanted(pairs.begin(), pairs.end());
    const auto before = linksOf(store, wanted);
    change(store);
    const PairSet marked = pairsWithMarks(store, wanted);
    // Each pair's flag follows its own links, whatever the dialog's lines said.
    std::vector<int32_t> failed;
    EditResult result = writeBits(
        pairs,
        [&marked](const ItemPair& p, uint8_t&, uint8_t& flags) {
            if (marked.count(p))
                flags |= vf::kFlagMarked;
            else
                flags &= uint8_t(~vf::kFlagMarked);
        },
        failed);
    if (!failed.empty()) {
        // The links of a volume whose flags could not be written go back as they were, so
        // that the file and the marks keep telling the same.
        PairSet undo;
        for (const ItemPair& p : pairs)
            if (std::find(failed.begin(), failed.end(), p.first) != failed.end()) undo.insert(p);
        for (const MarkLink& l : store.links())
            if (undo.count({l.volume, l.itemKey}) && !before.count({l.volume, l.itemKey, l.mark}))
                store.removeLink(l.volume, l.itemKey, l.mark);
        for (const auto& [v, k, m] : before)
            if (undo.count({v, k})) store.addLink(v, k, m);
    }
    if (!stores_.saveMarks() && result.ok()) result = {EditResult::MarksNotWritten};
    tell(kItemFlagsChanged, pairs, failed);
    return result;
}

EditResult Annotator::deleteMark(int32_t index, std::array<int32_t, 10>* favourites) {
    if (stores_.marksFile().status == StoreStatus::Unreadable) return {EditResult::MarksNotWritten};
    MarkStore& store = stores_.marks();
    const std::optional<MarkRecord> mark = store.record(index);
    if (!mark) return {EditResult::Refused};
    // The items of every link that goes with the subtree, each once.
    Selection pairs;
    PairSet seen;
    for (const MarkLink& l : store.links())
        if (store.isAncestorOrSelf(mark->id, l.mark) && seen.insert({l.volume, l.itemKey}).second)
            pairs.push_back({l.volume, l.itemKey});
    store.remove(index, favourites);
    std::vector<int32_t> failed;
    EditResult result = writeBits(
        pairs,
        [&store](const ItemPair& p, uint8_t&, uint8_t& flags) {
            if (!store.hasAnyMark(p.first, p.second)) flags &= uint8_t(~vf::kFlagMarked);
        },
        failed);
    if (!stores_.saveMarks() && result.ok()) result = {EditResult::MarksNotWritten};
    tell(kItemFlagsChanged, pairs, failed);
    return result;
}

EditResult Annotator::setMark(const Selection& pairs, int32_t mark, bool on) {
    if (stores_.marks().indexOf(mark) == 0) return {EditResult::Refused};
    return changeLinks(pairs, [&](MarkStore& store) {
        for (const auto& [volume, key] : pairs) {
            if (on)
                store.addLink(volume, key, mark);
            else
                store.removeLink(volume, key, mark);
        }
    });
}

EditResult Annotator::applyFavourite(const FavouriteSlots& slots, int digit,
                                     const Selection& pairs) {
    // A slot names a mark of whichever catalog was open when it was set: in another
    // catalog the identifier means nothing, or another mark of the same number.
    const int32_t mark = slots.at(digit);
    if (mark == 0 || stores_.marks().indexOf(mark) == 0) return {EditResult::Refused};
    return changeLinks(pairs, [&](MarkStore& store) {
        for (const auto& [volume, key] : pairs) {
            if (store.hasLink(volume, key, mark))
                store.removeLink(volume, key, mark);
            else
                store.addLink(volume, key, mark);
        }
    });
}

EditResult Annotator::setComment(const ItemPair& pair, std::string_view text) {
    std::unique_ptr<VolumeReader> reader;
    if (const auto s = checkPair(owner_, pair, &reader); s != EditResult::Done)
        return {s, pair.first};
    uint8_t origin = vf::kOriginOwn;
    ItemInfo info;
    if (pair.second == -1) {
        // The origin is in the header; a volume without items has no reader to tell it.
        std::array<uint8_t, vf::kHeaderSize> header;
        FileSource source;
        if (!source.open(owner_.volumeFile(pair.first)) ||
            readVolumeHeader(source, header).status != VolumeReadStatus::Ok)
            return {EditResult::VolumeUnreadable, pair.first};
        origin = header[vf::kVolumeRecordOffset + vf::kVolOrigin];
        const std::string stored = commentForStorage(text, origin);
        if (!setVolumeComment(owner_, pair.first, stored))
            return {EditResult::VolumeNotWritten, pair.first};
    } else {
        reader->seek(pair.second);
        if (!decodeItemInfo(*reader, info)) return {EditResult::UnknownItem, pair.first};
        origin = reader->origin();
        reader.reset();
        const std::string stored = commentForStorage(text, origin);
        if (!writeBackItem(owner_, info, stored)) return {EditResult::VolumeNotWritten, pair.first};
    }
    if (listener_) listener_->itemMessage(kItemCommentChanged, pair.second, pair.first);
    return {};
}

EditResult Annotator::setMasked(const Selection& pairs, std::optional<bool> masked) {
    // Masking hides an item from its folder's list; the volume list is never filtered.
    for (const ItemPair& p : pairs)
        if (p.second == -1) return {EditResult::Refused, p.first};
    std::vector<int32_t> failed;
    const EditResult result = writeBits(
        pairs,
        [&](const ItemPair&, uint8_t& state, uint8_t&) {
            if (!masked)
                state = toggledMaskState(state);
            else if (*masked)
                state |= vf::kStateMasked;
            else
                state &= uint8_t(~vf::kStateMasked);
        },
        failed);
    tell(kItemFlagsChanged, pairs, failed);
    return result;
}

}  // namespace orvanex
