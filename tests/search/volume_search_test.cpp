// The volume search over volumes the scanner made from folders, their records then given
// the drive kinds, sizes and labels of real drives.
#include "search/volume_search.h"

#include <gtest/gtest.h>

#include <set>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"
#include "catalog/volume_file.h"
#include "organisation/marks.h"
#include "scan_support.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// Binary megabyte, 2^20 bytes: Cd650's 650 MB plus 1 048 575 bytes is still taken as 650 MB.
constexpr uint64_t kMB = 1'048'576;

// One volume to make: its source folder name, then what its record is given (label, drive type,
// capacity and free space in bytes) and the category folder it is filed under.
struct Drive {
    const char* name;
    const char* label;
    uint8_t driveType;
    uint64_t capacity, free;
    const char* category = "";  // below the root
};

// Each test gets a catalog rooted at a private Volumes folder holding nine scanned volumes, their
// ids kept by name in ids. The marks store starts empty.
class VolumeSearchTest : public ::testing::Test, protected test::ScanSurroundings {
  protected:
    void SetUp() override {
        // Categories are folders under the root. "Photos anciennes" shares "Photos" as a text
        // prefix but not as a path.
        root = dir.path() / "Volumes";
        fs::create_directories(root / "Photos" / "2001");
        fs::create_directories(root / "Photos anciennes");
        ASSERT_TRUE(catalog.load(root));
        // Disquette and Cle share drive type 2, yet the cases expect the diskette bit to pick only
        // Disquette and the removable bit only Cle. Cd650 and Cd651 lie one byte apart, on either
        // side of 651 MB.
        const Drive made[] = {
            {"DATA", "DATA", 3, 40'000 * kMB, 1'000 * kMB},
            {"Disquette", "", 2, 1'457'664, 0},
            {"Cle", "CLE", 2, 100 * kMB, 50 * kMB},
            {"Cd650", "CD", 5, 650 * kMB + 1'048'575, 0},
            {"Cd651", "CD", 5, 651 * kMB, 0},
            {"Reseau", "PARTAGE", 4, 2'000 * kMB, 500 * kMB},
            {"Vacances", "", 3, 10 * kMB, 0, "Photos"},
            {"Mariage", "", 3, 10 * kMB, 0, "Photos/2001"},
            {"Grand-pere", "", 3, 10 * kMB, 0, "Photos anciennes"},
        };
        // The clock lambda gives a larger value on every call, so no two calls return the same
        // time.
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr,
                           [this] { return ++now; }, nullptr, std::chrono::milliseconds(0)});
        for (const Drive& d : made) {
            // Each volume comes from its own folder holding one small file. It is scanned into its
            // category folder, or into the root itself when category is empty.
            const fs::path folder = dir.path() / "src" / d.name;
            test::writeTextFile(folder / "f.txt", "x");
            const int32_t id = driver.scanFolder(folder, root / d.category).volumeId;
            // Zero means the scan made no volume, and every later lookup by name would then fail.
            ASSERT_NE(id, 0);
            ids[d.name] = uint32_t(id);
            // The header is rewritten in place to give the record the name, label, drive type and
            // sizes of a real drive. The record is parsed at its offset, changed, then copied back
            // over the same bytes.
            ASSERT_TRUE(rewriteVolumeHeader(catalog.volumeFile(id), [&](uint8_t* header) {
                VolumeRecord r = VolumeRecord::fromBytes(header + vf::kVolumeRecordOffset);
                r.setName(toStoredText(d.name));
                r.setLabel(toStoredText(d.label));
                r.setDriveType(d.driveType);
                r.setSpace(d.capacity, d.free);
                std::copy(r.data(), r.data() + vf::kVolumeRecordSize,
                          header + vf::kVolumeRecordOffset);
            }));
        }
        // Reloaded so the descriptors read the rewritten headers.
        ASSERT_TRUE(catalog.load(root));
    }

    // Runs the search to completion and maps the result ids to stored record names. The set
    // ignores result order, and names stay as stored, so DATA appears as DATA even though the list
    // shows "Data".
    std::set<std::string> found(const VolumeSearchCriteria& c) {
        VolumeSearchJob job(catalog, &marks, c);
        VolumeResultList list;
        job.run(list);
        std::set<std::string> names;
        for (uint32_t id : list.ids())
            names.insert(catalog.descriptor(catalog.findVolume(int32_t(id))).record.name().str());
        return names;
    }
    const VolumeRecord& record(const char* name) {
        return catalog.descriptor(catalog.findVolume(int32_t(ids[name]))).record;
    }

    test::TempDir dir;
    fs::path root;
    MarkStore marks;
    int64_t now = 1'700'000'000;
    std::map<std::string, uint32_t> ids;
};

