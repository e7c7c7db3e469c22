/*
 * Keeps the tree of marks and the links that put marks on volumes and items, both in RecordLists
 * written one after the other behind an eight-byte magic. Marks are addressed by 1-based position
 * in the list, found from their identifier by a linear scan, and each record is decoded afresh on
 * every read. Links stay sorted by (mark, volume, item key) so findLink can search them by halves;
 * every change that disturbs that order sorts the list again. Changes set the changed flag that
 * save clears, and creations and deletions are posted to the listener as they happen.
 */
#include "organisation/marks.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "catalog/byte_order.h"
#include "catalog/io.h"
#include "catalog/text_codec.h"
#include "organisation/store_file.h"

namespace orvanex {

namespace {

constexpr char kMagic[8] = {'O', 'R', 'V', '4', 'M', 'a', 'r', 'K'};
// Two little-endian words (id, parent) come before the name's bytes.
constexpr int32_t kMarkHeader = 8;  // id and parent before the name

std::vector<uint8_t> encodeMark(const MarkRecord& r) {
    std::vector<uint8_t> b(size_t(kMarkHeader) + r.name.storedSize());
    storeLE32(b.data(), uint32_t(r.id));
    storeLE32(b.data() + 4, uint32_t(r.parent));
    std::memcpy(b.data() + kMarkHeader, r.name.data(), r.name.storedSize());
    return b;
}

bool decodeMark(const uint8_t* p, int32_t length, MarkRecord& r) {
    // At least the header plus one byte for the name is needed; a shorter record fails the decode.
    if (!p || length < kMarkHeader + 1) return false;
    r.id = int32_t(loadLE32(p));
    r.parent = int32_t(loadLE32(p + 4));
    return PString::parse(p + kMarkHeader, size_t(length - kMarkHeader), r.name);
}

}  // namespace

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    // Equal sizes are checked first, so names of different lengths never reach the case
    // conversion.
    return a.size() == b.size() && upperStoredText(a) == upperStoredText(b);
}

// ---- Links -------------------------------------------------------------------------------

MarkLink MarkStore::LinkList::at(int32_t i) const {
    const uint8_t* p = pointer(i);
    // A link record shorter than three words reads as an all-zero link.
    if (!p || length(i) < 12) return {};
    return {int32_t(loadLE32(p)), int32_t(loadLE32(p + 4)), int32_t(loadLE32(p + 8))};
}

// The same key order as findLink and addLinks: mark first, then volume, then item key.
int MarkStore::LinkList::compare(int32_t i, int32_t j) {
    const MarkLink a = at(i), b = at(j);
    if (a.mark != b.mark) return a.mark < b.mark ? -1 : 1;
    if (a.volume != b.volume) return a.volume < b.volume ? -1 : 1;
    if (a.itemKey != b.itemKey) return a.itemKey < b.itemKey ? -1 : 1;
    return 0;
}

MarkStore::MarkStore(MarkListener* listener) : listener_(listener) {}

