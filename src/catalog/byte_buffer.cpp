/*
 * Implements ByteBuffer's storage: either an owned block sized in kilobyte steps, or bytes lent by
 * a source and held without copying. reserveFor is the only place that allocates, and it also
 * turns lent bytes into an owned block. Resize, append, insert, replace and erase all pass through
 * it, and any change of size first needs the bytes owned. Sized reads and writes frame the bytes
 * with a native 4-byte length.
 */
#include "catalog/byte_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "catalog/byte_order.h"

namespace orvanex {

// Example: granuleKb 4 gives 4096 bytes, and 0 or a negative value gives 1024.
ByteBuffer::ByteBuffer(int granuleKb) : granule_(std::max(granuleKb, 1) * 1024) {}

bool ByteBuffer::reserveFor(int32_t n) {
    // Capacity is kept in whole kilobytes and reaches at least n + granule - 1 rounded
    // down. It grows by half again at least, so appending a multi-megabyte records block
    // one record at a time costs a few dozen copies, not one per kilobyte.
    const int64_t wanted = (int64_t{n} + granule_ - 1) / 1024 * 1024;
    // With a 1024-byte granule, n 1 gives wanted (1 + 1023) / 1024 * 1024 = 1024, n 1025 gives
    // 2048, and n 0 gives 0.
    int64_t next = capacity_;
    // When lent, the new block is exactly wanted. Growth example: capacity 10240 and wanted 11264
    // give max(11264, 15360) = 15360. Shrinking happens only below a quarter of capacity, so small
    // swings around one size do not reallocate each time.
    if (lent_)
        next = wanted;  // a block of our own, as a buffer filled by appending would have
    else if (wanted > capacity_)
        next = std::max<int64_t>(wanted, (int64_t{capacity_} + capacity_ / 2) / 1024 * 1024);
    else if (wanted < capacity_ / 4 || wanted == 0)
        next = wanted;
    // Capacity never exceeds kMaxSize plus one granule.
    next = std::min<int64_t>(next, int64_t{kMaxSize} + granule_);
    // Already owned at the right capacity: nothing is allocated.
    if (next == capacity_ && !lent_) return true;
    // A zero capacity frees both the owned and the lent bytes.
    if (next == 0) {
        data_.reset();
        lent_.reset();
        capacity_ = 0;
        return true;
    }
    // On failure it returns false with the old bytes, size and capacity untouched.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size_t(next)]);
    if (!block) return false;
    // Only bytes that stay within the new size are copied, from lent or owned storage alike,
    // before lent_ is released.
    const int32_t keep = std::min(size_, n);
    if (keep > 0) std::memcpy(block.get(), bytes_(), size_t(keep));
    data_ = std::move(block);
    lent_.reset();
    capacity_ = static_cast<int32_t>(next);
    return true;
}

bool ByteBuffer::resize(int32_t n) {
    n = std::max(n, 0);
    if (n > kMaxSize) return false;
    // The same size while lent keeps the lent bytes without copying.
    if (n == size_ && lent_) return true;
    if (!reserveFor(n)) return false;
    if (n > size_) std::memset(bytes_() + size_, 0, size_t(n - size_));
    size_ = n;
    return true;
}

bool ByteBuffer::append(const void* bytes, int32_t n) {
    // Written as n > kMaxSize - size_ so the check itself cannot overflow.
    if (n < 0 || n > kMaxSize - size_) return false;
    const int32_t at = size_;
    if (!resize(size_ + n)) return false;
    if (n > 0) std::memcpy(bytes_() + at, bytes, size_t(n));
    return true;
}

bool ByteBuffer::insert(int32_t position, const void* bytes, int32_t n) {
    // Position equal to size_ is rejected; append covers the end.
    if (position < 0 || position >= size_) return false;
    return replace(position, 0, bytes, n);
}

void ByteBuffer::erase(int32_t position, int32_t n) {
    // Nothing happens when the bytes are lent and cannot be owned.
    if (!contains(position, n) || n == 0 || !own()) return;
    std::memmove(bytes_() + position, bytes_() + position + n, size_t(size_ - position - n));
    resize(size_ - n);
}

bool ByteBuffer::replace(int32_t position, int32_t oldLength, const void* bytes,
                         int32_t newLength) {
    if (!contains(position, oldLength) || newLength < 0) return false;
    // A replacement of the same length writes into lent bytes in place.
    if (newLength != oldLength && !own()) return false;
    const int32_t tail = size_ - position - oldLength;
    if (newLength > oldLength) {
        if (newLength - oldLength > kMaxSize - size_) return false;
        if (!resize(size_ + (newLength - oldLength))) return false;
        // The tail moves after the buffer grows, so it lands past the old end.
        std::memmove(bytes_() + position + newLength, bytes_() + position + oldLength,
                     size_t(tail));
    } else if (newLength < oldLength) {
        // When shrinking, the tail moves before resize drops the end.
        std::memmove(bytes_() + position + newLength, bytes_() + position + oldLength,
                     size_t(tail));
        resize(size_ - (oldLength - newLength));
    }
    if (newLength > 0) std::memcpy(bytes_() + position, bytes, size_t(newLength));
    return true;
}

bool ByteBuffer::read(int32_t position, void* dest, int32_t n) const {
    if (!contains(position, n)) return false;
    if (n > 0) std::memcpy(dest, bytes_() + position, size_t(n));
    return true;
}

bool ByteBuffer::write(int32_t position, const void* bytes, int32_t n) {
    if (!contains(position, n)) return false;
    if (n > 0) std::memcpy(bytes_() + position, bytes, size_t(n));
    return true;
}

uint8_t ByteBuffer::at(int32_t position) const {
    // An out-of-range position reads as 0.
    return contains(position, 1) ? bytes_()[position] : 0;
}

bool ByteBuffer::readSized(ByteSource& source) {
    uint8_t word[4];
    if (!source.readExact(word, 4)) return false;
    const uint32_t n = loadNative32(word);
    // Sizes above kMaxSize are rejected before anything is read, and readN then checks the size
    // against what the source still holds.
    if (n > uint32_t(kMaxSize)) return false;
    return readN(source, static_cast<int32_t>(n));
}

bool ByteBuffer::writeSized(ByteSink& sink) const {
    uint8_t word[4];
    storeNative32(word, static_cast<uint32_t>(size_));
    return sink.write(word, 4) && writeRaw(sink);
}

bool ByteBuffer::readN(ByteSource& source, int32_t n) {
    if (n < 0 || uint64_t(n) > source.remaining()) return false;
    // A lending source replaces the buffer's own block with its bytes; otherwise they are copied
    // into an owned block below.
    if (std::shared_ptr<uint8_t> bytes = source.lend(size_t(n))) {
        data_.reset();
        capacity_ = 0;
        lent_ = std::move(bytes);
        size_ = n;
        return true;
    }
    if (!resize(n)) return false;
    // After resize the bytes are owned, so data_ is the block being filled.
    return source.readExact(data_.get(), size_t(n));
}

bool ByteBuffer::writeRaw(ByteSink& sink) const {
    return sink.write(bytes_(), size_t(size_));
}

}  // namespace orvanex
