// A growable block of bytes: the storage under every record list and records block.
//
// Read from a source that lends its bytes (a mapped file, MappedSource), a buffer holds
// them in place instead of copying them: a records block a header announces costs nothing
// until it is read. The first change of size copies the bytes into a block of the
// buffer's own; a change in place writes to the lent bytes, which a mapped file keeps
// private to this process (copy-on-write).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "catalog/io.h"

namespace orvanex {

class ByteBuffer {
  public:
    // The granule is the growth step: max(granuleKb, 1) x 1024 bytes.
    explicit ByteBuffer(int granuleKb = 1);
    ByteBuffer(ByteBuffer&&) noexcept = default;
    ByteBuffer& operator=(ByteBuffer&&) noexcept = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // The largest size a buffer may reach: sizes are signed 32-bit in our formats.
    static constexpr int32_t kMaxSize = INT32_MAX - (1 << 20);

    int32_t size() const { return size_; }
    int32_t capacity() const { return lent_ ? size_ : capacity_; }
    bool empty() const { return size_ == 0; }
    uint8_t* data() { return bytes_(); }
    const uint8_t* data() const { return bytes_(); }
    std::span<const uint8_t> bytes() const { return {bytes_(), size_t(size_)}; }
    // Whether the bytes are still those lent by the source they were read from.
    bool lent() const { return lent_ != nullptr; }

    // Sets the size; new bytes are zero. False (and nothing changed) when memory fails.
    bool resize(int32_t n);
    void clear() { resize(0); }
    bool append(const void* bytes, int32_t n);
    // Fails unless position < size (inserting at the end is append).
    bool insert(int32_t position, const void* bytes, int32_t n);
    // Does nothing when the span runs past the end.
    void erase(int32_t position, int32_t n);
    // Replaces `oldLength` bytes at position by `newLength` bytes, moving the tail.
    bool replace(int32_t position, int32_t oldLength, const void* bytes, int32_t newLength);
    bool read(int32_t position, void* dest, int32_t n) const;
    // Does nothing unless position + n <= size.
    bool write(int32_t position, const void* bytes, int32_t n);
    uint8_t at(int32_t position) const;
    bool contains(int64_t position, int64_t n) const {
        return position >= 0 && n >= 0 && position + n <= size_;
    }

    // A 4-byte native size then the bytes; the size is checked against what the source
    // still holds, so a damaged size never allocates more than the file.
    bool readSized(ByteSource& source);
    bool writeSized(ByteSink& sink) const;
    bool readN(ByteSource& source, int32_t n);
    bool writeRaw(ByteSink& sink) const;

    // Copies lent bytes into a block of our own (before their size changes, or before
    // many changes in place: on a mapped file each page written would otherwise be copied
    // by a fault of its own). False when memory fails.
    bool own() { return !lent_ || reserveFor(size_); }

  private:
    bool reserveFor(int32_t n);
    uint8_t* bytes_() const { return lent_ ? lent_.get() : data_.get(); }

    std::unique_ptr<uint8_t[]> data_;
    std::shared_ptr<uint8_t> lent_;
    int32_t granule_;
    int32_t size_ = 0;
    int32_t capacity_ = 0;
};

}  // namespace orvanex
