// The ZIP lister on archives written by Python's zipfile, or by hand where no tool writes
// what is needed (ZIP64 fields, lying directories), read through a file that counts reads.
#include "scanner/archive_lister.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <sstream>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"
#include "test_support.h"

namespace orvanex {

// Found by gtest's printer through the type's namespace.
[[maybe_unused]] static void PrintTo(const ArchiveEntry& e, std::ostream* os) {
    *os << "{" << e.name << ", " << e.size << ", " << e.modified << "}";
}

namespace {

namespace fs = std::filesystem;

// The bytes of an archive, with every read counted.
class WatchedFile final : public RandomAccessFile {
  public:
    explicit WatchedFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)), inner_(bytes_) {}
    uint64_t size() const override { return inner_.size(); }
    bool readAt(uint64_t offset, void* dest, size_t n) override {
        ++reads;
        largest = std::max(largest, n);
        if (onRead) onRead();
        return inner_.readAt(offset, dest, n);
    }

    int reads = 0;
    size_t largest = 0;  // the largest single read
    std::function<void()> onRead;

  private:
    std::vector<uint8_t> bytes_;
    MemoryRandomAccessFile inner_;
};

std::vector<uint8_t> runPython(const char* script, const fs::path& zip, std::string* out = nullptr,
                               const std::string& arg = "") {
    std::vector<std::string> args{"python3", "-c", script, zip.string()};
    if (!arg.empty()) args.push_back(arg);
    const auto run = test::runProgram(args, zip.parent_path());
    EXPECT_EQ(run.status, 0) << run.err;
    if (out) *out = run.out;
    return test::readFile(zip);
}

// Folders, long names (headers of up to 300 bytes, so that they straddle the edge of every
// window tried), names beyond ASCII, and dates on both sides of the clock changes of
// Europe/Paris, the tests' time zone. Python's own reading of the result is the listing
// expected: name, size and date as stored (DOS dates keep even seconds).
constexpr const char* kManyEntriesScript = R"(
import sys, zipfile
path, count = sys.argv[1], int(sys.argv[2])
clock_changes = [(2021, 3, 28, 1, 59, 58), (2021, 3, 28, 2, 30, 0), (2021, 3, 28, 3, 0, 0),
                 (2021, 10, 31, 1, 59, 58), (2021, 10, 31, 3, 0, 0), (1980, 1, 1, 0, 0, 0),
                 (2107, 12, 31, 23, 59, 58), (2000, 2, 29, 12, 34, 56)]
with zipfile.ZipFile(path, "w") as z:
    for i in range(count):
        folder = "dossier %d/" % (i // 500)
        name = folder if i % 500 == 0 else "%s%s-%d%s.txt" % (
            folder, "n" * (i % 300), i, "-été" if i % 7 == 0 else "")
        # Hours from 4 on: the hour 2 that happens twice in autumn has two right answers.
        when = clock_changes[i // 3 % len(clock_changes)] if i % 3 == 0 else (
            2001 + i % 20, 1 + i % 12, 1 + i % 28, 4 + i % 20, i % 60, i % 60)
        z.writestr(zipfile.ZipInfo(name, date_time=when), b"x" * (i % 11),
                   zipfile.ZIP_DEFLATED if i % 2 else zipfile.ZIP_STORED)
for info in zipfile.ZipFile(path).infolist():
    print(info.filename, info.file_size, *info.date_time, sep="\t")
)";

constexpr int kManyEntries = 3000;

