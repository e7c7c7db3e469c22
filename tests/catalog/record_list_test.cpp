/*
 * Tests the offset indexes and record lists that frame catalog records in a byte buffer. An index
 * holds one-based int32 entries that a subclass can order through compare() and sortKey(). A
 * RecordList stores records behind a length word, a fixed size or their own length field, padded
 * to even sizes, and writes them with or without the index of their offsets. LeRecordList frames
 * records little-endian without padding. Round trips go through MemorySink and MemorySource, and
 * damaged input must fail to read.
 */
#include "catalog/record_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalog/byte_order.h"

namespace orvanex {
namespace {

// Positions run from 1 to count(); get(0) is not an entry.
std::vector<int32_t> offsets(const LeOffsetIndex& index) {
    std::vector<int32_t> v;
    for (int32_t i = 1; i <= index.count(); ++i) v.push_back(index.get(i));
    return v;
}
std::vector<int32_t> offsets(const BeOffsetIndex& index) {
    std::vector<int32_t> v;
    for (int32_t i = 1; i <= index.count(); ++i) v.push_back(index.get(i));
    return v;
}

// Copies length(i) bytes from pointer(i), which in padded modes includes the pad byte.
std::string record(const RecordList& list, int32_t i) {
    return std::string(reinterpret_cast<const char*>(list.pointer(i)), size_t(list.length(i)));
}

TEST(OffsetIndexTest, PositionsAreOneBased) {
    LeOffsetIndex index;
    for (int32_t v : {10, 20, 30}) ASSERT_TRUE(index.append(v));
    EXPECT_EQ(index.get(0), 0);
    EXPECT_EQ(index.get(4), 0);
    EXPECT_EQ(index.find(20), 2);
    EXPECT_EQ(index.find(99), 0);
    // insertBefore accepts positions 1 to count() only, so 4 in a list of three is refused.
    EXPECT_FALSE(index.insertBefore(4, 40));
    ASSERT_TRUE(index.insertBefore(1, 5));
    // move(1, 4) takes 5 out and puts it at position 4, giving 10 20 30 5; move(4, 2) then gives
    // 10 5 20 30.
    index.move(1, 4);
    EXPECT_EQ(offsets(index), (std::vector<int32_t>{10, 20, 30, 5}));
    index.move(4, 2);
    EXPECT_EQ(offsets(index), (std::vector<int32_t>{10, 5, 20, 30}));
    // An out-of-range position is ignored.
    index.remove(9);
    index.remove(2);
    EXPECT_EQ(offsets(index), (std::vector<int32_t>{10, 20, 30}));
}

TEST(OffsetIndexTest, BigEndianIndexStoresEntriesBigEndian) {
    BeOffsetIndex index;
    index.append(0x01020304);
    MemorySink sink;
    ASSERT_TRUE(index.writeIndex(sink));
    // The leading word is the index size in bytes, 4 for one entry, followed by each entry
    // big-endian.
    EXPECT_EQ(sink.bytes(), (std::vector<uint8_t>{0, 0, 0, 4, 1, 2, 3, 4}));
}

// A list of (key, tag) pairs sorted by key only, to see that the sort is stable.
struct Pair {
    int key;
    int tag;
};
// Entries hold positions into pairs, so compare() ranks entries by the key of the pair each one
// points at; add() returns that position.
class PairIndex : public LeOffsetIndex {
  public:
    std::vector<Pair> pairs;
    int32_t add(int key, int tag) {
        pairs.push_back({key, tag});
        return int32_t(pairs.size() - 1);
    }
    int compare(int32_t i, int32_t j) override {
        const int a = pairs[size_t(get(i))].key, b = pairs[size_t(get(j))].key;
        return sortKey() == 1 ? b - a : a - b;  // key 1: descending
    }
    std::vector<int> tags() {
        std::vector<int> v;
        for (int32_t i = 1; i <= count(); ++i) v.push_back(pairs[size_t(get(i))].tag);
        return v;
    }
};

TEST(OffsetIndexTest, SortIsStableInBothDirections) {
    PairIndex index;
    const int keys[] = {5, 3, 5, 1, 3, 9, 0, 5};
    for (int i = 0; i < 8; ++i) index.append(index.add(keys[i], i));
    EXPECT_EQ(index.sort(0), 0);
    // Ascending trace: key 0 (tag 6), 1 (tag 3), 3 (tags 1, 4), 5 (tags 0, 2, 7), 9 (tag 5).
    // Descending keeps equal tags in the same order instead of reversing them.
    EXPECT_EQ(index.tags(), (std::vector<int>{6, 3, 1, 4, 0, 2, 7, 5}));
    index.sort(1);
    EXPECT_EQ(index.tags(), (std::vector<int>{5, 0, 2, 7, 1, 4, 3, 6}));
}

TEST(OffsetIndexTest, InsertSortedGoesAfterEqualEntriesAndReportsItsPosition) {
    PairIndex index;
    for (int k : {1, 2, 2, 4}) index.append(index.add(k, k * 10));
    // A second key 2 lands after both existing 2s, at position 4; 7 lands at the end, now 6; 0
    // lands at 1.
    EXPECT_EQ(index.insertSorted(0, index.add(2, 99)), 4);
    EXPECT_EQ(index.tags(), (std::vector<int>{10, 20, 20, 99, 40}));
    EXPECT_EQ(index.insertSorted(0, index.add(7, 70)), 6);
    EXPECT_EQ(index.insertSorted(0, index.add(0, 0)), 1);
    EXPECT_EQ(index.tags(), (std::vector<int>{0, 10, 20, 20, 99, 40, 70}));
    PairIndex empty;
    EXPECT_EQ(empty.insertSorted(0, empty.add(3, 3)), 1);
}

TEST(OffsetIndexTest, TrackedSortLeavesAnEntryInPlaceAndFollowsOneThatMoves) {
    PairIndex index;
    for (int k : {1, 3, 5, 7}) index.append(index.add(k, k));
    // With tracking, sort returns the new position of the entry holding the third argument as its
    // value: value 2 (key 5) stays at 3, moves to 1 once its key is 0, and a value that is not
    // there gives 0.
    EXPECT_EQ(index.sort(0, true, 2), 3);  // value 2 (key 5) is already in order
    index.pairs[2].key = 0;                // key 5 becomes 0: out of order now
    EXPECT_EQ(index.sort(0, true, 2), 1);
    EXPECT_EQ(index.tags(), (std::vector<int>{5, 1, 3, 7}));
    EXPECT_EQ(index.sort(0, true, 42), 0);  // a value that is not there
}

// Without a compare() override, the stored values themselves are ordered.
TEST(OffsetIndexTest, BareIndexOrdersByValue) {
    LeOffsetIndex index;
    for (int32_t v : {30, 10, 20, 10}) index.append(v);
    index.sort(0);
    EXPECT_EQ(offsets(index), (std::vector<int32_t>{10, 10, 20, 30}));
}

TEST(RecordListTest, ModeZeroPadsOddRecords) {
    RecordList list(RecordList::kLengthWord32);
    ASSERT_TRUE(list.append("1234567", 7));
    const ByteBuffer& data = list.dataBuffer();
    // 12 bytes: the 4-byte big-endian length word, the 7 bytes and a pad byte, and the word counts
    // all 12.
    ASSERT_EQ(data.size(), 12);
    EXPECT_EQ(loadBE32(data.data()), 12u);
    EXPECT_EQ(data.at(11), 0);  // the pad byte
    char out[16];
    // The record reads back as 8 bytes, pad included; a limit of 3 caps the copy, while 0 copies
    // everything.
    EXPECT_EQ(list.get(1, out, 0), 8);
    EXPECT_EQ(list.get(1, out, 3), 3);
    EXPECT_EQ(list.get(2, out, 0), 0);
    EXPECT_EQ(list.pointer(0), nullptr);
}

TEST(RecordListTest, EveryModeRoundTripsWithAndWithoutIndex) {
    struct Case {
        RecordList::Mode mode;
        std::vector<std::string> records;  // each as the caller gives it
        std::vector<int32_t> expectedOffsets;
    };
    // Offsets traced with even padding: word32 a takes 4+1+1=6 and bcd takes 4+3+1=8, giving 0, 6,
    // 14; word16 takes 4 and 6; fixed length 5 takes 6 each; a self-length record counts its own
    // field, so 5 bytes take 6 and \3xy takes 4.
    const std::vector<Case> cases = {
        {RecordList::kLengthWord32, {"a", "bcd", ""}, {0, 6, 14}},
        {RecordList::kLengthWord16, {"a", "bcd", "efgh"}, {0, 4, 10}},
        {RecordList::kFixed, {"abcde", "fg", "hijkl"}, {0, 6, 12}},  // fixed length 5
        {RecordList::kOwnLength32,
         {std::string("\0\0\0\5x", 5), std::string("\0\0\0\6yz", 6)},
         {0, 6}},
        {RecordList::kOwnLength16, {std::string("\0\3x", 3), std::string("\0\4yz", 4)}, {0, 4}},
        {RecordList::kOwnLength8, {"\3xy", "\1", "\2z"}, {0, 4, 6}},
    };
    for (const Case& c : cases) {
        RecordList list(c.mode, 5);
        for (const std::string& r : c.records)
            ASSERT_TRUE(list.append(r.data(), int32_t(r.size()))) << c.mode;
        EXPECT_EQ(offsets(list), c.expectedOffsets) << c.mode;
        // Without the index, read must rebuild the same offsets from the lengths alone.
        for (bool withIndex : {true, false}) {
            MemorySink sink;
            const int64_t written = list.write(sink, withIndex);
            EXPECT_EQ(written, int64_t(sink.bytes().size()));
            RecordList back(c.mode, 5);
            MemorySource src(sink.bytes());
            ASSERT_TRUE(back.read(src, withIndex)) << c.mode;
            EXPECT_EQ(offsets(back), c.expectedOffsets) << c.mode << " index " << withIndex;
            for (int32_t i = 1; i <= list.count(); ++i) EXPECT_EQ(record(back, i), record(list, i));
        }
    }
}

TEST(RecordListTest, SetAndRemoveShiftTheFollowingOffsets) {
    RecordList list(RecordList::kLengthWord32);
    for (const char* r : {"first", "second", "third"}) list.append(r, int32_t(std::strlen(r)));
    EXPECT_EQ(offsets(list), (std::vector<int32_t>{0, 10, 20}));
    // first, second and third take 10 bytes each; 19 bytes take 4+19+1=24, so the later offsets
    // move up by 14.
    ASSERT_TRUE(list.set(1, "a much longer first", 19));  // 10 stored bytes become 24
    EXPECT_EQ(offsets(list), (std::vector<int32_t>{0, 24, 34}));
    EXPECT_EQ(record(list, 3), "third" + std::string(1, '\0'));
    // Removal pulls the later offsets back by the 24 bytes; a position past count() is refused.
    ASSERT_TRUE(list.removeRecord(1));
    EXPECT_EQ(offsets(list), (std::vector<int32_t>{0, 10}));
    EXPECT_EQ(record(list, 1), "second");
    EXPECT_FALSE(list.removeRecord(5));
}

// An own-length field must equal the bytes given and cannot be shorter than the field itself;
// refusals leave the list empty.
TEST(RecordListTest, RefusesOwnLengthsThatContradictTheRecord) {
    RecordList list(RecordList::kOwnLength16);
    const char says9[] = {0, 9, 'a', 'b'};
    EXPECT_FALSE(list.append(says9, 4));                          // says 9, gives 4
    EXPECT_FALSE(list.append(std::string("\0\1", 2).data(), 2));  // shorter than its field
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.dataBuffer().size(), 0);
}

// Truncations and absurd sizes: every prefix of a valid file, and a few lies.
TEST(RecordListTest, DamagedFilesFailToRead) {
    RecordList list(RecordList::kLengthWord32);
    for (const char* r : {"one", "two", "three"}) list.append(r, int32_t(std::strlen(r)));
    MemorySink sink;
    list.write(sink, true);
    // Layout: index size 12 at 0, offsets 0, 8 and 16 from byte 4, data size 26 at 16, and the
    // first length word at 20.
    const std::vector<uint8_t> good = sink.bytes();
    // Every prefix is refused, including the empty one.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        RecordList back;
        MemorySource src({good.data(), cut});
        EXPECT_FALSE(back.read(src, true)) << cut;
    }
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bad = good;
        storeBE32(bad.data() + at, value);
        RecordList back;
        MemorySource src(bad);
        return back.read(src, true);
    };
    EXPECT_FALSE(patched(0, 0x7FFFFFF0));   // index size
    EXPECT_FALSE(patched(0, 6));            // index size not a multiple of 4
    EXPECT_FALSE(patched(4, 1000));         // an offset past the data
    EXPECT_FALSE(patched(16, 0xFFFFFFFF));  // data size
    EXPECT_FALSE(patched(20, 0));           // a length word of 0
    EXPECT_FALSE(patched(20, 400));         // a length word past the data
    // A second offset of 0 repeats the first, which read still accepts.
    EXPECT_TRUE(patched(8, 0));             // the same offset twice is odd, yet readable
}

