// Offset indexes and record lists: every list of the program, in memory and on disk, is
// one data buffer of variable-length records plus an index of 32-bit offsets into it.
//
// Two families share the design. `RecordList` frames its records big-endian and pads them
// to even lengths (volume comment lists, the marks file); `LeRecordList` frames them in
// native little-endian order without padding (catalog lists, scanner work lists, the
// applications list, search results). Positions in an index are 1-based; 0 means none.
//
// On disk (all sizes in bytes):
//   RecordList   := [index] data          index := BE u32 size, size/4 BE u32 offsets
//                                          data  := BE u32 size, records
//   LeRecordList := [index] data          index := LE u32 size, size/4 LE u32 offsets
//                                          data  := LE u32 size, records
// Whether the index is present is known to the file's owner, not stored.
#pragma once

#include <cstdint>

#include "catalog/byte_buffer.h"
#include "catalog/io.h"

namespace orvanex {

enum class IndexOrder { Little, Big };

template <IndexOrder Order>
class OffsetIndex {
  public:
    explicit OffsetIndex(int granuleKb = 1) : index_(granuleKb) {}
    virtual ~OffsetIndex() = default;
    OffsetIndex(OffsetIndex&&) noexcept = default;
    OffsetIndex& operator=(OffsetIndex&&) noexcept = default;

    int32_t count() const { return index_.size() / 4; }
    bool isValid(int32_t i) const { return i >= 1 && i <= count(); }
    int32_t get(int32_t i) const;  // 0 for an invalid position
    void set(int32_t i, int32_t value);
    bool insertBefore(int32_t i, int32_t value);  // fails unless i is valid
    void remove(int32_t i);                       // nothing for an invalid position
    int32_t find(int32_t value) const;            // first position holding value, or 0
    void move(int32_t from, int32_t to);
    bool append(int32_t value);
    void clearIndex() { index_.clear(); }

    // Orders two positions for sort. A bare index orders by value; record lists order
    // nothing unless their owner says how.
    virtual int compare(int32_t i, int32_t j) { return get(i) - get(j); }
    int16_t sortKey() const { return sortKey_; }

    // Stable sort by compare. With `track`, returns the new position of `tracked` (0 when
    // absent); an entry already in place among sorted neighbours is left there at once.
    int32_t sort(int16_t key, bool track = false, int32_t tracked = 0);
    // Appends the value and sorts it into place after any equal entries.
    int32_t insertSorted(int16_t key, int32_t value);

    // Big-endian framing only: the index as stored in our files.
    bool writeIndex(ByteSink& sink) const;
    bool readIndex(ByteSource& source);

    const ByteBuffer& indexBuffer() const { return index_; }

  protected:
    ByteBuffer index_;
    int16_t sortKey_ = 0;
};

using LeOffsetIndex = OffsetIndex<IndexOrder::Little>;
using BeOffsetIndex = OffsetIndex<IndexOrder::Big>;

// What both record list families share: one data buffer of stored records, found through
// the index. The families differ only in how a record is framed.
template <IndexOrder Order>
class RecordListBase : public OffsetIndex<Order> {
  public:
    using Index = OffsetIndex<Order>;
    using Index::count;
    using Index::get;
    using Index::isValid;

    explicit RecordListBase(int granuleKb) : Index(granuleKb), data_(granuleKb) {}

    void clear();
    int compare(int32_t, int32_t) override { return 0; }
    void removeEntry(int32_t i) { Index::remove(i); }
    bool removeRecord(int32_t i);
    // Appends the record; the index entry is added only when the data could be.
    bool append(const void* bytes, int32_t n);
    // Copies record i (at most `maximum` bytes when maximum > 0); returns the bytes copied.
    int32_t get(int32_t i, void* dest, int32_t maximum) const;
    // Replaces record i and moves every later offset by the change of length.
    bool set(int32_t i, const void* bytes, int32_t n);
    // The record's bytes inside the buffer, valid until the next change; null if invalid.
    const uint8_t* pointer(int32_t i) const;
    uint8_t* pointer(int32_t i);
    int32_t length(int32_t i) const;  // what get copies, 0 if invalid

