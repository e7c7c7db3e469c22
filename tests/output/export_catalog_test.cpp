// The text export over catalogs: one volume laid out record by record where the order of
// records matters, and volumes the scanner made from real folders (ZIP files by `zip`, a
// sparse file by `truncate`) for names and sizes as they come from disk.
#include "output/export_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "catalog/formatting.h"
#include "catalog/reg_file.h"
#include "catalog/text_codec.h"
#include "catalog/volume_file.h"
#include "scan_support.h"
#include "scanner/scan_driver.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// Builds a DayNumber from a calendar date through timegm, which reads the fields as UTC, so the
// local time zone cannot move the day; for example, (2001, 6, 20) is what the export later prints
// as 20/06/01.
DayNumber day(int y, int m, int d) {
    std::tm tm{};
    tm.tm_year = y - 1900, tm.tm_mon = m - 1, tm.tm_mday = d;
    return encodeDayNumber(int64_t(timegm(&tm)));
}

// Takes the sink's bytes unchanged, so comparisons see the exported encoding byte for byte rather
// than any decoded text.
std::string text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The lines of an export, CR LF taken off (a line without it fails the test).
std::vector<std::string> lines(const std::string& all) {
    std::vector<std::string> out;
    size_t at = 0;
    // Each pass cuts one line and moves past its CR LF; for example, "a\r\nb\r\n" gives {"a",
    // "b"}, an empty export gives no lines, and a tail without CR LF is reported and then dropped.
    while (at < all.size()) {
        const size_t end = all.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "a line without CR LF: " << all.substr(at);
        if (end == std::string::npos) break;
        out.push_back(all.substr(at, end - at));
        at = end + 2;
    }
    return out;
}

// Ticks all four kinds and all eight fields, leaving mode, volume and the level options at their
// defaults for each test to set.
ExportSettings everything() {
    ExportSettings s;
    s.withApplications = s.withArchives = s.withDocuments = s.withFolders = 1;
    s.fieldVolume = s.fieldSize = s.fieldVersion = s.fieldModified = s.fieldCreated = 1;
    s.fieldType = s.fieldLevel = s.fieldPath = 1;
    return s;
}

// Refuses every write, so an export through it can only end with written false.
struct FailingSink : ByteSink {
    bool write(const void*, size_t) override { return false; }
};

