#include "catalog/catalog.h"

#include <gtest/gtest.h>

#include "catalog/byte_order.h"
#include "catalog/volume_file.h"
#include "organisation/catalog_stores.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

struct Events : CatalogListener {
    std::vector<std::string> got;
    void categoryAdded(const fs::path& p) override {
        got.push_back("+cat " + p.filename().string());
    }
    void categoryRemoved(const fs::path& p) override {
        got.push_back("-cat " + p.filename().string());
    }
    void categoryRenamed(const fs::path& a, const fs::path& b) override {
        got.push_back("cat " + a.string() + " > " + b.string());
    }
    void volumeAdded(int32_t id) override { got.push_back("+vol " + std::to_string(id)); }
    void volumeRemoved(int32_t id) override { got.push_back("-vol " + std::to_string(id)); }
    void volumeMoved(int32_t id, const fs::path&, const fs::path& to) override {
        got.push_back("mv " + std::to_string(id) + " " + to.filename().string());
    }
    void volumeRenamed(int32_t id) override { got.push_back("ren " + std::to_string(id)); }
};

struct RecordingTrash : FileTrash {
    std::vector<fs::path> trashed;
    bool moveToTrash(const fs::path& p) override {
        trashed.push_back(p);
        std::error_code ec;
        fs::remove_all(p, ec);
        return true;
    }
};

struct Prompt : UserPrompt {
    bool answer = true;
    std::vector<std::string> asked, errors;
    bool ask(std::string_view, std::string_view text) override {
        asked.emplace_back(text);
        return answer;
    }
    void error(std::string_view, std::string_view text) override { errors.emplace_back(text); }
};

class CatalogTest : public ::testing::Test {
  protected:
    fs::path root() const { return dir.path() / "Volumes"; }

    // A small volume file with one file in it.
    int32_t addVolumeFile(const fs::path& category, const std::string& label, int32_t id,
                          uint32_t serial = 0) {
        fs::create_directories(category);
        VolumeRecord v;
        v.setIdentifier(id);
        v.setLabel(label);
        v.setSerial(serial);
        v.setDriveType(3);
        v.setSpace(10 << 20, 4 << 20);
        v.setFileCount(1);
        RecordsBlockBuilder records;
        NewItem f;
        f.name = "a.txt";
        records.append(f);
        RecordList comments;
        EXPECT_TRUE(writeNewVolumeFile(category, 'D', v, records, comments).ok);
        return id;
    }

    void SetUp() override {
        addVolumeFile(root(), "RACINE", 1);
        addVolumeFile(root() / "Photos", "DATA", 2, 0x12345678);
        addVolumeFile(root() / "Photos" / "2001", "VACANCES", 3);
        addVolumeFile(root() / "Photos anciennes", "DATA", 4);
        fs::create_directories(root() / "Vide");
        test::writeFile(root() / "Photos" / "DATA0001.img", {1, 2, 3});  // a thumbnail store
        test::writeFile(root() / "notes.txt", std::vector<uint8_t>(700, 'x'));
        stores.follow(catalog);
        ASSERT_TRUE(catalog.load(root()));
        catalog.addListener(&events);
    }

    std::vector<std::string> categoryNames() const {
        std::vector<std::string> names;
        for (const fs::path& c : catalog.categories())
            names.push_back(c.lexically_relative(root()).string());
        return names;
    }

    test::TempDir dir;
    Prompt prompt;
    RecordingTrash trash;
    Catalog catalog{prompt, trash};
    CatalogStores stores;
    Events events;
};

TEST_F(CatalogTest, LoadsCategoriesAndVolumes) {
    EXPECT_EQ(categoryNames(),
              (std::vector<std::string>{"Photos/2001", "Photos", "Photos anciennes", "Vide"}));
    ASSERT_EQ(catalog.volumeCount(), 4);  // neither the thumbnail store nor notes.txt
    const VolumeDescriptor& d = catalog.descriptor(catalog.findVolume(3));
    EXPECT_EQ(d.category, root() / "Photos" / "2001");
    EXPECT_EQ(d.record.fileName().view(), "VACANCES.cat");
    EXPECT_EQ(d.file(), root() / "Photos" / "2001" / "VACANCES.cat");
    EXPECT_EQ(catalog.totalFiles(), 4);
    EXPECT_EQ(catalog.totalUsedKb(), 4u * 6144);
    EXPECT_EQ(catalog.countInside(root() / "Photos"), std::make_pair(1, 2));
    EXPECT_EQ(catalog.findVolume(99), 0);
    const auto prefix = catalog.headerPrefix(2);
    ASSERT_TRUE(prefix);
    EXPECT_EQ((*prefix)[521], 1);
}