int32_t MarkStore::findLink(const MarkLink& link) const {
    auto key = [](const MarkLink& l) { return std::tuple(l.mark, l.volume, l.itemKey); };
    // Binary search over positions 1..count; it is only correct while the list is sorted by that
    // key.
    int32_t lo = 1, hi = links_.count();
    while (lo <= hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        const auto k = key(links_.at(mid));
        if (k == key(link)) return mid;
        if (k < key(link))
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return 0;
}

void MarkStore::addLink(int32_t volume, int32_t itemKey, int32_t mark) {
    const MarkLink link{volume, itemKey, mark};
    // A link to mark 0, or one already present, is ignored, so each link is stored once.
    if (mark == 0 || findLink(link) != 0) return;
    uint8_t bytes[12];
    storeLE32(bytes, uint32_t(volume));
    storeLE32(bytes + 4, uint32_t(itemKey));
    storeLE32(bytes + 8, uint32_t(mark));
    const int32_t offset = links_.dataBuffer().size();
    // The new record goes at the end and the list is sorted again, keeping findLink's search
    // valid.
    if (links_.append(bytes, 12)) links_.sort(0, true, offset);
    changed_ = true;
}

void MarkStore::addLinks(std::vector<MarkLink> links) {
    // Placing each link in turn costs a walk of the whole list per link: a volume of many
    // marked items (an import) has its links appended together and the list ordered once.
    auto key = [](const MarkLink& l) { return std::tuple(l.mark, l.volume, l.itemKey); };
    std::sort(links.begin(), links.end(),
              [&key](const MarkLink& a, const MarkLink& b) { return key(a) < key(b); });
    // After sorting by the full key, equal links are adjacent, so unique keeps one of each.
    links.erase(std::unique(links.begin(), links.end()), links.end());
    // findLink still searches the unchanged stored list here, so links already stored are dropped
    // before anything is appended.
    std::erase_if(links, [this](const MarkLink& l) { return l.mark == 0 || findLink(l) != 0; });
    if (links.empty()) return;
    for (const MarkLink& l : links) {
        uint8_t bytes[12];
        storeLE32(bytes, uint32_t(l.volume));
        storeLE32(bytes + 4, uint32_t(l.itemKey));
        storeLE32(bytes + 8, uint32_t(l.mark));
        links_.append(bytes, 12);
    }
    links_.sort(0, false, 0);
    changed_ = true;
}

void MarkStore::removeLink(int32_t volume, int32_t itemKey, int32_t mark) {
    // No matching link: nothing changes and the flag stays as it was.
    if (const int32_t i = findLink({volume, itemKey, mark})) {
        links_.removeRecord(i);
        changed_ = true;
    }
}

void MarkStore::removeVolume(int32_t volume) {
    // From the last position down, so removing a record never shifts one not yet visited.
    for (int32_t i = links_.count(); i >= 1; --i)
        if (links_.at(i).volume == volume) {
            links_.removeRecord(i);
            changed_ = true;
        }
}

void MarkStore::rekey(int32_t volume, int32_t itemKey, int32_t newVolume, int32_t newItemKey) {
    bool changed = false;
    for (int32_t i = 1; i <= links_.count(); ++i) {
        const MarkLink l = links_.at(i);
        if (l.volume != volume || l.itemKey != itemKey) continue;
        // Written in place, which can break the sort order; the sort below restores it.
        uint8_t* p = links_.pointer(i);
        storeLE32(p, uint32_t(newVolume));
        storeLE32(p + 4, uint32_t(newItemKey));
        changed = true;
    }
    if (!changed) return;
    changed_ = true;
    links_.sort(0);
    // A link that now duplicates another is stored once.
    for (int32_t i = links_.count(); i > 1; --i)
        if (links_.at(i) == links_.at(i - 1)) links_.removeRecord(i);
}

bool MarkStore::hasLink(int32_t volume, int32_t itemKey, int32_t mark) const {
    return findLink({volume, itemKey, mark}) != 0;
}

bool MarkStore::hasAnyMark(int32_t volume, int32_t itemKey) const {
    // A linear scan: the list is sorted by mark first, so one item's links are not next to each
    // other.
    for (int32_t i = 1; i <= links_.count(); ++i) {
        const MarkLink l = links_.at(i);
        if (l.volume == volume && l.itemKey == itemKey) return true;
    }
    return false;
}

std::string MarkStore::marksText(int32_t volume, int32_t itemKey) const {
    std::string text;
    // Walks marks rather than links so names come in mark-list order; each mark costs one binary
    // search.
    for (int32_t i = 1; i <= marks_.count(); ++i) {
        const MarkRecord r = *record(i);
        if (!hasLink(volume, itemKey, r.id)) continue;
        if (!text.empty()) text += " - ";
        text += r.name.view();
    }
    return text;
}

int32_t MarkStore::countUnder(int32_t mark) const {
    // Identifier 0 or less counts every link; otherwise each link's mark is tested against the
    // subtree.
    if (mark <= 0) return links_.count();
    int32_t n = 0;
    for (int32_t i = 1; i <= links_.count(); ++i)
        if (isAncestorOrSelf(mark, links_.at(i).mark)) ++n;
    return n;
}

std::vector<MarkLink> MarkStore::links() const {
    std::vector<MarkLink> out;
    for (int32_t i = 1; i <= links_.count(); ++i) out.push_back(links_.at(i));
    return out;
}

// ---- Marks -------------------------------------------------------------------------------

std::optional<MarkRecord> MarkStore::record(int32_t index) const {
    MarkRecord r;
    // An invalid position or bytes that do not decode give no record.
    if (!marks_.isValid(index) || !decodeMark(marks_.pointer(index), marks_.length(index), r))
        return std::nullopt;
    return r;
}

int32_t MarkStore::indexOf(int32_t id) const {
    // Returns the first position whose identifier matches, or 0 when none does.
    for (int32_t i = 1; i <= marks_.count(); ++i)
        if (record(i)->id == id) return i;
    return 0;
}

int32_t MarkStore::parentOf(int32_t id) const {
    const int32_t i = indexOf(id);
    return i ? record(i)->parent : 0;
}

int MarkStore::depth(int32_t id) const {
    int d = 0;
    // Bounded by the number of marks, so a damaged file with a cycle cannot hang us.
    for (int32_t i = indexOf(id); i != 0 && d <= marks_.count(); i = indexOf(record(i)->parent))
        ++d;
    return d;
}

std::string MarkStore::fullPath(int32_t id) const {
    std::string path;
    int steps = 0;
    for (int32_t i = indexOf(id); i != 0 && steps++ <= marks_.count();
         i = indexOf(record(i)->parent))
        path = path.empty() ? record(i)->name.str() : record(i)->name.str() + "\\" + path;
    return path;
}

int32_t MarkStore::indexOf(std::string_view name, int32_t parent) const {
    for (int32_t i = 1; i <= marks_.count(); ++i) {
        const MarkRecord r = *record(i);
        // Only among the children of `parent`; the first match in list order wins.
        if (r.parent == parent && sameNameIgnoringCase(r.name.view(), name)) return i;
    }
    return 0;
}

int32_t MarkStore::idOfName(std::string_view name) const {
    for (int32_t i = 1; i <= marks_.count(); ++i)
        if (sameNameIgnoringCase(record(i)->name.view(), name)) return record(i)->id;
    return 0;
}

bool MarkStore::isAncestorOrSelf(int32_t ancestor, int32_t id) const {
    // The top is an ancestor of every mark.
    if (ancestor == 0) return true;
    int steps = 0;
    for (int32_t m = id; m != 0 && steps++ <= marks_.count(); m = parentOf(m))
        if (m == ancestor) return true;
    return false;
}

std::vector<int32_t> MarkStore::children(int32_t parent) const {
    std::vector<int32_t> ids;
    for (int32_t i = 1; i <= marks_.count(); ++i)
        if (record(i)->parent == parent) ids.push_back(record(i)->id);
    return ids;
}

std::string MarkStore::newChildName(int32_t parent) const {
    const std::string base = toStoredText(kNewMarkName);
    std::string candidate = base;
    // The counter is one character counting up from "1", as it always was.
    for (char c = '1'; indexOf(candidate, parent) != 0 && c != 0; ++c) candidate = base + " " + c;
    return candidate;
}

MarkRecord MarkStore::create(std::string_view name, int32_t parent) {
    MarkRecord r;
    // The new identifier is one above the largest stored: with ids 3 and 7 it is 8.
    for (int32_t i = 1; i <= marks_.count(); ++i) r.id = std::max(r.id, record(i)->id);
    r.id += 1;
    r.parent = parent;
    r.name = PString(name);
    const std::vector<uint8_t> bytes = encodeMark(r);
    marks_.append(bytes.data(), int32_t(bytes.size()));
    changed_ = true;
    // Posted after the record is appended, so a listener can already find the new mark.
    post(kMarkAdded, 0, r.id);
    return r;
}

void MarkStore::remove(int32_t index, std::array<int32_t, 10>* favourites) {
    const std::optional<MarkRecord> target = record(index);
    if (!target) return;
    // Descendants first, deepest first, the mark asked for last.
    std::vector<MarkRecord> doomed;
    // `seen` starts with the target so a circle back to it cannot list it twice.
    std::vector<int32_t> pending = {target->id}, seen = {target->id};
    while (!pending.empty()) {
        const int32_t id = pending.back();
        pending.pop_back();
        for (int32_t child : children(id)) {
            // A damaged file may link marks in a circle: each mark is taken once.
            if (std::find(seen.begin(), seen.end(), child) != seen.end()) continue;
            seen.push_back(child);
            doomed.push_back(*record(indexOf(child)));
            pending.push_back(child);
        }
    }
    // Children were found after their parents; reversed, each mark comes before its parent, and
    // the target goes last.
    std::reverse(doomed.begin(), doomed.end());
    doomed.push_back(*target);
    for (const MarkRecord& m : doomed) {
        for (int32_t i = links_.count(); i >= 1; --i)
            if (links_.at(i).mark == m.id) links_.removeRecord(i);
        if (favourites)
            for (int32_t& slot : *favourites)
                if (slot == m.id) slot = 0;
        // Position looked up again each time, since every removal shifts the marks after it.
        marks_.removeRecord(indexOf(m.id));
        changed_ = true;
        // Each deletion is posted with the mark's identifier and its parent.
        post(kMarkDeleted, m.id, m.parent);
    }
}

bool MarkStore::replace(int32_t index, const MarkRecord& r) {
    if (!marks_.isValid(index)) return false;
    const std::vector<uint8_t> bytes = encodeMark(r);
    changed_ = true;
    // The whole record is re-encoded, so a name of another length still fits.
    return marks_.set(index, bytes.data(), int32_t(bytes.size()));
}

bool MarkStore::setParent(int32_t index, int32_t parent) {
    std::optional<MarkRecord> r = record(index);
    if (!r) return false;
    r->parent = parent;
    return replace(index, *r);
}

// ---- File --------------------------------------------------------------------------------

bool MarkStore::load(const std::filesystem::path& file) {
    marks_.clear();
    links_.clear();
    changed_ = false;
    FileSource source;
    // A file that cannot be opened is a success only when it does not exist.
    if (!source.open(file)) return !std::filesystem::exists(file);
    return load(source);
}

bool MarkStore::load(ByteSource& source) {
    marks_.clear();
    links_.clear();
    changed_ = false;
    char magic[8];
    // Whole means the two lists and nothing after them.
    const bool ok = source.readExact(magic, 8) && std::memcmp(magic, kMagic, 8) == 0 &&
                    marks_.read(source, true) && links_.read(source, true) &&
                    source.remaining() == 0;
    // Every mark must decode before the tree check sees its (id, parent) pairs.
    bool valid = ok;
    std::vector<std::pair<int32_t, int32_t>> tree;
    for (int32_t i = 1; valid && i <= marks_.count(); ++i) {
        const std::optional<MarkRecord> r = record(i);
        valid = r.has_value();
        if (valid) tree.emplace_back(r->id, r->parent);
    }
    // Identifiers that repeat, a mark 0 or a circle of parents would make every walk of the
    // tree endless: such a file is not a tree of marks.
    valid = valid && isWholeTree(tree);
    // Each link must hold its three words, as LinkList::at reads them.
    for (int32_t i = 1; valid && i <= links_.count(); ++i) valid = links_.length(i) >= 12;
    if (!valid) {
        marks_.clear();
        links_.clear();
        return false;
    }
    // A file that failed any check leaves both lists empty rather than partly loaded.
    links_.sort(0);  // in case another writer left them out of order
    return true;
}

bool MarkStore::save(const std::filesystem::path& file) {
    AtomicFileWriter writer;
    const bool ok = writer.open(file) && writer.write(kMagic, 8) &&
                    marks_.write(writer, true) >= 0 && links_.write(writer, true) >= 0 &&
                    writer.commit();
    // Only a committed write clears the changed flag; a failed save leaves it set.
    if (ok) changed_ = false;
    return ok;
}

// ---- Favourites --------------------------------------------------------------------------

int FavouriteSlots::slotOf(int32_t mark) const {
    for (size_t n = 0; n < 10; ++n)
        if (mark != 0 && slots_[n] == mark) return int(n) + 1;
    return 0;
}

void FavouriteSlots::clear(int digit) {
    const int32_t mark = slots_[size_t(digit)];
    slots_[size_t(digit)] = 0;
    // Only a slot that held a mark is reported.
    if (listener_ && mark != 0) listener_->markMessage(kFavouriteMarkCleared, mark, digit);
}

void FavouriteSlots::toggle(int digit, int32_t mark) {
    if (digit < 0 || digit > 9 || mark == 0) return;
    const bool wasHere = slots_[size_t(digit)] == mark;
    // If mark 5 is in slot 3 and Ctrl+3 is pressed again, slot 3 is cleared and the early return
    // leaves it empty; Ctrl+4 instead clears slot 3 and puts 5 in slot 4.
    if (slots_[size_t(digit)] != 0) clear(digit);
    if (const int other = slotOf(mark)) clear(other - 1);
    if (wasHere) return;  // the same Ctrl+digit again removes the shortcut
    slots_[size_t(digit)] = mark;
    if (listener_) listener_->markMessage(kFavouriteMarkSet, mark, digit);
}

std::vector<bool> applyFavourite(MarkStore& store, const FavouriteSlots& slots, int digit,
                                 const std::vector<std::pair<int32_t, int32_t>>& selection) {
    std::vector<bool> marked;
    const int32_t mark = slots.at(digit);
    for (const auto& [volume, key] : selection) {
        // An empty slot changes nothing but still reports each pair's flag.
        if (mark != 0) {
            if (store.hasLink(volume, key, mark))
                store.removeLink(volume, key, mark);
            else
                store.addLink(volume, key, mark);
        }
        marked.push_back(store.hasAnyMark(volume, key));
    }
    return marked;
}

}  // namespace orvanex