TEST(LeRecordListTest, FramesNativelyWithoutPadding) {
    LeRecordList list;
    ASSERT_TRUE(list.append("abc", 3));
    ASSERT_TRUE(list.append("de", 2));
    // Length words are 4-byte little-endian and count themselves with no pad, so abc takes 7.
    EXPECT_EQ(offsets(list), (std::vector<int32_t>{0, 7}));
    EXPECT_EQ(loadLE32(list.dataBuffer().data()), 7u);
    MemorySink sink;
    // Without its index an odd-length record could not be found again: refused.
    EXPECT_EQ(list.write(sink, false), -1);
    MemorySink withIndex;
    // 4 for the index size, 8 for two entries, 4 for the data size, and 13 record bytes.
    ASSERT_EQ(list.write(withIndex, true), 4 + 8 + 4 + 13);
    LeRecordList back;
    MemorySource src(withIndex.bytes());
    ASSERT_TRUE(back.read(src, true));
    char out[8] = {};
    EXPECT_EQ(back.get(2, out, 0), 2);
    EXPECT_EQ(std::string(out, 2), "de");
}

TEST(LeRecordListTest, RebuildsTheIndexOfEvenRecords) {
    LeRecordList list;
    for (const char* r : {"ab", "cdef", "gh"}) list.append(r, int32_t(std::strlen(r)));
    MemorySink sink;
    // All records are even, so writing without the index succeeds and read finds 0, 6, 14 from the
    // length words.
    ASSERT_GT(list.write(sink, false), 0);
    LeRecordList back;
    MemorySource src(sink.bytes());
    ASSERT_TRUE(back.read(src, false));
    EXPECT_EQ(offsets(back), (std::vector<int32_t>{0, 6, 14}));
    // In memory a record may still become odd: cdef becomes 5 bytes, and removing ab leaves 0 and
    // 5.
    ASSERT_TRUE(back.set(2, "x", 1));
    ASSERT_TRUE(back.removeRecord(1));
    EXPECT_EQ(offsets(back), (std::vector<int32_t>{0, 5}));
}

