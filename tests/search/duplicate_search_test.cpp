// The duplicate search over catalogs the scanner made from real folders.
#include "search/duplicate_search.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"
#include "scan_support.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// Each test gets its own catalog rooted at dir/Volumes, with volumes scanned from real folders;
// the catalog, stores, lettered, settings and ui handed to each scan come from
// test::ScanSurroundings.
class DuplicateSearchTest : public ::testing::Test, protected test::ScanSurroundings {
  protected:
    void SetUp() override {
        root = dir.path() / "Volumes";
        // The Photos category and its Photos/2001 sub-category exist on disk before the catalog
        // loads the root.
        fs::create_directories(root / "Photos" / "2001");
        ASSERT_TRUE(catalog.load(root));
        // Volume un holds three trio.txt of 3 bytes in three folders, one spelt Trio.txt, so a
        // group can form inside a single volume; seul.txt has no namesake anywhere and never shows
        // up.
        make("un", "",
             {{"Photo.JPG", 10},
              {"LISEZMOI", 5},
              {"a/trio.txt", 3},
              {"b/trio.txt", 3},
              {"c/Trio.txt", 3},
              {"x.doc", 5},
              {"setup.exe", 7},
              {"seul.txt", 1}});
        // The sizes split the groups once size is compared: photo.jpg is 20 bytes against un's 10,
        // and x.doc is 6 bytes here against 5 in un and trois.
        make("deux", "", {{"photo.jpg", 20}, {"LISEZMOI", 5}, {"x.doc", 6}, {"SETUP.EXE", 7}});
        make("trois", "", {{"x.doc", 5}});
        // quatre and six sit directly in Photos, cinq in its sub-category, so a group search can
        // tell the two levels apart.
        make("quatre", "Photos", {{"img.png", 1}});
        make("six", "Photos", {{"img.png", 1}});
        make("cinq", "Photos/2001", {{"img.png", 1}});
    }

    // Writes each file as `size` bytes of 'x' under dir/src/name, scans that folder as a new
    // volume filed under root/category, and records the volume id both ways so that run() can
    // print results by volume name.
    void make(const std::string& name, const std::string& category,
              std::vector<std::pair<std::string, size_t>> files) {
        const fs::path folder = dir.path() / "src" / name;
        for (const auto& [file, size] : files)
            test::writeTextFile(folder / file, std::string(size, 'x'));
        // Each call of the clock lambda returns a later time than the one before, because the
        // fixture's `now` is advanced by one.
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr,
                           [this] { return ++now; }, nullptr, std::chrono::milliseconds(0)});
        const int32_t id = driver.scanFolder(folder, root / category).volumeId;
        // A volume id of 0 fails the setup.
        ASSERT_NE(id, 0);
        ids[name] = uint32_t(id);
        names[uint32_t(id)] = name;
    }

    // "volume:name" of each result, with "*" before the heads, in the order found.
    std::vector<std::string> run(const DuplicateSettings& s, bool* limit = nullptr) {
        DuplicateJob job(catalog, s);
        ItemResultList results;
        job.run(results);
        // The job always names an index folder, and that folder must be gone once run() returns.
        EXPECT_FALSE(job.indexFolder().empty());
        EXPECT_FALSE(fs::exists(job.indexFolder()));
        if (limit) *limit = job.limitReached();
        // duplicateGroups gives one role per result, in result order; the head flag marks where a
        // group starts.
        const auto roles = duplicateGroups(results.items(), s);
        std::vector<std::string> out;
        for (size_t i = 0; i < results.size(); ++i)
            out.push_back((roles[i].head ? "*" : "") + names[results.items()[i].volumeId()] + ":" +
                          fromStoredText(results.items()[i].name()));
        return out;
    }

    test::TempDir dir;
    fs::path root;
    int64_t now = 1'700'000'000;
    std::map<std::string, uint32_t> ids;
    std::map<uint32_t, std::string> names;
};

using Found = std::vector<std::string>;

// Default settings compare neither size nor date, so un's 10-byte Photo.JPG still pairs with
// deux's 20-byte photo.jpg.
TEST_F(DuplicateSearchTest, GroupsAcrossAndWithinVolumes) {
    // The catalog lists quatre, six, cinq, deux, trois, un. Each file comes once: x.doc of
    // deux heads its group with trois, and un's copy joins it as a partner; trio.txt gives
    // one head and two partners within un; LISEZMOI has no extension and never takes part.
    EXPECT_EQ(run({}),
              (Found{"*quatre:img.png", "six:img.png", "cinq:img.png", "*deux:x.doc", "trois:x.doc",
                     "*deux:photo.jpg", "un:Photo.JPG", "*deux:SETUP.EXE", "un:setup.exe",
                     "un:x.doc", "*un:trio.txt", "un:Trio.txt", "un:trio.txt"}));
}

