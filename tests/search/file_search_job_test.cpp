// The file search over catalogs the scanner made from real folders (ZIP files by `zip`).
#include "search/file_search_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "catalog/text_codec.h"
#include "fake_drives.h"
#include "organisation/marks.h"
#include "scan_support.h"
#include "scanner/scan_driver.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// Creates the file with its parent folders and fills it with size 'x' bytes; a negative mtime
// keeps the time of writing. Otherwise the file clock's now is moved back by the gap between the
// current Unix time and mtime, so the file lands on Unix time mtime whatever that clock's epoch
// is; with mtime 0 the gap is the whole current Unix time, which puts the file on the Unix epoch.
void touch(const fs::path& p, size_t size, int64_t mtime = -1) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << std::string(size, 'x');
    if (mtime >= 0) {
        const auto t =
            fs::file_time_type::clock::now() - std::chrono::seconds(std::time(nullptr) - mtime);
        fs::last_write_time(p, t);
    }
}

// Fixed current time: it is passed to parseTypedDate so that two-digit years resolve the same way
// on every run, and it is the starting value of the fixture's counting clock.
const int64_t kNow = 1700000000;

// Built afresh for each test: a "stick" folder whose names each serve a case below, a ZIP of its
// "apres" folder, and three one-photo folders scanned under nested category folders of the catalog
// root, so the category, volume and masking cases all run over real scans.
class FileSearchJobTest : public ::testing::Test, protected test::ScanSurroundings {
  protected:
    void SetUp() override {
        // The names come in pairs for the cases: "xbya" and "ab" for the word modes, the two
        // Readme spellings for case, "ETE" and "ÉTÉ" for accents, and "日本.txt" for a name in
        // another script.
        const fs::path stick = dir.path() / "stick";
        for (const char* name :
             {"xbya", "ab", "Readme.txt", "README.TXT", "ETE", "ÉTÉ", "日本.txt"})
            touch(stick / name, 10);
        // The 1..1 KB case expects k2047 in and k1023 out, which is what whole kilobytes rounded
        // down give: 2047/1024 is 1 and 1023/1024 is 0.
        touch(stick / "k1023", 1023);
        touch(stick / "k2047", 2047);
        // juin gets the same parsed date that the "15/06/99" case turns into its day bounds, so it
        // falls on exactly that day.
        touch(stick / "juin", 5, parseTypedDate("15/06/99", kNow));
        touch(stick / "vieux", 5, 0);  // 1970-01-01: stored as no date
        touch(stick / "dossier" / "dedans.txt", 3);
        touch(stick / "dossier" / "sous" / "profond.txt", 3);
        touch(stick / "apres" / "dehors.txt", 3);
        // Packs "apres" into paquet.zip, and the folder stays in place, so dehors.txt is cataloged
        // both loose and inside the archive; the fixture fails on a non-zero status and prints
        // zip's error output.
        const auto zip =
            test::runProgram({"zip", "-q", "-r", "paquet.zip", "apres"}, dir.path(), stick);
        ASSERT_EQ(zip.status, 0) << zip.err;
        // These three folders are scanned into category folders below, not into the root.
        touch(dir.path() / "photos" / "photo.jpg", 1);
        touch(dir.path() / "anciennes" / "ancienne.jpg", 1);
        touch(dir.path() / "p2001" / "p2001.jpg", 1);

        // "Photos/2001" lies under "Photos", which the sub-category case needs, and "Photos
        // anciennes" starts with the same text without lying below "Photos".
        root = dir.path() / "Volumes";
        fs::create_directories(root / "Photos" / "2001");
        fs::create_directories(root / "Photos anciennes");
        // The catalog must be loaded from the root before any driver scans into it.
        catalog.load(root);
        // Archives are read during the scans, so the contents of paquet.zip become items.
        settings.scanArchives = 1;
        // The clock returns kNow+1, kNow+2 and so on, one step per call, so no two clock readings
        // during the scans are equal.
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr,
                           [this] { return ++now; }, nullptr, std::chrono::milliseconds(0)});
        // The stick is scanned straight into the root, so it is the one volume without a category,
        // which the "-" cases rely on.
        stickId = uint32_t(driver.scanFolder(stick, root).volumeId);
        photosId = uint32_t(driver.scanFolder(dir.path() / "photos", root / "Photos").volumeId);
        anciennesId = uint32_t(
            driver.scanFolder(dir.path() / "anciennes", root / "Photos anciennes").volumeId);
        p2001Id =
            uint32_t(driver.scanFolder(dir.path() / "p2001", root / "Photos" / "2001").volumeId);
        // A volume id of zero means the scan failed, and every later test needs all four volumes.
        ASSERT_TRUE(stickId && photosId && anciennesId && p2001Id);
    }

    // Runs one search over the fixture catalog with the fixture's marks. searchMasked true
    // includes masked items, and limit, when given, receives whether the result cap was hit.
    ItemResultList run(const FileSearchCriteria& c, bool searchMasked = true,
                       bool* limit = nullptr) {
        FileSearchJob job(catalog, &marks, c, searchMasked);
        ItemResultList results;
        job.run(results);
        if (limit) *limit = job.limitReached();
        return results;
    }
    // Names are decoded from stored text into a set, so an item found twice, such as dehors.txt
    // loose and inside the ZIP, counts once, and the order of the results plays no part.
    std::set<std::string> found(const FileSearchCriteria& c, bool searchMasked = true) {
        std::set<std::string> names;
        const ItemResultList results = run(c, searchMasked);
        for (const FoundItem& item : results.items()) names.insert(fromStoredText(item.name()));
        return names;
    }
    // Returns the key of the record with that name at the smallest level, or -1 when no record has
    // the name. Level starts at 64, so any decoded level below 64 wins the first time. A later
    // record of the same name replaces the kept one only when its level is strictly smaller, so
    // among equal levels the first record met stays. The key is the reader's cursor at that point,
    // which is the form startItemKey, marks and write-back use below.
    int32_t keyOf(uint32_t volumeId, std::string_view name) {
        auto reader = catalog.openVolume(int32_t(volumeId));
        // The shallowest of that name: a ZIP file repeats the names of what it holds.
        int32_t key = -1, level = 64;
        forEachItem(*reader, [&](VolumeReader& r) {
            ItemInfo info;
            if (decodeItemInfo(r, info) && (info.state & vf::kStateLevelMask) < level &&
                fromStoredText(info.name.view()) == name) {
                key = r.cursor();
                level = info.state & vf::kStateLevelMask;
            }
            // Returning true keeps the walk going over every record.
            return true;
        });
        return key;
    }

    test::TempDir dir;
    fs::path root;
    // Searched by run(); the marks test adds its links here.
    MarkStore marks;
    // The counter that the scan clocks advance.
    int64_t now = kNow;
    // Ids of the four scanned volumes, zero until SetUp succeeds.
    uint32_t stickId = 0, photosId = 0, anciennesId = 0, p2001Id = 0;
};

