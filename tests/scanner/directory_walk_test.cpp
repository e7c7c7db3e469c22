// The walk over real folders made in the tests, with ZIP archives made by `zip`.
#include "scanner/directory_walk.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// One record reduced to its level, kind and name. Rows compare field by field, so whole walks can
// be checked with EXPECT_EQ. The kind prints in hex in failure messages.
struct Row {
    int level;
    uint8_t kind;
    std::string name;
    bool operator==(const Row&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.level << ", 0x" << std::hex << int(r.kind) << std::dec << ", " << r.name
              << "}";
}

// Steps through the buffer by each record's length, so `key` is always the byte offset of the
// record being parsed.
std::vector<Row> rows(const ByteBuffer& records) {
    std::vector<Row> out;
    ItemRecord item;
    for (int32_t key = 0; key < records.size(); key += item.length) {
        EXPECT_TRUE(parseItemRecord(records.data() + key, size_t(records.size() - key), 1, item));
        out.push_back({item.level(), item.kind, item.name.str()});
    }
    return out;
}

// Returns the first record whose stored name matches, and writes its byte offset to keyOut when
// asked. When nothing matches, it adds a test failure and returns an empty record.
ItemRecord recordNamed(const ByteBuffer& records, std::string_view name,
                       int32_t* keyOut = nullptr) {
    ItemRecord item;
    for (int32_t key = 0; key < records.size(); key += item.length) {
        parseItemRecord(records.data() + key, size_t(records.size() - key), 1, item);
        if (item.name.view() == name) {
            if (keyOut) *keyOut = key;
            return item;
        }
    }
    ADD_FAILURE() << "no record " << name;
    return {};
}

// Creates the parent folders and a file of `size` 'x' bytes. A size of 0 leaves the file empty.
void touch(const fs::path& p, size_t size = 0) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << std::string(size, 'x');
}

// Runs zip in `dir` with the given arguments (names are added in this order).
void zip(const fs::path& dir, std::vector<std::string> args) {
    // -q silences zip, and -X leaves out the extra file attributes, so entries carry only what zip
    // always writes.
    args.insert(args.begin(), {"zip", "-q", "-X"});
    const auto run = test::runProgram(args, dir, dir);
    ASSERT_EQ(run.status, 0) << run.err;
}

// Walks a folder: one pass, no previous scan.
struct Walked {
    WalkProgress progress;
    std::unique_ptr<DirectoryWalk> walk;
    WalkResult result;
    explicit Walked(const fs::path& root, WalkOptions options = {},
                    PreviousScan* previous = nullptr, ApplicationCollector* apps = nullptr) {
        walk = std::make_unique<DirectoryWalk>(options, progress, previous, apps);
        result = walk->walk(root);
    }
    const ByteBuffer& records() { return walk->records().records(); }
};

// Orders rows by name only, so the checks do not depend on the order in which the folder lists its
// entries.
std::vector<Row> sorted(std::vector<Row> r) {
    std::sort(r.begin(), r.end(), [](const Row& a, const Row& b) { return a.name < b.name; });
    return r;
}