TEST_F(DuplicateSearchTest, SizeDateApplicationsVolumeAndGroup) {
    struct Case {
        const char* what;
        DuplicateSettings s;
        Found expected;
    };
    DuplicateSettings size;
    // With sizes compared, the 10- and 20-byte photos fall apart, and x.doc keeps only the two
    // 5-byte copies, with trois heading them.
    size.compareSize = 1;
    DuplicateSettings date;
    date.compareDate = 1;
    DuplicateSettings apps;
    apps.onlyApplications = 1;
    DuplicateSettings alone;
    alone.volumeId = ids["un"];
    DuplicateSettings photos;
    // Only quatre and six stay in this case: cinq sits in the Photos/2001 sub-category and is left
    // out.
    photos.groupIndex = 3;
    photos.groupPath = PString(toStoredText((root / "Photos").string()));
    DuplicateSettings withoutCategory;
    // Only un, deux and trois were scanned straight into the root, so the three img.png volumes
    // filed under Photos drop out.
    withoutCategory.groupIndex = 1;
    withoutCategory.groupPath = PString(toStoredText(root.string()));
    withoutCategory.compareSize = 1;
    const Case cases[] = {
        {"sizes",
         size,
         {"*un:trio.txt", "un:trio.txt", "un:Trio.txt", "*trois:x.doc", "un:x.doc",
          "*deux:SETUP.EXE", "un:setup.exe", "*quatre:img.png", "six:img.png", "cinq:img.png"}},
        // Every file was written within the same day.
        {"days",
         date,
         {"*deux:photo.jpg", "un:Photo.JPG", "*deux:SETUP.EXE", "un:setup.exe", "*un:trio.txt",
          "un:trio.txt", "un:Trio.txt", "*deux:x.doc", "un:x.doc", "trois:x.doc", "*quatre:img.png",
          "six:img.png", "cinq:img.png"}},
        {"applications", apps, {"*deux:SETUP.EXE", "un:setup.exe"}},
        {"one volume", alone, {"*un:trio.txt", "un:trio.txt", "un:Trio.txt"}},
        {"a group without its sub-categories", photos, {"*quatre:img.png", "six:img.png"}},
        {"the volumes without category",
         withoutCategory,
         {"*un:trio.txt", "un:trio.txt", "un:Trio.txt", "*trois:x.doc", "un:x.doc",
          "*deux:SETUP.EXE", "un:setup.exe"}},
    };
    for (const Case& c : cases) {
        // The whole search runs again for each case, on the same catalog.
        Found got = run(c.s);
        Found want = c.expected;
        // The order is the index order, shown above; here who is listed and who heads.
        EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()),
                  std::multiset<std::string>(want.begin(), want.end()))
            << c.what;
    }
}

// Only files whose key another file shares enter the pair walk; the key must fold names as
// the comparison does, or copies told apart by accents and case would never be compared.
TEST_F(DuplicateSearchTest, TheKeyFilterKeepsEveryFileAPartnerCouldMatch) {
    // seule.txt and autre.txt share the size of 4 bytes with the accented pair but not its name,
    // so they must find no partner.
    make("sept", "Accents", {{"été.txt", 4}, {"日本.txt", 2}, {"seule.txt", 4}});
    make("huit", "Accents", {{"ETE.TXT", 4}, {"日本.txt", 2}, {"autre.txt", 4}});
    // Limiting the search to Accents keeps the SetUp volumes out of the result.
    DuplicateSettings accents;
    accents.groupIndex = 3;
    accents.groupPath = PString(toStoredText((root / "Accents").string()));
    const Found got = run(accents);
    EXPECT_EQ(std::multiset<std::string>(got.begin(), got.end()),
              (std::multiset<std::string>{"*sept:été.txt", "huit:ETE.TXT", "*sept:日本.txt",
                                          "huit:日本.txt"}));
}