// Builds criteria from a name pattern alone, converted to stored text; every other field keeps the
// struct's default.
FileSearchCriteria criteria(std::string_view pattern, uint8_t mode = kNameContains) {
    FileSearchCriteria c;
    c.namePattern = PString(toStoredText(pattern));
    c.nameMode = mode;
    return c;
}

using Names = std::set<std::string>;

// Each case lists names that must be found and names that must not be. Names listed in neither are
// not checked, so a case pins only the names it lists.
TEST_F(FileSearchJobTest, CriteriaOverScannedFolders) {
    struct Case {
        const char* what;
        FileSearchCriteria c;
        Names in, out;
    };
    // Takes the criteria by value, applies the change to that copy and returns it, so one base
    // criteria can serve several cases.
    auto with = [](FileSearchCriteria c, auto&& change) {
        change(c);
        return c;
    };
    // The parsed date is in seconds; dividing by 86400 gives the day count that the modified
    // bounds take, and the cast fits it into their 16 bits.
    const uint16_t june15 = uint16_t(parseTypedDate("15/06/99", kNow) / 86400);
    const Case cases[] = {
        {"ET", criteria("a b", kNameAllWords), {"xbya"}, {"ab"}},
        {"OU with a trailing space",
         criteria("a ", kNameAnyWord),
         {"xbya", "ab", "ETE", "k1023", "dossier"},
         {}},
        {"equals", criteria("Readme.txt", kNameEquals), {"Readme.txt"}, {"README.TXT"}},
        {"equals ignoring case",
         with(criteria("Readme.txt", kNameEquals), [](auto& c) { c.ignoreCase = 1; }),
         {"Readme.txt", "README.TXT"},
         {}},
        {"accents",
         with(criteria("été", kNameEquals), [](auto& c) { c.ignoreCase = 1; }),
         {"ETE"},
         {"ÉTÉ"}},
        {"marked name", criteria("本"), {"日本.txt"}, {}},
        {"1..1 KB",
         with(criteria("k"), [](auto& c) { c.sizeMinKB = c.sizeMaxKB = 1; }),
         {"k2047"},
         {"k1023"}},
        {"15/06/99",
         with(criteria(""), [&](auto& c) { c.modifiedFrom = c.modifiedTo = june15; }),
         {"juin"},
         {"vieux", "ab"}},
        {"undated fails a lower bound",
         with(criteria("vieux"), [](auto& c) { c.modifiedFrom = 1; }),
         {},
         {"vieux"}},
        {"undated passes an upper bound",
         with(criteria("vieux"), [&](auto& c) { c.modifiedTo = june15; }),
         {"vieux"},
         {}},
        {"simple mode, type left over",
         with(criteria("o"),
              [](auto& c) {
                  // In simple mode, with a type that no item has, the case still expects the files
                  // whose names hold "o", while the folders "dossier" and "sous" are expected to
                  // be left out.
                  c.simpleMode = 1;
                  c.typeCode = {'Z', 'Z', 'Z', 'Z'};
              }),
         {"dehors.txt", "profond.txt", "photo.jpg"},
         {"dossier", "sous"}},
        {"simple mode, files only left over",
         with(criteria(""),
              [](auto& c) {
                  // In simple mode with filesOnly set, the case still expects the folder "dossier"
                  // but not paquet.zip.
                  c.simpleMode = 1;
                  c.filesOnly = 1;
              }),
         {"dossier", "ab"},
         {"paquet.zip"}},
        {"advanced files only",
         with(criteria(""), [](auto& c) { c.filesOnly = 1; }),
         {"ab"},
         {"dossier", "paquet.zip"}},
        {"advanced type",
         with(criteria(""),
              [](auto& c) {
                  // Three letters and a zero byte: Readme.txt and 日本.txt have this type, while a
                  // name without an extension and a folder do not.
                  c.typeCode = {'T', 'X', 'T', 0};
              }),
         {"Readme.txt", "日本.txt"},
         {"xbya", "dossier"}},
        {"archives by name, never by size",
         with(criteria("paquet"), [](auto& c) { c.sizeMinKB = 999999; }),
         {"paquet.zip"},
         {}},
        {"a category and its sub-categories",
         with(criteria(".jpg"),
              [&](auto& c) { c.categoryPath = toStoredText((root / "Photos").string()); }),
         {"photo.jpg", "p2001.jpg"},
         {"ancienne.jpg"}},
        {"without category",
         with(criteria(".jpg"), [](auto& c) { c.categoryPath = "-"; }),
         {},
         {"photo.jpg", "ancienne.jpg"}},
        {"the root path after a search means without category",
         with(criteria(""), [&](auto& c) { c.categoryPath = toStoredText(root.string()); }),
         {"ab"},
         {"photo.jpg"}},
        {"the first entry's text after a search means all",
         with(criteria(".jpg"), [](auto& c) { c.categoryPath = toStoredText(kAllCategoriesText); }),
         {"photo.jpg", "ancienne.jpg"},
         {}},
        {"one volume",
         with(criteria(".jpg"), [&](auto& c) { c.volumeId = anciennesId; }),
         {"ancienne.jpg"},
         {"photo.jpg"}},
        {"a volume gone", with(criteria(""), [](auto& c) { c.volumeId = 0x7FFFFFF0; }), {}, {"ab"}},
        {"a start key without its volume is ignored",
         with(criteria("dehors"), [](auto& c) { c.startItemKey = 999; }),
         {"dehors.txt"},
         {}},
        {"a start key off a record start finds nothing",
         with(criteria(""),
              [&](auto& c) {
                  // Key 1 is not where a record starts in the stick volume, so this search yields
                  // nothing at all.
                  c.volumeId = stickId;
                  c.startItemKey = 1;
              }),
         {},
         {"ab"}},
    };
    // The case's text and the name go into every failure message so that a failing row can be told
    // apart from the others.
    for (const Case& t : cases) {
        const Names names = found(t.c);
        for (const std::string& name : t.in)
            EXPECT_TRUE(names.count(name)) << t.what << ": " << name;
        for (const std::string& name : t.out)
            EXPECT_FALSE(names.count(name)) << t.what << ": " << name;
    }
    // "-" takes the volumes lying in the root alone.
    FileSearchCriteria c = criteria("");
    c.categoryPath = "-";
    const ItemResultList rootOnly = run(c);
    // More than ten items show that the stick's records came back, and each of them must belong to
    // the stick.
    EXPECT_GT(rootOnly.size(), 10u);
    for (const FoundItem& item : rootOnly.items()) EXPECT_EQ(item.volumeId(), stickId);
    // "a " (OU): every name of two bytes or more, and those alone.
    const ItemResultList two = run(criteria("a ", kNameAnyWord));
    for (const FoundItem& item : two.items()) EXPECT_GE(item.name().size(), 2u);
}