// Criteria holding only a name test; every other field keeps its default, which the cases treat as
// no restriction.
VolumeSearchCriteria named(std::string_view pattern, uint8_t mode = kNameContains,
                           bool ignoreCase = false) {
    VolumeSearchCriteria c;
    c.namePattern = PString(toStoredText(pattern));
    c.nameMode = mode;
    c.ignoreCase = ignoreCase;
    return c;
}

using Names = std::set<std::string>;

TEST_F(VolumeSearchTest, CriteriaOnCatalogRecords) {
    struct Case {
        const char* what;
        VolumeSearchCriteria c;
        Names expected;
    };
    auto kinds = [](uint32_t mask) {
        VolumeSearchCriteria c;
        c.driveKinds = mask;
        return c;
    };
    // A high bound of zero leaves the range open above: sized(651, 0) finds DATA at 40 000 MB and
    // Reseau at 2 000 MB.
    auto sized = [](uint32_t low, uint32_t high) {
        VolumeSearchCriteria c;
        c.sizeMinMB = low;
        c.sizeMaxMB = high;
        return c;
    };
    // Matches by path, not by text: Photos takes Vacances and Mariage (in Photos/2001) but not
    // Grand-pere in "Photos anciennes". "-" takes the six volumes filed in the root itself.
    auto category = [&](std::string path) {
        VolumeSearchCriteria c;
        c.categoryPath = toStoredText(path);
        return c;
    };
    // Bounds are inclusive. Reseau has exactly 500 MB free, and its used space is 2 000 − 500 = 1
    // 500 MB, which alone meets 1 500..1 500.
    VolumeSearchCriteria freeSpace;
    freeSpace.freeMinMB = 500;
    VolumeSearchCriteria used;
    used.usedMinMB = 1'500;
    used.usedMaxMB = 1'500;
    // Disquette's 1 457 664 bytes and Cd650's 651 MB less one byte round down to 1 and 650 MB, so
    // Cd650 falls in 0..650 and Cd651 does not.
    const Case cases[] = {
        // A name that repeats its label is tested as the list shows it.
        {"DATA as Data, case kept", named("DATA", kNameEquals), {}},
        {"DATA as Data, folded", named("DATA", kNameEquals, true), {"DATA"}},
        {"Data as shown", named("Data", kNameEquals), {"DATA"}},
        {"diskette bit", kinds(kDriveKindDiskette), {"Disquette"}},
        {"other removable bit", kinds(kDriveKindRemovable), {"Cle"}},
        {"network and cd",
         kinds(kDriveKindNetwork | kDriveKindCdRom),
         {"Reseau", "Cd650", "Cd651"}},
        {"0..650 MB rounds down",
         sized(0, 650),
         {"Disquette", "Cle", "Cd650", "Vacances", "Mariage", "Grand-pere"}},
        {"651 MB and up", sized(651, 0), {"DATA", "Cd651", "Reseau"}},
        {"free from 500 MB", freeSpace, {"DATA", "Reseau"}},
        {"used exactly 1 500 MB", used, {"Reseau"}},
        {"a category and inside it", category((root / "Photos").string()), {"Vacances", "Mariage"}},
        {"without category",
         category("-"),
         {"DATA", "Disquette", "Cle", "Cd650", "Cd651", "Reseau"}},
    };
    for (const Case& c : cases) EXPECT_EQ(found(c.c), c.expected) << c.what;
}