TEST(DuplicateCompare, KeysAndProgress) {
    DuplicateSettings s;
    // The results below show how the two numbers are used: with dates only, 3 against 2 gives a
    // positive result; once sizes are compared too, 100 against 200 gives a negative one. The
    // names differ only in case and compare equal.
    const DuplicateKey a{100, 3, "Photo.JPG"}, b{200, 2, "photo.jpg"};
    EXPECT_EQ(CompareDuplicates(a, b, s), 0);
    s.compareDate = 1;
    EXPECT_GT(CompareDuplicates(a, b, s), 0);
    s.compareSize = 1;
    EXPECT_LT(CompareDuplicates(a, b, s), 0);  // the size decides first

    // A total of zero counts as finished.
    EXPECT_EQ(progressPercent(5, 0), 100);
    // 1 of 3 truncates to 33, not 34.
    EXPECT_EQ(progressPercent(1, 3), 33);
    // Past 2 047 999 both go down by 10 240 first: 10 239 of 2 048 000 rounds to 0.
    EXPECT_EQ(progressPercent(10'239, 2'048'000), 0);
    // Counts near 2^32 on both sides still come out as 100.
    EXPECT_EQ(progressPercent(4'000'000'000ull, 4'000'000'000ull), 100);
    // The index file name is "O", the number padded to seven digits, then ".TMP".
    EXPECT_EQ(duplicateIndexFileName(12), "O0000012.TMP");
    EXPECT_EQ(duplicateIndexFileName(1), "O0000001.TMP");
}

// 1 251 names twice in one volume: the 1 250th partner makes 2 500; the next head still
// goes in, and its partner brings the message.
TEST(DuplicateLimit, MessageWithThePartnerAfter2500) {
    test::ScanSurroundings s;
    test::TempDir dir;
    const fs::path root = dir.path() / "Volumes";
    fs::create_directories(root);
    ASSERT_TRUE(s.catalog.load(root));
    // Files n0 to n1250 are written once in v/a and once in v/b, each one byte long, which gives 1
    // 251 pairs of identical names in one volume.
    for (int i = 0; i < 1251; ++i)
        for (const char* sub : {"a", "b"})
            test::writeTextFile(dir.path() / "v" / sub / ("n" + std::to_string(i) + ".txt"), "x");
    int64_t now = 1'700'000'000;
    ScanDriver driver({s.catalog, s.stores, s.lettered, s.settings, s.ui, nullptr,
                       [&] { return ++now; }, nullptr, std::chrono::milliseconds(0)});
    ASSERT_NE(driver.scanFolder(dir.path() / "v", root).volumeId, 0);
    // Kept for the stop check at the end; it is never run before that check.
    DuplicateJob job(s.catalog, {});
    ItemResultList results;
    std::vector<std::string> lines;
    // The callback receives one line per result found, so the line count must track the result
    // count.
    DuplicateJob exporting(s.catalog, {}, [&](std::string_view line) { lines.emplace_back(line); });
    exporting.run(results);
    EXPECT_TRUE(exporting.limitReached());
    // 1 250 pairs make 2 500 results, and the 1 251st head makes 2 501; its partner is not added.
    EXPECT_EQ(results.size(), 2501u);
    EXPECT_EQ(lines.size(), 2501u);
    EXPECT_FALSE(fs::exists(exporting.indexFolder()));

    // Stopped before it starts: nothing found, nothing left behind.
    ItemResultList none;
    // A stop requested before run() makes run() return with no results and no index folder on
    // disk.
    job.requestStop();
    job.run(none);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_FALSE(fs::exists(job.indexFolder()));
}

// ---- ".ovd" ------------------------------------------------------------------------------

TEST(SavedDuplicates, BytesArePinned) {
    DuplicateSettings s;
    s.onlyApplications = 1;
    s.compareDate = 1;
    s.volumeId = 0x01020304;
    s.groupIndex = -1;
    s.groupPath = PString("/v");
    ItemRecord r;
    r.kind = r.kindByte = kKindDocument;
    r.state = 1;
    r.name = PString("a.b");
    r.type = TypeCode::fromText("B");
    const auto item = FoundItem::fromRecord(r, 9, 14, vf::kOriginOwn);
    ASSERT_TRUE(item);
    const std::vector<uint8_t> bytes = encodeSavedDuplicates(s, {*item});
    // The fixed part is 272 bytes; the settings fill its start and the rest stays zero.
    std::vector<uint8_t> expected(272);
    // Four one-byte flags, the volume id little-endian, the group index -1 as 16 bits, then the
    // group path as a length byte followed by its characters.
    const uint8_t head[] = {1, 0, 1, 0, 4, 3, 2, 1, 0xFF, 0xFF, 2, '/', 'v'};
    std::copy(std::begin(head), std::end(head), expected.begin());
    // The last four of these twelve bytes are the item's length, 38, as a little-endian 32-bit
    // value; the item's own bytes follow them.
    const uint8_t index[] = {4, 0, 0, 0, 0, 0, 0, 0, 38, 0, 0, 0};
    expected.insert(expected.end(), std::begin(index), std::end(index));
    expected.insert(expected.end(), item->data(), item->data() + item->length());
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(item->length(), 38);

    const SavedDuplicatesLoad back = decodeSavedDuplicates(bytes);
    ASSERT_EQ(back.status, SavedSearchStatus::Ok) << back.error;
    EXPECT_EQ(back.settings, s);
    ASSERT_EQ(back.results.size(), 1u);
    EXPECT_EQ(back.results[0].name(), "a.b");
    // Every strict prefix, including the empty one, must be reported as Damaged, never as Ok.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_EQ(decodeSavedDuplicates({bytes.data(), n}).status, SavedSearchStatus::Damaged) << n;
    // The settings also come back unchanged after passing through their settings-value form.
    EXPECT_EQ(fromSettings(toSettings(s)), s);
}

}  // namespace
}  // namespace orvanex
