// The import in process, on folders written by tests/output/make_old_catalog.py (made from
// the earlier formats' tables, never from the importer): stopping, replacing, damaged
// sources, the marks merged, thumbnail stores.
#include "output/import_catalog.h"

#include <gtest/gtest.h>

#include <set>

#include "catalog/catalog.h"
#include "catalog/volume_file.h"
#include "organisation/marks.h"
#include "pictures/thumbnail_store.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// Deletions go to a folder of the test, so that what was trashed, and when, can be seen.
struct FolderTrash : FileTrash {
    fs::path bin;
    std::vector<fs::path> trashed;
    std::function<void()> before;
    bool moveToTrash(const fs::path& path) override {
        if (before) before();
        trashed.push_back(path);
        std::error_code ec;
        fs::rename(path, bin / (std::to_string(trashed.size()) + path.filename().string()), ec);
        return !ec;
    }
};

struct Recorder : ImportObserver {
    int questions = 0;
    bool answer = false;
    std::vector<std::string> started;
    std::function<void(const ImportCounters&)> onProgress;
    std::function<void()> onQuestion;
    void volumeStarted(std::string_view name) override { started.emplace_back(name); }
    void progress(const ImportCounters& c) override {
        if (onProgress) onProgress(c);
    }
    bool askReplace(const std::string&) override {
        ++questions;
        if (onQuestion) onQuestion();
        return answer;
    }
};

class Import : public ::testing::Test {
  protected:
    void SetUp() override {
        root = dir.path() / "Volumes";
        source = dir.path() / "source";
        trash.bin = dir.path() / "bin";
        fs::create_directories(root);
        fs::create_directories(trash.bin);
        catalog.load(root);
    }
    void make(const std::string& scenario, int n = 0) {
        std::vector<std::string> args = {
            "python3",
            (fs::path(ORVANEX_TEST_DATA).parent_path() / "output/make_old_catalog.py").string(),
            scenario, source.string()};
        if (n) args.push_back(std::to_string(n));
        const auto made = test::runProgram(args, dir.path());
        ASSERT_EQ(made.status, 0) << made.err;
    }
    ImportReport importAll(Recorder& recorder) {
        CatalogImport import(catalog, marks);
        const ImportSurvey survey = import.begin(source);
        if (survey.needsSheet()) {
            ImportNames names;
            import.configureMarks(names, survey.format3);
        }
        if (survey.needsMarksMerge() && !survey.marksFile.empty())
            import.mergeMarksFile(survey.marksFile);
        return import.run(recorder, stop);
    }
    // Every volume file under the catalog root, by path below it.
    std::set<std::string> volumeFiles() const {
        std::set<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.path().extension() == ".cat")
                out.insert(e.path().lexically_relative(root).string());
        return out;
    }

    test::TempDir dir;
    fs::path root, source;
    FixedAnswerPrompt prompt{false};
    FolderTrash trash;
    Catalog catalog{prompt, trash};
    MarkStore marks;
    std::atomic<int32_t> stop{0};
};

TEST_F(Import, StopDuringTheThirdOfFiveVolumesKeepsTwoAndNoHalfVolume) {
    make("five", 200);
    Recorder recorder;
    recorder.onProgress = [&](const ImportCounters& c) {
        if (recorder.started.size() == 3 && c.files == 100) stop = 1;
    };
    const ImportReport report = importAll(recorder);
    ASSERT_EQ(report.volumes.size(), 3u);
    EXPECT_EQ(report.volumes[0].status, ImportStatus::Imported);
    EXPECT_EQ(report.volumes[1].status, ImportStatus::Imported);
    EXPECT_EQ(report.volumes[2].status, ImportStatus::Stopped);
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(volumeFiles(), (std::set<std::string>{"Import/VOL1.cat", "Import/VOL2.cat"}));
    EXPECT_EQ(catalog.volumeCount(), 2);
    // No temporary file of the stopped volume is left either.
    for (const auto& e : fs::recursive_directory_iterator(root))
        EXPECT_FALSE(isTemporaryFileName(e.path().filename().string())) << e.path();
}