TEST_F(VolumeSearchTest, CommentAndMarksOnlyInAdvancedMode) {
    // The comment's case differs from the searched text, yet Cle is found with ignoreCase left
    // false.
    ASSERT_TRUE(setVolumeComment(catalog, int32_t(ids["Cle"]), "Sauvegarde des VACANCES"));
    const int32_t mark = marks.create("rangé", 0).id;
    marks.addLink(int32_t(ids["Cd650"]), -1, mark);

    VolumeSearchCriteria c;
    c.commentText = "vacances";
    EXPECT_EQ(found(c), Names{"Cle"});
    c.commentText = "";  // the form always stores one: empty occurs in every comment
    // Nine: volumes without any comment match the empty text as well.
    EXPECT_EQ(found(c).size(), ids.size());
    c = {};
    c.markIds = std::vector<uint32_t>{uint32_t(mark)};
    EXPECT_EQ(found(c), Names{"Cd650"});

    // Leftovers of the advanced tab do nothing in simple mode.
    c = named("Cd", kNameStartsWith);
    // With simpleMode set only the name test counts. Each leftover below would alone leave no
    // volume: no such comment, no 100 000 MB volume, Cd650 and Cd651 are not diskettes, and
    // nothing is linked to mark + 1.
    c.simpleMode = 1;
    c.commentText = "rien de tel";
    c.sizeMinMB = 100'000;
    c.driveKinds = kDriveKindDiskette;
    c.markIds = std::vector<uint32_t>{uint32_t(mark) + 1};
    EXPECT_EQ(found(c), (Names{"Cd650", "Cd651"}));
}

TEST_F(VolumeSearchTest, ListColumnsOrderAndLines) {
    const VolumeRecord& cle = record("Cle");
    // Whole MB with a space between thousands, as 40 000M shows.
    EXPECT_EQ(volumeColumnText(cle, VolumeResultList::kSize), "100M");
    EXPECT_EQ(volumeColumnText(record("DATA"), VolumeResultList::kSize), "40 000M");
    EXPECT_EQ(volumeColumnText(record("DATA"), VolumeResultList::kName), "Data");
    EXPECT_EQ(volumeColumnText(cle, VolumeResultList::kUsed), "50M");
    EXPECT_EQ(volumeColumnText(cle, VolumeResultList::kLabel), "CLE");
    // A line is name, size, free, used, label, tab-separated and ended by CR LF. Disquette shows
    // the order: 1M capacity, 0M free, then 1 457 664 bytes used rounded to 1M; its empty label
    // leaves the last tab bare.
    EXPECT_EQ(volumeTextLine(cle), "Cle\t100M\t50M\t50M\tCLE\r\n");
    EXPECT_EQ(volumeTextLine(record("Disquette")), "Disquette\t1M\t0M\t1M\t\r\n");
    // Disquette and Cle have the same drive type, so the icon rests on more than the type.
    EXPECT_TRUE(showsDisketteIcon(record("Disquette")));
    EXPECT_FALSE(showsDisketteIcon(record("Cle")));

    // Null for an id the catalog does not know, findVolume then giving zero.
    const VolumeLookup lookup = [&](uint32_t id) -> const VolumeRecord* {
        const int32_t p = catalog.findVolume(int32_t(id));
        return p ? &catalog.descriptor(p).record : nullptr;
    };
    VolumeResultList list;
    for (const char* n : {"Cle", "DATA", "Cd651", "Disquette"}) list.append(ids[n]);
    // Ascending by size: Disquette 1, Cle 100, Cd651 651, DATA 40 000 MB, whatever the append
    // order.
    list.sortBy(VolumeResultList::kSize, true, lookup);
    std::vector<uint32_t> rows;
    for (size_t i = 0; i < list.rowCount(); ++i) rows.push_back(list.row(i));
    EXPECT_EQ(rows,
              (std::vector<uint32_t>{ids["Disquette"], ids["Cle"], ids["Cd651"], ids["DATA"]}));
    // Clicking the column already sorted on reverses the order, bringing DATA first.
    list.clickColumn(VolumeResultList::kSize, lookup);
    EXPECT_EQ(list.row(0), ids["DATA"]);
    // The lowercase d keeps DATA and Disquette, whose only d is a capital, so the filter ignores
    // case.
    list.setFilter("d", lookup);
    EXPECT_EQ(list.rowCount(), 3u);  // Cle is left out
    // The export follows the filtered rows.
    EXPECT_EQ(volumeExportText(list, lookup, true).find("Cle"), std::string::npos);
}