TEST(LeRecordListTest, SelfSizedRecordsCarryTheirLength) {
    // Each record opens with its own 16-bit little-endian length, so even the odd 5-byte record is
    // found again without the index; 9 claimed with 3 bytes is refused.
    LeRecordList list(1, LeRecordList::Framing::SelfSized);
    const uint8_t a[] = {5, 0, 'x', 'y', 'z'};
    const uint8_t b[] = {3, 0, 'q'};
    const uint8_t lying[] = {9, 0, 'q'};
    ASSERT_TRUE(list.append(a, 5));
    ASSERT_TRUE(list.append(b, 3));
    EXPECT_FALSE(list.append(lying, 3));
    EXPECT_EQ(offsets(list), (std::vector<int32_t>{0, 5}));
    MemorySink sink;
    list.write(sink, false);
    LeRecordList back(1, LeRecordList::Framing::SelfSized);
    MemorySource src(sink.bytes());
    ASSERT_TRUE(back.read(src, false));
    EXPECT_EQ(offsets(back), (std::vector<int32_t>{0, 5}));
    EXPECT_EQ(back.length(2), 3);
}

TEST(LeRecordListTest, DamagedFilesFailToRead) {
    LeRecordList list;
    for (const char* r : {"ab", "cd"}) list.append(r, 2);
    MemorySink sink;
    list.write(sink, true);
    const std::vector<uint8_t> good = sink.bytes();
    for (size_t cut = 0; cut < good.size(); ++cut) {
        LeRecordList back;
        MemorySource src({good.data(), cut});
        EXPECT_FALSE(back.read(src, true)) << cut;
    }
    std::vector<uint8_t> bad = good;
    // Layout: index size at 0, offsets at 4 and 8, data size at 12, and the first length word at
    // 16, here set below the word's own 4 bytes.
    storeLE32(bad.data() + 16, 3);  // first record's length word below its own size
    LeRecordList back;
    MemorySource src(bad);
    EXPECT_FALSE(back.read(src, true));
}

}  // namespace
}  // namespace orvanex