TEST_F(CatalogTest, RenamingACategoryRepathsWhatLiesInsideIt) {
    ASSERT_TRUE(catalog.renameCategory(root() / "Photos", root() / "Images"));
    EXPECT_EQ(categoryNames(),
              (std::vector<std::string>{"Images/2001", "Images", "Photos anciennes", "Vide"}));
    EXPECT_EQ(catalog.descriptor(catalog.findVolume(3)).category, root() / "Images" / "2001");
    EXPECT_EQ(catalog.descriptor(catalog.findVolume(4)).category, root() / "Photos anciennes");
    EXPECT_EQ(events.got.size(), 2u);
    EXPECT_TRUE(fs::exists(catalog.descriptor(catalog.findVolume(3)).file()));
    // A name that exists: refused with the message, nothing changed.
    EXPECT_FALSE(catalog.renameCategory(root() / "Images", root() / "Vide"));
    ASSERT_EQ(prompt.errors.size(), 1u);
    EXPECT_EQ(prompt.errors[0].substr(0, 37), "Impossible de renommer la catégorie.");
}

TEST_F(CatalogTest, AMovedVolumeMeetingItsNameIsNumbered) {
    ASSERT_TRUE(catalog.moveVolume(4, root() / "Photos"));  // DATA0001.cat is taken there
    const VolumeDescriptor& d = catalog.descriptor(catalog.findVolume(4));
    EXPECT_EQ(d.record.fileName().view(), "DATA00011.cat");
    EXPECT_TRUE(fs::exists(root() / "Photos" / "DATA00011.cat"));
    EXPECT_TRUE(fs::exists(root() / "Photos" / "DATA0001.cat"));  // the other one untouched
    EXPECT_FALSE(fs::exists(root() / "Photos anciennes" / "DATA0001.cat"));
    EXPECT_EQ(events.got, (std::vector<std::string>{"mv 4 Photos"}));
    // The thumbnail store goes with its volume.
    ASSERT_TRUE(catalog.moveVolume(2, root() / "Vide"));
    EXPECT_TRUE(fs::exists(root() / "Vide" / "DATA0001.img"));
    ASSERT_TRUE(catalog.moveAllVolumes(root() / "Vide", root()));
    EXPECT_EQ(catalog.descriptor(catalog.findVolume(2)).category, root());
}

TEST_F(CatalogTest, DeletingACategoryRemovesEverythingInside) {
    ASSERT_TRUE(catalog.deleteCategory(root() / "Photos", true, true));
    EXPECT_EQ(prompt.asked.back(),
              "Etes-vous sûr de vouloir placer la catégorie\nPhotos\nainsi que tout son contenu à "
              "la corbeille ?");
    EXPECT_EQ(trash.trashed, (std::vector<fs::path>{root() / "Photos"}));
    EXPECT_EQ(catalog.volumeCount(), 2);
    EXPECT_EQ(events.got,
              (std::vector<std::string>{"-vol 2", "-vol 3", "-cat Photos", "-cat 2001"}));
    EXPECT_EQ(categoryNames(), (std::vector<std::string>{"Photos anciennes", "Vide"}));
    EXPECT_EQ(catalog.totalFiles(), 2);
}

TEST_F(CatalogTest, DeletingAVolume) {
    stores.marks().create("M", 0);
    stores.marks().addLink(2, -1, 1);
    catalog.setScanning(true);
    EXPECT_FALSE(catalog.deleteVolume(2, true, true, false));
    catalog.setScanning(false);
    prompt.answer = false;
    EXPECT_FALSE(catalog.deleteVolume(2, true, false, true));
    EXPECT_EQ(prompt.asked.back(),
              "Etes-vous sûr de vouloir définitivement supprimer le volume DATA ?\n(le volume ne "
              "sera pas récupérable.)");
    prompt.answer = true;
    ASSERT_TRUE(catalog.deleteVolume(2, true, false, true));
    EXPECT_FALSE(fs::exists(root() / "Photos" / "DATA0001.cat"));
    EXPECT_FALSE(fs::exists(root() / "Photos" / "DATA0001.img"));
    EXPECT_TRUE(trash.trashed.empty());
    EXPECT_TRUE(stores.marks().links().empty());
    EXPECT_EQ(events.got, (std::vector<std::string>{"-vol 2"}));
    ASSERT_TRUE(catalog.deleteVolume(1, false, true, false));
    EXPECT_EQ(trash.trashed, (std::vector<fs::path>{root() / "RACINE01.cat"}));
}