// One volume whose records stand in a chosen order: a folder ending with an unlisted ZIP
// file and followed by a top-level file, an empty folder, an application with a version,
// a listed archive holding a folder, and a file of exactly 4 GB.
class ExportLayoutTest : public ::testing::Test, protected test::ScanSurroundings {
  protected:
    // Appends the records in the order listed below, so the folder nesting comes from the sequence
    // of levels alone; a record at a lower level than the one before it closes the folders above
    // it.
    void SetUp() override {
        root = dir.path() / "Volumes";
        fs::create_directories(root);
        RecordsBlockBuilder records;
        auto add = [&](uint8_t kind, uint8_t level, const char* name, uint64_t size,
                       const char* type = "", uint16_t version = 0, DayNumber created = 0,
                       DayNumber modified = 0) {
            NewItem item;
            item.kind = kind, item.level = level, item.name = name, item.size = size;
            item.type = TypeCode::fromText(type), item.version = version;
            item.created = created, item.modified = modified;
            // The key is the byte offset at which the record starts in the block, because size()
            // is read before append; tests use it as folderKey and, with the header size added, to
            // reach the record inside the volume file.
            keys[name] = records.records().size();
            ASSERT_TRUE(records.append(item));
        };
        // Dossier holds Sous (with s.txt), a.txt and x.zip, so its exported size is their sum: 10
        // + 100 + 2000 = 2 110. The unlisted x.zip is the last record at level 2, and top.txt then
        // returns to level 1.
        add(kKindFolder, 1, "Dossier", 0);
        add(kKindFolder, 2, "Sous", 0);
        add(kKindDocument, 3, "s.txt", 10, "TXT");
        add(kKindDocument, 2, "a.txt", 100, "TXT", 0, day(2001, 6, 15), day(2001, 6, 20));
        add(kKindArchive, 2, "x.zip", 2000, "ZIP");
        add(kKindDocument, 1, "top.txt", 5, "TXT");
        add(kKindFolder, 1, "Vide", 0);
        add(kKindApplication, 1, "prog.exe", 4096, "EXE", packVersion(1, 2, 0, 5));
        add(kKindArchive, 1, "arc.zip", 300, "ZIP");
        add(kKindFolder, 2, "in", 0);
        add(kKindDocument, 3, "inner.txt", 7, "TXT");
        // The type "DAT " keeps its trailing space here, and the export prints it trimmed to
        // "DAT".
        add(kKindDocument, 2, "z.txt", 1, "DAT ");
        // 1 << 32 bytes is one past the 32-bit range, so a size held in 32 bits would print 0
        // instead of 4 294 967 296.
        add(kKindDocument, 1, "after.txt", uint64_t(1) << 32, "TXT");
        VolumeRecord volume;
        volume.setIdentifier(kId);
        volume.setLabel("DISQUE");
        volume.setName("Disque");
        // Because space is kept in KB, the capacity 10 000 000 000 / 1024 = 9 765 625 KB comes
        // back exactly, while the free 1234 bytes become 1 KB and print as 1 024.
        volume.setSpace(10'000'000'000, 1234);  // both kept in KB
        // The header line prints this stored count, 9, and not the 13 records of the volume.
        volume.setFileCount(9);
        const WrittenVolume written = writeNewVolumeFile(root, 'D', volume, records, RecordList());
        ASSERT_TRUE(written.ok) << written.error;
        // Reloading makes the tests export what was read back from the written file rather than
        // the in-memory builder.
        ASSERT_TRUE(catalog.load(root));
    }

    // Every run must report success and a byte count equal to what reached the sink; the report is
    // copied out only when asked for.
    std::string run(const ExportSettings& s, ExportReport* report = nullptr) {
        MemorySink sink;
        ExportReport r = ExportCatalog(catalog, s, sink);
        EXPECT_TRUE(r.written);
        EXPECT_EQ(r.bytes, sink.bytes().size());
        if (report) *report = r;
        return text(sink.bytes());
    }

    static constexpr int32_t kId = 990000000;
    test::TempDir dir;
    fs::path root;
    // Record name to byte offset within the records block, filled by SetUp in append order.
    std::map<std::string, int32_t> keys;
};

TEST_F(ExportLayoutTest, EveryFieldOfEveryKindInThePartsOrder) {
    ExportSettings s = everything();
    s.mode = ExportSettings::kVolume;
    s.volumeId = kId;
    s.showLevel = 1;
    ExportReport report;
    const std::string out = run(s, &report);
    // Columns follow the fields' order: name, volume, size, version, modified, created, type,
    // level, path. Folders show "-" for version and both dates, other items leave unset dates
    // empty, and the path is the containing folder (for a folder, itself).
    const std::string expected =
        "DISQUE (volume)\t10 000 000 000\t1 024\t9\r\n"
        ">Dossier\tDISQUE\t2 110\t-\t-\t-\tDossier\t1\t\\Dossier\r\n"
        ">>Sous\tDISQUE\t10\t-\t-\t-\tDossier\t2\t\\Dossier\\Sous\r\n"
        ">>>s.txt\tDISQUE\t10\t-\t\t\tTXT\t3\t\\Dossier\\Sous\r\n"
        // modified before created
        ">>a.txt\tDISQUE\t100\t-\t20/06/01\t15/06/01\tTXT\t2\t\\Dossier\r\n"
        ">>x.zip\tDISQUE\t2 000\t-\t\t\tZIP\t2\t\\Dossier\r\n"
        // after an archive that ended the folder: back at the top
        ">top.txt\tDISQUE\t5\t-\t\t\tTXT\t1\t\r\n"
        ">Vide\tDISQUE\t0\t-\t-\t-\tDossier\t1\t\\Vide\r\n"
        ">prog.exe\tDISQUE\t4 096\t1.2.0.5\t\t\tEXE\t1\t\r\n"
        ">arc.zip\tDISQUE\t300\t-\t\t\tZIP\t1\t\r\n"
        ">>in\tDISQUE\t7\t-\t-\t-\tDossier\t2\t\\arc.zip\\in\r\n"
        ">>>inner.txt\tDISQUE\t7\t-\t\t\tTXT\t3\t\\arc.zip\\in\r\n"
        ">>z.txt\tDISQUE\t1\t-\t\t\tDAT\t2\t\\arc.zip\r\n"
        ">after.txt\tDISQUE\t4 294 967 296\t-\t\t\tTXT\t1\t\r\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(report.volumes, 1);
    // All 13 records count as items; the volume line is counted in volumes, not items.
    EXPECT_EQ(report.items, 13u);
    EXPECT_TRUE(report.unreadable.empty());
}

TEST_F(ExportLayoutTest, ScopeKindsAndSubLevelRules) {
    struct Case {
        const char* what;
        int32_t mode;
        const char* folder;  // mode 3
        bool noSubLevels;
        uint8_t folders, archives, applications, documents;
        std::vector<std::string> names;  // item lines, first field
    };
    const Case cases[] = {
        {"mode 2, documents only",
         2,
         "",
         false,
         0,
         0,
         0,
         1,
         {"s.txt", "a.txt", "top.txt", "inner.txt", "z.txt", "after.txt"}},
        {"mode 2, folders and applications",
         2,
         "",
         false,
         1,
         0,
         1,
         0,
         {"Dossier", "Sous", "Vide", "prog.exe", "in"}},
        {"mode 2, no sub-levels: the top level",
         2,
         "",
         true,
         1,
         1,
         1,
         1,
         {"Dossier", "top.txt", "Vide", "prog.exe", "arc.zip", "after.txt"}},
        {"mode 3: what the folder holds, at any depth",
         3,
         "Dossier",
         false,
         1,
         1,
         1,
         1,
         {"Sous", "s.txt", "a.txt", "x.zip"}},
        {"mode 3, no sub-levels: its direct contents",
         3,
         "Dossier",
         true,
         1,
         1,
         1,
         1,
         {"Sous", "a.txt", "x.zip"}},
        {"mode 3 inside an archive", 3, "in", false, 1, 1, 1, 1, {"inner.txt"}},
        {"mode 3 on an empty folder", 3, "Vide", false, 1, 1, 1, 1, {}},
        {"no kind ticked", 2, "", false, 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportSettings s;
        s.mode = c.mode;
        s.volumeId = kId;
        s.noSubLevels = c.noSubLevels;
        s.withFolders = c.folders, s.withArchives = c.archives;
        s.withApplications = c.applications, s.withDocuments = c.documents;
        // Mode 3 needs both the folder's key and its level: "in" and "Sous" are at level 2, and
        // Dossier and Vide at level 1.
        if (c.mode == 3) {
            s.folderKey = keys.at(c.folder);
            s.folderLevel =
                std::string(c.folder) == "in" || std::string(c.folder) == "Sous" ? 2 : 1;
        }
        const std::vector<std::string> got = lines(run(s));
        ASSERT_FALSE(got.empty());
        // The volume line appears whatever kinds are ticked, even when no item line follows.
        EXPECT_EQ(got[0], "DISQUE (volume)\t10 000 000 000\t1 024\t9");
        EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()), c.names);
    }
}

