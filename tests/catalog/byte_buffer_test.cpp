/*
 * Tests `ByteBuffer`: growth in 1024-byte granules, edits that refuse any span outside the current
 * size, and a length-prefixed form written to `MemorySink` and read back from `MemorySource`,
 * which rejects short or oversized input.
 */
#include "catalog/byte_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace orvanex {
namespace {

// Copies `size()` bytes into a string so that contents, zero bytes included, compare directly.
std::string contents(const ByteBuffer& b) {
    return std::string(reinterpret_cast<const char*>(b.data()), size_t(b.size()));
}

TEST(ByteBufferTest, GrowsInGranulesAndFreesWhenEmpty) {
    ByteBuffer b;
    EXPECT_EQ(b.data(), nullptr);
    ASSERT_TRUE(b.resize(1));
    // Capacity rounds up to whole granules: 1 byte takes 1024, and 1025 takes at least 2048.
    EXPECT_EQ(b.capacity(), 1024);
    ASSERT_TRUE(b.resize(1024));
    EXPECT_EQ(b.capacity(), 1024);
    ASSERT_TRUE(b.resize(1025));
    EXPECT_GE(b.capacity(), 2048);
    EXPECT_EQ(b.capacity() % 1024, 0);
    // Size 0 frees the storage, so `data()` is null again.
    ASSERT_TRUE(b.resize(-5));  // counts as 0
    EXPECT_EQ(b.size(), 0);
    EXPECT_EQ(b.data(), nullptr);
    EXPECT_FALSE(b.resize(ByteBuffer::kMaxSize + 1));
}

TEST(ByteBufferTest, EditsSpansWithinBounds) {
    ByteBuffer b;
    ASSERT_TRUE(b.append("hello world", 11));
    // Insert accepts only an offset inside the data.
    EXPECT_FALSE(b.insert(11, "!", 1));  // inserting at the end is append's job
    ASSERT_TRUE(b.insert(0, ">", 1));
    EXPECT_EQ(contents(b), ">hello world");
    // A range running past the end is ignored entirely, not clamped.
    b.erase(6, 100);  // runs past the end: nothing happens
    EXPECT_EQ(contents(b), ">hello world");
    b.erase(6, 6);
    EXPECT_EQ(contents(b), ">hello");
    // Replace changes length both ways: 5 bytes become 7, then 7 become 2.
    ASSERT_TRUE(b.replace(1, 5, "goodbye", 7));
    EXPECT_EQ(contents(b), ">goodbye");
    ASSERT_TRUE(b.replace(1, 7, "hi", 2));
    EXPECT_EQ(contents(b), ">hi");
    EXPECT_FALSE(b.replace(2, 5, "x", 1));
    // Write overwrites in place and never grows the buffer: offset 2 plus 2 bytes exceeds size 3.
    EXPECT_FALSE(b.write(2, "xy", 2));
    ASSERT_TRUE(b.write(1, "HI", 2));
    char out[3] = {};
    EXPECT_FALSE(b.read(1, out, 3));
    ASSERT_TRUE(b.read(0, out, 3));
    EXPECT_EQ(std::string(out, 3), ">HI");
    // Reading one past the end gives 0.
    EXPECT_EQ(b.at(3), 0);
}

TEST(ByteBufferTest, SizedReadsCheckTheAnnouncedLength) {
    ByteBuffer b;
    ASSERT_TRUE(b.append("abc", 3));
    MemorySink sink;
    ASSERT_TRUE(b.writeSized(sink));
    const std::vector<uint8_t> bytes = sink.bytes();
    // A 4-byte little-endian length precedes the bytes.
    EXPECT_EQ(bytes, (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c'}));
    // Every truncation fails, including cuts inside the length itself.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        ByteBuffer back;
        MemorySource src({bytes.data(), cut});
        EXPECT_FALSE(back.readSized(src)) << cut;
    }
    // A size of 2 GB in a 7-byte file fails before allocating anything.
    const std::vector<uint8_t> absurd = {0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c'};
    MemorySource src(absurd);
    ByteBuffer back;
    EXPECT_FALSE(back.readSized(src));
    EXPECT_EQ(back.capacity(), 0);
}

}  // namespace
}  // namespace orvanex
