// The update of the applications list from volumes scanned from real folders holding
// programs made at test time (MinGW binutils), their versions read on the "mounted"
// folders behind a fake drives layer; the file checked by the independent reader of
// tests/data/read_bytes.py.
#include "organisation/application_update.h"

#include <gtest/gtest.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "organisation/application_rows.h"
#include "program_fixtures.h"
#include "scan_support.h"
#include "scanner/program_versions.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// Midnight local time of the date, as mktime gives it; tm_isdst -1 lets mktime decide whether
// summer time applies.
int64_t localMidnight(int day, int month, int year) {
    std::tm t{};
    t.tm_mday = day;
    t.tm_mon = month - 1;
    t.tm_year = year - 1900;
    t.tm_isdst = -1;
    return int64_t(std::mktime(&t));
}

TEST(ApplicationUpdateDate, TheBoxTakesOnlyWhatADateCanHold) {
    const struct {
        const char* text;  // the box before typing
        size_t position;
        char typed;
        char entered;  // 0: refused
    } cases[] = {
        {"__/__/____", 0, '4', 0},   {"__/__/____", 0, '3', '3'}, {"__/__/____", 0, 'a', 0},
        {"3_/__/____", 1, '2', 0},   {"3_/__/____", 1, '1', '1'}, {"0_/__/____", 1, '0', 0},
        {"0_/__/____", 1, '9', '9'}, {"29/__/____", 2, '5', '/'}, {"29/__/____", 3, '2', 0},
        {"29/1_/____", 4, '3', 0},   {"29/1_/____", 4, '2', '2'}, {"29/0_/____", 4, '0', 0},
        {"29/0_/____", 4, '9', '9'}, {"29/12/____", 6, '0', '0'}, {"29/12/199_", 9, '9', '9'},
        {"29/12/1999", 10, '1', 0},
    };
    for (const auto& c : cases) {
        // For the box text, the place typed at and the key, dateMaskEntry gives the character the
        // box takes, or nothing when refused. A day starts with 0 to 3, and after 3 only 0 or 1
        // follows. A month starts with 0 or 1, after 1 only 0 to 2. Any key typed on a slash
        // enters the slash, and nothing goes past the tenth place.
        const auto entered = dateMaskEntry(c.text, c.position, c.typed);
        EXPECT_EQ(entered.value_or(0), c.entered) << c.text << " @" << c.position << " " << c.typed;
    }
}

TEST(ApplicationUpdateDate, MissingPartsTakeTheirDefaults) {
    const struct {
        const char* text;
        int day, month, year;
    } cases[] = {
        {"__/__/____", 2, 1, 1970},  {"00/00/0000", 2, 1, 1970}, {"15/06/2001", 15, 6, 2001},
        {"15/__/____", 15, 1, 1970}, {"__/03/1999", 2, 3, 1999}, {"", 2, 1, 1970},
    };
    for (const auto& c : cases)
        EXPECT_EQ(updateThreshold(c.text), localMidnight(c.day, c.month, c.year)) << c.text;
}

// Two sticks, D: "UN" scanned in 2001 and E: "DEUX" scanned in 2011, each with the same
// game (2.0 on D:, 1.5 on E:) and a program without version information.
class ApplicationUpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The programs are built at test time, so without MinGW binutils the tests are skipped,
        // not failed.
        if (!test::ProgramBuilder::available()) GTEST_SKIP() << "MinGW binutils are not installed";
        test::ProgramBuilder programs;
        const auto game2 = programs.build(test::versionScript(2, 0, 0, 0, "Jeu", "Quillmoor"));
        // The same game with its company in another case, so both match one record.
        const auto game1 = programs.build(test::versionScript(1, 5, 0, 0, "Jeu", "QUILLMOOR"));
        const auto bare = programs.build("");
        ASSERT_TRUE(programs.ok());
        one = dir.path() / "UN";
        two = dir.path() / "DEUX";
        fs::create_directories(one / "jeux");
        fs::create_directories(two / "programmes");
        test::writeFile(one / "jeux" / "jeu.exe", game2);
        test::writeFile(one / "outil.exe", bare);
        test::writeFile(two / "programmes" / "jeu.exe", game1);
        test::writeFile(two / "outil.exe", bare);
        test::writeTextFile(two / "lisezmoi.txt", "texte");
        // The drives as the fake layer lists them, in order; their labels must stay those of the
        // scanned volumes for versions to be read.
        s.drives.list = {{"/dev/sdb1", one.string(), "UN", "1111-2222", {1000000, 1, 1}},
                         {"/dev/sdc1", two.string(), "DEUX", "3333-4444", {1000000, 1, 1}}};
        root = dir.path() / "Volumes";
        fs::create_directories(root);
        s.stores.follow(s.catalog);
        s.catalog.load(root);
        s.settings.scanVersions = 1;
        // D: is scanned at time 1000000000 and E: at 1300000000, which lie on either side of
        // 01/01/2010.
        scan(0, 1000000000);
        scan(1, 1300000000);
        ASSERT_EQ(s.catalog.volumeCount(), 2);
    }
    void scan(size_t drive, int64_t when) {
        ScanDriver driver({s.catalog, s.stores, s.lettered, s.settings, s.ui, nullptr,
                           [when] { return when; }, nullptr});
        // The lettered list holds one entry before the test mounts, so drive n is found at n + 1.
        const int number = s.lettered.list().at(drive + 1).number();
        ASSERT_EQ(driver.scanDrive(number, root, false).status, ScanOutcome::kAdded);
    }
    // Reads versions from the mounted drives only when asked, records the name of each volume
    // walked, and takes every catalog volume when none are given.
    ApplicationUpdateResult update(ApplicationList& list, int64_t since = 0,
                                   bool withVersions = true,
                                   std::vector<VolumeDescriptor> volumes = {}) {
        MountedProgramVersions versions(s.lettered);
        ApplicationUpdateOptions o;
        o.since = since;
        o.versions = withVersions ? &versions : nullptr;
        o.volumeStarted = [this](const std::string& name) { walked.push_back(name); };
        if (volumes.empty()) volumes = catalogVolumes(s.catalog);
        return updateApplications(list, volumes, o);
    }
    int32_t idOf(int n) const { return s.catalog.descriptor(n).id(); }

    test::TempDir dir;
    fs::path one, two, root;
    test::ScanSurroundings s;
    std::vector<std::string> walked;
};