class ManyEntries : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir;
        std::string listing;
        bytes_ = new std::vector<uint8_t>(runPython(kManyEntriesScript, dir_->path() / "many.zip",
                                                    &listing, std::to_string(kManyEntries)));
        expected_ = new std::vector<ArchiveEntry>;
        std::istringstream lines(listing);
        std::string name;
        ArchiveEntry e;
        std::tm tm{};
        while (std::getline(lines, name, '\t') && lines >> e.size >> tm.tm_year >> tm.tm_mon >>
                                                      tm.tm_mday >> tm.tm_hour >> tm.tm_min >>
                                                      tm.tm_sec) {
            lines.ignore();  // the end of the line
            std::replace(name.begin(), name.end(), '/', '\\');
            e.name = toStoredText(name);
            tm.tm_year -= 1900;
            tm.tm_mon -= 1;
            tm.tm_isdst = -1;
            e.modified = int64_t(std::mktime(&tm));
            expected_->push_back(e);
        }
        std::stable_sort(expected_->begin(), expected_->end(), [](const auto& a, const auto& b) {
            return compareArchiveNames(a.name, b.name) < 0;
        });
    }
    static void TearDownTestSuite() {
        delete expected_;
        delete bytes_;
        delete dir_;
    }

    static test::TempDir* dir_;
    static std::vector<uint8_t>* bytes_;
    static std::vector<ArchiveEntry>* expected_;
};
test::TempDir* ManyEntries::dir_ = nullptr;
std::vector<uint8_t>* ManyEntries::bytes_ = nullptr;
std::vector<ArchiveEntry>* ManyEntries::expected_ = nullptr;

TEST_F(ManyEntries, EveryWindowGivesWhatPythonWrote) {
    ASSERT_EQ(expected_->size(), size_t(kManyEntries));
    // Windows smaller than one header, of odd sizes, and the real one.
    for (const size_t window : {size_t(1), size_t(64), size_t(301), size_t(4099), kZipReadWindow}) {
        WatchedFile file(*bytes_);
        const std::vector<ArchiveEntry> got = listZipArchive(file, nullptr, window);
        ASSERT_EQ(got.size(), expected_->size()) << "window " << window;
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ(got[i], (*expected_)[i]) << "window " << window << ", entry " << i;
        EXPECT_LE(file.largest, window);
    }
}

TEST_F(ManyEntries, TheDirectoryIsReadInAFewLargeReads) {
    WatchedFile file(*bytes_);
    ASSERT_EQ(listZipArchive(file).size(), size_t(kManyEntries));
    // The end of the file searched (ZIP64 end, then the plain end record), then the
    // directory, under 1 MB here, in one read; each entry used to cost dozens.
    EXPECT_LE(file.reads, 6);
}

TEST_F(ManyEntries, TheStopFlagEndsTheListingAtTheNextEntry) {
    // A window of 256 bytes holds about two entries: the directory takes thousands of
    // reads, a few hundred of them for the search of its end.
    constexpr size_t kWindow = 256;
    WatchedFile whole(*bytes_);
    ASSERT_EQ(listZipArchive(whole, nullptr, kWindow).size(), size_t(kManyEntries));
    ASSERT_GT(whole.reads, 2000);

    // Set at points through the directory: the entry under way is read again for its name
    // and the one after it is read ahead, two more windows at most; nothing after them.
    std::atomic<int32_t> stop{0};
    for (const int third : {1, 2}) {
        for (int stopAt = whole.reads * third / 3; stopAt < whole.reads * third / 3 + 4; ++stopAt) {
            stop = 0;
            WatchedFile file(*bytes_);
            file.onRead = [&] {
                if (file.reads == stopAt) stop = 1;
            };
            EXPECT_TRUE(listZipArchive(file, &stop, kWindow).empty()) << stopAt;
            EXPECT_LE(file.reads, stopAt + 2);
        }
    }

    // Set before: nothing is read.
    WatchedFile early(*bytes_);
    EXPECT_TRUE(listZipArchive(early, &stop, kWindow).empty());
    EXPECT_EQ(early.reads, 0);
}

// One entry of 5 000 000 000 bytes, written by hand: its sizes are in the ZIP64 extra
// field, the directory's place and size in the ZIP64 end record. Python reads it back, so
// the bytes are a ZIP archive as others understand it.
constexpr const char* kZip64Script = R"(
import struct, sys, zipfile
name = b"grand/fichier.bin"
extra = struct.pack("<HHQQ", 1, 16, 5000000000, 4000000000)
when = (0x6000, 0x5321)  # 2021-09-01 12:00:00
local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 45, 0, 0, *when, 0, 0xFFFFFFFF, 0xFFFFFFFF,
                    len(name), 0) + name