TEST_F(CatalogTest, RenamingAVolumeChangesItsFile) {
    ASSERT_TRUE(catalog.renameVolume(3, "\xC9t\xE9 2001"));
    EXPECT_EQ(catalog.descriptor(catalog.findVolume(3)).record.name().view(), "\xC9t\xE9 2001");
    const std::vector<uint8_t> bytes = test::readFile(root() / "Photos" / "2001" / "VACANCES.cat");
    EXPECT_EQ(bytes[644], 8);
    EXPECT_EQ(std::string(bytes.begin() + 645, bytes.begin() + 653), "\xC9t\xE9 2001");
    EXPECT_EQ(events.got, (std::vector<std::string>{"ren 3"}));
    Catalog again(prompt, trash);
    again.load(root());
    EXPECT_EQ(again.descriptor(again.findVolume(3)).record.name().view(), "\xC9t\xE9 2001");
}

TEST_F(CatalogTest, RecognisesTheSameVolume) {
    // Beside DATA (serial 0x12345678) and the two volumes without serial: a folder volume
    // whose serial happens to be that of a drive.
    addVolumeFile(root(), "BASH", 4, 0xCAFE0001);
    const fs::path folderFile = root() / "BASH0001.cat";
    ASSERT_TRUE(rewriteVolumeHeader(folderFile, [](uint8_t* h) {
        h[vf::kVolumeRecordOffset + vf::kVolDriveType] = vf::kDriveTypeFolder;
    }));
    catalog.load(root());
    struct Case {
        const char* what;
        uint32_t serial;
        const char* label;
        int32_t volume;  // 0: none
    } cases[] = {
        {"same serial and label", 0x12345678, "DATA", 2},
        {"serial byte-swapped", 0x78563412, "DATA", 2},
        {"a drive without label", 0x12345678, "", 2},
        {"another label", 0x12345678, "AUTRE", 0},
        {"no serial, no label", 0, "", 0},
        {"no serial, a catalogued label", 0, "RACINE", 0},
        {"a folder volume's serial", 0xCAFE0001, "", 0},
        {"a folder volume's serial and label", 0xCAFE0001, "BASH", 0},
    };
    for (const Case& c : cases) {
        VolumeRecord drive;
        drive.setSerial(c.serial);
        drive.setLabel(c.label);
        drive.setDriveType(3);
        EXPECT_EQ(catalog.findSameVolume(drive), c.volume ? catalog.findVolume(c.volume) : 0)
            << c.what;
    }
}

TEST_F(CatalogTest, VolumeCommentsAndFlagsReachTheDescriptor) {
    ASSERT_TRUE(setVolumeComment(catalog, 3, "Les vacances"));
    EXPECT_EQ(catalog.descriptor(catalog.findVolume(3)).record.commentNumber(), 1u);
    auto reader = catalog.openVolume(3);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->comment(1), "Les vacances");
    EXPECT_FALSE(catalog.openVolume(99));
}

TEST_F(CatalogTest, ChangingCatalogSavesTheMarksAndLoadsTheOther) {
    struct Changed : CatalogListener {
        int count = 0;
        void catalogChanged() override { ++count; }
    } changed;
    catalog.addListener(&changed);
    stores.marks().create("Ancienne", 0);
    const fs::path other = dir.path() / "Autre";
    addVolumeFile(other, "AUTRE", 50);
    ASSERT_TRUE(catalog.changeCatalog(other));
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(catalog.root(), other);
    EXPECT_EQ(catalog.volumeCount(), 1);
    EXPECT_EQ(stores.marks().count(), 0);
    MarkStore saved;
    ASSERT_TRUE(saved.load(root() / "Orvanex.mark"));
    EXPECT_EQ(saved.count(), 1);
}

TEST_F(CatalogTest, AddingACategoryAndAVolume) {
    fs::create_directories(root() / "Nouvelle");
    catalog.addCategory(root() / "Nouvelle");
    EXPECT_EQ(catalog.categoryPosition(root() / "Nouvelle"), 5);
    VolumeDescriptor d = catalog.descriptor(1);
    d.record.setIdentifier(77);
    catalog.addVolume(d);
    EXPECT_EQ(events.got, (std::vector<std::string>{"+cat Nouvelle", "+vol 77"}));
    EXPECT_EQ(catalog.totalFiles(), 5);
}