// Starting at dossier's key limits the walk to what lies below it: the folder itself is left out,
// and the walk stops before the next sibling, so nothing beyond the subtree shows up even with an
// empty pattern.
TEST_F(FileSearchJobTest, SubTreeOmitsItsFolderAndStopsAtItsEnd) {
    FileSearchCriteria c = criteria("");
    c.volumeId = stickId;
    // keyOf returns -1 when the name is missing, and this assert catches that before the search
    // runs.
    c.startItemKey = keyOf(stickId, "dossier");
    ASSERT_GE(c.startItemKey, 0);
    EXPECT_EQ(found(c), (Names{"dedans.txt", "sous", "profond.txt"}));
}

TEST_F(FileSearchJobTest, MaskedItemsAndAllBelowThemAreFoundOnlyWhenShown) {
    // Sets the masked bit in dossier's state byte through write-back; the callback leaves the
    // other byte as it was.
    const int32_t key = keyOf(stickId, "dossier");
    ASSERT_EQ(writeBackBits(catalog, int32_t(stickId), {key},
                            [](int32_t, uint8_t& state, uint8_t&) { state |= vf::kStateMasked; }),
              WriteBackStatus::Ok);
    const FileSearchCriteria c = criteria("d");
    // With searchMasked false, the masked folder and everything below it are skipped, down to
    // profond.txt two levels under it.
    const Names hidden = found(c, false);
    EXPECT_FALSE(hidden.count("dossier"));
    EXPECT_FALSE(hidden.count("dedans.txt"));
    EXPECT_FALSE(hidden.count("profond.txt"));
    EXPECT_TRUE(hidden.count("dehors.txt"));  // the next sibling comes back
    EXPECT_TRUE(found(c, true).count("profond.txt"));
}