TEST(DirectoryWalk, RecordsEveryKindByName) {
    test::TempDir dir;
    const fs::path root = dir.path() / "vol";
    touch(root / ".profile", 10);
    touch(root / "..profile");
    touch(root / "setupexe", 600);
    touch(root / "notes.arj", 5);
    touch(root / "readme.exe.txt");
    touch(root / "inside" / "a.txt", 3);
    touch(dir.path() / "photo.jpg", 1);
    zip(dir.path(), {"vol/photo.ZIP", "photo.jpg"});
    Walked w(root);
    ASSERT_EQ(w.result, kWalkDone);
    EXPECT_EQ(sorted(rows(w.records())), sorted({{1, kKindDocument, ".profile"},
                                                 {1, kKindApplication, "setupexe"},
                                                 {1, kKindArchive, "notes.arj"},
                                                 {1, kKindDocument, "readme.exe.txt"},
                                                 {1, kKindFolder, "inside"},
                                                 {2, kKindDocument, "a.txt"},
                                                 {1, kKindArchive, "photo.ZIP"},
                                                 {2, kKindDocument, "photo.jpg"}}));
    // Archive entries are not files of the volume.
    EXPECT_EQ(w.walk->volumeFileCount(), 6);
    // Six volume files are counted: .profile, setupexe, notes.arj, readme.exe.txt, a.txt and
    // photo.ZIP. The folder, the skipped "..profile" and the archive entry are not counted.
    EXPECT_EQ(w.progress.fileCounter, 6);
    const uint64_t zipSize = fs::file_size(root / "photo.ZIP");
    // Each file's size is rounded up to 512 bytes. .profile (10), notes.arj (5) and a.txt (3) give
    // 3 × 512, setupexe (600) gives 1024, the empty files add nothing, and the archive is rounded
    // the same way.
    EXPECT_EQ(w.progress.processedSize, 512u * 3 + 1024 + (zipSize + 511) / 512 * 512);
    EXPECT_EQ(recordNamed(w.records(), "setupexe").sizeField, 600u);
    EXPECT_EQ(recordNamed(w.records(), ".profile").type.display(), "PROF");

    // Without archive listing, photo.ZIP has no contents.
    Walked plain(root, {.scanArchives = false, .scanVersions = false});
    // Seven records: the eight above without the photo.jpg entry from inside the archive.
    EXPECT_EQ(rows(plain.records()).size(), 7u);
}

// With 70 nested folders, level i+1 is used up to 63. Folders d63 to d70 and bottom.txt are all
// recorded at level 63, which gives 71 records.
TEST(DirectoryWalk, DeepFoldersStopAtLevel63) {
    test::TempDir dir;
    fs::path p = dir.path() / "deep";
    for (int i = 1; i <= 70; ++i) p /= "d" + std::to_string(i);
    touch(p / "bottom.txt");
    Walked w(dir.path() / "deep");
    const std::vector<Row> r = rows(w.records());
    ASSERT_EQ(r.size(), 71u);
    for (int i = 0; i < 70; ++i) EXPECT_EQ(r[size_t(i)].level, std::min(i + 1, 63)) << i;
    EXPECT_EQ(r[70], (Row{63, kKindDocument, "bottom.txt"}));
    // The totals still find the file under the first folder.
    computeFolderTotals(w.walk->records().records());
    // computeFolderTotals still counts bottom.txt under d1, even though the deep levels collapse
    // into one.
    EXPECT_EQ(recordNamed(w.records(), "d1").count, 1u);
}

