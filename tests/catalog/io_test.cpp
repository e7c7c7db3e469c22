// How files are opened for reading: never waiting on a FIFO or a device, and the mapped
// reading of volume files.
#include "catalog/io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "catalog/byte_buffer.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// Runs `body` in a child process that an alarm ends if it hangs (as an open of a FIFO
// without a writer does): the alarm only guards the test run, nothing is timed. Gives
// the child's exit code, or -1 when it did not end by itself.
int inGuardedChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(60);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SafeOpen, OnlyRegularFilesAreOpenedAndNothingWaits) {
    test::TempDir dir;
    const fs::path fifo = dir.path() / "x.cat", folder = dir.path() / "folder";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    fs::create_symlink(fifo, dir.path() / "link.cat");
    for (const fs::path& path : {fifo, dir.path() / "link.cat", folder, fs::path("/dev/null")}) {
        // 0: every reader refused with the reason; 1: one of them took it; killed: it hung.
        const int code = inGuardedChild([&path] {
            std::string why;
            uint64_t size = 0;
            FileSource source;
            PosixRandomAccessFile random;
            const bool refused = openRegularFile(path, size, &why) < 0 &&
                                 why == "not a regular file" && !source.open(path) &&
                                 source.openError() == "not a regular file" && !random.open(path) &&
                                 !MappedFile::open(path);
            return refused ? 0 : 1;
        });
        EXPECT_EQ(code, 0) << path;
    }
    // A regular file opens, blocking again for its reads; a missing one says so.
    const fs::path file = dir.path() / "file";
    test::writeTextFile(file, "abc");
    uint64_t size = 0;
    const int fd = openRegularFile(file, size);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
    FileSource missing;
    EXPECT_FALSE(missing.open(dir.path() / "none"));
    EXPECT_EQ(missing.openError(), "No such file or directory");
}

TEST(MappedReading, BytesAreLentInPlaceAndCopiedOnTheirFirstChangeOfSize) {
    test::TempDir dir;
    const fs::path file = dir.path() / "v.cat";
    test::writeTextFile(file, "0123456789");
    std::shared_ptr<MappedFile> mapped = MappedFile::open(file);
    ASSERT_TRUE(mapped);
    ASSERT_EQ(mapped->size(), 10u);
    MappedSource source(mapped);
    char head[2];
    ASSERT_TRUE(source.readExact(head, 2));
    ByteBuffer buffer;
    ASSERT_TRUE(buffer.readN(source, 6));
    EXPECT_EQ(source.bytesCopied(), 2u);  // the six bytes were not copied
    EXPECT_TRUE(buffer.lent());
    EXPECT_EQ(buffer.data(), mapped->data() + 2);
    mapped.reset();  // the buffer keeps the mapping alive

    // A change in place stays in this process: the file is not written.
    ASSERT_TRUE(buffer.write(0, "AB", 2));
    EXPECT_TRUE(buffer.lent());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), 6), "AB4567");
    EXPECT_EQ(test::readFile(file),
              (std::vector<uint8_t>{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
    // Every change of size works on a copy of our own, the edits in place kept.
    for (const auto& edit : std::vector<std::pair<std::function<void(ByteBuffer&)>, std::string>>{
             {[](ByteBuffer& b) { b.append("x", 1); }, "AB2345x"},
             {[](ByteBuffer& b) { b.erase(1, 2); }, "A345"},
             {[](ByteBuffer& b) { b.replace(2, 1, "yz", 2); }, "AByz345"},
             {[](ByteBuffer& b) { b.replace(2, 1, "y", 1); }, "ABy345"},
             {[](ByteBuffer& b) { b.resize(3); }, "AB2"},
             {[](ByteBuffer& b) { b.clear(); }, ""}}) {
        ByteBuffer copy;  // "012345" lent
        MappedSource again(MappedFile::open(file));
        ASSERT_TRUE(copy.readN(again, 6));
        ASSERT_TRUE(copy.write(0, "AB", 2));
        edit.first(copy);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(copy.data()), size_t(copy.size())),
                  edit.second);
        // Only a change of the same size may still write to the lent bytes.
        EXPECT_EQ(copy.lent(), edit.second.size() == 6) << edit.second;
    }
    EXPECT_EQ(test::readFile(file)[2], '2');
}

}  // namespace
}  // namespace orvanex