TEST_F(FileSearchJobTest, MarksAreAllNeededInAdvancedModeOnly) {
    // Two marks: xbya is linked to both of them, and ab only to the first.
    const int32_t one = marks.create("un", 0).id, two = marks.create("deux", 0).id;
    marks.addLink(int32_t(stickId), keyOf(stickId, "xbya"), one);
    marks.addLink(int32_t(stickId), keyOf(stickId, "xbya"), two);
    marks.addLink(int32_t(stickId), keyOf(stickId, "ab"), one);
    FileSearchCriteria c = criteria("");
    c.markIds = std::vector<uint32_t>{uint32_t(one), uint32_t(two)};
    // In advanced mode an item must carry every listed mark, so asking for both marks leaves only
    // xbya.
    EXPECT_EQ(found(c), (Names{"xbya"}));
    c.markIds = std::vector<uint32_t>{uint32_t(one)};
    EXPECT_EQ(found(c), (Names{"xbya", "ab"}));
    // Simple mode drops the mark list, so the empty pattern finds far more than the two marked
    // names.
    c.simpleMode = 1;
    EXPECT_GT(found(c).size(), 2u);
}

TEST_F(FileSearchJobTest, CommentsAreTestedInBothModes) {
    auto reader = catalog.openVolume(int32_t(stickId));
    ItemInfo info;
    // Seeks the reader to ETE's record and decodes it, because writeBackItem takes the decoded
    // item.
    ASSERT_TRUE(reader->seek(keyOf(stickId, "ETE")) && decodeItemInfo(*reader, info));
    ASSERT_TRUE(writeBackItem(catalog, info, std::string("Photos de vacances")));
    FileSearchCriteria c = criteria("");
    // The stored comment is in lower case and the pattern in upper case, and ETE is still
    // expected, first in advanced mode and then in simple mode.
    c.commentText = "VACANCES";
    EXPECT_EQ(found(c), (Names{"ETE"}));
    c.simpleMode = 1;
    EXPECT_EQ(found(c), (Names{"ETE"}));
}