central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 45, 45, 0, 0, *when, 0, 0xFFFFFFFF,
                      0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0, 0) + name + extra
end64 = struct.pack("<IQHHIIQQQQ", 0x06064b50, 44, 45, 45, 0, 0, 1, 1, len(central), len(local))
locator = struct.pack("<IIQI", 0x07064b50, 0, len(local) + len(central), 1)
end = struct.pack("<IHHHHIIH", 0x06054b50, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF,
                  0xFFFFFFFF, 0)
open(sys.argv[1], "wb").write(local + central + end64 + locator + end)
info = zipfile.ZipFile(sys.argv[1]).infolist()
assert [(i.filename, i.file_size) for i in info] == [("grand/fichier.bin", 5000000000)]
)";

TEST(ArchiveLister, Zip64SizesAndEndRecord) {
    test::TempDir dir;
    WatchedFile file(runPython(kZip64Script, dir.path() / "zip64.zip"));
    std::tm tm{};
    tm.tm_hour = 12;
    tm.tm_mday = 1;
    tm.tm_mon = 8;
    tm.tm_year = 121;
    tm.tm_isdst = -1;
    EXPECT_EQ(listZipArchive(file),
              (std::vector<ArchiveEntry>{{"grand\\fichier.bin", 5000000000, std::mktime(&tm)}}));
}

// A directory that announces more than the file holds is refused as it stands, whatever
// it announces: nothing listed, no read larger than the file.
TEST(ArchiveLister, DirectoriesAnnouncingMoreThanTheFileAreRefused) {
    test::TempDir dir;
    const std::vector<uint8_t> zip64 = runPython(kZip64Script, dir.path() / "zip64.zip");
    const std::vector<uint8_t> plain = runPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in ("a/", "a/b.txt", "c.txt"):
        z.writestr(name, b"contents")
)",
                                                 dir.path() / "plain.zip");
    const size_t end = plain.size() - 22;              // no comment
    const size_t end64 = zip64.size() - 22 - 20 - 56;  // end record, locator, ZIP64 end record
    struct Field {
        size_t at;
        int width;
    };
    struct Case {
        const char* what;
        const std::vector<uint8_t>& base;
        std::vector<Field> fields;  // each set to the value
        uint64_t value;
    };
    // The counts of this disk and of all disks are set together: apart, they are refused
    // for disagreeing.
    const Case cases[] = {
        {"entries", plain, {{end + 8, 2}, {end + 10, 2}}, 50000},
        {"directory size", plain, {{end + 12, 4}}, 0xFFFFFFF0},
        {"directory offset", plain, {{end + 16, 4}}, 0xFFFFFFF0},
        {"ZIP64 entries", zip64, {{end64 + 24, 8}, {end64 + 32, 8}}, uint64_t(1) << 40},
        {"ZIP64 directory size", zip64, {{end64 + 40, 8}}, uint64_t(1) << 62},
        {"ZIP64 directory size wrapping around", zip64, {{end64 + 40, 8}}, ~uint64_t(0)},
        {"ZIP64 directory offset", zip64, {{end64 + 48, 8}}, uint64_t(1) << 63},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.base;
        for (const Field& f : c.fields) {
            if (f.width == 2) storeLE16(&bytes[f.at], uint16_t(c.value));
            if (f.width == 4) storeLE32(&bytes[f.at], uint32_t(c.value));
            if (f.width == 8) storeLE64(&bytes[f.at], c.value);
        }
        WatchedFile file(bytes);
        EXPECT_EQ(listZipArchive(file), std::vector<ArchiveEntry>{}) << c.what;
        EXPECT_LE(file.largest, bytes.size()) << c.what;
    }
    // The unchanged archives are listed.
    WatchedFile good(plain), good64(zip64);
    EXPECT_EQ(listZipArchive(good).size(), 3u);
    EXPECT_EQ(listZipArchive(good64).size(), 1u);
}

}  // namespace
}  // namespace orvanex