TEST_F(ApplicationUpdateTest, AnEmptyDateTakesEveryVolumeAndALaterDateTheNewerOnly) {
    ApplicationList list;
    EXPECT_EQ(update(list, updateThreshold("__/__/____")).volumes, 2);
    // Volume names are walked in catalog order, as the catalog writes them.
    EXPECT_EQ(walked, (std::vector<std::string>{"Un", "Deux"}));
    walked.clear();
    ApplicationList later;
    const ApplicationUpdateResult r = update(later, updateThreshold("01/01/2010"));
    EXPECT_EQ(r.volumes, 1);
    EXPECT_EQ(walked, (std::vector<std::string>{"Deux"}));
    ASSERT_EQ(later.count(), 2);
    // List positions start at 1; the only volume walked is E:.
    EXPECT_EQ(later.get(1)->volume, idOf(2));
}

TEST_F(ApplicationUpdateTest, OneRecordPerProgramReplacedOnlyByAHigherVersion) {
    ApplicationList list;
    const ApplicationUpdateResult r = update(list);
    EXPECT_EQ(r.added, 2);
    EXPECT_EQ(r.replaced, 0);  // 1.5 on E: does not replace 2.0
    ASSERT_EQ(list.count(), 2);
    // find takes description and company, compared without regard to case.
    const ApplicationRecord game = *list.get(list.find("jeu", "quillmoor"));
    EXPECT_EQ(game.path, "D:\\jeux\\jeu.exe");
    EXPECT_EQ(game.volume, idOf(1));
    EXPECT_EQ(game.versionHigh, 0x00020000u);
    // catalogVersion keeps one hex digit per part: 2.0 is 0x2000.
    EXPECT_EQ(game.catalogVersion, 0x2000);
    EXPECT_EQ(game.company, "Quillmoor");
    // Without version information the file name is the description.
    const ApplicationRecord tool = *list.get(list.find("outil.exe", ""));
    EXPECT_EQ(tool.volume, idOf(1));
    EXPECT_EQ(tool.versionHigh, 0u);

    // The other way round, 2.0 replaces 1.5; the program without version stays the first.
    ApplicationList reversed;
    const ApplicationUpdateResult back =
        update(reversed, 0, true, {s.catalog.descriptor(2), s.catalog.descriptor(1)});
    EXPECT_EQ(back.replaced, 1);
    EXPECT_EQ(reversed.get(reversed.find("Jeu", "Quillmoor"))->volume, idOf(1));
    // A program without version is never replaced, so it stays the one from the first volume
    // walked, E:.
    EXPECT_EQ(reversed.get(reversed.find("outil.exe", ""))->volume, idOf(2));
    EXPECT_TRUE(back.newVersions.empty());  // not watched

    // The file as an independent reader sees it.
    const fs::path file = dir.path() / "Orvanex.appli";
    ASSERT_TRUE(list.save(file));
    const test::ProgramRun read =
        test::runProgram({"python3", std::string(ORVANEX_TEST_DATA) + "/read_bytes.py",
                          "applications", file.string()},
                         dir.path());
    ASSERT_EQ(read.status, 0) << read.err;
    const auto apps = nlohmann::json::parse(read.out)["applications"];
    ASSERT_EQ(apps.size(), 2u);
    // find gives a 1-based position and the reader's array starts at 0.
    const auto& g = apps[size_t(list.find("Jeu", "Quillmoor") - 1)];
    EXPECT_EQ(g["path"], "D:\\jeux\\jeu.exe");
    EXPECT_EQ(g["catalogVersion"], 0x2000);
    EXPECT_EQ(g["versionHigh"], 0x00020000);
    EXPECT_EQ(g["volume"], idOf(1));
    EXPECT_EQ(g["description"], "Jeu");
    EXPECT_EQ(g["company"], "Quillmoor");
    EXPECT_EQ(apps[size_t(list.find("outil.exe", "") - 1)]["path"], "D:\\outil.exe");
}