// The quick name test every record meets first must find what the criteria's own test
// finds: names of every length around the sixteen-byte steps it reads, with the pattern
// at the start, across a step and at the end, folded letters and accents included.
TEST_F(FileSearchJobTest, TheQuickNameTestFindsWhatNameMatchesFinds) {
    const fs::path names = dir.path() / "names";
    std::vector<std::string> made;
    // Lengths 1 to 40 cover names shorter than one sixteen-byte step, names of exactly one step,
    // and names of up to two and a half steps.
    for (size_t length = 1; length <= 40; ++length)
        for (const std::string& word : {std::string("Orchid"), std::string("été")})
            for (size_t at : {size_t(0), size_t(7), size_t(15), size_t(16), length}) {
                std::string name(length, 'x');
                if (at + word.size() <= length) name.replace(at, word.size(), word);
                // Different placements often give the same name, such as every placement that does
                // not fit, and a folder cannot hold two files of one name, so repeats are dropped.
                if (std::find(made.begin(), made.end(), name) != made.end()) continue;
                made.push_back(name);
                touch(names / name, 1);
            }
    ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr, [this] { return ++now; },
                       nullptr, std::chrono::milliseconds(0)});
    // The names go into a volume of their own in the root, and each search is limited to it
    // through volumeId.
    const uint32_t namesId = uint32_t(driver.scanFolder(names, root).volumeId);
    ASSERT_NE(namesId, 0u);
    // The patterns mix cases and accents, include patterns that run from the word into the x's
    // ("tÉx", "ORCHIDX"), and include a run of x's longer than one sixteen-byte step.
    for (const char* pattern :
         {"orchid", "Orchid", "ORCHIDX", "ÉTÉ", "été", "tÉx", "x", "xxxxxxxxxxxxxxxxx"})
        for (uint8_t mode : {kNameContains, kNameEquals, kNameStartsWith, kNameEndsWith})
            for (uint8_t ignoreCase : {0, 1}) {
                FileSearchCriteria c = criteria(pattern, mode);
                c.ignoreCase = ignoreCase;
                c.volumeId = namesId;
                Names want;
                // The expected set comes from NameMatches over the same stored text, mode and case
                // flag, so the job's result must equal it exactly.
                for (const std::string& name : made)
                    if (NameMatches(toStoredText(name), c.namePattern.view(), mode, ignoreCase))
                        want.insert(name);
                // Only the made names: the folder volume's own record is another matter.
                Names got;
                for (const std::string& name : found(c))
                    if (std::find(made.begin(), made.end(), name) != made.end()) got.insert(name);
                // Both differences must be empty; the message lists the extra and the missing
                // names along with the pattern, mode and case flag.
                Names extra, missing;
                std::set_difference(got.begin(), got.end(), want.begin(), want.end(),
                                    std::inserter(extra, extra.end()));
                std::set_difference(want.begin(), want.end(), got.begin(), got.end(),
                                    std::inserter(missing, missing.end()));
                EXPECT_TRUE(extra.empty() && missing.empty())
                    << "extra " << ::testing::PrintToString(extra) << " missing "
                    << ::testing::PrintToString(missing) << " for " << pattern << " mode "
                    << int(mode) << " ignore case " << int(ignoreCase);
            }
}

// Adds a volume of 2501 empty files named n0 to n2500, one more than the 2500 that the result list
// keeps.
class ManyFilesTest : public FileSearchJobTest {
  protected:
    void SetUp() override {
        FileSearchJobTest::SetUp();
        const fs::path many = dir.path() / "many";
        fs::create_directories(many);
        // Opening the ofstream creates the file empty.
        for (int i = 0; i < 2501; ++i) std::ofstream(many / ("n" + std::to_string(i)));
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr,
                           [this] { return ++now; }, nullptr, std::chrono::milliseconds(0)});
        manyId = uint32_t(driver.scanFolder(many, root).volumeId);
        ASSERT_NE(manyId, 0u);
    }
    uint32_t manyId = 0;
};