    const ByteBuffer& dataBuffer() const { return data_; }

  protected:
    // The stored form of n caller bytes: framing and padding added.
    virtual bool frame(const void* bytes, int32_t n, ByteBuffer& out) const = 0;
    // The stored length the record at offset announces, -1 when it cannot be read.
    virtual int32_t storedLength(int32_t offset) const = 0;
    virtual int32_t headerSize() const = 0;
    // Bytes the record occupies in the buffer.
    virtual int32_t storedBytes(int32_t stored) const = 0;
    // How far the walk that rebuilds a missing index steps over the record.
    virtual int32_t rebuildStep(int32_t stored) const = 0;

    // Bytes of the record at offset, 0 when it is damaged or runs past the data.
    int32_t occupied(int32_t offset) const;
    bool checkIndex() const;
    bool rebuildIndex();
    void shiftAfter(int32_t offset, int32_t delta);

    ByteBuffer data_;
};

// Records framed natively: a LE u32 word (length + 4) before each record, no padding. The
// self-sized form stores no word: a record's own first two bytes (LE) are its length.
class LeRecordList : public RecordListBase<IndexOrder::Little> {
  public:
    enum class Framing { LengthWord, SelfSized };

    explicit LeRecordList(int granuleKb = 1, Framing framing = Framing::LengthWord)
        : RecordListBase(granuleKb), framing_(framing) {}

    // Without the index the records are found again by walking the data, which rounds
    // framed lengths up to even: odd-length records therefore need the index, and writing
    // such a list without it is refused. Returns the bytes written, -1 on failure.
    int64_t write(ByteSink& sink, bool withIndex) const;
    bool read(ByteSource& source, bool withIndex);

  private:
    bool frame(const void* bytes, int32_t n, ByteBuffer& out) const override;
    int32_t storedLength(int32_t offset) const override;
    int32_t headerSize() const override { return framing_ == Framing::LengthWord ? 4 : 0; }
    int32_t storedBytes(int32_t stored) const override { return stored; }
    int32_t rebuildStep(int32_t stored) const override;

    Framing framing_;
};

// Records framed big-endian, each padded to an even length, in one of six framing modes.
class RecordList : public RecordListBase<IndexOrder::Big> {
  public:
    enum Mode : int16_t {
        kLengthWord32 = 0,  // BE u32 word (padded length + 4), then the record
        kLengthWord16 = 1,  // BE u16 word (padded length + 2), then the record
        kFixed = 2,         // the record only, every record of the fixed length
        kOwnLength32 = 3,   // the record only; its first 4 bytes are its length
        kOwnLength16 = 4,   // the record only; its first 2 bytes are its length
        kOwnLength8 = 5,    // the record only; its first byte is its length
    };

    explicit RecordList(Mode mode = kLengthWord32, int32_t fixedLength = 0, int granuleKb = 1)
        : RecordListBase(granuleKb), mode_(mode), fixedLength_(fixedLength) {}

    Mode mode() const { return mode_; }
    int64_t write(ByteSink& sink, bool withIndex) const;
    bool read(ByteSource& source, bool withIndex);

  private:
    bool frame(const void* bytes, int32_t n, ByteBuffer& out) const override;
    int32_t storedLength(int32_t offset) const override;
    int32_t headerSize() const override;
    int32_t storedBytes(int32_t stored) const override { return (stored + 1) & ~1; }
    int32_t rebuildStep(int32_t stored) const override { return storedBytes(stored); }
    int32_t lengthAt(const uint8_t* p, int64_t available) const;

    Mode mode_;
    int32_t fixedLength_;
};

}  // namespace orvanex