// Entries follow their archive's record directly, and their levels continue from it. Here the
// archive sits at level 2 under "sub", so its entries start at level 3.
TEST(DirectoryWalk, ArchiveContentsComeRightAfterTheArchive) {
    test::TempDir dir;
    const fs::path src = dir.path() / "src";
    touch(src / "docs" / "readme.txt", 4);
    touch(src / "x" / "y" / "z.txt", 2);
    touch(src / "inner.zip", 1);
    touch(src / "A.TXT", 1);
    touch(dir.path() / "lower" / "a.txt", 1);
    const fs::path vol = dir.path() / "vol" / "sub";
    fs::create_directories(vol);
    zip(src, {"-r", "../vol/sub/docs.zip", "docs"});       // docs/ and docs/readme.txt
    zip(src, {"-r", "-D", "../vol/sub/nodirs.zip", "x"});  // x/y/z.txt only
    zip(src, {"../vol/sub/outer.zip", "inner.zip"});
    zip(src, {"../vol/sub/case.zip", "A.TXT"});
    zip(dir.path() / "lower", {"../vol/sub/case.zip", "a.txt"});  // A.TXT, then a.txt
    Walked w(dir.path() / "vol");
    ASSERT_EQ(w.result, kWalkDone);
    const std::vector<Row> r = rows(w.records());
    // Returns the archive's row and the n rows after it, cut short at the end of the list.
    auto after = [&](const std::string& archive, size_t n) {
        const auto it =
            std::find_if(r.begin(), r.end(), [&](const Row& x) { return x.name == archive; });
        EXPECT_NE(it, r.end()) << archive;
        if (it == r.end()) return std::vector<Row>{};
        return std::vector<Row>(it, std::min(it + 1 + std::ptrdiff_t(n), r.end()));
    };
    EXPECT_EQ(after("docs.zip", 2), (std::vector<Row>{{2, kKindArchive, "docs.zip"},
                                                      {3, kKindFolder, "docs"},
                                                      {4, kKindDocument, "readme.txt"}}));
    // nodirs.zip, made with -D, has no folder entries, yet folders x and y are still recorded from
    // the entry's path.
    EXPECT_EQ(after("nodirs.zip", 3), (std::vector<Row>{{2, kKindArchive, "nodirs.zip"},
                                                        {3, kKindFolder, "x"},
                                                        {4, kKindFolder, "y"},
                                                        {5, kKindDocument, "z.txt"}}));
    // An archive inside an archive is recorded as a document and its contents are not listed.
    EXPECT_EQ(after("outer.zip", 1),
              (std::vector<Row>{{2, kKindArchive, "outer.zip"}, {3, kKindDocument, "inner.zip"}}));
    // Two entries whose names differ only in case are both kept, in the order they were added to
    // the archive.
    EXPECT_EQ(after("case.zip", 2), (std::vector<Row>{{2, kKindArchive, "case.zip"},
                                                      {3, kKindDocument, "A.TXT"},
                                                      {3, kKindDocument, "a.txt"}}));
    const ItemRecord readme = recordNamed(w.records(), "readme.txt");
    EXPECT_EQ(readme.sizeField, 4u);
    // The creation date of an archive entry is left at kDayNumberEpoch.
    EXPECT_EQ(readme.created, kDayNumberEpoch);
    struct stat st {};
    ::stat((src / "docs" / "readme.txt").c_str(), &st);
    // The entry's local date and time come back as the same instant (to the day).
    EXPECT_NEAR(readme.modified, encodeDayNumber(st.st_mtime), 1);
    computeFolderTotals(w.walk->records().records());
    EXPECT_EQ(recordNamed(w.records(), "docs.zip").count, 1u);
    EXPECT_EQ(recordNamed(w.records(), "nodirs.zip").count, 1u);
    // Only the four archives count as volume files. Their entries do not, although the folder
    // totals give each of docs.zip and nodirs.zip one file.
    EXPECT_EQ(w.walk->volumeFileCount(), 4);
}

// Writes names.zip by hand: one stored, empty entry per (name bytes, flags, extra field),
// so that names no ZIP tool of this machine would write can be tried.
constexpr const char* kNamesZipScript = R"(
import struct, sys, zlib
def unicode_path(header, name, crc=None):
    data = b"\x01" + struct.pack("<I", zlib.crc32(header) if crc is None else crc) + name
    return struct.pack("<HH", 0x7075, len(data)) + data
entries = [
    (b"\x82t\x82.txt", 0, b""),                                        # CP437
    (b"plain.txt", 0, unicode_path(b"plain.txt", "日本.txt".encode())),  # Unicode Path
    (b"stale.txt", 0, unicode_path(b"stale.txt", b"wrong.txt", crc=1)), # renamed since
    ("café.txt".encode(), 0, b""),                                     # UTF-8, no flag
    ("Ω/ω.txt".encode(), 0x800, b""),                                  # UTF-8 flag
    (b"../escape.txt", 0, b""),
    (b"/abs/./root.txt", 0, b""),
    (b"./", 0, b""),
]
local, central = b"", b""
for name, flags, extra in entries:
    offset = len(local)
    local += struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, flags, 0, 0, 0x21, 0, 0, 0,
                         len(name), len(extra)) + name + extra
    central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, flags, 0, 0, 0x21, 0, 0, 0,
                           len(name), len(extra), 0, 0, 0, 0, offset) + name + extra
end = struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, len(entries), len(entries), len(central),
                  len(local), 0)
open(sys.argv[1], "wb").write(local + central + end)
)";