// "Yes" replaces the volume of the same identifier, its file trashed only once the new one is
// in place; "No" leaves everything as it was.
TEST_F(Import, TheSecondImportAsksAndTrashesTheOldFileOnlyAfterWritingTheNewOne) {
    make("five", 3);
    Recorder first;
    ASSERT_EQ(importAll(first).volumes.size(), 5u);
    EXPECT_EQ(first.questions, 0);

    Recorder no;
    const ImportReport skipped = importAll(no);
    EXPECT_EQ(no.questions, 5);
    for (const ImportedVolume& v : skipped.volumes) EXPECT_EQ(v.status, ImportStatus::Skipped);
    EXPECT_EQ(volumeFiles().size(), 5u);
    EXPECT_TRUE(trash.trashed.empty());

    Recorder yes;
    yes.answer = true;
    std::vector<size_t> filesWhenTrashing;
    trash.before = [&] { filesWhenTrashing.push_back(volumeFiles().size()); };
    const ImportReport replaced = importAll(yes);
    for (const ImportedVolume& v : replaced.volumes) EXPECT_EQ(v.status, ImportStatus::Imported);
    EXPECT_EQ(trash.trashed.size(), 5u);
    // Each old file goes while the new one already stands beside it.
    EXPECT_EQ(filesWhenTrashing, std::vector<size_t>(5, 6u));
    EXPECT_EQ(catalog.volumeCount(), 5);
    EXPECT_EQ(volumeFiles().size(), 5u);
    EXPECT_TRUE(fs::exists(trash.bin / "1VOL1.cat"));
}

TEST_F(Import, MarkBitsBecomeLinksToTheConfiguredMarksUnderVersion3) {
    make("edge");
    CatalogImport import(catalog, marks);
    const ImportSurvey survey = import.begin(source);
    EXPECT_EQ(survey.kind, 3);  // MAC.OV25 comes first, then OLD2.CAT and the folder Photos
    EXPECT_TRUE(survey.format3);
    ImportNames names;
    names[2] = "Coquillages";
    import.configureMarks(names, true);
    Recorder recorder;
    const ImportReport report = import.run(recorder, stop);
    ASSERT_EQ(report.volumes.size(), 3u);
    EXPECT_EQ(report.marksCreated, 37);

    const int32_t version3 = marks.record(marks.indexOf("Version 3", 0))->id;
    const int32_t mark1 = marks.record(marks.indexOf("Marque 1", version3))->id;
    const int32_t mark3 = marks.record(marks.indexOf("Coquillages", version3))->id;
    EXPECT_TRUE(marks.hasLink(0x5F000003, 0, mark1));
    EXPECT_TRUE(marks.hasLink(0x5F000003, 0, mark3));
    EXPECT_EQ(marks.links().size(), 3u);  // and the OV25 application's bit 1
    EXPECT_EQ(report.volumes[0].status, ImportStatus::Imported);
    EXPECT_EQ(report.volumes[0].links, 1);

    // Format 3 keeps its pictures' presence: a current store of entries never filled.
    const ImportedVolume& photos = report.volumes[2];
    EXPECT_EQ(photos.category, root / "Import/Photos/Vacances");
    EXPECT_EQ(photos.pictures, 2);
    const StoreIndex store = readStoreIndex(root / "Import/Photos/Vacances/VAC3.img");
    EXPECT_EQ(store.fault, StoreFault::None);
    EXPECT_TRUE(store.header.magicOk);
    EXPECT_EQ(store.header.volume, 0x5F000003);
    ASSERT_EQ(store.entries.size(), 2u);
    VolumeFileImage image;
    ASSERT_EQ(readVolumeFile(photos.file, image).status, VolumeReadStatus::Ok);
    for (const StoreIndexEntry& e : store.entries) {
        EXPECT_EQ(e.header.size, 0);
        ItemRecord item;
        ASSERT_TRUE(parseItemRecord(image.records.data() + e.itemKey(),
                                    size_t(image.records.size() - e.itemKey()), 1, item));
        EXPECT_TRUE(isPictureName(item.name.view())) << item.name.str();
    }

    // A new import starts from nothing: the table and the pairs of this one are gone.
    import.begin(source);
    EXPECT_EQ(import.markTable().ids[0], 0);
    EXPECT_EQ(import.markIdMap().size(), 0u);
}

TEST_F(Import, CurrentVolumesAreCopiedWithTheirMarksAndStoreMerged) {
    make("current");
    marks.create("travail", 0);  // found by name, whatever its case
    Recorder recorder;
    const ImportReport report = importAll(recorder);
    ASSERT_EQ(report.volumes.size(), 1u);
    const ImportedVolume& v = report.volumes[0];
    EXPECT_EQ(v.status, ImportStatus::Imported);
    // Copied byte for byte under the file name its header gives, the store named after it.
    EXPECT_EQ(v.file, root / "Import/PHOTOS.cat");
    EXPECT_EQ(test::readFile(v.file), test::readFile(source / "PHOTOS01.cat"));
    EXPECT_EQ(test::readFile(root / "Import/PHOTOS.img"), test::readFile(source / "PHOTOS01.img"));
    EXPECT_EQ(report.marksCreated, 2);  // Famille and Enfants; Travail was there
    const int32_t famille = marks.idOfName("Famille");
    const int32_t enfants = marks.idOfName("Enfants");
    EXPECT_EQ(marks.parentOf(enfants), famille);
    EXPECT_TRUE(marks.hasLink(0x60000004, 24, enfants));
    EXPECT_TRUE(marks.hasLink(0x60000004, -1, marks.idOfName("travail")));
    EXPECT_EQ(marks.links().size(), 2u);  // the link of a volume not imported stays out
    EXPECT_EQ(v.links, 2);
}