TEST_F(ApplicationUpdateTest, WithoutVersionInformationNothingIsEverReplaced) {
    ApplicationList list;
    const ApplicationUpdateResult r =
        update(list, 0, false, {s.catalog.descriptor(2), s.catalog.descriptor(1)});
    EXPECT_EQ(r.replaced, 0);
    ASSERT_EQ(list.count(), 2);  // jeu.exe and outil.exe, found twice each
    for (int32_t i = 1; i <= list.count(); ++i) {
        EXPECT_EQ(list.get(i)->volume, idOf(2));
        EXPECT_EQ(list.get(i)->versionHigh | list.get(i)->versionLow, 0u);
    }
    const int32_t game = list.find("jeu.exe", "");
    ASSERT_NE(game, 0);
    // With no versions read from the drives, both records come from E:, walked first, and keep the
    // version digits stored at scan time, 1.5.
    EXPECT_EQ(list.get(game)->catalogVersion, 0x1500);  // the catalog's own digits
}

TEST_F(ApplicationUpdateTest, AWatchedProgramWhoseVersionWasClearedIsReportedAgain) {
    ApplicationList list;
    update(list);
    const int32_t game = list.find("Jeu", "Quillmoor");
    list.setWatched(game, true);
    EXPECT_TRUE(update(list).newVersions.empty());  // nothing higher than 2.0

    // Cleared to 0, the version seen next on D: counts as new once more.
    clearApplicationVersions(list, {game});
    EXPECT_EQ(list.get(game)->catalogVersion, 0);
    const ApplicationUpdateResult r = update(list);
    EXPECT_EQ(r.newVersions, std::vector<int32_t>{game});  // 2.0 from D:, once
    EXPECT_EQ(list.get(game)->versionHigh, 0x00020000u);
    EXPECT_TRUE(list.get(game)->watched);
    EXPECT_EQ(list.count(), 2);
}

// A drive letter that holds another disk now: its programs are not read, whatever lies
// at the same path.
TEST_F(ApplicationUpdateTest, VersionsAreReadOnlyWhenTheDriveHoldsTheVolume) {
    // E:'s drive now holds a disk with another label, so the volume DEUX isn't found on it.
    s.drives.list[1].label = "AUTRE";
    ApplicationList list;
    // Since 2010 only DEUX is walked; with no version read, the game is filed under its file name
    // with version 0 and its catalog path.
    update(list, updateThreshold("01/01/2010"));
    EXPECT_EQ(list.find("Jeu", "Quillmoor"), 0);
    const int32_t game = list.find("jeu.exe", "");
    ASSERT_NE(game, 0);
    EXPECT_EQ(list.get(game)->versionHigh, 0u);
    EXPECT_EQ(list.get(game)->path, "E:\\programmes\\jeu.exe");
}

TEST_F(ApplicationUpdateTest, StopAndDamagedVolumesKeepWhatWasFound) {
    std::atomic<int32_t> stop{1};
    ApplicationList list;
    ApplicationUpdateOptions o;
    o.stop = &stop;
    // The stop flag is set before the call, so the update stops before recording any program.
    const ApplicationUpdateResult stopped = updateApplications(list, catalogVolumes(s.catalog), o);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(list.count(), 0);

    // D:'s file cut short is skipped; E: still counts.
    const fs::path first = s.catalog.descriptor(1).file();
    std::vector<uint8_t> bytes = test::readFile(first);
    // Cut to 700 bytes, too short to read as a volume.
    bytes.resize(700);
    test::writeFile(first, bytes);
    const ApplicationUpdateResult r = update(list);
    EXPECT_EQ(r.unreadable, 1);
    EXPECT_EQ(r.volumes, 1);
    EXPECT_EQ(list.get(list.find("Jeu", "Quillmoor"))->volume, idOf(2));
}

