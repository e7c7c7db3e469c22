/*
 * Keeps records in one byte buffer and finds them through a separate index of 4-byte offsets,
 * numbered from 1, whose byte order is fixed at compile time. OffsetIndex edits, searches and
 * stably sorts those offsets. RecordListBase frames records into the data buffer and keeps every
 * offset in step when a record grows, shrinks or goes. LeRecordList and RecordList supply how a
 * record's length is stored and the list's form on disk. Reading either checks a stored index
 * against the data or rebuilds it by walking the records from offset 0.
 */
#include "catalog/record_list.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "catalog/byte_order.h"

namespace orvanex {

namespace {

// Rounds up to an even number: 5 gives 6, 6 stays 6, 0 stays 0.
int32_t roundEven(int64_t n) {
    return static_cast<int32_t>((n + 1) & ~int64_t{1});
}

template <IndexOrder Order>
uint32_t loadEntry(const uint8_t* p) {
    if constexpr (Order == IndexOrder::Big)
        return loadBE32(p);
    else
        return loadLE32(p);
}

template <IndexOrder Order>
void storeEntry(uint8_t* p, uint32_t v) {
    if constexpr (Order == IndexOrder::Big)
        storeBE32(p, v);
    else
        storeLE32(p, v);
}

}  // namespace

// ---- OffsetIndex -------------------------------------------------------------------------

template <IndexOrder Order>
int32_t OffsetIndex<Order>::get(int32_t i) const {
    // Entry i lies at bytes (i - 1) * 4; an invalid position reads as offset 0.
    if (!isValid(i)) return 0;
    return static_cast<int32_t>(loadEntry<Order>(index_.data() + (i - 1) * 4));
}

template <IndexOrder Order>
void OffsetIndex<Order>::set(int32_t i, int32_t value) {
    if (isValid(i)) storeEntry<Order>(index_.data() + (i - 1) * 4, uint32_t(value));
}

template <IndexOrder Order>
bool OffsetIndex<Order>::insertBefore(int32_t i, int32_t value) {
    // Only an existing position is accepted, so this cannot add after the last entry; append does
    // that.
    if (!isValid(i)) return false;
    uint8_t entry[4];
    storeEntry<Order>(entry, uint32_t(value));
    return index_.insert((i - 1) * 4, entry, 4);
}

template <IndexOrder Order>
void OffsetIndex<Order>::remove(int32_t i) {
    if (isValid(i)) index_.erase((i - 1) * 4, 4);
}

template <IndexOrder Order>
int32_t OffsetIndex<Order>::find(int32_t value) const {
    // A linear scan: the first position holding value wins, and 0 means not found.
    const int32_t n = count();
    for (int32_t i = 1; i <= n; ++i)
        if (get(i) == value) return i;
    return 0;
}

template <IndexOrder Order>
void OffsetIndex<Order>::move(int32_t from, int32_t to) {
    if (!isValid(from) || !isValid(to) || from == to) return;
    uint8_t* base = index_.data();
    uint8_t entry[4];
    std::memcpy(entry, base + (from - 1) * 4, 4);
    // Rotates the entries between the two positions by one: move(2, 4) turns a b c d into a c d b,
    // and move(4, 2) turns it into a d b c.
    if (from < to)
        std::memmove(base + (from - 1) * 4, base + from * 4, size_t(to - from) * 4);
    else
        std::memmove(base + to * 4, base + (to - 1) * 4, size_t(from - to) * 4);
    std::memcpy(base + (to - 1) * 4, entry, 4);
}

template <IndexOrder Order>
bool OffsetIndex<Order>::append(int32_t value) {
    uint8_t entry[4];
    storeEntry<Order>(entry, uint32_t(value));
    return index_.append(entry, 4);
}

template <IndexOrder Order>
int32_t OffsetIndex<Order>::sort(int16_t key, bool track, int32_t tracked) {
    sortKey_ = key;
    const int32_t n = count();
    if (n < 2) return n;

    int32_t start = 1;
    int32_t trackedAt = track ? find(tracked) : 0;
    // A tracked value missing from the index leaves trackedAt at 0, so the whole index is sorted
    // and 0 is returned.
    if (trackedAt != 0) {
        const int32_t r = trackedAt;
        const bool inOrder =
            (r == 1 || compare(r - 1, r) <= 0) && (r == n || compare(r, r + 1) <= 0);
        if (inOrder) return r;
        // Everything else is taken to be in order already: only this entry moves.
        move(r, n);
        trackedAt = n;
        // Starting at n - 1 makes the loop below place only the last entry, the one just moved
        // there.
        start = n - 1;
    }

    // Insertion sort: entries 1..i are sorted; entry i + 1 goes after every entry it does
    // not compare below, which keeps equal entries in their order.
    for (int32_t i = start; i < n; ++i) {
        const int32_t e = i + 1;
        // An entry that is not below its predecessor is already in place, so a sorted run costs
        // one comparison per entry.
        if (compare(e, i) >= 0) continue;
        // An upper-bound search. Take entries ordered 1, 3, 5 with a new entry 2 at position 4: e
        // compares below the entry at 2 (hi = 2) and not below the one at 1 (lo = 2), so it moves
        // to position 2.
        int32_t lo = 1, hi = i;  // the first position in lo..hi that e compares below
        while (lo < hi) {
            const int32_t mid = lo + (hi - lo) / 2;
            if (compare(e, mid) < 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        move(e, lo);
        // move shifted the entries at lo..e - 1 up by one place, so a tracked entry among them
        // moves along.
        if (trackedAt == e)
            trackedAt = lo;
        else if (trackedAt >= lo && trackedAt < e)
            ++trackedAt;
    }
    return track ? trackedAt : 0;
}

template <IndexOrder Order>
int32_t OffsetIndex<Order>::insertSorted(int16_t key, int32_t value) {
    // The new offset goes to the end, and the tracked sort moves only it and returns its position;
    // 0 means the append failed.
    if (!append(value)) return 0;
    return sort(key, true, value);
}

template <IndexOrder Order>
bool OffsetIndex<Order>::writeIndex(ByteSink& sink) const {
    uint8_t word[4];
    storeEntry<Order>(word, uint32_t(index_.size()));
    return sink.write(word, 4) && index_.writeRaw(sink);
}

template <IndexOrder Order>
bool OffsetIndex<Order>::readIndex(ByteSource& source) {
    uint8_t word[4];
    if (!source.readExact(word, 4)) return false;
    const uint32_t size = loadEntry<Order>(word);
    // The size must hold whole entries and stay within the buffer limit before any entry is read.
    if (size % 4 != 0 || size > uint32_t(ByteBuffer::kMaxSize)) return false;
    return index_.readN(source, static_cast<int32_t>(size));
}

template class OffsetIndex<IndexOrder::Little>;
template class OffsetIndex<IndexOrder::Big>;

// ---- What both families share ----------------------------------------------------------

template <IndexOrder Order>
int32_t RecordListBase<Order>::occupied(int32_t offset) const {
    // Returns the bytes taken by the record at offset. It is 0 when the offset lies outside, the
    // length field is unreadable, or the record runs past the end; that 0 is how callers reject a
    // bad entry.
    if (offset < 0 || offset >= data_.size()) return 0;
    const int32_t stored = storedLength(offset);
    if (stored < 0) return 0;
    const int32_t bytes = storedBytes(stored);
    return data_.contains(offset, bytes) ? bytes : 0;
}

template <IndexOrder Order>
int32_t RecordListBase<Order>::length(int32_t i) const {
    if (!isValid(i) || occupied(get(i)) == 0) return 0;
    return storedLength(get(i)) - headerSize();
}

template <IndexOrder Order>
const uint8_t* RecordListBase<Order>::pointer(int32_t i) const {
    if (!isValid(i) || occupied(get(i)) == 0) return nullptr;
    return data_.data() + get(i) + headerSize();
}

template <IndexOrder Order>
uint8_t* RecordListBase<Order>::pointer(int32_t i) {
    return const_cast<uint8_t*>(std::as_const(*this).pointer(i));
}

template <IndexOrder Order>
int32_t RecordListBase<Order>::get(int32_t i, void* dest, int32_t maximum) const {
    const uint8_t* p = pointer(i);
    if (!p) return 0;
    int32_t n = length(i);
    // A maximum of 0 or less copies the whole record, so dest must hold length(i) bytes.
    if (maximum > 0) n = std::min(n, maximum);
    std::memcpy(dest, p, size_t(n));
    return n;
}

template <IndexOrder Order>
void RecordListBase<Order>::clear() {
    Index::clearIndex();
    data_.clear();
}

template <IndexOrder Order>
bool RecordListBase<Order>::append(const void* bytes, int32_t n) {
    const int32_t offset = data_.size();
    ByteBuffer stored;
    // Framing into a separate buffer first leaves data_ unchanged when the record is refused.
    if (!frame(bytes, n, stored)) return false;
    if (!data_.append(stored.data(), stored.size())) return false;
    if (!Index::append(offset)) {
        // Cutting data_ back keeps data and index in step.
        data_.resize(offset);
        return false;
    }
    return true;
}

template <IndexOrder Order>
void RecordListBase<Order>::shiftAfter(int32_t offset, int32_t delta) {
    const int32_t n = count();
    // Every entry is scanned because a sorted index is not in data order.
    for (int32_t k = 1; k <= n; ++k) {
        const int32_t v = get(k);
        if (v > offset) Index::set(k, v + delta);
    }
}

template <IndexOrder Order>
bool RecordListBase<Order>::set(int32_t i, const void* bytes, int32_t n) {
    if (!isValid(i)) return false;
    const int32_t offset = get(i);
    const int32_t old = occupied(offset);
    ByteBuffer stored;
    if (old == 0 || !frame(bytes, n, stored)) return false;
    if (!data_.replace(offset, old, stored.data(), stored.size())) return false;
    // For example, a 10-byte record replaced by 14 bytes moves every later offset up by 4.
    shiftAfter(offset, stored.size() - old);
    return true;
}

template <IndexOrder Order>
bool RecordListBase<Order>::removeRecord(int32_t i) {
    if (!isValid(i)) return false;
    const int32_t offset = get(i);
    const int32_t old = occupied(offset);
    if (old == 0) return false;
    data_.erase(offset, old);
    Index::remove(i);
    shiftAfter(offset, -old);
    return true;
}

template <IndexOrder Order>
bool RecordListBase<Order>::checkIndex() const {
    for (int32_t k = 1; k <= count(); ++k)
        if (occupied(get(k)) == 0) return false;
    return true;
}

template <IndexOrder Order>
bool RecordListBase<Order>::rebuildIndex() {
    // Walks the records in data order, adding one entry each; a record that does not fit stops the
    // walk with false.
    for (int32_t offset = 0; offset < data_.size();) {
        if (occupied(offset) == 0 || !Index::append(offset)) return false;
        offset += rebuildStep(storedLength(offset));
    }
    return true;
}

template class RecordListBase<IndexOrder::Little>;
template class RecordListBase<IndexOrder::Big>;

// ---- LeRecordList ------------------------------------------------------------------------

int32_t LeRecordList::storedLength(int32_t offset) const {
    if (framing_ == Framing::LengthWord) {
        if (!data_.contains(offset, 4)) return -1;
        const uint32_t word = loadNative32(data_.data() + offset);
        // The word counts itself, so values below 4 are refused; larger values are clamped to the
        // buffer limit for occupied to check against the data.
        return word < 4 ? -1 : int32_t(std::min<uint32_t>(word, ByteBuffer::kMaxSize));
    }
    if (!data_.contains(offset, 2)) return -1;
    const uint16_t own = loadNative16(data_.data() + offset);
    // A self-sized record starts with its own 16-bit length, at least 2 to cover that field.
    return own < 2 ? -1 : own;
}

int32_t LeRecordList::rebuildStep(int32_t stored) const {
    // Self-sized records follow each other with no gap; framed ones were written
    // even-length when their list goes without an index.
    return framing_ == Framing::SelfSized ? stored : roundEven(stored);
}

bool LeRecordList::frame(const void* bytes, int32_t n, ByteBuffer& out) const {
    if (n < 0 || n > ByteBuffer::kMaxSize - 4) return false;
    // A length-word record is stored as n + 4 bytes, without padding; a self-sized record is
    // stored as given, and n < 2 is refused before its length is read.
    if (framing_ == Framing::LengthWord) {
        uint8_t word[4];
        storeNative32(word, uint32_t(n) + 4);
        if (!out.append(word, 4)) return false;
    } else if (n < 2 || loadNative16(static_cast<const uint8_t*>(bytes)) != n) {
        return false;  // a self-sized record must carry its own length
    }
    return out.append(bytes, n);
}

int64_t LeRecordList::write(ByteSink& sink, bool withIndex) const {
    // Without an index, reading steps by even lengths, so one odd length-word record would
    // misplace every record after it.
    if (!withIndex && framing_ == Framing::LengthWord) {
        for (int32_t k = 1; k <= count(); ++k)
            if (storedLength(get(k)) % 2 != 0) return -1;
    }
    if (withIndex && !index_.writeSized(sink)) return -1;
    if (!data_.writeSized(sink)) return -1;
    return (withIndex ? 4 + int64_t{index_.size()} : 0) + 4 + data_.size();
}

bool LeRecordList::read(ByteSource& source, bool withIndex) {
    clear();
    if (withIndex && (!index_.readSized(source) || index_.size() % 4 != 0)) return false;
    if (!data_.readSized(source)) return false;
    return withIndex ? checkIndex() : rebuildIndex();
}

// ---- RecordList --------------------------------------------------------------------------

int32_t RecordList::headerSize() const {
    // Own-length and fixed records keep any length inside the record bytes, so only the
    // length-word modes have a header.
    return mode_ == kLengthWord32 ? 4 : mode_ == kLengthWord16 ? 2 : 0;
}

int32_t RecordList::lengthAt(const uint8_t* p, int64_t available) const {
    // Each framing's smallest sensible length is the size of its own length field.
    switch (mode_) {
        case kLengthWord32:
        case kOwnLength32: {
            if (available < 4) return -1;
            const uint32_t v = loadBE32(p);
            return v < 4 ? -1 : int32_t(std::min<uint32_t>(v, ByteBuffer::kMaxSize));
        }
        case kLengthWord16:
        case kOwnLength16: {
            if (available < 2) return -1;
            const uint16_t v = loadBE16(p);
            return v < 2 ? -1 : v;
        }
        case kOwnLength8: return (available < 1 || p[0] < 1) ? -1 : p[0];
        case kFixed: return fixedLength_ < 1 ? -1 : fixedLength_;
    }
    return -1;
}

int32_t RecordList::storedLength(int32_t offset) const {
    if (!data_.contains(offset, 0)) return -1;
    // available is the room left after offset, so a length field cut off by the end of the data is
    // refused.
    return lengthAt(data_.data() + offset, data_.size() - offset);
}

bool RecordList::frame(const void* bytes, int32_t n, ByteBuffer& out) const {
    if (n < 0 || n > ByteBuffer::kMaxSize - 8) return false;
    const auto* src = static_cast<const uint8_t*>(bytes);
    int32_t length = n;  // bytes of the record itself, before padding
    uint8_t word[4];
    switch (mode_) {
        case kLengthWord32:
            // The word counts itself and the padded record: n = 5 gives 10, that is 4 + 5 bytes +
            // 1 padding byte.
            storeBE32(word, uint32_t(roundEven(n)) + 4);
            if (!out.append(word, 4)) return false;
            break;
        case kLengthWord16:
            if (roundEven(n) + 2 > 0xFFFF) return false;
            storeBE16(word, static_cast<uint16_t>(roundEven(n) + 2));
            if (!out.append(word, 2)) return false;
            break;
        case kFixed: length = fixedLength_; break;
        case kOwnLength32:
        case kOwnLength16:
        case kOwnLength8:
            // The record says how long it is; it may not say more than the caller gave.
            length = lengthAt(src, n);
            if (length < 0 || length > n) return false;
            break;
    }
    if (length < 0) return false;
    const int32_t copied = std::min(length, n);
    if (!out.append(src, copied)) return false;
    // A fixed-length record given short is completed with zeros; every record is padded.
    return out.resize(out.size() + roundEven(length) - copied);
}

int64_t RecordList::write(ByteSink& sink, bool withIndex) const {
    // The index goes first, then a big-endian size word and the raw data; the result counts all of
    // it.
    if (withIndex && !writeIndex(sink)) return -1;
    uint8_t word[4];
    storeBE32(word, uint32_t(data_.size()));
    if (!sink.write(word, 4) || !data_.writeRaw(sink)) return -1;
    return (withIndex ? 4 + int64_t{index_.size()} : 0) + 4 + data_.size();
}

bool RecordList::read(ByteSource& source, bool withIndex) {
    clear();
    if (withIndex && !readIndex(source)) return false;
    uint8_t word[4];
    if (!source.readExact(word, 4)) return false;
    const uint32_t size = loadBE32(word);
    // The size is checked against the buffer limit before anything is read for it.
    if (size > uint32_t(ByteBuffer::kMaxSize) || !data_.readN(source, int32_t(size))) return false;
    return withIndex ? checkIndex() : rebuildIndex();
}

}  // namespace orvanex