TEST_F(ManyFilesTest, LimitKeeps2500) {
    FileSearchCriteria c = criteria("n");
    c.volumeId = manyId;
    bool limit = false;
    // "n" matches every one of the 2501 files, so the list stops at 2500 and the limit is
    // reported.
    EXPECT_EQ(run(c, true, &limit).size(), 2500u);
    EXPECT_TRUE(limit);
    c.nameMode = kNameStartsWith;
    c.namePattern = PString("n1");  // 1 111 names
    // The prefix "n1" gives n1, n10..n19, n100..n199 and n1000..n1999, well under the cap, so the
    // limit flag is cleared on this second run.
    EXPECT_LT(run(c, true, &limit).size(), 2500u);
    EXPECT_FALSE(limit);
    // The message is pinned word for word.
    EXPECT_EQ(kTooManyFoundMessage,
              "Le nombre de fichiers trouvés dépasse le maximum autorisé. Affinez vos critères "
              "de recherche.");
}

// Keeps every volume name and every (found, percent) pair in the order the calls come. onProgress,
// when set, runs after each progress call, so a test can act at that exact moment.
struct Recorder : FileSearchProgress {
    std::vector<std::string> volumes;
    std::vector<std::pair<size_t, int>> steps;
    std::function<void()> onProgress;
    void volumeStarted(std::string_view name) override { volumes.emplace_back(name); }
    void progress(size_t found, int percent) override {
        steps.emplace_back(found, percent);
        if (onProgress) onProgress();
    }
};

TEST_F(ManyFilesTest, ProgressEvery64CountedRecordsAndStop) {
    FileSearchCriteria c = criteria("n2");
    c.nameMode = kNameStartsWith;
    c.volumeId = manyId;
    Recorder r;
    {
        // No marks store is given, and these criteria use no marks.
        FileSearchJob job(catalog, nullptr, c, true);
        ItemResultList results;
        job.run(results, &r);
        EXPECT_EQ(results.size(), 1 + 10 + 100 + 501u);  // n2, n2x, n2xx, n2000..n2500
    }
    EXPECT_EQ(r.volumes, (std::vector<std::string>{"many"}));
    // The folders above the files are met while nothing is counted yet: each refreshes.
    const size_t leading =
        size_t(std::count(r.steps.begin(), r.steps.end(), std::pair<size_t, int>{0, 0}));
    ASSERT_GE(leading, 1u);
    // Only the 2501 files count toward progress, with one report per 64 of them: 2501 / 64 is 39
    // in integer division, and the last 5 records end with no report.
    ASSERT_EQ(r.steps.size() - leading, 2501u / 64);
    for (size_t i = leading; i < r.steps.size(); ++i)
        EXPECT_EQ(r.steps[i].second, int((i - leading + 1) * 64 * 100 / 2501)) << i;

    FileSearchJob job(catalog, nullptr, criteria("n"), true);
    Recorder stopper;
    // Asks for a stop from inside the first progress report, over every volume of the catalog.
    stopper.onProgress = [&] { job.requestStop(); };
    ItemResultList results;
    job.run(results, &stopper);
    EXPECT_EQ(stopper.steps.size(), 1u);  // nothing is reported once stop is set
    EXPECT_LT(results.size(), 2500u);
    // A stop is not the result cap, so the limit flag stays unset.
    EXPECT_FALSE(job.limitReached());
}

// Three volumes of 1000 files each (half of them in a folder), searched in turn and at once.
class SeveralVolumesTest : public FileSearchJobTest {
  protected:
    void SetUp() override {
        FileSearchJobTest::SetUp();
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr,
                           [this] { return ++now; }, nullptr, std::chrono::milliseconds(0)});
        // Each of the three volumes gets the same 1000 names, with even numbers at the top and odd
        // ones in "sous", all under the category "Lot".
        for (const char* name : {"un", "deux", "trois"}) {
            const fs::path folder = dir.path() / name;
            fs::create_directories(folder / "sous");
            for (int i = 0; i < 1000; ++i)
                std::ofstream(folder / (i % 2 ? "sous" : "") / ("n" + std::to_string(i)));
            ids.push_back(uint32_t(driver.scanFolder(folder, root / "Lot").volumeId));
            ASSERT_NE(ids.back(), 0u);
        }
        // In the catalog's order, the order of the search.
        std::sort(ids.begin(), ids.end(), [this](uint32_t a, uint32_t b) {
            return catalog.findVolume(int32_t(a)) < catalog.findVolume(int32_t(b));
        });
    }

    // What one run leaves: the result list, whether the cap was hit, and the ids of the volumes
    // the job could not read.
    struct Outcome {
        ItemResultList results;
        bool limit = false;
        std::vector<uint32_t> unread;
    };
    // Runs one search without marks using the given number of threads, and collects the list, the
    // limit flag and the unread volumes.
    Outcome search(const FileSearchCriteria& c, unsigned threads,
                   FileSearchProgress* progress = nullptr) {
        FileSearchJob job(catalog, nullptr, c, true);
        job.setThreads(threads);
        Outcome o;
        job.run(o.results, progress);
        o.limit = job.limitReached();
        o.unread = job.unreadVolumes();
        return o;
    }
    // Counts the found items per volume, indexed by each volume's place in ids, so the counts
    // follow the search order.
    std::vector<size_t> perVolume(const ItemResultList& results) {
        std::vector<size_t> counts(ids.size());
        for (const FoundItem& item : results.items())
            counts[size_t(std::find(ids.begin(), ids.end(), item.volumeId()) - ids.begin())]++;
        return counts;
    }

    std::vector<uint32_t> ids;
};