// The list mode writes a row of column names and one line per volume; kinds, fields and showLevel
// change nothing in it.
TEST_F(ExportLayoutTest, VolumeListIgnoresKindsAndFields) {
    ExportSettings s = everything();
    s.mode = ExportSettings::kVolumeList;
    s.showLevel = 1;
    EXPECT_EQ(run(s),
              "Nom\tTaille\tDisponible\tFichiers\r\nDISQUE (volume)\t10 000 000 000\t1 024\t9\r\n");
}

// An identifier with no volume in the catalog still counts as a successful write (run checks
// written), but the output is empty and no volume is counted.
TEST_F(ExportLayoutTest, AVolumeThatIsGoneWritesNothing) {
    ExportSettings s = everything();
    s.mode = ExportSettings::kVolume;
    s.volumeId = kId + 1;
    ExportReport report;
    EXPECT_EQ(run(s, &report), "");
    EXPECT_EQ(report.volumes, 0);
}

TEST_F(ExportLayoutTest, ADamagedVolumeKeepsItsLineAndIsReported) {
    // A record length made odd in place: the header is whole, so the catalog keeps the volume.
    const fs::path file = catalog.volumeFile(kId);
    std::vector<uint8_t> bytes = test::readFile(file);
    bytes[vf::kHeaderSize + size_t(keys.at("top.txt")) + 1] |= 1;
    test::writeFile(file, bytes);
    ASSERT_TRUE(catalog.load(root));
    ExportSettings s = everything();
    s.mode = ExportSettings::kVolume;
    s.volumeId = kId;
    ExportReport report;
    EXPECT_EQ(run(s, &report), "DISQUE (volume)\t10 000 000 000\t1 024\t9\r\n");
    ASSERT_EQ(report.unreadable.size(), 1u);
    EXPECT_EQ(report.unreadable[0].volumeId, kId);
    EXPECT_EQ(report.unreadable[0].name, "Disque");
}