// Files of the catalog folder that are no usable volume: named, not skipped without a word,
// and a volume file cut short kept out of the list (it used to open as an empty volume).
TEST_F(CatalogTest, TheLoadNamesTheFilesItCannotUse) {
    const fs::path whole = root() / "Photos" / "DATA0001.cat";
    const auto bytes = test::readFile(whole);
    ASSERT_GT(bytes.size(), 700u);
    test::writeFile(root() / "COUPE.cat", {bytes.begin(), bytes.begin() + 700});
    test::writeFile(root() / "ENTETE.cat", {bytes.begin(), bytes.begin() + 600});
    test::writeFile(root() / "garbage.cat", std::vector<uint8_t>(800, 'g'));
    test::writeFile(root() / "vide.cat", {});
    // Only the comment list is cut: its data size promises more than the file holds.
    test::writeFile(root() / "Photos" / "SANSFIN.cat", {bytes.begin(), bytes.end() - 1});
    // The same past the first few KB of a file, which the load reads at once.
    fs::path bigFile;
    {
        VolumeRecord v;
        v.setIdentifier(40);
        v.setLabel("GRAND");
        RecordsBlockBuilder records;
        for (int i = 0; i < 300; ++i) {
            NewItem f;
            f.name = "un nom de fichier assez long " + std::to_string(i) + ".txt";
            records.append(f);
        }
        RecordList comments;
        const WrittenVolume written =
            writeNewVolumeFile(root() / "Vide", 'D', v, records, comments);
        ASSERT_TRUE(written.ok);
        bigFile = written.path;
    }
    const auto big = test::readFile(bigFile);
    ASSERT_GT(big.size(), 8192u);
    test::writeFile(root() / "Vide" / "GRANDSANSFIN.cat", {big.begin(), big.end() - 1});
    ASSERT_TRUE(catalog.load(root()));
    EXPECT_EQ(catalog.volumeCount(), 5);  // the whole big one among them
    std::vector<std::pair<std::string, VolumeFault>> got;
    for (const CatalogProblem& p : catalog.problems()) {
        got.emplace_back(p.path.lexically_relative(root()).string(), p.fault);
        EXPECT_FALSE(p.error.empty());
    }
    // notes.txt and the thumbnail store are no candidates worth a word.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, VolumeFault>>{
                       {"COUPE.cat", VolumeFault::RecordsCut},
                       {"ENTETE.cat", VolumeFault::HeaderCut},
                       {"Photos/SANSFIN.cat", VolumeFault::CommentsDamaged},
                       {"Vide/GRANDSANSFIN.cat", VolumeFault::CommentsDamaged},
                       {"garbage.cat", VolumeFault::NotAVolumeFile},
                       {"vide.cat", VolumeFault::NotAVolumeFile},
                   }));
    // A file cut short still says which volume it was.
    ASSERT_TRUE(catalog.problems()[0].record);
    EXPECT_EQ(catalog.problems()[0].record->identifier(), 2);
    EXPECT_FALSE(catalog.problems()[1].record);
    // A whole catalog again: nothing to say.
    for (const char* f : {"COUPE.cat", "ENTETE.cat", "garbage.cat", "vide.cat",
                          "Photos/SANSFIN.cat", "Vide/GRANDSANSFIN.cat"})
        fs::remove(root() / f);
    ASSERT_TRUE(catalog.load(root()));
    EXPECT_TRUE(catalog.problems().empty());
}

// What another program changed is read again before a change of ours, so that a volume
// it removed is not brought back and one it added is known.
TEST_F(CatalogTest, ChangesStartFromWhatIsOnDisk) {
    Catalog other(prompt, trash);
    ASSERT_TRUE(other.load(root()));
    ASSERT_TRUE(other.deleteVolume(3, false, false, false));
    addVolumeFile(root() / "Vide", "NOUVEAU", 9);
    EXPECT_FALSE(catalog.renameVolume(3, "REVENU"));  // gone meanwhile: nothing written
    EXPECT_FALSE(fs::exists(root() / "Photos" / "2001" / "VACANCES.cat"));
    EXPECT_TRUE(catalog.identifierTaken(9));
    ASSERT_TRUE(catalog.renameVolume(9, "NEUF"));
    EXPECT_EQ(catalog.volumeCount(), 4);
}