// The list's file that did not read whole is never written over: it goes aside, bytes
// intact, when the changed list is saved.
TEST(ApplicationsFile, ADamagedFileIsSetAsideBeforeTheListIsWritten) {
    test::TempDir dir;
    const fs::path file = dir.path() / "Orvanex.appli";
    // Bytes the loader reports as Damaged.
    const std::vector<uint8_t> damaged = {'O', 'R', 'V', '4', 'A', 'P', 'P', 'L', 4, 0, 0, 0, 9};
    test::writeFile(file, damaged);
    CatalogStores stores;
    stores.loadShared(dir.path());
    EXPECT_EQ(stores.applicationsFile().status, StoreStatus::Damaged);
    // Nothing changed since loading, so nothing is written and the damaged bytes stay.
    EXPECT_TRUE(stores.save());  // nothing changed: nothing written
    EXPECT_EQ(test::readFile(file), damaged);
    ApplicationRecord r;
    r.path = "D:\\jeu.exe";
    r.description = "jeu.exe";
    stores.applications().add(r);
    ASSERT_TRUE(stores.save());
    // Saving a changed list first moves the damaged file to this path, then writes the new list.
    const fs::path aside = stores.applicationsFile().setAside;
    ASSERT_FALSE(aside.empty());
    EXPECT_EQ(test::readFile(aside), damaged);
    ApplicationList back;
    ASSERT_TRUE(back.load(file));
    EXPECT_EQ(back.count(), 1);
}

// Odd versions get company "b", even ones "A"; the description is the file name with "
// (description)" after it.
ApplicationRecord program(const std::string& path, uint16_t version, bool watched) {
    ApplicationRecord r;
    r.path = path;
    r.description = applicationFileName(path) + " (description)";
    r.company = version % 2 ? "b" : "A";
    r.catalogVersion = version;
    r.watched = watched;
    return r;
}

std::vector<std::string> names(const std::vector<ApplicationRow>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.name);
    return out;
}

TEST(ApplicationRows, FilterSortAndDeleteUnderAFilter) {
    ApplicationList list;
    for (const auto& r :
         {program("C:\\jeux\\Jeu.exe", 0x2000, false), program("D:\\setup.exe", 0x1000, true),
          program("D:\\jeux\\autrejeu.exe", 0x1001, true), program("E:\\JEUX.EXE", 0, false)})
        list.add(r);
    using C = ApplicationColumn;
    const struct {
        ApplicationFilter filter;
        C column;
        bool reverse;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, C::Name, false, {"autrejeu.exe", "Jeu.exe", "JEUX.EXE", "setup.exe"}},
        {{}, C::Name, true, {"setup.exe", "JEUX.EXE", "Jeu.exe", "autrejeu.exe"}},
        {{}, C::Version, false, {"JEUX.EXE", "setup.exe", "autrejeu.exe", "Jeu.exe"}},
        {{}, C::Organisation, false, {"Jeu.exe", "setup.exe", "JEUX.EXE", "autrejeu.exe"}},
        {{"jeu", false}, C::Name, false, {"autrejeu.exe", "Jeu.exe", "JEUX.EXE"}},
        {{"", true}, C::Name, false, {"autrejeu.exe", "setup.exe"}},
        {{"jeu", true}, C::Name, false, {"autrejeu.exe"}},
    };
    // Names sort without regard to case. Organisation sorts "A" before "b", keeping list order
    // among equals. The filter text matches names without regard to case, and its second field
    // keeps watched programs only.
    for (const auto& c : cases)
        EXPECT_EQ(names(applicationRows(list, c.filter, c.column, c.reverse)), c.expected)
            << c.filter.text << " " << int(c.column);

    // Two of the filtered rows deleted: the rest of the filter stays, the others too.
    const ApplicationFilter filter{"JEU", false};
    const auto rows = applicationRows(list, filter, C::Name, false);
    // The first and third filtered rows, "autrejeu.exe" and "JEUX.EXE", are deleted by their list
    // positions.
    removeApplications(list, {rows[0].position, rows[2].position});
    EXPECT_EQ(names(applicationRows(list, filter, C::Name, false)),
              std::vector<std::string>{"Jeu.exe"});
    EXPECT_EQ(list.count(), 2);

    // After the deletion position 1 is "Jeu.exe" and 2 "setup.exe"; toggling makes the first
    // watched and the second not.
    toggleWatched(list, {1, 2});
    EXPECT_EQ(names(applicationRows(list, {"", true}, C::Name, false)),
              std::vector<std::string>{"Jeu.exe"});
    // One hex digit per part, joined by dots; 0 gives an empty text.
    EXPECT_EQ(catalogVersionText(0x4091), "4.0.9.1");
    EXPECT_EQ(catalogVersionText(0), "");
    // The two halves of each word, high first: 4, 0, then 1381 and 1.
    EXPECT_EQ(fileVersionText(0x00040000, (1381u << 16) | 1), "4.0.1381.1");
}

}  // namespace
}  // namespace orvanex