TEST_F(ExportLayoutTest, AFailedWriteLeavesTheOldFileWhole) {
    const fs::path target = dir.path() / "Catalogue.txt";
    test::writeTextFile(target, "ancien");
    ExportSettings s = everything();
    s.mode = ExportSettings::kVolume;
    s.volumeId = kId;
    FailingSink failing;
    // A sink that refuses its bytes makes the whole export fail.
    EXPECT_FALSE(ExportCatalog(catalog, s, failing).written);
    // Into a folder that does not exist: refused, nothing made.
    const ExportReport refused = exportCatalogToFile(catalog, s, dir.path() / "absent" / "c.txt");
    EXPECT_FALSE(refused.written);
    EXPECT_FALSE(refused.error.empty());
    // Neither failure may touch the existing file: its old text "ancien" must still be there.
    EXPECT_EQ(text(test::readFile(target)), "ancien");
    // A good export replaces it and leaves no temporary file beside it.
    const ExportReport done = exportCatalogToFile(catalog, s, target);
    ASSERT_TRUE(done.written) << done.error;
    EXPECT_EQ(test::readFile(target).size(), done.bytes);
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
    // Exactly two entries (the Volumes folder and the export) show that the replacement left no
    // temporary file behind.
    EXPECT_EQ(files, 2);  // Volumes and Catalogue.txt
}

TEST_F(ExportLayoutTest, GroupedSizesMatchTheProgramsOwnFormatting) {
    // The export groups digits itself; it must agree with every list of the program.
    for (uint64_t v : {0ull, 1ull, 999ull, 1000ull, 99'999ull, 100'000ull, 999'999ull, 1'000'000ull,
                       4'294'967'295ull, 4'294'967'296ull, 18'446'744'073'709'551'615ull}) {
        SCOPED_TRACE(v);
        // The volume's space is changed only through the catalog's in-memory descriptor, which the
        // next export reads.
        VolumeRecord r = catalog.descriptor(1).record;
        r.setSpace(v, 0);
        VolumeDescriptor d = catalog.descriptor(1);
        d.record = r;
        catalog.storeDescriptor(1, d);
        ExportSettings s;
        // Default settings give the volume list: its column-name row, then this volume's line,
        // hence two lines.
        const std::vector<std::string> got = lines(run(s));
        ASSERT_EQ(got.size(), 2u);
        // The capacity is the second field; it is compared with r.capacity() rather than v, so KB
        // rounding by setSpace does not matter.
        const std::string capacity = got[1].substr(got[1].find('\t') + 1);
        EXPECT_EQ(capacity.substr(0, capacity.find('\t')),
                  FormatSize64(r.capacity(), kGroupDigits));
    }
}