// Another program's change that leaves a folder's time as it was is still seen while the
// time is too recent to vouch for the folder (a whole second on a file system that may
// keep seconds is, within two seconds) or ahead of our clock. A finer time older than the
// clock's ticks is trusted, so that changes in a row do not each read the catalog again.
TEST_F(CatalogTest, FolderTimesAreTrustedOnlyOnceTheyCannotRecur) {
    const fs::path folder = root() / "Vide";
    auto setTime = [](const fs::path& f, int64_t ns) {
        const timespec times[2] = {{ns / 1000000000, long(ns % 1000000000)},
                                   {ns / 1000000000, long(ns % 1000000000)}};
        ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
    };
    auto nowNs = [] {
        return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
    };
    // The writers' lock file made, and every other folder's time old and fine.
    catalog.beginChange();
    catalog.endChange();
    setTime(root(), nowNs() - 60000000000 + 1);
    for (const auto& e : fs::recursive_directory_iterator(root()))
        if (e.is_directory()) setTime(e.path(), nowNs() - 60000000000 + 1);
    struct Case {
        const char* what;
        int64_t age;  // of the folder's time when the catalog is read, about
        bool wholeSecond;
        bool seen;
    };
    const Case cases[] = {
        {"a second ago, whole", 1000000000, true, true},
        {"ahead of our clock, fine", -5000000000, false, true},
        {"ten seconds ago, fine", 10000000000, false, false},
        {"ten seconds ago, whole", 10000000000, true, false},
    };
    int32_t id = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int64_t t = nowNs() - c.age;
        t = c.wholeSecond ? t / 1000000000 * 1000000000 : t / 1000000 * 1000000 + 123457;
        setTime(folder, t);
        ASSERT_TRUE(catalog.load(root()));
        addVolumeFile(folder, "AJOUT", ++id);
        setTime(folder, t);  // the change kept the folder's time, as within one tick of the clock
        catalog.beginChange();
        catalog.endChange();
        EXPECT_EQ(catalog.identifierTaken(id), c.seen);
    }
}

// A writer killed while writing leaves a hidden temporary file: the next load removes
// ours (volume files, the marks file, thumbnail stores), never the user's own, and never
// while another writer holds the catalog.
TEST_F(CatalogTest, TheLoadRemovesWhatKilledWritersLeft) {
    const std::vector<std::string> ours = {".DATA.cat.a1B2c3", ".Orvanex.mark.Zz9y8X",
                                           ".DATA0001.img.q1w2e3"};
    const std::vector<std::string> theirs = {".bashrc.abcdef", ".notes.txt.123456", "DATA.cat.x"};
    auto plant = [&] {
        for (const auto& n : ours) test::writeFile(root() / "Photos" / n, {1, 2, 3});
        for (const auto& n : theirs) test::writeFile(root() / "Photos" / n, {1});
    };
    plant();
    CatalogLock held;
    ASSERT_TRUE(held.acquire(root()));
    Catalog busy(prompt, trash);
    ASSERT_TRUE(busy.load(root()));  // not held up, and nothing removed under a writer
    for (const auto& n : ours) EXPECT_TRUE(fs::exists(root() / "Photos" / n)) << n;
    held.release();

    ASSERT_TRUE(catalog.load(root()));
    for (const auto& n : ours) EXPECT_FALSE(fs::exists(root() / "Photos" / n)) << n;
    for (const auto& n : theirs) EXPECT_TRUE(fs::exists(root() / "Photos" / n)) << n;
    EXPECT_EQ(catalog.volumeCount(), 4);
}

TEST_F(CatalogTest, TheWritersLockIsExclusive) {
    CatalogLock first, second;
    ASSERT_TRUE(first.acquire(root()));
    EXPECT_FALSE(second.tryAcquire(root()));
    first.release();
    catalog.beginChange();  // nested holds of one catalog share one lock
    catalog.beginChange();
    catalog.endChange();
    EXPECT_FALSE(second.tryAcquire(root()));  // still held by the outer change
    catalog.endChange();
    EXPECT_TRUE(second.tryAcquire(root()));
    // The lock's own file is never taken for a volume nor reported.
    Catalog reread(prompt, trash);
    ASSERT_TRUE(reread.load(root()));
    EXPECT_EQ(reread.volumeCount(), 4);
    EXPECT_EQ(reread.problems().size(), 0u);
}

// A link to nowhere under the chosen name takes that name: the volume gets the next one
// at the first write instead of failing after a hundred.
TEST_F(CatalogTest, ADanglingLinkTakesTheName) {
    const fs::path folder = dir.path() / "Liens";
    fs::create_directories(folder);
    fs::create_symlink("/nonexistent/target", folder / "CLE.cat");
    VolumeRecord v;
    v.setIdentifier(77);
    v.setLabel("CLE");
    v.setFileName("CLE.cat");
    RecordsBlockBuilder records;
    RecordList comments;
    const WrittenVolume written = writeNewVolumeFile(folder, 'D', v, records, comments);
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(written.path.filename(), "CLE1.cat");
    EXPECT_TRUE(fs::is_symlink(folder / "CLE.cat"));
}

}  // namespace
}  // namespace orvanex