// The lists are equal only when they hold the same items in the same order, byte for byte, so a
// run with several threads must reproduce the single-thread order.
bool sameItems(const ItemResultList& a, const ItemResultList& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a.items()[i].length() != b.items()[i].length() ||
            std::memcmp(a.items()[i].data(), b.items()[i].data(), a.items()[i].length()) != 0)
            return false;
    return true;
}

TEST_F(SeveralVolumesTest, AtOnceGivesTheOnePassListAndCut) {
    // With "n" as prefix under "Lot", every file name matches but "sous" and the volume names do
    // not: 1000 per volume, 3000 in all.
    FileSearchCriteria lot = criteria("n", kNameStartsWith);
    lot.categoryPath = toStoredText((root / "Lot").string());
    // Names ending in 9 (n9, n19 up to n999) are 100 of each volume's 1000.
    FileSearchCriteria nines = criteria("9", kNameEndsWith);
    nines.categoryPath = lot.categoryPath;
    struct Case {
        const char* what;
        FileSearchCriteria c;
        std::vector<size_t> perVolume;
        bool limit;
    };
    const Case cases[] = {
        // 3000 matches: the cut falls inside the third volume.
        {"cut in a later volume", lot, {1000, 1000, 500}, true},
        {"a few in each volume", nines, {100, 100, 100}, false},
    };
    // Each case runs first with one thread, checked against the expected counts, then with 2, 3
    // and 8 threads, which must give the same bytes and the same limit; 8 threads are more than
    // the three volumes.
    for (const Case& t : cases) {
        const Outcome inTurn = search(t.c, 1);
        EXPECT_EQ(perVolume(inTurn.results), t.perVolume) << t.what;
        EXPECT_EQ(inTurn.limit, t.limit) << t.what;
        for (unsigned threads : {2u, 3u, 8u}) {
            const Outcome atOnce = search(t.c, threads);
            EXPECT_TRUE(sameItems(atOnce.results, inTurn.results)) << t.what << ", " << threads;
            EXPECT_EQ(atOnce.limit, inTurn.limit) << t.what << ", " << threads;
        }
    }
    // The whole catalog: the cut falls in whichever volume comes first, the same for both.
    const Outcome all = search(criteria(""), 4);
    EXPECT_TRUE(sameItems(all.results, search(criteria(""), 1).results));
    EXPECT_TRUE(all.limit);
}

TEST_F(SeveralVolumesTest, ADamagedVolumeAmongGoodOnesIsReportedNotShownShorter) {
    // Damage in the middle of the second volume's records, after names the search finds:
    // those must not be shown, as if the volume ended there.
    const fs::path file = catalog.descriptor(catalog.findVolume(int32_t(ids[1]))).file();
    // n500 is an even number, so its record sits at that volume's top level.
    const int32_t key = keyOf(ids[1], "n500");
    ASSERT_GT(key, 0);
    // Keeps the intact file so that each damage starts again from it.
    std::vector<char> pristine(fs::file_size(file));
    std::ifstream(file, std::ios::binary).read(pristine.data(), std::streamsize(pristine.size()));
    struct Damage {
        const char* what;
        int offset;  // in the record
        std::vector<char> bytes;
    };
    // Each damage writes its bytes into n500's record at the given offset: over the record length,
    // or over the state byte that holds the level.
    const Damage damages[] = {
        {"odd record length", 0, {0x00, 0x03}},
        {"zero length, records follow", 0, {0x00, 0x00}},
        {"a level with nothing above it", vf::kItemState, {0x05}},
    };
    FileSearchCriteria c = criteria("n5");
    c.categoryPath = toStoredText((root / "Lot").string());
    for (const Damage& d : damages) {
        {
            std::ofstream f(file, std::ios::binary | std::ios::trunc);
            f.write(pristine.data(), std::streamsize(pristine.size()));
            // The damage lands at the header size plus the key plus the offset in the record, so
            // keys are counted from the end of the header.
            f.seekp(std::streamoff(vf::kHeaderSize) + key + d.offset);
            f.write(d.bytes.data(), std::streamsize(d.bytes.size()));
            ASSERT_TRUE(f.good()) << d.what;
        }
        const Outcome inTurn = search(c, 1);
        // "n5" finds n5, n50..n59 and n500..n599, which is 111 per volume. The damaged volume
        // gives none at all, not even the names before the damage, and it is listed as unread.
        EXPECT_EQ(perVolume(inTurn.results), (std::vector<size_t>{111, 0, 111})) << d.what;
        EXPECT_EQ(inTurn.unread, (std::vector<uint32_t>{ids[1]})) << d.what;
        const Outcome atOnce = search(c, 3);
        EXPECT_TRUE(sameItems(atOnce.results, inTurn.results)) << d.what;
        EXPECT_EQ(atOnce.unread, inTurn.unread) << d.what;
    }
}

