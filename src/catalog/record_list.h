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

// Records framed natively: a LE u32 word (length + 4) before each record, no padding. The
// self-sized form stores no word: a record's own first two bytes (LE) are its length.
class LeRecordList : public LeOffsetIndex {
  public:
    enum class Framing { LengthWord, SelfSized };

    explicit LeRecordList(int granuleKb = 1, Framing framing = Framing::LengthWord)
        : LeOffsetIndex(granuleKb), data_(granuleKb), framing_(framing) {}

    void clear();
    int compare(int32_t, int32_t) override { return 0; }
    void removeEntry(int32_t i) { remove(i); }
    bool removeRecord(int32_t i);
    bool append(const void* bytes, int32_t n);
    // Copies record i (at most `maximum` bytes when maximum > 0); returns the bytes copied.
    int32_t get(int32_t i, void* dest, int32_t maximum) const;
    bool set(int32_t i, const void* bytes, int32_t n);
    // The record's bytes inside the buffer, valid until the next change; null if invalid.
    const uint8_t* pointer(int32_t i) const;
    uint8_t* pointer(int32_t i);
    int32_t length(int32_t i) const;  // data length of record i, 0 if invalid

    // Without the index the records are found again by walking the data, which rounds
    // lengths up to even: odd-length records therefore need the index, and writing such
    // a list without it is refused (returns -1). Returns the bytes written, -1 on failure.
    int64_t write(ByteSink& sink, bool withIndex) const;
    bool read(ByteSource& source, bool withIndex);

    const ByteBuffer& dataBuffer() const { return data_; }
    using LeOffsetIndex::get;

  private:
    int32_t storedLength(int32_t offset) const;  // bytes the record occupies, 0 if damaged
    int32_t headerSize() const { return framing_ == Framing::LengthWord ? 4 : 0; }
    bool checkIndex() const;
    void shiftAfter(int32_t offset, int32_t delta);

    ByteBuffer data_;
    Framing framing_;
};

// Records framed big-endian, each padded to an even length, in one of six framing modes.
class RecordList : public BeOffsetIndex {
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
        : BeOffsetIndex(granuleKb), data_(granuleKb), mode_(mode), fixedLength_(fixedLength) {}

    Mode mode() const { return mode_; }
    void clear();
    int compare(int32_t, int32_t) override { return 0; }
    void removeEntry(int32_t i) { remove(i); }
    bool removeRecord(int32_t i);
    bool append(const void* bytes, int32_t n);
    int32_t get(int32_t i, void* dest, int32_t maximum) const;
    bool set(int32_t i, const void* bytes, int32_t n);
    const uint8_t* pointer(int32_t i) const;
    uint8_t* pointer(int32_t i);
    int32_t length(int32_t i) const;  // data length of record i (pad byte included)

    int64_t write(ByteSink& sink, bool withIndex) const;
    bool read(ByteSource& source, bool withIndex);

    const ByteBuffer& dataBuffer() const { return data_; }
    using BeOffsetIndex::get;

  private:
    int32_t headerSize() const;
    int32_t storedLengthAt(const uint8_t* p, int64_t available) const;  // -1 if unreadable
    int32_t occupied(int32_t offset) const;  // stored bytes of the record at offset
    // The stored form of n caller bytes: length word and pad byte added.
    bool frame(const void* bytes, int32_t n, ByteBuffer& out) const;
    bool checkIndex() const;
    void shiftAfter(int32_t offset, int32_t delta);

    ByteBuffer data_;
    Mode mode_;
    int32_t fixedLength_;
};

}  // namespace orvanex