TEST(ExportSettingsTest, EveryFieldGoesToItsOwnSettingsValue) {
    ExportSettings e;
    e.mode = 3;
    uint8_t* bytes[] = {&e.withApplications, &e.withArchives, &e.withDocuments,  &e.withFolders,
                        &e.fieldVolume,      &e.fieldSize,    &e.fieldVersion,   &e.fieldModified,
                        &e.fieldCreated,     &e.fieldType,    &e.fieldLevel,     &e.fieldPath,
                        &e.noSubLevels,      &e.showLevel,    &e.withoutCategory};
    const char* names[] = {"Appli", "Archive", "Document",   "Folder",    "Volume",
                           "Size",  "Version", "ModifDate",  "CreatDate", "Type",
                           "Level", "Path",    "NoSubLevel", "ShowLevel", "WithoutCat"};
    // Each byte field gets its own value, 1 to 15, so a field saved under another field's name
    // shows up as a wrong value.
    for (size_t i = 0; i < std::size(bytes); ++i) *bytes[i] = uint8_t(i + 1);
    e.folderKey = 1234, e.folderLevel = 5, e.volumeId = -7;
    // 0xE9 is a non-ASCII byte in the stored category text, which the round trip must keep.
    e.categoryPath = "/cat\xE9gorie";
    Settings settings;
    settings.exportOptions = toOutputSettings(e);
    RegFile store;
    saveSettings(settings, store);
    const std::string key = std::string(kSettingsRoot) + "\\Export";
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        const RegValue* v = store.value(key, names[i]);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->bytes, std::vector<uint8_t>{uint8_t(i + 1)});
    }
    const RegValue* folderPos = store.value(key, "FolderPos");
    ASSERT_NE(folderPos, nullptr);
    // folderKey 1234 is 0x04D2, saved as four little-endian bytes.
    EXPECT_EQ(folderPos->bytes, (std::vector<uint8_t>{0xD2, 0x04, 0, 0}));
    // Loading the saved values back must rebuild every field of e, including folderKey,
    // folderLevel, volumeId and categoryPath.
    const Settings back = loadSettings(store, "/start");
    EXPECT_EQ(exportSettingsFrom(back.exportOptions), e);
}

// Volumes the scanner made from real folders.
class ExportScannedTest : public ::testing::Test, protected test::ScanSurroundings {
  protected:
    void SetUp() override {
        const fs::path stick = dir.path() / "stick";
        // The stick holds accented names, a name outside Windows-1252, an empty folder, a ZIP and
        // a 5 GB sparse file.
        test::writeTextFile(stick / "Été" / "photo d'été.txt", "abc");
        test::writeTextFile(stick / "日本.txt", "jp");
        fs::create_directories(stick / "vide");
        test::writeTextFile(dir.path() / "dedans" / "a.txt", "1234");
        // zip runs in the test folder, so the archive's entries are stored under "dedans/".
        const auto zip = test::runProgram(
            {"zip", "-q", "-r", (stick / "paquet.zip").string(), "dedans"}, dir.path(), dir.path());
        ASSERT_EQ(zip.status, 0) << zip.err;
        const auto sparse =
            test::runProgram({"truncate", "-s", "5G", (stick / "gros.bin").string()}, dir.path());
        ASSERT_EQ(sparse.status, 0) << sparse.err;
        // The ZIP's size depends on the zip tool, so it is read from disk rather than written into
        // the expected text.
        zipSize = fs::file_size(stick / "paquet.zip");

        root = dir.path() / "Volumes";
        for (const char* c : {"Photos/2001", "Photos anciennes"}) fs::create_directories(root / c);
        catalog.load(root);
        // Listing archives makes the scanner record what paquet.zip holds.
        settings.scanArchives = 1;
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr,
                           [this] { return ++now; }, nullptr, std::chrono::milliseconds(0)});
        stickId = driver.scanFolder(stick, root).volumeId;
        for (const char* c : {"Photos", "Photos/2001", "Photos anciennes"}) {
            const fs::path src = dir.path() / "src" / c / "v";
            test::writeTextFile(src / "f.txt", "x");
            // Each volume's label says its category.
            const fs::path named = dir.path() / "named" / fs::path(c).filename();
            fs::create_directories(named.parent_path());
            fs::rename(src, named);
            ASSERT_NE(driver.scanFolder(named, root / c).volumeId, 0);
        }
        ASSERT_NE(stickId, 0);
    }

    // Windows-1252 is the default encoding of these runs.
    std::string run(const ExportSettings& s, ExportEncoding e = ExportEncoding::Windows1252) {
        MemorySink sink;
        EXPECT_TRUE(ExportCatalog(catalog, s, sink, e).written);
        return text(sink.bytes());
    }

    test::TempDir dir;
    fs::path root;
    int64_t now = 1700000000;
    int32_t stickId = 0;
    uint64_t zipSize = 0;
};