TEST_F(Import, AFolderHoldingOrInsideTheCatalogIsRefused) {
    fs::create_directories(root / "Sub");
    for (const fs::path& folder : {root, root / "Sub", dir.path()}) {
        CatalogImport import(catalog, marks);
        EXPECT_EQ(import.begin(folder).refusal, kImportFolderRefused) << folder;
        Recorder recorder;
        EXPECT_TRUE(import.run(recorder, stop).refused);
    }
    fs::create_directories(source);
    CatalogImport import(catalog, marks);
    EXPECT_EQ(import.begin(source).refusal, "");
    Recorder recorder;
    EXPECT_TRUE(import.run(recorder, stop).noFiles);
}

// Every prefix of each earlier format: no crash, nothing outside the catalog, and a source
// cut inside a record keeps the records before it.
TEST_F(Import, EveryPrefixOfASourceImportsCleanly) {
    make("seeds");
    for (const char* name : {"format2", "format3", "ov25"}) {
        const std::vector<uint8_t> whole = test::readFile(source / name);
        for (size_t n = 0; n <= whole.size(); ++n) {
            const std::span<const uint8_t> cut(whole.data(), n);
            const SourceFormat format = sourceFormatOf(cut);
            ConvertedHeader header;
            const bool headerRead = convertSourceHeader(format, cut, header);
            EXPECT_EQ(headerRead, format != SourceFormat::None && n >= sourceHeaderSize(format));
            ConvertedRecords records;
            convertSourceRecords(format, cut, 0xFF, records);
            EXPECT_TRUE(walkRecords(records.records.records(), 1).ok) << name << " " << n;
        }
    }
    const std::vector<uint8_t> format3 = test::readFile(source / "format3");
    fs::remove_all(source);
    fs::create_directories(source);
    test::writeFile(source / "A.CAT", {format3.begin(), format3.begin() + 100});
    test::writeFile(source / "B.CAT", {format3.begin(), format3.end() - 3});
    Recorder recorder;
    const ImportReport report = importAll(recorder);
    ASSERT_EQ(report.volumes.size(), 2u);
    EXPECT_EQ(report.volumes[0].status, ImportStatus::Refused);
    EXPECT_EQ(report.volumes[1].status, ImportStatus::Incomplete);
    EXPECT_EQ(report.volumes[1].records, 3);  // the archive cut short is the one lost
}

TEST_F(Import, DamagedRecordsEndTheSourceWithTheEarlierRecordsKept) {
    make("seeds");
    std::vector<uint8_t> base = test::readFile(source / "format2");
    base.resize(172);
    // A document record of `length` bytes, its name (of n characters) at 20.
    auto document = [](uint8_t length, uint8_t levelKind, uint8_t nameLength,
                       std::string_view tail = {}) {
        std::vector<uint8_t> r(std::max<size_t>(length, 21), 0);
        r[0] = length, r[1] = levelKind, r[19] = 1, r[20] = nameLength;
        std::copy(tail.begin(), tail.end(), r.begin() + 21);
        return r;
    };
    const std::vector<uint8_t> good = document(25, 0x81, 4, "a.tx");
    struct Case {
        const char* what;
        std::vector<uint8_t> bad;
    };
    for (const Case& c : std::vector<Case>{
             {"a length byte 0", {0, 0x81, 0, 0}},
             {"a name past its record", document(21, 0x81, 9)},
             {"a comment past its record", document(22, 0x81, 0, std::string_view("\x05", 1))},
             {"a level without a folder", document(21, 0x83, 0)},
             {"a record past the end", {200, 0x81, 0, 0}},
         }) {
        std::vector<uint8_t> bytes = base;
        bytes.insert(bytes.end(), good.begin(), good.end());
        bytes.insert(bytes.end(), c.bad.begin(), c.bad.end());
        bytes.insert(bytes.end(), good.begin(), good.end());
        ConvertedRecords out;
        convertSourceRecords(SourceFormat::Format2, bytes, 0, out);
        EXPECT_FALSE(out.whole) << c.what;
        EXPECT_EQ(out.converted, 1) << c.what;
        EXPECT_NE(out.damage.find("offset 197"), std::string::npos) << c.what << ": " << out.damage;
    }
}

}  // namespace
}  // namespace orvanex