TEST(DirectoryWalk, ArchiveNamesAreDecodedAndStayInsideTheArchive) {
    test::TempDir dir;
    const fs::path vol = dir.path() / "vol";
    fs::create_directories(vol);
    // names.zip is written byte by byte with python3, so this test needs python3 as well as zip.
    const auto made = test::runProgram(
        {"python3", "-c", kNamesZipScript, (vol / "names.zip").string()}, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    // `zip` writes the UTF-8 bytes of the name without saying so.
    touch(dir.path() / "src" / "été.txt");
    zip(dir.path() / "src", {"../vol/été.zip", "été.txt"});

    Walked w(vol);
    ASSERT_EQ(w.result, kWalkDone);
    std::vector<Row> r = rows(w.records());
    // Collects the named row and the rows after it that lie deeper than level 1, that is, a
    // root-level archive and its contents.
    auto archive = [&](const std::string& name) {
        auto it = std::find_if(r.begin(), r.end(), [&](const Row& x) { return x.name == name; });
        std::vector<Row> out;
        if (it == r.end()) return out;
        for (out.push_back(*it++); it != r.end() && it->level > 1; ++it) out.push_back(*it);
        return out;
    };
    const std::string ete = "\xE9t\xE9";  // Windows-1252
    EXPECT_EQ(
        archive(toStoredText("été.zip")),
        (std::vector<Row>{{1, kKindArchive, ete + ".zip"}, {2, kKindDocument, ete + ".txt"}}));
    // Each name is stored on its own, marked when Windows-1252 cannot hold it; "..", "."
    // and the leading "/" are gone; a stale Unicode Path field is ignored.
    EXPECT_EQ(archive("names.zip"),
              (std::vector<Row>{{1, kKindArchive, "names.zip"},
                                {2, kKindFolder, "abs"},
                                {3, kKindDocument, "root.txt"},
                                {2, kKindDocument, "caf\xE9.txt"},
                                {2, kKindDocument, "escape.txt"},
                                {2, kKindDocument, "stale.txt"},
                                {2, kKindDocument, ete + ".txt"},
                                {2, kKindFolder, toStoredText("Ω")},
                                {3, kKindDocument, toStoredText("ω.txt")},
                                {2, kKindDocument, toStoredText("日本.txt")}}));
}

TEST(DirectoryWalk, DamagedArchivesKeepTheirRecordAndNoContents) {
    test::TempDir dir;
    touch(dir.path() / "src" / "a" / "b.txt", 100);
    touch(dir.path() / "src" / "c.txt", 100);
    zip(dir.path() / "src", {"-r", "../good.zip", "a", "c.txt"});
    const std::vector<uint8_t> good = test::readFile(dir.path() / "good.zip");
    const fs::path vol = dir.path() / "vol";
    fs::create_directories(vol);
    // The good archive is cut every 7 bytes, starting with an empty file. Each time the walk still
    // completes, and its first record is the archive.
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        test::writeFile(vol / "cut.zip", {good.begin(), good.begin() + std::ptrdiff_t(cut)});
        Walked w(vol);
        ASSERT_EQ(w.result, kWalkDone);
        EXPECT_EQ(rows(w.records()).front(), (Row{1, kKindArchive, "cut.zip"}));
    }
    // A central directory announcing entries far away from where they are.
    std::vector<uint8_t> lying = good;
    // With no archive comment, the end-of-central-directory record is the last 22 bytes. The
    // directory offset sits 16 bytes into it.
    const size_t eocd = lying.size() - 22;
    storeLE32(&lying[eocd + 16], 0x7FFFFFF0);  // offset of the central directory
    test::writeFile(vol / "cut.zip", lying);
    Walked w(vol);
    // An archive whose central directory points past its end is kept as a single record with no
    // entries.
    EXPECT_EQ(rows(w.records()).size(), 1u);
}

