// Byte sources and sinks that every reader and writer of our files uses. A source always
// knows how many bytes are left, so a length read from a file is checked against what the
// file really holds before anything is allocated for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvanex {

class ByteSource {
  public:
    virtual ~ByteSource() = default;
    // Reads up to n bytes; returns how many were read (fewer only at the end or on error).
    virtual size_t read(void* dest, size_t n) = 0;
    // Bytes between the current position and the end.
    virtual uint64_t remaining() const = 0;
    // Reads exactly n bytes or reports failure.
    bool readExact(void* dest, size_t n) { return n <= remaining() && read(dest, n) == n; }
    // The next n bytes where they already lie, stepped over without a copy and kept alive
    // by the pointer; null when the source cannot lend them (they are then read).
    virtual std::shared_ptr<uint8_t> lend(size_t /*n*/) { return nullptr; }
};

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual bool write(const void* src, size_t n) = 0;
};

// A read-only view of bytes in memory.
class MemorySource final : public ByteSource {
  public:
    explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t read(void* dest, size_t n) override;
    uint64_t remaining() const override { return bytes_.size() - pos_; }
    size_t position() const { return pos_; }

  private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

class MemorySink final : public ByteSink {
  public:
    bool write(const void* src, size_t n) override;
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

// Opens a file for reading, only when it is a regular file. The open itself never waits
// (O_NONBLOCK, cleared once the file is known to be regular): a FIFO or a device under the
// name of one of our files would otherwise hang the program in open() or in its first
// read. Gives the descriptor (O_CLOEXEC) and the file's size, or -1 with the reason in
// `why` ("not a regular file", or the system's words).
int openRegularFile(const std::filesystem::path& path, uint64_t& size, std::string* why = nullptr);

// The names AtomicFileWriter gives its files while they are written (".name.XXXXXX"):
// never taken for finished files, whatever is left of them after a crash.
bool isTemporaryFileName(std::string_view name);

// Moves a file or folder without ever replacing one of the target's name: false with
// errno EEXIST when the target exists. Works across file systems for files.
bool moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Reads at chosen offsets, for formats that point into themselves (executables): only the
// bytes asked for are read, whatever the size of the file.
class RandomAccessFile {
  public:
    virtual ~RandomAccessFile() = default;
    virtual uint64_t size() const = 0;
    // Reads exactly n bytes at offset, or fails (also when they run past the end).
    virtual bool readAt(uint64_t offset, void* dest, size_t n) = 0;
};

class MemoryRandomAccessFile final : public RandomAccessFile {
  public:
    explicit MemoryRandomAccessFile(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t size() const override { return bytes_.size(); }
    bool readAt(uint64_t offset, void* dest, size_t n) override;
    uint64_t bytesRead() const { return bytesRead_; }

  private:
    std::span<const uint8_t> bytes_;
    uint64_t bytesRead_ = 0;
};

class PosixRandomAccessFile final : public RandomAccessFile {
  public:
    PosixRandomAccessFile() = default;
    ~PosixRandomAccessFile() override;
    PosixRandomAccessFile(const PosixRandomAccessFile&) = delete;
    PosixRandomAccessFile& operator=(const PosixRandomAccessFile&) = delete;

    bool open(const std::filesystem::path& path);
    // Takes over an open descriptor (closed by this object); false unless a regular file.
    bool adopt(int fd);
    uint64_t size() const override { return size_; }
    bool readAt(uint64_t offset, void* dest, size_t n) override;
    uint64_t bytesRead() const { return bytesRead_; }

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t bytesRead_ = 0;
};

// A file opened for reading (through openRegularFile), read through stdio's buffer.
class FileSource final : public ByteSource {
  public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool open(const std::filesystem::path& path);
    // Takes over a descriptor of a regular file opened for reading (closed by this object).
    bool adopt(int fd, uint64_t size);
    bool isOpen() const { return file_ != nullptr; }
    // Why the last open failed ("not a regular file", "No such file or directory").
    const std::string& openError() const { return openError_; }
    size_t read(void* dest, size_t n) override;
    uint64_t remaining() const override { return size_ - pos_; }
    bool seek(uint64_t pos);
    uint64_t size() const { return size_; }
    // True once a read failed for a reason other than the end of the file.
    bool failed() const { return failed_; }

  private:
    std::FILE* file_ = nullptr;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
    bool failed_ = false;
    std::string openError_;
};

// A whole regular file mapped into memory, private to this process: its bytes are read in
// place, so a length that a damaged file announces costs no allocation, only the pages
// really touched. The mapping is writable copy-on-write: a record changed in place costs
// a copy of its page, never a write to the file.
//
// A mapped file must keep its length while it is mapped. Our writers never change a file
// in place (AtomicFileWriter writes a new file and renames it over the old one, whose
// mapping stays whole); a foreign program cutting the file short in place, or a disk that
// fails or goes away under a page not yet read, would fault the process (SIGBUS).
class MappedFile {
  public:
    // Null when the file cannot be opened or is not a regular file (`why` says which), or
    // when it cannot be mapped (`why` then starts with "cannot map").
    static std::shared_ptr<MappedFile> open(const std::filesystem::path& path,
                                            std::string* why = nullptr);
    // Maps an open regular file of `size` bytes; the descriptor stays the caller's.
    static std::shared_ptr<MappedFile> map(int fd, uint64_t size, std::string* why = nullptr);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    uint8_t* data() const { return data_; }
    uint64_t size() const { return size_; }

  private:
    MappedFile(uint8_t* data, uint64_t size) : data_(data), size_(size) {}
    uint8_t* data_;
    uint64_t size_;
};

// Reads a mapped file: read() copies (and counts what it copied), lend() gives the bytes in
// place.
class MappedSource final : public ByteSource {
  public:
    explicit MappedSource(std::shared_ptr<MappedFile> file) : file_(std::move(file)) {}
    size_t read(void* dest, size_t n) override;
    uint64_t remaining() const override { return file_ ? file_->size() - pos_ : 0; }
    std::shared_ptr<uint8_t> lend(size_t n) override;
    uint64_t position() const { return pos_; }
    // What read() copied out of the file: what a reader of a mapped file allocated for it.
    uint64_t bytesCopied() const { return bytesCopied_; }

  private:
    std::shared_ptr<MappedFile> file_;
    uint64_t pos_ = 0;
    uint64_t bytesCopied_ = 0;
};

// Writes a whole file safely: the bytes go to a new, exclusively created file in the
// target's folder, which is flushed to disk and renamed over the target by commit().
// Until commit() the old file is untouched; a writer dropped without commit() removes
// its temporary file.
class AtomicFileWriter final : public ByteSink {
  public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter() override;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool open(const std::filesystem::path& target);
    bool write(const void* src, size_t n) override;
    // Renames the finished file over the target.
    bool commit();
    // Renames the finished file to the target only when no file of that name exists;
    // false with `targetExisted()` set when one does (the temporary file is kept, so the
    // caller may commit it under another name).
    bool commitNew(const std::filesystem::path& target);
    bool targetExisted() const { return targetExisted_; }
    // The error of the first failed step, as text for the user; empty when none.
    const std::string& error() const { return error_; }

  private:
    void discard();

    std::FILE* file_ = nullptr;
    std::filesystem::path target_;
    std::filesystem::path temp_;
    bool failed_ = false;
    bool closed_ = false;
    bool targetExisted_ = false;
    std::string error_;
    bool finishWriting();
};

}  // namespace orvanex