TEST_F(ExportScannedTest, NamesSizesAndPathsAsStoredOrInUtf8) {
    // A scanned folder's volume begins with one folder per component of its path: the
    // export takes what the last one holds, and every path starts with them.
    ExportSettings s = everything();
    s.fieldVolume = s.fieldVersion = s.fieldModified = s.fieldCreated = s.fieldLevel = 0;
    s.mode = ExportSettings::kFolder;
    s.volumeId = stickId;
    std::string p;
    // Counts one level per component of the stick's path and builds that path with backslashes,
    // which every exported path begins with.
    for (const fs::path& part : (dir.path() / "stick").relative_path()) {
        p += "\\" + part.string();
        ++s.folderLevel;
    }
    auto reader = catalog.openVolume(stickId);
    ASSERT_TRUE(reader);
    // Stops at the first record at the stick's own level, and its cursor becomes folderKey.
    forEachItem(*reader, [&](VolumeReader& r) {
        if (r.level() != s.folderLevel) return true;
        s.folderKey = r.cursor();
        return false;
    });
    const std::string zip = FormatSize64(zipSize, kGroupDigits);
    struct Case {
        ExportEncoding encoding;
        std::set<std::string> items;
    };
    // In Windows-1252, É and é become single bytes, while 日本.txt, which that code page cannot
    // hold, is written in UTF-8 behind a byte-order mark. The 5 GB file prints as 5 × 1024³ = 5
    // 368 709 120.
    const Case cases[] = {
        {ExportEncoding::Windows1252,
         {"\xC9t\xE9\t3\tDossier\t" + p + "\\\xC9t\xE9",
          "photo d'\xE9t\xE9.txt\t3\tTXT\t" + p + "\\\xC9t\xE9",
          "\xEF\xBB\xBF日本.txt\t2\tTXT\t" + p, "vide\t0\tDossier\t" + p + "\\vide",
          "paquet.zip\t" + zip + "\tZIP\t" + p, "dedans\t4\tDossier\t" + p + "\\paquet.zip\\dedans",
          "a.txt\t4\tTXT\t" + p + "\\paquet.zip\\dedans", "gros.bin\t5 368 709 120\tBIN\t" + p}},
        {ExportEncoding::Utf8,
         {"Été\t3\tDossier\t" + p + "\\Été", "photo d'été.txt\t3\tTXT\t" + p + "\\Été",
          "日本.txt\t2\tTXT\t" + p, "vide\t0\tDossier\t" + p + "\\vide",
          "paquet.zip\t" + zip + "\tZIP\t" + p, "dedans\t4\tDossier\t" + p + "\\paquet.zip\\dedans",
          "a.txt\t4\tTXT\t" + p + "\\paquet.zip\\dedans", "gros.bin\t5 368 709 120\tBIN\t" + p}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding == ExportEncoding::Utf8 ? "utf-8" : "windows-1252");
        const std::vector<std::string> got = lines(run(s, c.encoding));
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got[0].substr(0, got[0].find('\t')), "stick (volume)");
        // Items are compared as a set, so their order is not checked; the count check below
        // catches duplicated lines.
        EXPECT_EQ(std::set<std::string>(got.begin() + 1, got.end()), c.items);
        EXPECT_EQ(got.size(), c.items.size() + 1);
    }
}

TEST_F(ExportScannedTest, CategoryModeTakesTheCategoryAndWhatLiesInside) {
    struct Case {
        const char* what;
        fs::path category;
        uint8_t withoutCategory;
        std::set<std::string> volumes;
    };
    // The Photos case leaves out "Photos anciennes" although its name begins with "Photos": the
    // category is matched as a path, not as a text prefix.
    const Case cases[] = {
        {"first entry: every volume", root, 0, {"stick", "Photos", "2001", "Photos anciennes"}},
        {"second entry: the volumes without category", root, 1, {"stick"}},
        {"a category and its sub-categories, not its namesakes",
         root / "Photos",
         0,
         {"Photos", "2001"}},
        {"a sub-category", root / "Photos" / "2001", 0, {"2001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExportSettings s = everything();
        s.mode = ExportSettings::kCategory;
        s.categoryPath = toStoredText(c.category.string());
        s.withoutCategory = c.withoutCategory;
        std::set<std::string> volumes;
        // Each volume line is recognised by the " (volume)" marker before its first tab, and the
        // volume name is what precedes it.
        for (const std::string& line : lines(run(s)))
            if (const size_t at = line.find(" (volume)\t"); at != std::string::npos)
                volumes.insert(line.substr(0, at));
        EXPECT_EQ(volumes, c.volumes);
    }
}

}  // namespace
}  // namespace orvanex