// The link to a folder is recorded as a document and not entered. The dangling link is an archive
// by its name only, and the named pipe is a document despite its .exe name.
TEST(DirectoryWalk, LinksAndSpecialFilesAreNeverFollowedOrOpened) {
    test::TempDir dir;
    const fs::path root = dir.path() / "vol";
    touch(root / "real" / "file.txt", 5);
    fs::create_directory_symlink("real", root / "link");
    fs::create_symlink("nowhere.zip", root / "dangling.zip");
    ASSERT_EQ(::mkfifo((root / "pipe.exe").c_str(), 0600), 0);
    Walked w(root);
    ASSERT_EQ(w.result, kWalkDone);
    EXPECT_EQ(sorted(rows(w.records())), sorted({{1, kKindFolder, "real"},
                                                 {2, kKindDocument, "file.txt"},
                                                 {1, kKindDocument, "link"},
                                                 {1, kKindArchive, "dangling.zip"},
                                                 {1, kKindDocument, "pipe.exe"}}));
    // The size recorded is the length of the link's target text: "real" is 4 bytes.
    EXPECT_EQ(recordNamed(w.records(), "link").sizeField, 4u);  // the link's own size
}

TEST(DirectoryWalk, AMountPointInsideIsRecordedButNotEntered) {
    test::TempDir dir;
    const fs::path root = dir.path() / "vol";
    fs::create_directories(root / "other");
    touch(root / "here.txt");
    // Mounting needs privileges, so the test is skipped when the mount call fails.
    if (::mount("orvanex-test", (root / "other").c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount here: " << std::strerror(errno);
    touch(root / "other" / "elsewhere.txt");
    Walked w(root);
    ::umount((root / "other").c_str());
    EXPECT_EQ(sorted(rows(w.records())),
              sorted({{1, kKindFolder, "other"}, {1, kKindDocument, "here.txt"}}));
}

TEST(DirectoryWalk, LinuxNamesKeepEveryByte) {
    test::TempDir dir;
    const fs::path root = dir.path() / "vol";
    // Names are raw bytes. Valid UTF-8, Japanese and invalid bytes must all come back unchanged
    // through fromStoredText.
    const std::string latin = "\xC3\xA9t\xC3\xA9.txt";  // été.txt
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC.txt";
    const std::string broken = "bad\xFF.txt";
    const std::string longName(300, 'n');
    for (const std::string& n : {latin, japanese, broken}) touch(root / n);
    touch(root / "sub" / longName.substr(0, 250));
    Walked w(root);
    std::vector<std::string> names;
    for (const Row& r : rows(w.records())) names.push_back(fromStoredText(r.name));
    for (const std::string& n : {latin, japanese, broken})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
    // The UTF-8 name is stored in its Windows-1252 form, and the type still comes from the ".txt"
    // ending.
    EXPECT_EQ(recordNamed(w.records(), "\xE9t\xE9.txt").type.display(), "TXT");
}

TEST(DirectoryWalk, TheCancelFlagStopsTheWalk) {
    test::TempDir dir;
    touch(dir.path() / "a.txt");
    WalkProgress progress;
    // The walk reports that it was stopped when cancel is already set. A missing root reports
    // kWalkCannotEnter even with cancel still set.
    progress.cancel = 1;
    DirectoryWalk walk({}, progress);
    EXPECT_EQ(walk.walk(dir.path()), kWalkStopped);
    EXPECT_EQ(walk.walk(dir.path() / "missing"), kWalkCannotEnter);
}

TEST(DirectoryWalk, WhatCannotBeReadIsLeftEmptyAndCounted) {
    test::TempDir dir;
    const fs::path vol = dir.path() / "vol";
    touch(vol / "closed" / "secret.txt");
    touch(vol / "open.txt");
    touch(vol / "sub" / "ok.txt");
    zip(vol, {"locked.zip", "open.txt"});
    ::chmod(dir.path().c_str(), 0755);
    ::chmod((vol / "closed").c_str(), 0);
    ::chmod((vol / "locked.zip").c_str(), 0);
    // Sums up one walk as its result number, the unreadable count, and then the sorted record
    // names.
    auto walked = [](const fs::path& root) {
        Walked w(root, {.scanArchives = true, .scanVersions = true});
        std::vector<std::string> names;
        for (const Row& r : rows(w.records())) names.push_back(r.name);
        std::sort(names.begin(), names.end());
        std::string out =
            std::to_string(w.result) + " " + std::to_string(w.walk->unreadableCount()) + ":";
        for (const std::string& n : names) out += " " + n;
        return out;
    };
    // The walks run without privileges, since permissions would not keep a privileged process out.
    // Permissions are restored right after the run so the temporary folder can be removed.
    const std::string got =
        test::runWithoutPrivileges([&] { return walked(vol) + " / " + walked(vol / "closed"); });
    ::chmod((vol / "closed").c_str(), 0755);
    ::chmod((vol / "locked.zip").c_str(), 0644);
    // The closed folder and the archive are recorded without their contents; a closed
    // root gives nothing at all. Both are counted.
    EXPECT_EQ(got, "0 2: closed locked.zip ok.txt open.txt sub / 4 1:");
}

// The comment of the record named `name` below the folder path (stored, "\"-separated).
std::optional<std::string> commentOf(const DirectoryWalk& walk,
                                     const std::vector<std::string>& path) {
    const ByteBuffer& records = const_cast<DirectoryWalk&>(walk).records().records();
    // Holds the name of the last record seen at each level, with 70 slots to cover the 63-level
    // cap. A record matches when its level equals the path length and levels 1 to n equal the
    // path.
    std::vector<std::string> open(70);
    ItemRecord item;
    for (int32_t key = 0; key < records.size(); key += item.length) {
        parseItemRecord(records.data() + key, size_t(records.size() - key), 1, item);
        open[item.level()] = item.name.str();
        if (item.level() != path.size() || !std::equal(path.begin(), path.end(), open.begin() + 1))
            continue;
        // Comment number 0 means no comment. Any other number indexes the walk's comment list,
        // which is read as a NUL-terminated string.
        if (item.commentNumber == 0) return std::nullopt;
        RecordList& comments = const_cast<DirectoryWalk&>(walk).comments();
        return std::string(
            reinterpret_cast<const char*>(comments.pointer(int32_t(item.commentNumber))));
    }
    ADD_FAILURE() << "no record " << path.back();
    return std::nullopt;
}

TEST(DirectoryWalk, ARescanCarriesAnnotationsOver) {
    test::TempDir dir;
    const fs::path vol = dir.path() / "vol";
    for (const char* f : {"Photo.JPG", "a/same.txt", "b/same.txt", "moved.txt", "marked.txt",
                          "hidden.txt", "src/docs/readme.txt"})
        touch(vol / f, 1);
    zip(vol / "src", {"-r", "../arch.zip", "docs"});
    fs::remove_all(vol / "src");

    // The first scan, written as a volume file, then annotated as the user would.
    Walked first(vol);
    // The first scan is written as volume 1111 and reloaded, so that the annotations can be
    // written into it as a saved file.
    VolumeRecord volume;
    volume.setIdentifier(1111);
    const WrittenVolume written =
        writeNewVolumeFile(dir.path(), 'D', volume, first.walk->records(), first.walk->comments());
    ASSERT_TRUE(written.ok);
    auto old = std::make_unique<VolumeReader>(written.path, vf::kOriginOwn, 4, 1111);
    ASSERT_EQ(old->load(), VolumeReader::kLoaded);
    int32_t markedKey = -1;
    std::string folder;
    forEachItem(*old, [&](VolumeReader& r) {
        ItemInfo info;
        decodeItemInfo(r, info);
        const std::string name = info.name.str();
        const uint8_t level = r.level();
        if (name == "Photo.JPG") r.commentCurrent("la photo");
        // A folder's record comes before its contents, so `folder` names the level-1 folder that
        // holds each same.txt.
        if (level == 1 && info.kind() == kKindFolder) folder = name;
        if (name == "same.txt") r.commentCurrent("dans " + folder);
        if (name == "moved.txt") r.commentCurrent("avant");
        if (name == "readme.txt") r.commentCurrent("dans l'archive");
        if (name == "marked.txt") {
            r.changeFlags(vf::kFlagMarked, 0);
            // The marked item's key in the old file, which is later checked against the rekey
            // entry.
            markedKey = r.cursor();
        }
        if (name == "hidden.txt") r.changeState(vf::kStateMasked, 0);
        return true;
    });
    ASSERT_TRUE(old->save());

    // Photo.JPG only changes case and keeps its comment. moved.txt moves to another folder and
    // loses its comment.
    fs::rename(vol / "Photo.JPG", vol / "photo.jpg");
    fs::rename(vol / "moved.txt", vol / "a" / "moved.txt");
    // Reloaded after the save, so PreviousScan is built from the annotated file.
    ASSERT_EQ(old->load(), VolumeReader::kLoaded);
    std::unique_ptr<PreviousScan> previous = PreviousScan::build(std::move(old));
    // Seven documents: Photo.JPG, the two same.txt files, moved.txt, marked.txt, hidden.txt and
    // readme.txt inside the archive.
    EXPECT_EQ(previous->list(PreviousScan::kDocuments).count(), 7);
    Walked again(vol, {}, previous.get());
    ASSERT_EQ(again.result, kWalkDone);

    EXPECT_EQ(commentOf(*again.walk, {"photo.jpg"}), "la photo");
    EXPECT_EQ(commentOf(*again.walk, {"a", "moved.txt"}), std::nullopt);
    EXPECT_EQ(commentOf(*again.walk, {"arch.zip", "docs", "readme.txt"}), "dans l'archive");
    EXPECT_EQ(commentOf(*again.walk, {"a", "same.txt"}), "dans a");
    EXPECT_EQ(commentOf(*again.walk, {"b", "same.txt"}), "dans b");
    int32_t newKey = 0;
    EXPECT_TRUE(recordNamed(again.records(), "marked.txt", &newKey).flags & vf::kFlagMarked);
    EXPECT_TRUE(isMaskedState(recordNamed(again.records(), "hidden.txt").state));
    EXPECT_FALSE(isMaskedState(recordNamed(again.records(), "photo.jpg").state));
    // One 12-byte entry links the marked item: volume 1111, its old key and its new key, each
    // stored little-endian.
    ASSERT_EQ(previous->markRekeys().count(), 1);
    const uint8_t* rekey = previous->markRekeys().pointer(1);
    EXPECT_EQ(int32_t(loadLE32(rekey)), 1111);
    EXPECT_EQ(int32_t(loadLE32(rekey + 4)), markedKey);
    EXPECT_EQ(int32_t(loadLE32(rekey + 8)), newKey);
}

// Keeps every application the walk reports, in order.
class Collector : public ApplicationCollector {
  public:
    std::vector<FoundApplication> found;
    void add(const FoundApplication& app) override { found.push_back(app); }
};

TEST(DirectoryWalk, ReadsProgramVersionsAndReportsThem) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "vol" / "bin");
    fs::copy_file(fs::path(ORVANEX_TEST_DATA) / "version-fr-x86_64.exe",
                  dir.path() / "vol" / "bin" / "JEU.EXE");
    touch(dir.path() / "vol" / "other.exe", 10);
    Collector apps;
    Walked w(dir.path() / "vol", {}, nullptr, &apps);
    int32_t key = 0;
    EXPECT_EQ(recordNamed(w.records(), "JEU.EXE", &key).version, 0x4091);
    // Both .exe files are reported, but only JEU.EXE has a version, and its name comes back in
    // Windows-1252 bytes.
    ASSERT_EQ(apps.found.size(), 2u);
    const auto jeu = std::find_if(apps.found.begin(), apps.found.end(),
                                  [](const FoundApplication& a) { return a.hasVersion; });
    ASSERT_NE(jeu, apps.found.end());
    EXPECT_EQ(jeu->name, "Jeu de l'\xE9t\xE9");
    EXPECT_EQ(jeu->itemKey, key);
    EXPECT_EQ(jeu->path, dir.path() / "vol" / "bin" / "JEU.EXE");
    // With scanVersions off, the version field stays 0.
    Walked off(dir.path() / "vol", {.scanArchives = true, .scanVersions = false});
    EXPECT_EQ(recordNamed(off.records(), "JEU.EXE").version, 0);
}

}  // namespace
}  // namespace orvanex