// Records what it is told, and whether two calls ever overlapped.
struct SerialRecorder : FileSearchProgress {
    // Number of calls now inside; a count above zero on entry means that two calls overlapped.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::string> volumes;
    std::vector<int> percents;
    // fetch_add returns the count from before this call, so any value other than zero means
    // another call had not yet left.
    void enter() {
        if (inside.fetch_add(1) != 0) overlapped = true;
        // Widens the window in which another thread could come in.
        for (int i = 0; i < 50; ++i) std::this_thread::yield();
    }
    void volumeStarted(std::string_view name) override {
        enter();
        volumes.emplace_back(name);
        --inside;
    }
    void progress(size_t, int percent) override {
        enter();
        percents.push_back(percent);
        --inside;
    }
};

TEST_F(SeveralVolumesTest, ProgressAtOnceComesOneCallAtATime) {
    FileSearchCriteria c = criteria("n9");
    c.categoryPath = toStoredText((root / "Lot").string());
    SerialRecorder r;
    // Three threads search "n9" under "Lot", all reporting to one recorder.
    search(c, 3, &r);
    EXPECT_FALSE(r.overlapped);
    ASSERT_FALSE(r.volumes.empty());
    for (const std::string& name : r.volumes)
        EXPECT_TRUE(name == "un" || name == "deux" || name == "trois") << name;
    ASSERT_FALSE(r.percents.empty());
    // The percents must never go down across the whole run, even though the three volumes are
    // searched at once.
    EXPECT_TRUE(std::is_sorted(r.percents.begin(), r.percents.end()));
    EXPECT_GE(r.percents.front(), 0);
    EXPECT_LE(r.percents.back(), 100);
}

// Stops the job the first time it is told of progress, before anything else, as a Stop
// pressed then would; a stopper that lingered first would let the other threads run on.
struct Stopper : FileSearchProgress {
    FileSearchJob* job = nullptr;
    std::atomic<int> calls{0};
    size_t foundAtStop = 0;
    void progress(size_t found, int) override {
        // calls++ returns the earlier count, so only the first call stops the job and records the
        // number found; the counter is atomic because calls may come from several threads.
        if (calls++ == 0) {
            job->requestStop();
            foundAtStop = found;
        }
    }
};

TEST_F(SeveralVolumesTest, StopAtOnceEndsPromptlyWithWhatWasFound) {
    FileSearchCriteria c = criteria("n");
    c.categoryPath = toStoredText((root / "Lot").string());
    FileSearchJob job(catalog, nullptr, c, true);
    job.setThreads(3);
    Stopper stopper;
    stopper.job = &job;
    ItemResultList results;
    job.run(results, &stopper);
    EXPECT_EQ(stopper.calls.load(), 1);  // nothing is reported once stop is set
    // The reporting thread had already found 64 (one report's worth); none of it is lost.
    EXPECT_GE(stopper.foundAtStop, 64u);
    EXPECT_GE(results.size(), stopper.foundAtStop);
    // The three volumes hold 3000 names; the threads ended before reaching the list's end.
    EXPECT_LT(results.size(), 2500u);
    // The run ended on a stop, not on the cap, so the limit flag stays unset.
    EXPECT_FALSE(job.limitReached());
}

}  // namespace
}  // namespace orvanex