// ---- ".ovv" ------------------------------------------------------------------------------

TEST(SavedVolumeSearch, BytesArePinned) {
    VolumeSearchCriteria c;
    c.simpleMode = 0;
    c.nameMode = kNameEquals;
    c.ignoreCase = 1;
    c.driveKinds = kDriveKindDiskette | kDriveKindFixed;
    c.sizeMinMB = 1;
    c.usedMaxMB = 0x01020304;
    c.namePattern = PString("Data");
    c.categoryPath = "-";
    c.commentText = "";
    c.markIds = std::vector<uint32_t>{7};
    const std::vector<uint8_t> bytes = encodeSavedVolumeSearch(c, {0x11223344, 5});
    // 577 bytes in all. After the header and fixed part come the one-byte empty comment, the
    // marks' length word and one id, then the results' length word and two ids.
    ASSERT_EQ(bytes.size(), 2u + 554 + 1 + 4 + 4 + 4 + 8);
    std::vector<uint8_t> expected(2 + 554);
    expected[0] = 0x2B;  // H = 555 (an empty comment is one zero byte)
    expected[1] = 0x02;
    // The first twelve fixed bytes hold the mode flags and the drive-kind and minimum-size words;
    // every field left unset stays zero.
    const uint8_t fields[] = {0, 1, 1, 0, 0x09, 0, 0, 0, 1, 0, 0, 0};
    std::copy(std::begin(fields), std::end(fields), expected.begin() + 2);
    // usedMaxMB 0x01020304 is stored little-endian at fixed offset 28, so its bytes come reversed.
    const uint8_t used[] = {0x04, 0x03, 0x02, 0x01};
    std::copy(std::begin(used), std::end(used), expected.begin() + 2 + 28);
    // The name pattern is a length byte followed by its characters, at fixed offset 32.
    const uint8_t name[] = {4, 'D', 'a', 't', 'a'};
    std::copy(std::begin(name), std::end(name), expected.begin() + 2 + 32);
    expected[2 + 293] = '-';
    // Each list is prefixed by its length in bytes, not its count: 4 for one mark id, 8 for two
    // result ids.
    const uint8_t tail[] = {0,                                // the empty comment
                            4, 0, 0, 0, 7,    0,    0,    0,  // one mark
                            8, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 5, 0, 0, 0};
    expected.insert(expected.end(), std::begin(tail), std::end(tail));
    EXPECT_EQ(bytes, expected);

    // Decoding gives back equal criteria and the results in their saved order.
    const SavedVolumeSearchLoad back = decodeSavedVolumeSearch(bytes);
    ASSERT_EQ(back.status, SavedSearchStatus::Ok) << back.error;
    EXPECT_EQ(back.search.criteria, c);
    EXPECT_EQ(back.search.results, (std::vector<uint32_t>{0x11223344, 5}));
    // Every truncation, and anything after the identifiers, is refused whole.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_EQ(decodeSavedVolumeSearch({bytes.data(), n}).status, SavedSearchStatus::Damaged)
            << n;
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_EQ(decodeSavedVolumeSearch(longer).status, SavedSearchStatus::Damaged);
}

// An absent comment and an empty one are kept apart, and criteria survive a round trip through the
// settings.
TEST(SavedVolumeSearch, WithoutCommentAndThroughTheSettings) {
    VolumeSearchCriteria c;
    c.namePattern = PString("x");
    c.freeMaxMB = 9;
    const std::vector<uint8_t> bytes = encodeSavedVolumeSearch(c, {});
    // No comment byte at all: one less than the 555 of an empty comment.
    EXPECT_EQ(loadLE16(bytes.data()), 554);
    const SavedVolumeSearchLoad back = decodeSavedVolumeSearch(bytes);
    ASSERT_EQ(back.status, SavedSearchStatus::Ok);
    // Read back as absent, not as an empty string.
    EXPECT_FALSE(back.search.criteria.commentText);
    c.commentText = "été";
    c.markIds = std::vector<uint32_t>{1, 2};
    // The settings form keeps a non-ASCII comment and a two-mark list unchanged.
    EXPECT_EQ(fromSettings(toSettings(c)), c);
}

}  // namespace
}  // namespace orvanex
